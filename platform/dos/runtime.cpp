/*
 * Both ways of ending the program record their outcome in the shared runtime_exit and then go
 * through leave_process. That runs the exit chain before it reads the error address and exit code,
 * so a hook can still change either. The stack query uses none of this state.
 */
#include "platform/dos/runtime.h"

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

RuntimeExit runtime_exit;

namespace {

void run_exit_chain() {
  while (runtime_exit.exit_proc != nullptr) {
    ExitProc proc = runtime_exit.exit_proc;
    // A procedure that calls halt itself re-enters this loop with the head already cleared, so it
    // is not simply run again.
    runtime_exit.exit_proc = nullptr;
    proc();
  }
}

[[noreturn]] void leave_process() {
  run_exit_chain();
  if (runtime_exit.has_error_address) {
    std::fprintf(stderr, "Runtime error %d at %04X:%04X.\n", runtime_exit.exit_code,
                 runtime_exit.error_segment, runtime_exit.error_offset);
  }
  std::fflush(nullptr);
  std::exit(runtime_exit.exit_code);
}

}  // namespace

void halt(int exit_code) {
  runtime_exit.exit_code = exit_code;
  leave_process();
}

void runtime_error(int code) {
  // The "address" of the fault is the caller's return address, folded into segment:offset.
  auto address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  runtime_exit.exit_code = code;
  runtime_exit.has_error_address = true;
  // An address of 0x7F0012345678 becomes 1234:5678; bits above the low 32 are dropped.
  runtime_exit.error_segment = static_cast<std::uint16_t>(address >> 16);
  runtime_exit.error_offset = static_cast<std::uint16_t>(address);
  leave_process();
}

std::size_t platform_stack_bytes_left() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* lowest = nullptr;
  std::size_t size = 0;
  int got = pthread_attr_getstack(&attributes, &lowest, &size);
  pthread_attr_destroy(&attributes);
  if (got != 0) return 0;
  // The frame address, not a local's: under AddressSanitizer locals may live on a heap stack.
  auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  auto bottom = reinterpret_cast<std::uintptr_t>(lowest);
  // A frame outside the reported range gives 0, not a wrapped difference.
  return frame > bottom && frame - bottom <= size ? frame - bottom : 0;
}
