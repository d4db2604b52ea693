// Giving up the rest of the time slice: the host kernel plays the multitasker.
//
// Contract: platform_give_up_time() runs the before-wait hooks (in the order they were added,
// those added as last after all the others), then blocks in poll() for at most one clock tick
// (55 ms) on the registered descriptors,
// returning early when one of them is readable or hung up, then runs the after-wait hooks.
// With no descriptor registered it simply sleeps one tick. A descriptor that turns out to be
// closed (poll reports it invalid) is dropped from the set, so it cannot make the wait spin.
// An interrupted poll (a signal) just ends the wait early.
// Under the fake clock (platform/clock.h) it does not block: it runs the hooks and advances the
// fake clock by one tick, so that delay loops in tests end at once.
//
// platform_wait_until(deadline) is the one wait of the program: the same hooks, but the poll
// blocks until a descriptor is ready, a signal comes, or the earliest of `deadline` and the
// deadlines the platform's own services report (an Esc key waiting to be told from a
// sequence), so a door with nothing due does not wake. Under the fake clock it advances the
// clock by one tick, as the give-up does, so tests count waits in ticks either way.
#pragma once

#include <cstdint>

using WaitHook = void (*)();
// The next moment (monotonic ms) a service needs the wait to end, or kNoWaitDeadline.
using WaitDeadline = std::int64_t (*)();
constexpr std::int64_t kNoWaitDeadline = INT64_MAX;

void platform_give_up_time();
void platform_wait_until(std::int64_t deadline_ms);

// Adding a descriptor or hook twice keeps one entry; removing one that is not there does nothing.
// A hook may add or remove hooks: one added while the hooks run first runs on the next wait, one
// removed then does not run again, not even later in the same run.
void platform_add_wait_fd(int fd);
void platform_remove_wait_fd(int fd);
// What wakes the wait on a descriptor: it can be read (the default), it can be written (output
// is held up on it), or both. A hang-up or an error wakes it either way.
void platform_wait_fd_for(int fd, bool readable, bool writable);
// For an after-wait hook: false only when the wait's poll saw the descriptor neither readable
// nor hung up, so the hook can skip reading it. True after a wait that did not poll (the fake
// clock, a signal) and for a descriptor not in the set.
bool platform_wait_fd_ready(int fd);

// Runs just before the wait blocks (the lines hand on what they hold for the callers here).
void platform_add_before_wait(WaitHook hook);
// The same, after every hook added the other way, whenever it was added: the local console
// draws the screen here, so that a caller's echo does not wait behind the sysop's draw.
void platform_add_last_before_wait(WaitHook hook);
// Removes a hook added either way.
void platform_remove_before_wait(WaitHook hook);
// Runs just after the wait ends (the virtual PC delivers what arrived on its lines here).
void platform_add_after_wait(WaitHook hook);
void platform_remove_after_wait(WaitHook hook);
// A service that must wake the wait at a moment of its own.
void platform_add_wait_deadline(WaitDeadline deadline);
void platform_remove_wait_deadline(WaitDeadline deadline);
// For tests: wake-ups counted since the start (every return from the poll or the fake tick).
std::int64_t platform_wake_ups();
