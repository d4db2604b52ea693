/*
 * Gives up one clock tick: the before hooks run, poll() sleeps on the registered descriptors, then
 * the after hooks run. Hooks and descriptors sit in one shared record that the add and remove
 * calls edit. Under the fake clock the poll is skipped and the clock moves on a tick instead.
 */
#include "platform/timeslice.h"

#include <poll.h>

#include <algorithm>
#include <vector>

#include "platform/clock.h"

namespace {

struct Timeslice {
  std::vector<pollfd> wait_fds;
  std::vector<WaitHook> before_wait;
  std::vector<WaitHook> after_wait;
};

Timeslice timeslice;

void add_hook(std::vector<WaitHook>& hooks, WaitHook hook) {
  // Null is refused here because run_hooks() calls each entry unchecked.
  if (hook != nullptr && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) {
    hooks.push_back(hook);
  }
}

void remove_hook(std::vector<WaitHook>& hooks, WaitHook hook) {
  hooks.erase(std::remove(hooks.begin(), hooks.end(), hook), hooks.end());
}

// A hook may add or remove hooks, so run over a copy.
void run_hooks(const std::vector<WaitHook>& hooks) {
  std::vector<WaitHook> copy = hooks;
  // A hook removed during this pass still runs in it; one added waits for the next.
  for (WaitHook hook : copy) hook();
}

void wait_one_tick() {
  std::vector<pollfd>& fds = timeslice.wait_fds;
  for (pollfd& p : fds) p.revents = 0;
  int ready = poll(fds.data(), fds.size(), kClockTickMs);
  // A timeout (0) or an interrupted poll (-1) ends the wait with no retry, so a tick can be short.
  if (ready <= 0) return;
  // A closed descriptor left in the set would make every later poll return at once.
  fds.erase(std::remove_if(fds.begin(), fds.end(),
                           [](const pollfd& p) { return (p.revents & POLLNVAL) != 0; }),
            fds.end());
}

}  // namespace

void platform_give_up_time() {
  run_hooks(timeslice.before_wait);
  if (platform_clock_is_fake()) {
    platform_clock_advance_ms(kClockTickMs);
  } else {
    wait_one_tick();
  }
  run_hooks(timeslice.after_wait);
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

void platform_wait_fd_for_output(int fd, bool wanted) {
  for (pollfd& p : timeslice.wait_fds) {
    // POLLOUT is asked for only while wanted, since a writable descriptor would end each wait
    // immediately.
    if (p.fd == fd) p.events = wanted ? POLLIN | POLLOUT : POLLIN;
  }
}

void platform_add_before_wait(WaitHook hook) {
  add_hook(timeslice.before_wait, hook);
}
void platform_remove_before_wait(WaitHook hook) {
  remove_hook(timeslice.before_wait, hook);
}
void platform_add_after_wait(WaitHook hook) {
  add_hook(timeslice.after_wait, hook);
}
void platform_remove_after_wait(WaitHook hook) {
  remove_hook(timeslice.after_wait, hook);
}
