// The language run-time's program end: the exit-procedure chain, halt and run-time errors.
//
// Contract: the chain is a single head pointer. A unit that hooks the end saves the current
// head, installs its own procedure, and puts the saved one back when it runs. At the end the
// run-time calls the head until it is empty, clearing it before each call, so a procedure
// that does not re-install its predecessor ends the chain.
#pragma once

#include <cstddef>
#include <cstdint>

using ExitProc = void (*)();

struct RuntimeExit {
  ExitProc exit_proc = nullptr;  // head of the exit-procedure chain
  int exit_code = 0;
  bool has_error_address = false;  // set by a run-time error, cleared by a hook that reports it
  std::uint16_t error_segment = 0;
  std::uint16_t error_offset = 0;
};

extern RuntimeExit runtime_exit;

// Classic run-time error codes.
enum RuntimeErrorCode : int {
  kErrorDiskRead = 100,
  kErrorDiskWrite = 101,
  kErrorFileNotAssigned = 102,
  kErrorFileNotOpen = 103,
  kErrorFileNotOpenForInput = 104,
  kErrorFileNotOpenForOutput = 105,
  kErrorInvalidNumericFormat = 106,
  kErrorHeapOverflow = 203,
  kErrorInvalidPointer = 204,
};

// Ends the program with the exit code: runs the exit chain, then leaves the process.
[[noreturn]] void halt(int exit_code);

// Ends the program with a run-time error: the code becomes the exit code and the error
// address is set before the exit chain runs. If no hook clears the address, the run-time
// writes "Runtime error N at SSSS:OOOO." to the host's standard error.
[[noreturn]] void runtime_error(int code);

// The run-time's stack pointer: bytes of stack left below the caller's frame (the stack grows
// down, so on the PC this was the value of SP). 0 when the host cannot tell.
std::size_t platform_stack_bytes_left();
