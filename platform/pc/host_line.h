// The host line behind a virtual UART: what the caller's bytes travel on.
//
// Contract:
// - A setting (LTL_COM1 ... LTL_COM4) names the line: a device path (a serial tty, a USB
//   adapter, a pty) or fd:N for a descriptor inherited from the board (a socket or a pty;
//   fd:0 means the caller is on stdin and stdout). Options follow after commas: `telnet`
//   (the line speaks telnet, see platform/telnet_line.h) and `utf8` (the caller's terminal
//   wants UTF-8, not CP437, see platform/line_utf8.h) and `lf` (the caller ends lines with
//   LF alone, as a raw TCP client does: a lone LF is taken as Enter). An unknown option, a bad
//   descriptor number or a device that cannot be opened is refused with a message; the UART then
//   has no line.
// - A tty is put in raw mode at open, keeping the speed and format the board gave it, and
//   its settings are put back at close. Its carrier, CTS and DSR are the modem lines
//   (TIOCMGET), and DTR and RTS are set with TIOCMSET. A line without modem lines (pty,
//   socket, pipe) has carrier, CTS and DSR while the far end is there (a read that gives end
//   of file, EIO or a reset ends it), and dropping DTR hangs it up: a socket is shut down,
//   the descriptor closed (0 to 2 are pointed at /dev/null so they are not reused).
// - Output is staged (host_line_put) and written by host_line_service with one write() per
//   batch, or as soon as a batch is full; a batch grows from 4 kB to 64 kB while each write is
//   taken whole and is 4 kB again after a partial one. When the far end does not read, the
//   stage fills and host_line_output_room() is 0 until it drains. A full batch handed on also
//   reads what has arrived (one read), so the caller's bytes reach the UART during long output.
//   Input is read in blocks into a buffer the UART takes bytes from, the next block only once the
//   UART has taken the last: what the UART cannot take yet waits there and in the host's buffers
//   behind it, and no byte is lost between the wire and the UART.
// - The descriptor is non-blocking while the line is open; its flags are put back at close.
//   host_line_close() never hangs the caller up: the board takes the call back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct LineSetting {
  std::string device;  // a path, or empty for an inherited descriptor
  int fd = -1;         // the inherited descriptor (fd:N), or -1
  bool telnet = false;
  bool utf8 = false;
  bool lf_enter = false;
};

// The setting parsed, or nothing (with the reason in `error`).
std::optional<LineSetting> parse_line_setting(std::string_view text, std::string& error);

// True when a LTL_COMn setting puts a caller on the program's stdin or stdout: the local
// console must then stay off the host terminal.
bool platform_line_on_stdio();

// The `lf` rule on bytes read in pieces: a lone LF becomes CR, and the LF of a CR LF pair is
// dropped. after_cr carries the last byte's state from one piece to the next.
void lone_lf_as_enter(std::string& data, bool& after_cr);

struct HostLine;

// The line opened, or nullptr with the reason in `error`.
HostLine* host_line_open(const LineSetting& setting, std::string& error);
void host_line_close(HostLine* line);

// Writes what is staged (one write), reads what has arrived (one read, when the input buffer
// is empty) and refreshes the modem lines of a tty. Call it where the program waits.
void host_line_service(HostLine* line);
// Only the writing half of host_line_service.
void host_line_flush(HostLine* line);

// Output.
// The staged bytes, open to an inline append: a byte may be stored at bytes[size++] while
// size < open_until. open_until stops one short of a full batch, so the byte that fills a
// batch goes through host_line_put and hands it on; it is 0 while the line cannot stage.
struct HostLineStage {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t open_until = 0;
};
HostLineStage* host_line_stage(HostLine* line);
std::size_t host_line_output_room(const HostLine* line);
// True when handing on a full batch also brought in bytes from the caller.
bool host_line_put(HostLine* line, std::uint8_t byte);
bool host_line_output_pending(const HostLine* line);

// Input: the next byte the caller sent, if one has arrived.
bool host_line_take(HostLine* line, std::uint8_t& byte);
bool host_line_input_waiting(const HostLine* line);
// True once per break the far end sent (telnet BREAK).
bool host_line_take_break(HostLine* line);

// Modem lines: MSR bits 4 (CTS), 5 (DSR), 6 (RI) and 7 (DCD).
std::uint8_t host_line_modem_status(const HostLine* line);
// For tests: the line's CTS reads low while held, as from a modem that has dropped it.
void host_line_hold_cts_low_for_tests(HostLine* line, bool held);
void host_line_set_modem_control(HostLine* line, bool dtr, bool rts);

// The line's speed and format as a 16550 holds them: divisor (115200 / bits a second) and
// the LCR's low seven bits. Setting them changes a tty; other lines keep them as told.
struct LineFormat {
  std::uint16_t divisor = 12;  // 9600 bits a second
  std::uint8_t lcr = 0x03;     // 8 data bits, no parity, 1 stop bit
};
LineFormat host_line_format(const HostLine* line);
void host_line_set_format(HostLine* line, LineFormat format);

// The descriptor the program's wait should watch, or -1 once the line is gone; and whether
// it waits to be writable (output is held up).
int host_line_wait_fd(const HostLine* line);
bool host_line_wants_write(const HostLine* line);
