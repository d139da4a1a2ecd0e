// The packages as files: what the zip holds, how its texts are encoded, the checksums, the
// installer's format, the defences built into both builds of the program, and the packaged
// program's version resource and manifest as Windows (Wine) reads them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "package_env.h"
#include "pe_file.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunCommand;

bool OnlyCrLf(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  return text.find("\r\n") != std::string::npos;
}

const std::string kBom = "\xEF\xBB\xBF";

// The zip unpacked once for all tests of this file.
class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unpacked_ = fs::temp_directory_path() / ("quintorb-zip-" + std::to_string(getpid()));
    fs::remove_all(unpacked_);
    fs::create_directories(unpacked_);
    RunCommand({"unzip", "-q", pkg::ZipPath(), "-d", unpacked_.string()});
  }
  static void TearDownTestSuite() { fs::remove_all(unpacked_); }

  void SetUp() override {
    ASSERT_TRUE(fs::exists(pkg::ZipPath()))
        << pkg::ZipPath() << " is missing: scripts/package.sh makes it";
  }

  static std::string Unpacked(const std::string& name) { return pkg::ReadFile((unpacked_ / name).string()); }

  // Reading the program as Windows does needs Wine, its prefix and the test driver.
  static void RequireWine() {
    const std::string missing = e2e::Missing({"WINEPREFIX"}, {e2e::Qdriver()});
    if (!missing.empty()) FAIL() << missing;
  }

  static fs::path unpacked_;
};
fs::path PackageTest::unpacked_;

TEST_F(PackageTest, ZipHoldsExactlyTheProgramTheReadmeAndTheLicence) {
  e2e::CommandResult list = RunCommand({"unzip", "-Z1", pkg::ZipPath()});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, "Quintorb.exe\nReadme.txt\nLicense.txt\n");
}

TEST_F(PackageTest, ProgramIsThe32BitGuiExe) {
  e2e::PeFile pe{Unpacked("Quintorb.exe")};
  ASSERT_TRUE(pe.Valid()) << "Quintorb.exe in the zip is not a Windows program file";
  EXPECT_EQ(pe.Machine(), 0x014Cu) << "not i386";
  EXPECT_EQ(pe.Magic(), 0x010Bu) << "not PE32";
  EXPECT_EQ(pe.Subsystem(), 2u) << "not a GUI program";
}

// Both texts open correctly in Notepad on any Windows: UTF-8 with a byte-order mark where there
// is Japanese, CR LF line ends everywhere.
TEST_F(PackageTest, TextsAreWindowsTextFiles) {
  const std::string readme = Unpacked("Readme.txt");
  EXPECT_EQ(readme.substr(0, 3), kBom);
  EXPECT_TRUE(OnlyCrLf(readme)) << "Readme.txt has a line end other than CR LF";
  for (const char* part : {"ミルテナ", "(Quintorb) " QUINTORB_VERSION, "[日本語]", "[English]",
                           "Ctrl", "License.txt"})
    EXPECT_NE(readme.find(part), std::string::npos) << "Readme.txt lacks \"" << part << "\"";

  const std::string licence = Unpacked("License.txt");
  EXPECT_TRUE(OnlyCrLf(licence)) << "License.txt has a line end other than CR LF";
  EXPECT_EQ(licence, e2e::WithCrLf(pkg::ReadFile(LICENSE_FILE)));
}

TEST_F(PackageTest, ChecksumsCoverBothPackages) {
  const std::string sums = pkg::ReadFile(pkg::PackageDir() + "/SHA256SUMS");
  for (const std::string& name : {fs::path(pkg::ZipPath()).filename().string(),
                                  fs::path(pkg::ShippedSetupPath()).filename().string()})
    EXPECT_NE(sums.find("  " + name + "\n"), std::string::npos) << name << " not in SHA256SUMS";
  e2e::CommandResult check =
      RunCommand({"sh", "-c", "cd \"$0\" && sha256sum --strict -c SHA256SUMS", pkg::PackageDir()});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

// Both builds of the program, the 32-bit one as it ships and the 64-bit one of the same sources,
// carry what makes a memory fault in it (say, in reading what another program put on the
// clipboard) hard to exploit: a load address the system chooses anew, with the relocations that
// let it move the image; data pages that never run; and stack canaries checked before functions
// return. Both stay statically linked: no DLL that Windows does not ship.
TEST_F(PackageTest, ProgramsAreHardened) {
  const e2e::Program wide = e2e::BuiltProgram("Quintorb", QUINTORB_64BIT_BUILD,
                                              "QUINTORB_64BIT_BUILD", "mingw64");
  using Flag = std::pair<std::uint32_t, const char*>;  // of DllCharacteristics, and its name
  const Flag dynamicBase{e2e::kDynamicBase, "DYNAMIC_BASE"}, nxCompat{e2e::kNxCompat, "NX_COMPAT"},
      highEntropyVa{e2e::kHighEntropyVa, "HIGH_ENTROPY_VA"};
  struct Exe {
    std::string name, path, missing;
    std::uint32_t machine;
    std::vector<Flag> flags;  // that it must have
  };
  const Exe exes[] = {
      {"Quintorb.exe in the zip", (unpacked_ / "Quintorb.exe").string(), "", 0x014C,
       {dynamicBase, nxCompat}},
      // Only a 64-bit program can be placed above 4 GB, so only there the flag means anything.
      {"the 64-bit build's Quintorb.exe", wide.path, wide.missing, 0x8664,
       {dynamicBase, nxCompat, highEntropyVa}},
  };
  for (const Exe& exe : exes) {
    SCOPED_TRACE(exe.name + " (" + exe.path + ")");
    if (!exe.missing.empty()) {
      ADD_FAILURE() << exe.missing;
      continue;
    }
    const e2e::PeFile pe{pkg::ReadFile(exe.path)};
    if (!pe.Valid()) {
      ADD_FAILURE() << "not a Windows program file";
      continue;
    }
    EXPECT_EQ(pe.Machine(), exe.machine) << "a program for another processor";
    for (auto [flag, name] : exe.flags)
      EXPECT_TRUE(pe.DllCharacteristics() & flag) << name << " is not set";
    EXPECT_GT(pe.Relocations(), 0u)
        << "no base relocations: the loader cannot move the image, whatever the flags say";
    // With the protector every function that keeps an array, or a variable whose address it
    // hands on, in its frame is checked: about a hundred here. Without it there are none.
    EXPECT_GE(pe.StackGuardChecks(), 20u) << "no stack protector in the code";
    for (const std::string& dll : pe.ImportedDlls())
      EXPECT_TRUE(e2e::WindowsDlls().count(dll)) << dll << " is not a DLL that Windows ships";
  }
}

TEST_F(PackageTest, ShippedInstallerIs32Bit) {
  e2e::PeFile pe{pkg::ReadFile(pkg::ShippedSetupPath())};
  ASSERT_TRUE(pe.Valid()) << pkg::ShippedSetupPath() << " is not a Windows program file";
  EXPECT_EQ(pe.Machine(), 0x014Cu) << pkg::ShippedSetupPath() << " is not an i386 program";
  EXPECT_EQ(pe.Magic(), 0x010Bu);
}

// What Explorer's Properties → Details shows comes from here.
TEST_F(PackageTest, VersionResourceReadsBackTheVersion) {
  ASSERT_NO_FATAL_FAILURE(RequireWine());
  e2e::DriverResult r = e2e::Driver({"version", (unpacked_ / "Quintorb.exe").string()});
  ASSERT_TRUE(r.ok()) << r.Describe();
  EXPECT_EQ(r.Get("file_version"), QUINTORB_VERSION ".0");
  EXPECT_EQ(r.Get("product_version"), QUINTORB_VERSION ".0");
  EXPECT_EQ(r.Get("language"), "0x0411");  // Japanese
  const auto fields = pkg::Fields(r);
  const std::pair<const char*, const char*> want[] = {
      {"FileVersion", QUINTORB_VERSION},      {"ProductVersion", QUINTORB_VERSION},
      {"FileDescription", "ミルテナ"},        {"ProductName", "ミルテナ"},
      {"OriginalFilename", "Quintorb.exe"},   {"CompanyName", "Quintorb"}};
  for (auto [name, value] : want) {
    auto it = fields.find(name);
    ASSERT_NE(it, fields.end()) << "no " << name << "\n" << r.Describe();
    EXPECT_EQ(it->second, value) << name;
  }
  ASSERT_TRUE(fields.count("LegalCopyright")) << r.Describe();
  EXPECT_EQ(fields.at("LegalCopyright").rfind("Copyright (C) ", 0), 0u)
      << fields.at("LegalCopyright");
}

// The manifest asks for no elevation, names the supported Windows versions and declares the
// program DPI aware (per-monitor v2, with the older forms), but leaves the look alone: no
// common-controls version 6 (visual styles).
TEST_F(PackageTest, ManifestRunsAsInvokerDpiAwareAndChangesNoLook) {
  ASSERT_NO_FATAL_FAILURE(RequireWine());
  e2e::DriverResult r = e2e::Driver({"manifest", (unpacked_ / "Quintorb.exe").string()});
  ASSERT_TRUE(r.ok()) << r.Describe();
  const std::string& m = r.out;
  EXPECT_NE(m.find("level=\"asInvoker\""), std::string::npos) << m;
  EXPECT_NE(m.find("uiAccess=\"false\""), std::string::npos) << m;
  for (const char* os : {"{e2011457-1546-43c5-a5fe-008deee3d3f0}",   // Vista
                         "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",   // 7
                         "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",   // 8
                         "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",   // 8.1
                         "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})  // 10 and 11
    EXPECT_NE(m.find(std::string("<supportedOS Id=\"") + os + "\"/>"), std::string::npos)
        << "supportedOS " << os << " missing";
  for (const char* dpi : {">true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>"})
    EXPECT_NE(m.find(dpi), std::string::npos) << "no " << dpi << " in " << m;
  for (const char* forbidden : {"Microsoft.Windows.Common-Controls", "<dependency",
                                "requireAdministrator", "highestAvailable"})
    EXPECT_EQ(m.find(forbidden), std::string::npos) << "the manifest has " << forbidden;
}

}  // namespace
