#include "process.h"

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A descriptor closed when it goes out of scope, so that a start that fails half-way, by a
// throw or a return, gives back every pipe end it made.
class Fd {
 public:
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

// A pipe whose two ends are closed with it, unless taken.
struct Pipe {
  Fd read, write;
  void Make() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    read.Reset(ends[0]);
    write.Reset(ends[1]);
  }
};

// posix_spawn's list of what to do with the child's descriptors, freed on every way out.
class FileActions {
 public:
  FileActions() { Check(posix_spawn_file_actions_init(&actions_)); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  void Dup2(int fd, int to) { Check(posix_spawn_file_actions_adddup2(&actions_, fd, to)); }
  void Open(int to, const char* path, int flags) {
    Check(posix_spawn_file_actions_addopen(&actions_, to, path, flags, 0));
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  static void Check(int rc) {
    if (rc != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(rc));
  }
  posix_spawn_file_actions_t actions_;
};

// Writes all of `data` to a child's pipe; returns 0, or the errno of the write that failed
// (EPIPE when the child has closed its end). Such a write also raises SIGPIPE at the writing
// thread, which would end the tests: it is blocked in this thread while it writes, and the one
// the write raised is taken back before it is unblocked. The process's disposition of SIGPIPE
// stays as it was, for whatever else the test process does.
int WriteAll(int fd, std::string_view data) {
  sigset_t pipeOnly, saved, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &saved);
  // One pending already (raised elsewhere while blocked by the caller) is not ours to take.
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE);
  int error = 0;
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (error == EPIPE && !pendingBefore) {
    const timespec now{0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return error;
}

}  // namespace

Process Process::Start(const std::vector<std::string>& argv, bool capture,
                       const std::optional<std::string>& input) {
  Process p;
  Pipe out, err, in;
  FileActions actions;
  if (capture) {
    out.Make();
    err.Make();
    actions.Dup2(out.write.get(), 1);
    actions.Dup2(err.write.get(), 2);
  } else {
    actions.Open(1, "/dev/null", O_WRONLY);
    actions.Open(2, "/dev/null", O_WRONLY);
  }
  if (input) {
    in.Make();
    actions.Dup2(in.read.get(), 0);
  } else {
    actions.Open(0, "/dev/null", O_RDONLY);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int rc = posix_spawnp(&p.pid_, args[0], actions.get(), nullptr, args.data(), environ);
  // The child's ends are the child's alone now: it must see end of file when it is done.
  out.write.Close();
  err.write.Close();
  in.read.Close();
  if (rc != 0) {
    p.pid_ = -1;
    p.exited_ = true;
    p.result_.exitCode = 127;
    p.result_.err = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return p;
  }
  p.outFd_ = out.read.release();
  p.errFd_ = err.read.release();
  if (input) {
    // Inputs are small (clipboard texts), and the write end is closed at once: the child sees
    // end of file after them.
    p.result_.inputErrno = WriteAll(in.write.get(), *input);
    in.write.Close();
  }
  return p;
}

Process::Process(Process&& o) noexcept { *this = std::move(o); }

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    if (pid_ > 0 && !exited_) Kill();
    CloseFds();
    pid_ = o.pid_;
    outFd_ = o.outFd_;
    errFd_ = o.errFd_;
    exited_ = o.exited_;
    result_ = std::move(o.result_);
    o.pid_ = -1;
    o.outFd_ = o.errFd_ = -1;
    o.exited_ = true;
  }
  return *this;
}

Process::~Process() {
  if (pid_ > 0 && !exited_) Kill();
  CloseFds();
}

void Process::CloseFds() {
  for (int* fd : {&outFd_, &errFd_})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
}

// Reads what the pipes hold, waiting at most timeoutMs for something to arrive.
void Process::Drain(int timeoutMs) {
  pollfd fds[2];
  int n = 0;
  if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
  if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
  if (n == 0) return;
  if (poll(fds, static_cast<nfds_t>(n), timeoutMs) <= 0) return;
  for (int i = 0; i < n; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[4096];
    ssize_t got = read(fds[i].fd, buf, sizeof buf);
    std::string& dst = fds[i].fd == outFd_ ? result_.out : result_.err;
    if (got > 0) {
      dst.append(buf, static_cast<size_t>(got));
    } else if (got == 0) {
      close(fds[i].fd);
      (fds[i].fd == outFd_ ? outFd_ : errFd_) = -1;
    }
  }
}

void Process::Reap(int status) {
  exited_ = true;
  if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  // What the child wrote before it ended is in the pipes now. Do not wait for end of file:
  // processes it started (a wineserver, say) may hold the write ends open for long.
  for (;;) {
    std::string before = result_.out + result_.err;
    Drain(0);
    if (result_.out.size() + result_.err.size() == before.size()) break;
  }
  CloseFds();
}

bool Process::Running() {
  if (exited_ || pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) Reap(status);
  return !exited_;
}

const std::string& Process::Output() {
  if (!exited_) Drain(0);
  return result_.out;
}

CommandResult Process::Finish(Ms timeout) {
  auto deadline = Clock::now() + timeout;
  while (Running()) {
    if (MsLeft(deadline) == 0) {
      Kill();
      result_.timedOut = true;
      break;
    }
    if (outFd_ >= 0 || errFd_ >= 0)
      Drain(std::min(20, MsLeft(deadline)));
    else
      std::this_thread::sleep_for(5ms);
  }
  return result_;
}

void Process::Kill() {
  if (pid_ <= 0 || exited_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  Reap(status);
}

CommandResult RunCommand(const std::vector<std::string>& argv, Ms timeout,
                  const std::optional<std::string>& input) {
  return Process::Start(argv, true, input).Finish(timeout);
}

bool WaitFor(const std::function<bool()>& pred, Ms deadline, Ms interval) {
  auto end = Clock::now() + deadline;
  for (;;) {
    if (pred()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(interval);
  }
}

}  // namespace e2e
