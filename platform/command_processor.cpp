/*
 * Runs a program, or the user's shell when no name is given, as a child process and returns its
 * exit status. The terminal is lent first; without one the run is refused unless the headless flag
 * is set, and the child then gets /dev/null. The parent polls until the child ends, then takes a
 * lent terminal back.
 */
#include "platform/command_processor.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/timeslice.h"

namespace {

bool headless_allowed = false;

std::string program_to_run(std::string_view program) {
  if (!program.empty()) return std::string(program);
  std::optional<std::string> shell = platform_getenv("SHELL");
  if (shell && !shell->empty()) return *shell;
  return "/bin/sh";
}

// In the child, before exec: what the door set up for itself is put back.
[[noreturn]] void exec_child(const std::string& path, bool quiet) {
  // Ignored signals and the blocked mask both survive exec, so each must be undone here.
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

}  // namespace

int platform_run_command_processor(std::string_view program) {
  std::string path = program_to_run(program);
  // Checked before lending, so a missing program never disturbs the terminal.
  if (access(path.c_str(), X_OK) != 0) return -1;
  bool lent = platform_console_lend_terminal();
  if (!lent && !headless_allowed) return -1;
  pid_t child = fork();
  if (child == 0) exec_child(path, !lent);
  int status = 0;
  bool ran = child > 0;
  while (ran) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      ran = false;
      break;
    }
    platform_give_up_time();
  }
  // Also reached when fork failed, since the terminal was already lent.
  if (lent) platform_console_take_terminal_back();
  if (!ran) return -1;
  // A child ended by signal 9 gives 137; a failed exec gives 127.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

void platform_command_processor_allow_headless_for_test(bool allow) {
  headless_allowed = allow;
}
