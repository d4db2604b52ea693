// The serial port driver: moves bytes between the door and the caller's modem.
//
// Two drivers behind one set of operations: the interrupt driver programs the UART and the
// interrupt controller itself (an interrupt service routine fills the receive ring and empties
// the transmit ring, each of 3000 bytes), the BIOS driver goes through INT 14h and polls. The
// BIOS driver is the default; com_close always switches back to it. The driver never sets the
// line's speed or format: the UART keeps what the board gave it.
//
// The driver sits below the console: it reads and sets the call's own flags (call_state), and
// what it must make happen above it (emptying the type-ahead and command line on a Ctrl-K,
// showing "Carrier Lost ...", the stalled output) goes through SerialPortHooks, which wire_kit
// fills in.
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/util/text.h"
#include "platform/pc/virtual_pc.h"

namespace lintel {

constexpr std::uint8_t kPauseXoff = 0x13;  // Ctrl-S: a received one pauses output
constexpr std::uint8_t kPauseNone = 0xFF;  // set while a key is awaited
constexpr std::uint8_t kComNoChar = 0xE3;  // com_get_char's answer without carrier

constexpr std::uint16_t kComRingSize = 3000;
constexpr std::uint16_t kComSendWaitMark = 2700;  // a send waits above this many queued bytes
constexpr std::uint16_t kComRoomMark = 2400;      // ... until no more than this many remain
constexpr std::uint16_t kComNotOpened = 0xFFFF;
// How long output waits while not one byte leaves for a caller who is still on the line (one
// who stopped reading, CTS held low, a pause never resumed): com_flush and com_wait_room of
// the interrupt driver, each byte of the BIOS driver. Then, once in a call, the output is
// dropped, nothing more is sent and the call ends ("Output Stalled, Caller Not Reading!").
constexpr std::int64_t kComStallBoundMs = 60000;

enum class ComDriver : std::uint8_t { kBios, kInterrupt };

// Indices run from 1 to kComRingSize and wrap from the last to 1.
struct ComRing {
  std::uint8_t bytes[kComRingSize] = {};
  std::uint16_t in_index = 1;
  std::uint16_t out_index = 1;
  std::uint16_t count = 0;
};

struct SerialPortState {
  std::uint16_t port_number = 0;  // 0 = no serial port; 1 to 8 = COM1 to COM8
  ComDriver driver = ComDriver::kBios;
  std::uint16_t base = kComNotOpened;
  std::uint16_t irq = kComNotOpened;
  std::uint8_t vector = 0;
  std::uint8_t mask_bit = 0;
  InterruptHandler saved_vector = nullptr;  // null: no handler installed
  std::uint8_t saved_lcr = 0;
  std::uint8_t saved_mcr = 0;
  std::uint8_t saved_ier = 0;
  std::uint8_t saved_pic_mask = 0;
  ComRing receive;
  ComRing transmit;
  std::uint8_t pause_character = kPauseXoff;
  bool output_paused = false;
  bool ignore_cts = false;
  bool seven_bit_input = false;
  bool transmit_busy = false;
  // Bytes one transmit step may write after a THRE: the 16550's FIFO depth, or 1 while the
  // FIFOs are left alone (NO16550=ON).
  std::uint16_t transmit_burst = 1;
  bool carrier_watch_busy = false;
  // Set by com_hangup and com_stop_sending, cleared by com_raise_dtr: nothing is sent while
  // no one is on the line to read it.
  bool sending_stopped = false;
  std::int64_t stall_bound_ms = kComStallBoundMs;
  Text<5> opening_speed;  // the port's speed and the caller's, as PCBOARD.SYS has them
  Text<5> connect_speed;
};

extern SerialPortState serial_port;

// What the driver makes happen in the layers above it.
struct SerialPortHooks {
  // Ctrl-K: sets the line counter to 9000, empties the local type-ahead and the command line.
  void (*cancel_output)() = nullptr;
  // Starts a new line and shows and logs the message, in the modes that show it.
  void (*show_and_log)(std::string_view message) = nullptr;
  // The caller stopped reading for the stall bound: says why in the caller log and ends the
  // call (sending has stopped already).
  void (*output_stalled)() = nullptr;
  // Puts the text in the command line and empties the input word.
  void (*set_command_line)(std::string_view text) = nullptr;
};

void set_serial_port_hooks(const SerialPortHooks& hooks);
// Whether every hook is filled in: one left empty is a wiring fault.
bool serial_port_hooks_filled();

// Everything as before start-up, the hooks empty.
void reset_serial_port_state();

void com_open();
void com_close();
// Queues s for the remote caller (sets the pause character back to Ctrl-S). The BIOS driver
// waits for a caller who is on the line (up to the stall bound for each byte) and gives up
// the rest of s at once without carrier.
void com_send(std::string_view s);
// Sends nothing more until DTR is raised again: the caller has gone.
void com_stop_sending();
bool com_char_ready();
std::uint8_t com_get_char();
bool com_carrier();
// Waits until the transmit ring is empty, or until the stall bound passes without progress.
void com_flush();
// Waits until at most 2400 bytes are queued for the transmitter (same bound).
void com_wait_room();
void com_lower_dtr();
void com_raise_dtr();
// Ctrl-K: empties both rings, the local type-ahead and the command line and sets the line
// counter to 9000. REQUIRES: interrupts disabled when called from the main program.
void com_cancel_output();
void com_kick();
// Drops DTR after the output has gone and the modem has had its moment; DTR stays low and
// nothing more is sent.
void com_hangup();
// Reads one response line from the modem: "?" when none came within 5 seconds.
Text<80> modem_read_line();
void modem_off_hook(std::string_view off_hook_command);
// The carrier watch: a remote caller without carrier ends the call.
void check_carrier();

// The interrupt service routine (installed by com_open; public for tests).
void com_interrupt_service();

}  // namespace lintel
