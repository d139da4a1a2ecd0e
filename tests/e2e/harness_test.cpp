// The parts of the end-to-end harness that need no Wine: reading the driver's output and
// running host commands. A mistake here would show up as baffling end-to-end failures. They
// run real processes against real deadlines, so they are end-to-end tests by label.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>

#include "../support/iconv_count.h"
#include "harness.h"

namespace e2e {
namespace {

TEST(ParseRecords, FieldsTitlesAndBareWords) {
  struct Case {
    const char* out;
    std::vector<Record> want;
  };
  const Case cases[] = {
      {"exit=0xFFFFFFFF\n", {{{"exit", "0xFFFFFFFF"}}}},
      {"hwnd=0x1 visible=0 title=ミルテナ x=1 y\n",
       {{{"hwnd", "0x1"}, {"visible", "0"}, {"title", "ミルテナ x=1 y"}}}},
      {"class=Edit text=a\\\\b\\r\\nc\r\n", {{{"class", "Edit"}, {"text", "a\\b\r\nc"}}}},
      {"text=\n", {{{"text", ""}}}},
      {"none\n\nhex=00 size=2", {{{"none", ""}}, {{"hex", "00"}, {"size", "2"}}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRecords(c.out), c.want) << c.out;
}

// A text the driver escapes onto one line comes back whole, spaces, "=" and breaks included.
TEST(ParseRecords, TextsComeBackAsTheDriverEscapedThem) {
  for (const std::string text : {"a\\b", "line\r\nnext", "\\n is no break", "ends in \\",
                                 "x=1 y", "テスト\n", ""})
    EXPECT_EQ(ParseRecords("hwnd=0x1 text=" + records::Escape(text) + "\n").at(0).at("text"),
              text);
}

TEST(ParseNumbers, HexAndDecimal) {
  EXPECT_EQ(Number("0x80000"), 0x80000);
  EXPECT_EQ(Number("0xFFFFFFFF"), 0xFFFFFFFFll);
  EXPECT_EQ(Number("552"), 552);
  EXPECT_EQ(Number("-1"), -1);
}

std::string Repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

// A conversion gives the text converted, or nothing with the test failed saying why; either way
// it closes the descriptor it opened, and closes none it did not open.
TEST(Recode, ConvertsOrSaysWhyAndClosesWhatItOpened) {
  struct Case {
    const char* from;
    const char* to;
    std::string text;
    std::optional<std::string> want;
    const char* failure;  // part of the failure's message, when it fails
  };
  const Case cases[] = {
      {"UTF-8", "UTF-16LE", "aあ", std::string("a\0\x42\x30", 4), nullptr},
      {"UTF-8", "UTF-16LE", "", "", nullptr},
      // Longer than one step of the conversion.
      {"UTF-8", "UTF-16LE", Repeat("あ", 5000), Repeat("\x42\x30", 5000), nullptr},
      {"UTF-8", "CP932", "あ", "\x82\xa0", nullptr},
      {"CP932", "UTF-8", "\x82\xa0", "あ", nullptr},
      {"UTF-8", "NO-SUCH-CODE-SET", "a", std::nullopt, "NO-SUCH-CODE-SET"},
      {"UTF-8", "UTF-16LE", "a\xff", std::nullopt, "not valid UTF-8"},
      {"UTF-8", "UTF-16LE", "a\xe3\x81", std::nullopt, "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.from) + " to " + c.to + ": " + Hex(c.text.substr(0, 8));
    const int opened = iconv_count::opened, closed = iconv_count::closed;
    ::testing::TestPartResultArray failures;
    std::optional<std::string> got;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      got = Recode(c.text, c.from, c.to);
    }
    EXPECT_EQ(got.has_value(), c.want.has_value()) << what;
    if (got && c.want) {
      EXPECT_EQ(Hex(*got), Hex(*c.want)) << what;
    }
    ASSERT_EQ(failures.size(), c.failure ? 1 : 0) << what;
    if (c.failure) {
      const std::string message = failures.GetTestPartResult(0).message();
      EXPECT_NE(message.find(c.failure), std::string::npos) << what << ": " << message;
    }
    EXPECT_EQ(iconv_count::closed - closed, iconv_count::opened - opened) << what;
  }
}

TEST(RunCommand, CapturesOutputAndStatus) {
  CommandResult r = RunCommand({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_FALSE(r.timedOut);

  CommandResult in = RunCommand({"cat"}, 5s, std::string("abc"));
  EXPECT_EQ(in.out, "abc");
}

// A child that does not take all of its input makes the write fail with EPIPE, reported, and not
// with a SIGPIPE that ends the tests; nor does the harness change what SIGPIPE does for the rest
// of the test process (ignored, or blocked, or left pending).
TEST(RunCommand, InputToAChildThatClosedItsStdin) {
  auto state = [] {
    struct sigaction action {};
    sigaction(SIGPIPE, nullptr, &action);
    sigset_t blocked, pending;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    sigpending(&pending);
    return std::string(action.sa_handler == SIG_DFL ? "default" : "changed") +
           (sigismember(&blocked, SIGPIPE) ? " blocked" : "") +
           (sigismember(&pending, SIGPIPE) ? " pending" : "");
  };
  ASSERT_EQ(state(), "default");
  // More than a pipe holds: the write is still going on when the child closes its end.
  CommandResult r =
      RunCommand({"sh", "-c", "exec 0<&-; echo closed"}, 10s, std::string(4 << 20, 'x'));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "closed\n");
  EXPECT_EQ(r.inputErrno, EPIPE);
  EXPECT_EQ(state(), "default");
  // And one that takes it all reports nothing.
  EXPECT_EQ(RunCommand({"cat"}, 5s, std::string("abc")).inputErrno, 0);
}

TEST(RunCommand, KillsAtTheDeadline) {
  CommandResult r = RunCommand({"sleep", "30"}, 100ms);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.signal, 9);
}

// A child that leaves a grandchild holding its output open still counts as finished.
TEST(RunCommand, DoesNotWaitForGrandchildrenHoldingTheOutput) {
  auto start = std::chrono::steady_clock::now();
  CommandResult r = RunCommand({"sh", "-c", "sleep 30 & echo $!"}, 10s);
  EXPECT_FALSE(r.timedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  pid_t grandchild = static_cast<pid_t>(Number(r.out));
  ASSERT_GT(grandchild, 0) << r.out;
  kill(grandchild, SIGKILL);
}

TEST(Process, ReportsRunningAndKill) {
  Process p = Process::Start({"sleep", "30"}, false);
  EXPECT_TRUE(p.Running());
  p.Kill();
  EXPECT_FALSE(p.Running());
}

TEST(RunCommand, MissingProgram) {
  CommandResult r = RunCommand({"no-such-program-here"});
  EXPECT_EQ(r.exitCode, 127);
}

// The descriptors this process has open, by number.
std::set<int> OpenFds() {
  std::set<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return fds;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') fds.insert(std::atoi(entry->d_name));
  fds.erase(dirfd(dir));  // the listing's own, open only while it is read
  closedir(dir);
  return fds;
}

// The limit of open descriptors at which exactly `more` further ones can be opened: the kernel
// gives each new descriptor the lowest free number, and refuses a number at or above the limit.
rlim_t LimitLeaving(int more) {
  const std::set<int> open = OpenFds();
  int n = 0;
  for (int free = 0; more > 0; ++n)
    if (!open.count(n) && ++free == more) return static_cast<rlim_t>(n + 1);
  return static_cast<rlim_t>(n);
}

// Every way a start fails gives back what it took: the pipes made before the one that could not
// be made, and those of a program that cannot start.
TEST(Process, FailedStartsLeaveNoDescriptorsOpen) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    bool capture;
    std::optional<std::string> input;
    int fdsLeft;  // descriptors that can still be opened, -1: no limit
  };
  const Case cases[] = {
      {"no stdout pipe", {"cat"}, true, std::nullopt, 0},
      {"a stdout pipe but no stderr pipe", {"cat"}, true, std::nullopt, 2},
      {"output pipes but no stdin pipe", {"cat"}, true, std::string("abc"), 4},
      {"no stdin pipe, output discarded", {"cat"}, false, std::string("abc"), 0},
      {"no such program", {"no-such-program-here"}, true, std::string("abc"), -1},
  };
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const Case& c : cases) {
    const std::set<int> before = OpenFds();
    CommandResult r;
    bool threw = false;
    if (c.fdsLeft >= 0) {
      rlimit low = saved;
      low.rlim_cur = LimitLeaving(c.fdsLeft);
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0) << c.what;
    }
    try {
      r = Process::Start(c.argv, c.capture, c.input).Finish(5s);
    } catch (const std::runtime_error&) {
      threw = true;
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    if (c.fdsLeft >= 0)
      EXPECT_TRUE(threw) << c.what << ": started although no pipe could be made";
    else
      EXPECT_EQ(r.exitCode, 127) << c.what;
    EXPECT_EQ(OpenFds(), before) << c.what;
  }
}

}  // namespace
}  // namespace e2e
