// A process held stopped, as by a shell's Ctrl-Z or a debugger at a breakpoint, until Resume or
// the end of the scope (which resumes it, so that a failing test leaves nothing stopped).
// Belongs to the thread that made it.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <utility>

namespace ketra::test {

class StoppedProcess {
 public:
  // Returns once the child has stopped: kill only queues the signal. A child sent SIGSTOP
  // stops, unless it has ended already, which ends the wait too (and fails the test); WNOWAIT
  // leaves its stop and its exit to be waited for as before.
  explicit StoppedProcess(pid_t child) : pid_(child) {
    EXPECT_EQ(::kill(pid_, SIGSTOP), 0);
    siginfo_t info{};
    EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOWAIT), 0);
    EXPECT_EQ(info.si_code, CLD_STOPPED) << "process " << pid_ << " ended instead of stopping";
  }
  ~StoppedProcess() { Resume(); }
  StoppedProcess(const StoppedProcess&) = delete;
  StoppedProcess& operator=(const StoppedProcess&) = delete;

  void Resume() {
    if (pid_ > 0) ::kill(std::exchange(pid_, -1), SIGCONT);
  }

 private:
  pid_t pid_;
};

}  // namespace ketra::test
