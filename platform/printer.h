// The BIOS printer service (INT 17h) over host paths: printer n (0 = LPT1)
// prints to the file or device named by LTL_LPT1, LTL_LPT2 ...
//
// Contract: bytes are appended to the path, which is opened on first use and
// kept open. A printer whose variable is unset, whose path cannot be opened at
// once (a pipe with no reader, for example) or that fails a write answers with
// status bit 0 set (time-out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr std::uint8_t kPrinterTimeOut = 0x01;
constexpr std::uint8_t kPrinterSelected = 0x10;
constexpr std::uint8_t kPrinterNotBusy = 0x80;

// AH = 0: prints one character; returns the status byte.
std::uint8_t platform_print_char(int printer, std::uint8_t ch);

struct PrinterResult {
  std::size_t printed = 0;  // characters printed before a time-out
  std::uint8_t status = 0;  // the status of the last character
};
// Prints the bytes as successive characters, stopping at the first time-out,
// with one host write for the whole run.
PrinterResult platform_print_text(int printer, std::string_view bytes);

// Closes the printers' host files (tests and the program's end).
void platform_printer_reset();
