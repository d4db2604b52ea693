#include "platform/time/timeslice.h"

#include <poll.h>

#include <algorithm>
#include <vector>

#include "platform/time/clock.h"

namespace {

// The hooks of one kind. A hook may add or remove hooks while they run: one removed then is
// blanked and the list closed up once the run ends, so every wake-up runs over the list itself,
// with no copy.
struct HookList {
  std::vector<WaitHook> hooks;
  int runs = 0;  // runs under way: a hook may wait itself
  bool blanked = false;
};

struct Timeslice {
  std::vector<pollfd> wait_fds;
  HookList before_wait;
  HookList last_before_wait;
  HookList after_wait;
  std::vector<WaitDeadline> deadlines;
  std::int64_t wake_ups = 0;
  bool polled = false;  // the last wait's poll ended normally: its revents tell
};

Timeslice timeslice;

void add_hook(HookList& list, WaitHook hook) {
  std::vector<WaitHook>& hooks = list.hooks;
  if (hook != nullptr && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) {
    hooks.push_back(hook);
  }
}

void close_up(HookList& list) {
  list.hooks.erase(std::remove(list.hooks.begin(), list.hooks.end(), nullptr), list.hooks.end());
  list.blanked = false;
}

void remove_hook(HookList& list, WaitHook hook) {
  if (hook == nullptr) return;
  if (list.runs == 0) {
    list.hooks.erase(std::remove(list.hooks.begin(), list.hooks.end(), hook), list.hooks.end());
    return;
  }
  std::replace(list.hooks.begin(), list.hooks.end(), hook, WaitHook{nullptr});
  list.blanked = true;
}

// Hooks added during the run wait for the next one; hooks removed during it no longer run.
void run_hooks(HookList& list) {
  ++list.runs;
  const std::size_t count = list.hooks.size();
  for (std::size_t i = 0; i < count && i < list.hooks.size(); ++i) {
    if (list.hooks[i] != nullptr) list.hooks[i]();
  }
  if (--list.runs == 0 && list.blanked) close_up(list);
}

std::int64_t earliest_deadline(std::int64_t deadline_ms) {
  for (WaitDeadline d : timeslice.deadlines) deadline_ms = std::min(deadline_ms, d());
  return deadline_ms;
}

// Blocks for at most timeout_ms (-1: until a descriptor or a signal).
void poll_wait_fds(int timeout_ms) {
  std::vector<pollfd>& fds = timeslice.wait_fds;
  for (pollfd& p : fds) p.revents = 0;
  int ready = poll(fds.data(), fds.size(), timeout_ms);
  ++timeslice.wake_ups;
  timeslice.polled = ready >= 0;
  if (ready <= 0) return;
  fds.erase(std::remove_if(fds.begin(), fds.end(),
                           [](const pollfd& p) { return (p.revents & POLLNVAL) != 0; }),
            fds.end());
}

}  // namespace

void platform_give_up_time() {
  platform_wait_until(platform_monotonic_ms() + kClockTickMs);
}

void platform_wait_until(std::int64_t deadline_ms) {
  run_hooks(timeslice.before_wait);
  run_hooks(timeslice.last_before_wait);
  const std::int64_t now = platform_monotonic_ms();
  const std::int64_t until = earliest_deadline(deadline_ms);
  timeslice.polled = false;
  if (platform_clock_is_fake()) {
    ++timeslice.wake_ups;
    platform_clock_advance_ms(kClockTickMs);
  } else if (until == kNoWaitDeadline) {
    poll_wait_fds(-1);
  } else {
    // One more millisecond: poll may end a little before its moment, and the waiting loop
    // would spin to reach it.
    poll_wait_fds(static_cast<int>(std::clamp<std::int64_t>(until - now + 1, 0, 24 * 3600 * 1000)));
  }
  run_hooks(timeslice.after_wait);
}

void platform_add_wait_deadline(WaitDeadline deadline) {
  auto& d = timeslice.deadlines;
  if (deadline != nullptr && std::find(d.begin(), d.end(), deadline) == d.end()) {
    d.push_back(deadline);
  }
}

void platform_remove_wait_deadline(WaitDeadline deadline) {
  auto& d = timeslice.deadlines;
  d.erase(std::remove(d.begin(), d.end(), deadline), d.end());
}

std::int64_t platform_wake_ups() {
  return timeslice.wake_ups;
}

void platform_add_wait_fd(int fd) {
  if (fd < 0) return;
  auto& fds = timeslice.wait_fds;
  if (std::none_of(fds.begin(), fds.end(), [fd](const pollfd& p) { return p.fd == fd; })) {
    fds.push_back(pollfd{fd, POLLIN, 0});
  }
}

void platform_remove_wait_fd(int fd) {
  auto& fds = timeslice.wait_fds;
  fds.erase(std::remove_if(fds.begin(), fds.end(), [fd](const pollfd& p) { return p.fd == fd; }),
            fds.end());
}

void platform_wait_fd_for(int fd, bool readable, bool writable) {
  short events = short((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
  for (pollfd& p : timeslice.wait_fds) {
    if (p.fd == fd) p.events = events;
  }
}

bool platform_wait_fd_ready(int fd) {
  if (!timeslice.polled) return true;
  for (const pollfd& p : timeslice.wait_fds) {
    if (p.fd == fd) return p.revents != 0;
  }
  return true;
}

void platform_add_before_wait(WaitHook hook) {
  add_hook(timeslice.before_wait, hook);
}
void platform_add_last_before_wait(WaitHook hook) {
  add_hook(timeslice.last_before_wait, hook);
}
void platform_remove_before_wait(WaitHook hook) {
  remove_hook(timeslice.before_wait, hook);
  remove_hook(timeslice.last_before_wait, hook);
}
void platform_add_after_wait(WaitHook hook) {
  add_hook(timeslice.after_wait, hook);
}
void platform_remove_after_wait(WaitHook hook) {
  remove_hook(timeslice.after_wait, hook);
}
