#include "platform/dos/command_processor.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>

#include "platform/dos/environment.h"
#include "platform/time/timeslice.h"

namespace {

bool headless_allowed = false;
TerminalLoan terminal_loan;  // registered by the screen

std::string program_to_run(std::string_view program) {
  if (!program.empty()) return std::string(program);
  std::optional<std::string> shell = platform_getenv("SHELL");
  if (shell && !shell->empty()) return *shell;
  return "/bin/sh";
}

// In the child, before exec: what the door set up for itself is put back.
[[noreturn]] void exec_child(const std::string& path, bool quiet) {
  for (int signal_number :
       {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGWINCH, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
    std::signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (quiet) {
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
  }
  close_range(3, ~0U, 0);
  const char* argv[] = {path.c_str(), nullptr};
  execv(path.c_str(), const_cast<char* const*>(argv));
  _exit(127);
}

// A descriptor that turns readable when the child ends, so the one wait sleeps until then
// (or until the caller's line or a signal wakes it) instead of waking every tick; -1 on a
// kernel without pidfds, where the wait falls back to a tick.
int child_exit_fd(pid_t child) {
  return static_cast<int>(syscall(SYS_pidfd_open, child, 0));
}

// Waits for the child while the virtual PC keeps serving the caller's line; false when the
// child cannot be waited for.
bool wait_for_child(pid_t child, int& status) {
  int exit_fd = child_exit_fd(child);
  if (exit_fd >= 0) platform_add_wait_fd(exit_fd);
  bool ended = false;
  while (true) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
      ended = true;
      break;
    }
    if (done < 0 && errno != EINTR) break;
    if (exit_fd >= 0) {
      platform_wait_until(kNoWaitDeadline);
    } else {
      platform_give_up_time();
    }
  }
  if (exit_fd >= 0) {
    platform_remove_wait_fd(exit_fd);
    close(exit_fd);
  }
  return ended;
}

}  // namespace

void platform_set_terminal_loan(TerminalLoan loan) {
  terminal_loan = loan;
}

int platform_run_command_processor(std::string_view program) {
  std::string path = program_to_run(program);
  if (access(path.c_str(), X_OK) != 0) return -1;
  bool lent = terminal_loan.lend != nullptr && terminal_loan.lend();
  if (!lent && !headless_allowed) return -1;
  pid_t child = fork();
  if (child == 0) exec_child(path, !lent);
  int status = 0;
  bool ran = child > 0 && wait_for_child(child, status);
  if (lent) terminal_loan.take_back();
  if (!ran) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

void platform_command_processor_allow_headless_for_test(bool allow) {
  headless_allowed = allow;
}
