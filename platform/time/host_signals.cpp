#include "platform/time/host_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>

#include "platform/time/clock.h"
#include "platform/time/timeslice.h"

namespace {

constexpr std::array<int, 2> kCallSignals = {SIGHUP, SIGTERM};

struct CallSignals {
  bool caught = false;
  std::array<struct sigaction, kCallSignals.size()> saved{};
  std::array<bool, kCallSignals.size()> installed{};
  // The handler writes a byte here so that a wait in poll() ends at once.
  int wake_read = -1;
  int wake_write = -1;
};

CallSignals call_signals;
// Read in the handler.
std::atomic<void (*)()> terminal_give_back{nullptr};
volatile std::sig_atomic_t recorded = 0;  // the signal number, 0 for none
volatile std::sig_atomic_t hold_depth = 0;
// On the monotonic clock: when the recorded signal came (-1: none waiting) and when the last
// hold ended. A stuck program is measured from the later of the two.
volatile std::int64_t first_signal_ms = -1;
volatile std::int64_t hold_ended_ms = -1;

HostSignal host_signal_of(int signal_number) {
  if (signal_number == SIGHUP) return HostSignal::kHangUp;
  if (signal_number == SIGTERM) return HostSignal::kTerminate;
  return HostSignal::kNone;
}

// A signal left untaken for the bound while nothing holds them: the program is not getting
// to its key waits or its closing.
bool program_stuck(std::int64_t now) {
  if (recorded == 0 || first_signal_ms < 0 || hold_depth > 0) return false;
  std::int64_t since = first_signal_ms > hold_ended_ms ? first_signal_ms : hold_ended_ms;
  return now - since >= kStuckProgramBoundMs;
}

// Async-signal-safe calls only (the monotonic clock is clock_gettime or a variable).
void on_call_signal(int signal_number) {
  std::int64_t now = platform_monotonic_ms();
  if (program_stuck(now)) {
    if (void (*give_back)() = terminal_give_back.load()) give_back();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  if (first_signal_ms < 0) first_signal_ms = now;
  if (recorded == 0) recorded = signal_number;
  if (call_signals.wake_write >= 0) {
    char byte = 1;
    ssize_t written = write(call_signals.wake_write, &byte, 1);
    (void)written;
  }
}

// The wake-up bytes are read after each wait, or the descriptor would keep every later wait
// from blocking; the recorded signal stays until it is taken.
void drain_wake_pipe() {
  if (!platform_wait_fd_ready(call_signals.wake_read)) return;
  char buffer[16];
  while (read(call_signals.wake_read, buffer, sizeof buffer) > 0) {
  }
}

bool open_wake_pipe() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  call_signals.wake_read = fds[0];
  call_signals.wake_write = fds[1];
  platform_add_wait_fd(call_signals.wake_read);
  platform_add_after_wait(drain_wake_pipe);
  return true;
}

void close_wake_pipe() {
  if (call_signals.wake_read < 0) return;
  platform_remove_after_wait(drain_wake_pipe);
  platform_remove_wait_fd(call_signals.wake_read);
  close(call_signals.wake_read);
  close(call_signals.wake_write);
  call_signals.wake_read = -1;
  call_signals.wake_write = -1;
}

}  // namespace

void platform_set_terminal_give_back(void (*give_back)()) {
  terminal_give_back.store(give_back);
}

void platform_catch_call_signals() {
  if (call_signals.caught) return;
  call_signals.caught = true;
  open_wake_pipe();
  for (std::size_t i = 0; i < kCallSignals.size(); ++i) {
    sigaction(kCallSignals[i], nullptr, &call_signals.saved[i]);
    call_signals.installed[i] = call_signals.saved[i].sa_handler == SIG_DFL;
    if (!call_signals.installed[i]) continue;
    struct sigaction action {};
    action.sa_handler = on_call_signal;
    sigfillset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read or poll ends and the program looks
    sigaction(kCallSignals[i], &action, nullptr);
  }
}

HostSignal platform_take_call_signal() {
  if (recorded == 0 || hold_depth > 0) return HostSignal::kNone;
  // The signal and its time are cleared together, with no handler running in between.
  sigset_t call_set;
  sigset_t before;
  sigemptyset(&call_set);
  for (int signal_number : kCallSignals) sigaddset(&call_set, signal_number);
  sigprocmask(SIG_BLOCK, &call_set, &before);
  int signal_number = recorded;
  recorded = 0;
  first_signal_ms = -1;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return host_signal_of(signal_number);
}

bool platform_call_signal_pending() {
  return recorded != 0;
}

void platform_hold_call_signals() {
  hold_depth = hold_depth + 1;
}

void platform_end_call_signal_hold() {
  if (hold_depth == 0) return;
  // Noted before the depth falls, so a signal in between is never judged stuck.
  hold_ended_ms = platform_monotonic_ms();
  hold_depth = hold_depth - 1;
}

void platform_release_call_signals() {
  if (!call_signals.caught) return;
  for (std::size_t i = 0; i < kCallSignals.size(); ++i) {
    if (call_signals.installed[i]) sigaction(kCallSignals[i], &call_signals.saved[i], nullptr);
    call_signals.installed[i] = false;
  }
  close_wake_pipe();
  recorded = 0;
  hold_depth = 0;
  first_signal_ms = -1;
  hold_ended_ms = -1;
  call_signals.caught = false;
}
