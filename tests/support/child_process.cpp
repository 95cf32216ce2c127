/*
 * Starts a program with its standard streams on pipes, then reads its output and awaits its end
 * against deadlines. Output goes from the pipes through Drain into two buffers, from which lines
 * are cut; a stream's descriptor is emptied at its end of file, which tells later calls not to
 * poll it. The exit code is stored when the child is reaped, and from then on its pid is not
 * signalled again, as the system may reuse the number.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <tuple>

extern char** environ;

namespace ketra::test {

namespace {

std::runtime_error SystemError(const std::string& what, int error) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

// Returns the read end first, then the write end. Close-on-exec matters: a child that inherited
// the write end of its own stdin would never see end of file there.
std::pair<UniqueFd, UniqueFd> MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw SystemError("pipe2", errno);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// A passed deadline gives 0, so that poll looks once without waiting; a negative number would make
// it wait forever. Part milliseconds are cut off.
int MillisecondsUntil(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<int>(left.count());
}

// Reads what is there from `fd` into `into`; false at end of file (or a read error).
bool Drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    // One successful read of at most 4096 bytes is enough, since callers poll again for the rest.
    // A further read could block.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Environment& environment, ChildStderr stderrTo) {
  auto [inRead, inWrite] = MakePipe();
  auto [outRead, outWrite] = MakePipe();
  UniqueFd errRead, errWrite;
  if (stderrTo == ChildStderr::kCaptured) std::tie(errRead, errWrite) = MakePipe();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copies; every other descriptor of ours stays behind.
  posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
  if (errWrite) posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);

  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argvText, so it must be complete before they are taken; growing it
  // later could move the strings.
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envText;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    // An inherited variable is dropped when the caller sets the same name, so the child sees a
    // single entry for it.
    if (environment.count(name) == 0) envText.push_back(entry);
  }
  for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) throw SystemError("cannot start " + program, rc);
  // The pid cannot be reused before we reap it, so this pidfd names our child.
  // glibc 2.36 declares pidfd_open without C linkage, so C++ cannot link it: call the kernel.
  pidfd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  if (!pidfd_) {
    // The destructor does not run when a constructor throws, so the child is killed and reaped
    // here. errno is saved first because those calls may change it.
    const int error = errno;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw SystemError("pidfd_open", error);
  }
  // Only our ends are kept. The child's ends close with the locals; if we held on to its stdout's
  // write end, reading would never reach end of file.
  stdin_ = std::move(inWrite);
  stdout_ = std::move(outRead);
  stderr_ = std::move(errRead);
}

ChildProcess::~ChildProcess() {
  if (exitCode_) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

bool ChildProcess::Fill(Deadline deadline) {
  for (;;) {
    if (!stdout_) return false;
    // poll skips an entry whose descriptor is -1 and leaves its revents at 0, so a missing stderr
    // needs no separate path.
    pollfd fds[2] = {{stdout_.get(), POLLIN, 0}, {stderr_ ? stderr_.get() : -1, POLLIN, 0}};
    const int ready = poll(fds, 2, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // stderr is drained on the way so that a chatty child never blocks on a full pipe.
    if (fds[1].revents != 0 && !Drain(stderr_.get(), err_)) stderr_.reset();
    // Any event counts, not just POLLIN: a hang-up must also lead to the read that finds end of
    // file.
    if (fds[0].revents != 0) {
      if (Drain(stdout_.get(), out_)) return true;
      stdout_.reset();
      return false;
    }
  }
}

// Lines already buffered are returned even past the deadline. A last piece without a newline stays
// in out_: "a\nb" gives "a", then nullopt with "b" left over.
std::optional<std::string> ChildProcess::ReadLine(Deadline deadline) {
  for (;;) {
    const auto end = out_.find('\n');
    if (end != std::string::npos) {
      std::string line = out_.substr(0, end);
      out_.erase(0, end + 1);
      return line;
    }
    if (!Fill(deadline)) return std::nullopt;
  }
}

bool ChildProcess::ReadUntil(const std::string& line, Deadline deadline) {
  while (const auto next = ReadLine(deadline)) {
    if (*next == line) return true;
  }
  return false;
}

bool ChildProcess::ReadToEnd(Deadline deadline) {
  while (stdout_ || stderr_) {
    pollfd fds[2] = {{stdout_ ? stdout_.get() : -1, POLLIN, 0},
                     {stderr_ ? stderr_.get() : -1, POLLIN, 0}};
    const int ready = poll(fds, 2, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (fds[0].revents != 0 && !Drain(stdout_.get(), out_)) stdout_.reset();
    if (fds[1].revents != 0 && !Drain(stderr_.get(), err_)) stderr_.reset();
  }
  return true;
}

bool ChildProcess::WriteLine(const std::string& line) {
  if (!stdin_) {
    errno = EPIPE;
    return false;
  }
  const std::string text = line + '\n';
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(stdin_.get(), text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

void ChildProcess::Signal(int signal) {
  if (!exitCode_) kill(pid_, signal);
}

bool ChildProcess::ReadAvailable() {
  while (Fill(std::chrono::steady_clock::now())) {
  }
  return static_cast<bool>(stdout_);
}

std::optional<int> ChildProcess::WaitForExit(Deadline deadline) {
  // A reaped child cannot be waited for twice, so later calls return the stored code.
  if (exitCode_) return exitCode_;
  for (;;) {
    pollfd fd{pidfd_.get(), POLLIN, 0};
    const int ready = poll(&fd, 1, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    break;
  }
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) throw SystemError("waitpid", errno);
  }
  endedBySignal_ = !WIFEXITED(status);
  // A child killed by SIGKILL (9) gives 137.
  exitCode_ = endedBySignal_ ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return exitCode_;
}

}  // namespace ketra::test
