// Child processes for the end-to-end harness, on plain POSIX: start one (posix_spawnp) with its
// output kept or discarded and an input written to its stdin, wait for its end against a
// deadline, kill it. Nothing here knows of Wine or X.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

struct CommandResult {
  int exitCode = -1;      // 0..255 when it exited by itself, -1 otherwise
  int signal = 0;         // the signal that ended it, 0 if none
  bool timedOut = false;  // killed because the deadline passed
  std::string out;        // stdout (only when captured)
  std::string err;        // stderr (only when captured)
  int inputErrno = 0;     // why not all of the input was written (EPIPE: the child had closed
                          // its stdin), 0 when it was
};

// A child process running in the background. Destroying a Process that still runs kills it.
class Process {
 public:
  Process() = default;
  // argv[0] is looked up in PATH. With `capture`, stdout and stderr are kept, else discarded.
  // `input`, if given, is written to its stdin, which is then closed.
  static Process Start(const std::vector<std::string>& argv, bool capture,
                       const std::optional<std::string>& input = std::nullopt);
  Process(Process&& o) noexcept;
  Process& operator=(Process&& o) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  pid_t pid() const { return pid_; }
  bool Running();
  // Output captured so far (reads what is available without waiting).
  const std::string& Output();
  // Waits for the end, killing it with SIGKILL at the deadline.
  CommandResult Finish(Ms timeout);
  // SIGKILL, then reaps it.
  void Kill();

 private:
  void Drain(int timeoutMs);
  void Reap(int status);
  void CloseFds();

  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  bool exited_ = false;
  CommandResult result_;
};

// Runs a command to its end (or the deadline) and returns what it did.
CommandResult RunCommand(const std::vector<std::string>& argv, Ms timeout = 20s,
                  const std::optional<std::string>& input = std::nullopt);

// Polls `pred` every `interval` until it holds or the deadline passes; returns its last value.
bool WaitFor(const std::function<bool()>& pred, Ms deadline, Ms interval = 25ms);

}  // namespace e2e
