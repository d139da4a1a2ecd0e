// The installer and uninstaller under Wine, each test in a fresh prefix of its own: what a silent
// install leaves, an update over a running copy, the Startup choice switched off, and an
// uninstall while the program runs.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "package_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::DriverResult;
using e2e::Process;
using e2e::RunCommand;
using e2e::Scaled;
using e2e::WaitFor;

constexpr const char* kShortcutName = "ミルテナ.lnk";

bool SamePath(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPrefix_ = e2e::EnvOr("WINEPREFIX", "");
    // Each test makes its own prefix; it needs the display and the programs.
    std::string missing = e2e::Missing({"DISPLAY"}, {e2e::Qdriver()});
    if (!fs::exists(pkg::SetupExe()))
      missing += pkg::SetupExe() + " is missing: scripts/package.sh makes it\n";
    if (!missing.empty()) FAIL() << missing;

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    prefix_ = fs::path(e2e::ArtifactDir()) / "installer-prefixes" / name;
    fs::remove_all(prefix_);
    fs::create_directories(prefix_.parent_path());
    setenv("WINEPREFIX", prefix_.c_str(), 1);
    e2e::CommandResult boot = RunCommand({e2e::Wine(), "wineboot", "-i"}, Scaled(300s));
    ASSERT_EQ(boot.exitCode, 0) << "wineboot failed in " << prefix_ << "\n" << boot.err;
    RunCommand({"wineserver", "-w"}, Scaled(120s));
    // One server for the whole test, ended in TearDown with everything that runs in the prefix.
    RunCommand({"wineserver", "-p"}, 30s);

    auto folders = pkg::Fields(e2e::Driver({"folders"}));
    ASSERT_EQ(folders.size(), 3u) << "the driver's folders failed";
    installDir_ = folders["local_appdata"] + "\\Programs\\Quintorb";
    menuShortcut_ = folders["programs"] + "\\" + kShortcutName;
    startupShortcut_ = folders["startup"] + "\\" + kShortcutName;
  }

  void TearDown() override {
    for (auto& p : started_) p.Kill();
    started_.clear();
    if (!prefix_.empty()) {
      RunCommand({"wineserver", "-k"}, 60s);
      // This prefix's tray icons leave with its explorer; the next test starts with none.
      std::vector<e2e::XWindow> icons;
      EXPECT_TRUE(WaitFor([&] { return (icons = e2e::TrayIcons()).empty(); }, Scaled(20s)))
          << icons.size() << " tray icon(s) outlived the test";
      if (!HasFailure()) fs::remove_all(prefix_);
    }
    if (savedPrefix_.empty())
      unsetenv("WINEPREFIX");
    else
      setenv("WINEPREFIX", savedPrefix_.c_str(), 1);
  }

  // A Windows path ("C:\users\...") as a path in this prefix.
  std::string UnixPath(const std::string& win) const {
    std::string rest = win.substr(3);
    for (char& c : rest)
      if (c == '\\') c = '/';
    return (prefix_ / "drive_c" / rest).string();
  }
  bool Exists(const std::string& win) const { return fs::exists(UnixPath(win)); }
  std::string InstalledExe() const { return installDir_ + "\\Quintorb.exe"; }

  void RunSetup(const std::vector<std::string>& args) {
    std::vector<std::string> argv{e2e::Wine(), pkg::SetupExe()};
    argv.insert(argv.end(), args.begin(), args.end());
    e2e::CommandResult r = RunCommand(argv, Scaled(180s));
    ASSERT_EQ(r.exitCode, 0) << "the installer failed\n" << r.out << r.err;
  }

  std::string ShortcutTarget(const std::string& lnk) {
    DriverResult r = e2e::Driver({"shortcut", lnk});
    EXPECT_TRUE(r.ok()) << lnk << "\n" << r.Describe();
    return pkg::Fields(r)["target"];
  }

  // The running copies: their TForm1 windows with process id and program file.
  std::vector<e2e::Record> Copies() { return e2e::Driver({"window-process", "TForm1"}).records; }

  // Starts a program file through the driver, which reports its exit status at the end.
  Process& StartThroughDriver(const std::string& exe) {
    started_.push_back(e2e::StartDriver({"run", exe, std::to_string(Scaled(300s).count())}));
    return started_.back();
  }

  // Waits until one copy runs from the installed program file with its icon docked; returns
  // the copy.
  e2e::Record WaitForOneCopyFromInstalledFile() {
    std::vector<e2e::Record> copies;
    bool one = WaitFor(
        [&] {
          copies = Copies();
          return copies.size() == 1 && copies[0].count("text") &&
                 SamePath(copies[0].at("text"), InstalledExe());
        },
        Scaled(30s), 100ms);
    EXPECT_TRUE(one) << copies.size() << " copies; the first from "
                     << (copies.empty() ? "" : copies[0]["text"]);
    std::vector<e2e::XWindow> icons;
    EXPECT_TRUE(WaitFor([&] { return (icons = e2e::TrayIcons()).size() == 1; }, Scaled(20s)))
        << icons.size() << " icons docked";
    return copies.empty() ? e2e::Record{} : copies[0];
  }

  // The driver's report of how a program it started ended.
  static std::string ExitOf(Process& run, e2e::Ms deadline) {
    e2e::CommandResult r = run.Finish(deadline);
    for (const auto& rec : e2e::ParseRecords(r.out))
      if (rec.count("exit")) return rec.at("exit");
    return "(no exit: " + r.out + ")";
  }

  fs::path prefix_;
  std::string savedPrefix_, installDir_, menuShortcut_, startupShortcut_;
  std::vector<Process> started_;
};

TEST_F(InstallerTest, SilentInstallLeavesProgramShortcutsAndUninstallEntry) {
  RunSetup({"/S"});

  std::vector<std::string> files;
  for (const auto& f : fs::directory_iterator(UnixPath(installDir_)))
    files.push_back(f.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"License.txt", "Quintorb.exe", "Readme.txt",
                                             "uninstall.exe"}));

  for (const auto& lnk : {menuShortcut_, startupShortcut_}) {
    ASSERT_TRUE(Exists(lnk)) << lnk;
    EXPECT_PRED2(SamePath, ShortcutTarget(lnk), InstalledExe()) << lnk;
  }

  DriverResult entry = e2e::Driver({"uninstall-entry", "Quintorb"});
  ASSERT_TRUE(entry.ok()) << entry.Describe();
  auto values = pkg::Fields(entry);
  const std::pair<const char*, std::string> want[] = {
      {"DisplayName", "ミルテナ"},
      {"DisplayVersion", QUINTORB_VERSION},
      {"Publisher", "Quintorb"},
      {"UninstallString", "\"" + installDir_ + "\\uninstall.exe\""}};
  for (const auto& [name, value] : want) EXPECT_EQ(values[name], value) << name;

  // A silent first install starts nothing; the program runs when its shortcut is used.
  EXPECT_TRUE(Copies().empty());
  Process& run = StartThroughDriver(ShortcutTarget(startupShortcut_));
  WaitForOneCopyFromInstalledFile();
  EXPECT_TRUE(run.Running());
}

TEST_F(InstallerTest, UpdateEndsTheRunningCopyAndStartsTheNewFiles) {
  RunSetup({"/S"});
  // Make the installed program file differ from the one the installer carries (bytes after the
  // end of an exe change nothing when it runs), so that its replacement shows.
  const std::string exePath = UnixPath(InstalledExe());
  const std::string shipped = pkg::ReadFile(exePath);
  ASSERT_FALSE(shipped.empty());
  std::ofstream(exePath, std::ios::binary | std::ios::app) << "the old version";

  Process& old = StartThroughDriver(ShortcutTarget(menuShortcut_));
  e2e::Record oldCopy = WaitForOneCopyFromInstalledFile();
  ASSERT_FALSE(oldCopy.empty());

  RunSetup({"/S"});

  EXPECT_EQ(ExitOf(old, Scaled(30s)), "0x00000000") << "the old copy did not end with status 0";
  e2e::Record newCopy = WaitForOneCopyFromInstalledFile();
  EXPECT_NE(newCopy["pid"], oldCopy["pid"]) << "the old copy still runs";
  EXPECT_TRUE(pkg::ReadFile(exePath) == shipped) << "the program file was not replaced";
  DriverResult mutex = e2e::Driver({"mutex", e2e::kMutexName});
  EXPECT_TRUE(mutex.ok()) << mutex.Describe();
}

// An install through the installer's pages, in the system's language: Japanese on a Japanese
// system, English elsewhere. Its last page starts the program.
struct InteractiveCase {
  const char* name;
  const char* locale;                    // the Linux locale Wine takes the system's language from
  const char* next;     // the default buttons' texts: on the first page,
  const char* install;  // on the page with the Startup choice,
  const char* finish;   // and on the last page
};

void PrintTo(const InteractiveCase& c, std::ostream* os) { *os << c.name; }

class InteractiveInstallTest : public InstallerTest,
                               public ::testing::WithParamInterface<InteractiveCase> {};

TEST_P(InteractiveInstallTest, PagesInTheSystemLanguageAndTheProgramStartsAtTheEnd) {
  constexpr long long kWsDisabled = 0x08000000;
  started_.push_back(Process::Start({"env", std::string("LC_ALL=") + GetParam().locale,
                                     std::string("LANG=") + GetParam().locale, e2e::Wine(),
                                     pkg::SetupExe()},
                                    true));
  Process& setup = started_.back();
  // Press each page's default button (id 1: next, install, finish) once it is enabled, until
  // the installer has ended.
  std::vector<std::string> pressed;
  std::string lastButton;
  bool ended = WaitFor(
      [&] {
        if (!setup.Running()) return true;
        for (const auto& dialog : e2e::Driver({"find", "#32770"}).records) {
          if (dialog.count("visible") == 0 || dialog.at("visible") != "1") continue;
          for (const auto& c : e2e::Driver({"children", dialog.at("hwnd")}).records) {
            auto get = [&](const char* k) { return c.count(k) ? c.at(k) : std::string(); };
            if (!e2e::SameClass(get("class"), "Button") || get("id") != "1" ||
                get("visible") != "1" || (e2e::Number(get("style")) & kWsDisabled))
              continue;
            // A page that has not changed yet after the last press is not pressed again.
            std::string button = get("hwnd") + "/" + get("text");
            if (button == lastButton) continue;
            if (e2e::Driver({"send", get("hwnd"), "0xF5", "0", "0"}).ok()) {  // BM_CLICK
              pressed.push_back(get("text"));
              lastButton = button;
            }
          }
        }
        return false;
      },
      Scaled(120s), 200ms);
  ASSERT_TRUE(ended) << "the installer did not end; pressed " << testing::PrintToString(pressed);
  EXPECT_EQ(setup.Finish(5s).exitCode, 0);
  // The page after the install may be passed through its own next button before it moves on
  // by itself; the pages and their language show in the first, the install and the last press.
  ASSERT_FALSE(pressed.empty());
  EXPECT_EQ(pressed.front(), GetParam().next) << testing::PrintToString(pressed);
  EXPECT_NE(std::find(pressed.begin(), pressed.end(), GetParam().install), pressed.end())
      << testing::PrintToString(pressed);
  EXPECT_EQ(pressed.back(), GetParam().finish) << testing::PrintToString(pressed);

  EXPECT_TRUE(Exists(startupShortcut_)) << "the Startup choice is on by default";
  WaitForOneCopyFromInstalledFile();
}

INSTANTIATE_TEST_SUITE_P(
    Installer, InteractiveInstallTest,
    ::testing::Values(
        InteractiveCase{"Japanese", "ja_JP.UTF-8", "次へ(&N) >", "インストール(&I)", "完了(&F)"},
        InteractiveCase{"English", "C.UTF-8", "&Next >", "&Install", "&Finish"}),
    [](const auto& info) { return std::string(info.param.name); });

// With the Startup choice off (/NOSTARTUP, as a silent install takes the defaults), no Startup
// shortcut is left, also when an earlier install made one.
struct StartupOffCase {
  const char* name;
  std::vector<std::vector<std::string>> installs;
};

void PrintTo(const StartupOffCase& c, std::ostream* os) { *os << c.name; }

class StartupChoiceTest : public InstallerTest,
                          public ::testing::WithParamInterface<StartupOffCase> {};

TEST_P(StartupChoiceTest, LeavesNoStartupShortcut) {
  for (const auto& args : GetParam().installs) RunSetup(args);
  EXPECT_FALSE(Exists(startupShortcut_)) << startupShortcut_;
  ASSERT_TRUE(Exists(menuShortcut_)) << menuShortcut_;
  EXPECT_PRED2(SamePath, ShortcutTarget(menuShortcut_), InstalledExe());
  EXPECT_TRUE(Exists(InstalledExe()));
}

INSTANTIATE_TEST_SUITE_P(
    Installer, StartupChoiceTest,
    ::testing::Values(StartupOffCase{"FirstInstall", {{"/S", "/NOSTARTUP"}}},
                      StartupOffCase{"OverAnInstallWithIt", {{"/S"}, {"/S", "/NOSTARTUP"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerTest, UninstallEndsTheProgramAndRemovesEverything) {
  RunSetup({"/S"});
  Process& run = StartThroughDriver(ShortcutTarget(menuShortcut_));
  WaitForOneCopyFromInstalledFile();

  // The uninstaller copies itself away and returns at once; the removal follows.
  e2e::CommandResult r =
      RunCommand({e2e::Wine(), installDir_ + "\\uninstall.exe", "/S"}, Scaled(120s));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(ExitOf(run, Scaled(60s)), "0x00000000") << "the program did not end with status 0";

  auto gone = [&] {
    return !Exists(installDir_) && !Exists(menuShortcut_) && !Exists(startupShortcut_) &&
           !e2e::Driver({"uninstall-entry", "Quintorb"}).ok();
  };
  EXPECT_TRUE(WaitFor(gone, Scaled(60s), 250ms));
  EXPECT_FALSE(Exists(installDir_)) << installDir_;
  EXPECT_FALSE(Exists(menuShortcut_)) << menuShortcut_;
  EXPECT_FALSE(Exists(startupShortcut_)) << startupShortcut_;
  DriverResult entry = e2e::Driver({"uninstall-entry", "Quintorb"});
  EXPECT_EQ(entry.Get("absent"), "1") << entry.Describe();
  EXPECT_TRUE(Copies().empty());
}

}  // namespace
