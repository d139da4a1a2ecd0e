/*
 * Takes settings from environment variables and finds the Windows programs the tests run. A
 * program comes either from the file a variable names or from its line in a build folder's
 * programs.txt. Each lookup gives a path, or a message saying what is missing and which command
 * makes it. Missing joins those messages, and Scaled stretches deadlines by E2E_TIME_SCALE.
 */
#include "environment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace e2e {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A variable set to an empty string counts as unset.
  return v && *v ? v : fallback;
}

std::string Wine() { return EnvOr("WINE", "wine"); }

Program BuiltProgram(const std::string& name, const std::string& buildDir,
                     const char* buildVariable, const std::string& preset) {
  const std::string list = buildDir + "/programs.txt";
  std::ifstream in(list);
  if (!in)
    return {"", "no Windows build in " + buildDir + " (no programs.txt there): make it with\n"
                "  cmake --preset " + preset + " && cmake --build --preset " + preset + "\n"
                "or name another with cmake --preset host -D" + buildVariable + "=<its folder>"};
  std::string line;
  // A prefix test on "name=" keeps "Quintorb" from matching a line "QuintorbSwitches=...". The
  // first matching line wins.
  while (std::getline(in, line))
    if (line.rfind(name + "=", 0) == 0) {
      const std::string path = line.substr(name.size() + 1);
      if (!std::filesystem::exists(path))
        return {path, path + " is not built: cmake --build " + buildDir};
      return {path, ""};
    }
  return {"", list + " names no " + name + ": configure that build again"};
}

namespace {

Program GivenOrBuilt(const char* variable, const std::string& name) {
  const std::string given = EnvOr(variable, "");
  // A path named by the variable is used without consulting programs.txt.
  if (given.empty()) return BuiltProgram(name, QUINTORB_WINDOWS_BUILD, "QUINTORB_WINDOWS_BUILD");
  if (!std::filesystem::exists(given))
    return {given, std::string(variable) + " names " + given + ", which does not exist"};
  return {given, ""};
}

}  // namespace

Program Quintorb() { return GivenOrBuilt("QUINTORB_EXE", "Quintorb"); }
Program Qdriver() { return GivenOrBuilt("QDRIVER_EXE", "qdriver"); }
Program QuintorbSwitches() { return GivenOrBuilt("QUINTORB_SWITCHES_EXE", "QuintorbSwitches"); }
std::string QuintorbExe() { return Quintorb().path; }
std::string QdriverExe() { return Qdriver().path; }
std::string ArtifactDir() { return EnvOr("E2E_ARTIFACTS", E2E_ARTIFACT_DIR_DEFAULT); }

std::string Missing(const std::vector<std::string>& variables,
                    const std::vector<Program>& programs) {
  std::string why;
  for (const std::string& v : variables)
    if (EnvOr(v.c_str(), "").empty()) why += v + " is not set\n";
  // The setup hint is added once, and only when some variable is unset.
  if (!why.empty())
    why +=
        "The tests that run programs under Wine need an X display with a system tray (DISPLAY)\n"
        "and a Wine prefix (WINEPREFIX). scripts/test.sh starts both; by hand, as\n"
        "CONTRIBUTING.md shows:\n"
        "  source scripts/e2e-env.sh && e2e_build_programs && e2e_setup build/e2e\n"
        "Only the unit tests: ctest --preset unit\n";
  for (const Program& p : programs)
    if (!p.missing.empty()) why += p.missing + "\n";
  return why;
}

Ms Scaled(Ms base) {
  // atof gives 0 for text that is not a number, and the clamp then raises it to 1, so deadlines
  // never shrink. For example, a scale of 2.5 turns 60000 ms into 150000 ms; fractions of a
  // millisecond are truncated.
  double scale = std::atof(EnvOr("E2E_TIME_SCALE", "1").c_str());
  if (scale < 1) scale = 1;
  return Ms(static_cast<long long>(static_cast<double>(base.count()) * scale));
}

}  // namespace e2e
