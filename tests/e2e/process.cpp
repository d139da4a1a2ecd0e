#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

Process Process::Start(const std::vector<std::string>& argv, bool capture,
                       const std::optional<std::string>& input) {
  Process p;
  int out[2] = {-1, -1}, err[2] = {-1, -1}, in[2] = {-1, -1};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (capture) {
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  if (input) {
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int rc = posix_spawnp(&p.pid_, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  for (int fd : {out[1], err[1], in[0]})
    if (fd >= 0) close(fd);
  if (rc != 0) {
    for (int fd : {out[0], err[0], in[1]})
      if (fd >= 0) close(fd);
    p.pid_ = -1;
    p.exited_ = true;
    p.result_.exitCode = 127;
    p.result_.err = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return p;
  }
  p.outFd_ = out[0];
  p.errFd_ = err[0];
  if (input) {
    // Inputs are small (clipboard texts); a child that does not read them gets EPIPE, not us
    // blocked forever, because SIGPIPE is ignored below and the write end is closed at once.
    signal(SIGPIPE, SIG_IGN);
    const char* data = input->data();
    size_t left = input->size();
    while (left > 0) {
      ssize_t n = write(in[1], data, left);
      if (n <= 0) break;
      data += n;
      left -= static_cast<size_t>(n);
    }
    close(in[1]);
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
