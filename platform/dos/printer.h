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

struct PrinterResult {
  std::size_t printed = 0;  // characters printed before a time-out
  std::uint8_t status = 0;  // the status of the last character
};
// AH = 0 for each byte in turn: prints the bytes as successive characters, stopping
// at the first time-out, with one host write for the whole run.
PrinterResult platform_print_text(int printer, std::string_view bytes);

// Closes the printers' host files, so that the next use opens them afresh. For tests; at the
// program's end the host closes them.
void platform_printer_reset();
