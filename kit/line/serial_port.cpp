#include "kit/line/serial_port.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "kit/board/call_state.h"
#include "kit/files/fatal_error.h"
#include "kit/util/dates.h"
#include "kit/util/env_flag.h"
#include "kit/util/numbers.h"
#include "platform/dos/environment.h"
#include "platform/pc/bios_serial.h"
#include "platform/time/clock.h"
#include "platform/time/host_signals.h"

namespace lintel {

SerialPortState serial_port;

namespace {

SerialPortHooks hooks;

enum : int { kData = 0, kIer = 1, kIir = 2, kFcr = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6 };

constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint16_t kPicMask = 0x21;
constexpr std::uint8_t kNonSpecificEoi = 0x20;
constexpr std::uint8_t kFifoOnTrigger14 = 0xC1;
constexpr std::uint8_t kMcrDtr = 0x01;
constexpr std::uint8_t kMcrDtrRts = 0x03;
constexpr std::uint8_t kMcrOut2 = 0x08;
constexpr std::uint8_t kIerReceiveAndTransmit = 0x03;
constexpr std::uint8_t kLsrDataReady = 0x01;
constexpr std::uint8_t kLsrErrors = 0x1E;
constexpr std::uint8_t kLsrThre = 0x20;
constexpr std::uint8_t kMsrCts = 0x10;
constexpr std::uint8_t kMsrDcd = 0x80;
constexpr std::uint8_t kCtrlK = 0x0B;
constexpr std::uint16_t kFifoDepth = 16;

constexpr std::uint8_t kBiosSend = 0x01;
constexpr std::uint8_t kBiosReceive = 0x02;
constexpr std::uint8_t kBiosStatus = 0x03;
constexpr std::uint16_t kBiosDataReady = 0x0100;  // AH bit 0
constexpr std::uint16_t kBiosCarrier = 0x0080;    // AL bit 7
constexpr std::uint16_t kBiosTimedOut = 0x8000;   // AH bit 7

struct PortWiring {
  std::uint16_t base;
  std::uint16_t irq;
};
constexpr PortWiring kPortTable[8] = {
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0, 0}, {0, 0}, {0x2E8, 5}, {0x3E8, 5},
};

// Inline, as the port access under them: the interrupt routine makes four a burst.
[[gnu::always_inline]] inline std::uint8_t in(int reg) {
  return platform_port_in(std::uint16_t(serial_port.base + reg));
}
[[gnu::always_inline]] inline void out(int reg, std::uint8_t value) {
  platform_port_out(std::uint16_t(serial_port.base + reg), value);
}
[[gnu::always_inline]] inline void out_bytes(int reg, const std::uint8_t* bytes,
                                             std::size_t count) {
  platform_port_out_bytes(std::uint16_t(serial_port.base + reg), bytes, count);
}

bool call_is_local() {
  return call_state.local;
}

bool interrupt_driver() {
  return serial_port.driver == ComDriver::kInterrupt;
}

std::uint16_t bios(std::uint8_t function, std::uint8_t al = 0) {
  return platform_bios_serial(function, al, std::uint16_t(serial_port.port_number - 1));
}

void empty(ComRing& ring) {
  ring.in_index = 1;
  ring.out_index = 1;
  ring.count = 0;
}

std::uint16_t advanced(std::uint16_t index) {
  return index == kComRingSize ? 1 : std::uint16_t(index + 1);
}

void put(ComRing& ring, std::uint8_t byte) {
  ring.bytes[ring.in_index - 1] = byte;
  ring.in_index = advanced(ring.in_index);
  ++ring.count;
}

// As `put` byte by byte, in one copy or two (before and after the wrap).
// REQUIRES: the ring has room for the bytes.
void put_all(ComRing& ring, std::string_view bytes) {
  std::size_t to_end = std::size_t(kComRingSize - ring.in_index + 1);
  if (bytes.size() < to_end) {
    std::memcpy(ring.bytes + (ring.in_index - 1), bytes.data(), bytes.size());
    ring.in_index = std::uint16_t(ring.in_index + bytes.size());
  } else {
    std::memcpy(ring.bytes + (ring.in_index - 1), bytes.data(), to_end);
    std::memcpy(ring.bytes, bytes.data() + to_end, bytes.size() - to_end);
    ring.in_index = std::uint16_t(bytes.size() - to_end + 1);
  }
  ring.count = std::uint16_t(ring.count + bytes.size());
}

// THRE says the transmit FIFO is empty, so it takes up to its depth in one string write;
// the caller's XOFF or Ctrl-K is seen before the next burst, within the FIFO's depth.
[[gnu::always_inline]] inline void send_burst(ComRing& ring, std::uint16_t burst) {
  std::uint16_t to_end = std::uint16_t(kComRingSize - ring.out_index + 1);
  std::uint16_t count = std::min({ring.count, burst, to_end});
  out_bytes(kData, ring.bytes + (ring.out_index - 1), count);
  ring.out_index = count == to_end ? 1 : std::uint16_t(ring.out_index + count);
  ring.count = std::uint16_t(ring.count - count);
}

std::uint8_t take(ComRing& ring) {
  std::uint8_t byte = ring.bytes[ring.out_index - 1];
  ring.out_index = advanced(ring.out_index);
  --ring.count;
  return byte;
}

std::uint16_t from_environment(const char* name) {
  std::optional<std::string> value = platform_getenv(name);
  return value ? digits_word(Text<128>(*value)) : 0;
}

// The virtual UART takes no more from the line than this: what the caller sends beyond it
// waits there, as a modem with flow control would hold it.
std::size_t receive_room() {
  return kComRingSize - serial_port.receive.count;
}

// A byte the receive step read, out of line: every kick makes a receive step, and most find
// nothing.
[[gnu::noinline]] void take_received(std::uint8_t byte) {
  SerialPortState& s = serial_port;
  if (s.output_paused) {
    s.output_paused = false;  // any byte resumes, not only XON
    com_kick();
  } else if (byte == s.pause_character) {
    s.output_paused = true;
  } else if (byte == kCtrlK) {
    com_cancel_output();
  } else if (byte == kComNoChar) {
    // E3h is the driver's own "no character"; one from the line must not look like it.
  } else if (s.receive.count < kComRingSize) {
    put(s.receive, byte);
  }
}

[[gnu::always_inline]] inline void receive_step() {
  std::uint8_t lsr = in(kLsr);
  if ((lsr & kLsrErrors) != 0) {
    in(kData);  // a damaged byte is dropped
    return;
  }
  if ((lsr & kLsrDataReady) == 0) return;
  take_received(in(kData));
}

[[gnu::always_inline]] inline void transmit_step() {
  SerialPortState& s = serial_port;
  if (s.transmit_busy) return;
  s.transmit_busy = true;
  if ((in(kLsr)&kLsrThre) != 0) {
    bool may_send =
        s.transmit.count > 0 && !s.output_paused && (s.ignore_cts || (in(kMsr)&kMsrCts) != 0);
    if (may_send) send_burst(s.transmit, s.transmit_burst);
  }
  s.transmit_busy = false;
}

void bios_poll() {
  if ((bios(kBiosStatus) & kBiosDataReady) == 0) return;
  std::uint8_t byte = std::uint8_t(bios(kBiosReceive) & 0xFF);
  if (serial_port.receive.count < kComRingSize) put(serial_port.receive, byte);
}

void drop_queued_output();
void output_stalled();

// One byte through INT 14h, waiting for a caller who is there: each BIOS call waits about a
// second, and a caller who pauses his terminal must not miss what is sent meanwhile. False
// when the byte is not sent: no carrier (the rest of the text is given up), or the stall.
bool bios_send_byte(std::uint8_t byte) {
  const std::int64_t start = platform_monotonic_ms();
  for (;;) {
    if ((bios(kBiosSend, byte) & kBiosTimedOut) == 0) return true;
    // Without carrier, or with the call about to end by a hang-up or shutdown signal, no one
    // is waited for.
    if ((bios(kBiosStatus) & kBiosCarrier) == 0 || platform_call_signal_pending()) return false;
    if (platform_monotonic_ms() - start >= serial_port.stall_bound_ms) {
      output_stalled();
      return false;
    }
  }
}

void drop_queued_output() {
  platform_disable_interrupts();
  empty(serial_port.transmit);
  serial_port.output_paused = false;
  platform_enable_interrupts();
}

// A caller on the line who took nothing for the stall bound: waiting on would keep the node
// forever, and sending on would make every later text wait as long again. Once in a call.
void output_stalled() {
  com_stop_sending();
  hooks.output_stalled();
}

// Waits, kicking the transmitter, while more than `mark` bytes are queued; a queue from which
// not one byte leaves for the stall bound ends the output. Without carrier the queue is
// dropped at once: no one is there to read it (a line without modem lines also loses CTS);
// so it is when a hang-up or shutdown signal waits to end the call.
void wait_until_queued_at_most(std::uint16_t mark) {
  if (serial_port.transmit.count <= mark) return;  // the usual case: no clock to read
  std::uint16_t last_count = serial_port.transmit.count;
  std::int64_t last_progress = platform_monotonic_ms();
  while (serial_port.transmit.count > mark) {
    com_kick();
    if (serial_port.transmit.count <= mark) break;
    if ((in(kMsr)&kMsrDcd) == 0 || platform_call_signal_pending()) {
      drop_queued_output();
      return;
    }
    std::int64_t now = platform_monotonic_ms();
    if (serial_port.transmit.count != last_count) {
      last_count = serial_port.transmit.count;
      last_progress = now;
    } else if (now - last_progress >= serial_port.stall_bound_ms) {
      output_stalled();
      return;
    }
    give_up_time_until(last_progress + serial_port.stall_bound_ms);
  }
}

}  // namespace

void set_serial_port_hooks(const SerialPortHooks& new_hooks) {
  hooks = new_hooks;
}

bool serial_port_hooks_filled() {
  return hooks.cancel_output != nullptr && hooks.show_and_log != nullptr &&
         hooks.output_stalled != nullptr && hooks.set_command_line != nullptr;
}

void reset_serial_port_state() {
  serial_port = SerialPortState{};
  hooks = SerialPortHooks{};
}

void com_interrupt_service() {
  for (std::uint8_t iir = in(kIir); (iir & 0x01) == 0; iir = in(kIir)) {
    switch (iir & 0x06) {
      case 0x02:
        transmit_step();
        break;
      case 0x04:
        receive_step();
        break;
      default:  // modem status, line status
        in(kMsr);
        break;
    }
  }
  platform_port_out(kPicCommand, kNonSpecificEoi);
}

void com_open() {
  SerialPortState& s = serial_port;
  if (call_is_local()) s.port_number = 0;
  s.output_paused = false;
  if (s.port_number >= 1 && s.port_number <= 8) {
    // Only the digits count: COMBASE=1016 is 3F8h, and COMBASE=3F8 is 38.
    s.base = from_environment("COMBASE");
    if (s.base == 0) s.base = kPortTable[s.port_number - 1].base;
    s.irq = from_environment("COMIRQ");
    if (s.irq == 0) s.irq = kPortTable[s.port_number - 1].irq;
    // The vector and mask tables cover the first interrupt controller only.
    if (s.base == 0 || s.irq == 0 || s.irq > 7) s.port_number = 0;
    s.vector = std::uint8_t(0x08 + (s.irq & 7));
    s.mask_bit = std::uint8_t(1u << (s.irq & 7));
  } else {
    s.port_number = 0;
  }
  empty(s.receive);
  empty(s.transmit);
  if (s.port_number == 0) return;
  // Both UARTs the port may be read through: the driver's own and, after the close, the BIOS's.
  platform_set_receive_room(s.base, receive_room);
  platform_set_receive_room(platform_bios_serial_port(s.port_number - 1), receive_room);
  com_raise_dtr();
  if (!interrupt_driver()) return;

  s.saved_vector = platform_get_vector(s.vector);
  platform_set_vector(s.vector, com_interrupt_service);
  platform_disable_interrupts();
  s.saved_lcr = in(kLcr);
  s.saved_mcr = in(kMcr);
  s.saved_ier = in(kIer);
  s.saved_pic_mask = platform_port_in(kPicMask);
  const bool fifos_on = !env_flag_on("NO16550");
  if (fifos_on) out(kFcr, kFifoOnTrigger14);
  s.transmit_burst = fifos_on ? kFifoDepth : 1;
  out(kLcr, s.saved_lcr & 0x7F);
  out(kMcr, in(kMcr) | kMcrOut2);
  out(kIer, kIerReceiveAndTransmit);
  platform_port_out(kPicMask, platform_port_in(kPicMask) & std::uint8_t(~s.mask_bit));
  platform_enable_interrupts();
  platform_disable_interrupts();
  empty(s.receive);
  platform_enable_interrupts();
}

void com_close() {
  SerialPortState& s = serial_port;
  if (interrupt_driver() && s.base != kComNotOpened && s.saved_vector != nullptr) {
    com_flush();
    platform_disable_interrupts();
    platform_set_vector(s.vector, s.saved_vector);
    out(kLcr, s.saved_lcr);
    out(kMcr, s.saved_mcr);
    out(kIer, s.saved_ier);
    std::uint8_t mask = platform_port_in(kPicMask);
    platform_port_out(kPicMask,
                      std::uint8_t((mask & ~s.mask_bit) | (s.saved_pic_mask & s.mask_bit)));
    if (!env_flag_on("NO16550")) out(kFcr, 0x00);
    platform_enable_interrupts();
    s.saved_vector = nullptr;
  }
  s.driver = ComDriver::kBios;
}

void com_kick() {
  SerialPortState& s = serial_port;
  if (s.transmit.count == 0 || s.port_number == 0 || !interrupt_driver()) return;
  platform_disable_interrupts();
  receive_step();
  transmit_step();
  platform_enable_interrupts();
}

void com_send(std::string_view text) {
  SerialPortState& s = serial_port;
  s.pause_character = kPauseXoff;
  if (s.port_number == 0 || s.sending_stopped) return;
  if (!interrupt_driver()) {
    for (char c : text) {
      if (!bios_send_byte(std::uint8_t(c))) return;
    }
    return;
  }
  if (s.transmit.count > kComSendWaitMark) com_wait_room();
  if (s.sending_stopped) return;  // the wait met the stall bound
  if (text.size() > 255) text = text.substr(0, 255);
  // The whole text in one append with interrupts off: the routine runs once it is all in,
  // not between its bytes, and sends the same bytes in the same order.
  platform_disable_interrupts();
  put_all(s.transmit, text.substr(0, std::size_t(kComRingSize - s.transmit.count)));
  platform_enable_interrupts();
  com_kick();
}

bool com_char_ready() {
  SerialPortState& s = serial_port;
  if (s.port_number == 0) return false;
  if (interrupt_driver()) {
    com_kick();
  } else {
    bios_poll();
  }
  return s.receive.count > 0;
}

std::uint8_t com_get_char() {
  SerialPortState& s = serial_port;
  if (s.port_number == 0) return interrupt_driver() ? 0 : kComNoChar;
  if (!interrupt_driver()) {
    while (s.receive.count == 0 && com_carrier()) bios_poll();
    if (s.receive.count == 0) return kComNoChar;
    return take(s.receive);
  }
  for (;;) {
    if (com_char_ready()) {
      platform_disable_interrupts();
      std::uint8_t byte = take(s.receive);
      platform_enable_interrupts();
      return s.seven_bit_input ? std::uint8_t(byte & 0x7F) : byte;
    }
    give_up_time();
    if ((in(kMsr)&kMsrDcd) == 0) {
      s.output_paused = false;
      com_kick();
      return kComNoChar;
    }
  }
}

bool com_carrier() {
  if (serial_port.port_number == 0) return false;
  if (interrupt_driver()) return (in(kMsr)&kMsrDcd) != 0;
  bios_poll();
  return (bios(kBiosStatus) & kBiosCarrier) != 0;
}

void com_flush() {
  if (!interrupt_driver() || serial_port.port_number == 0) return;
  platform_enable_interrupts();
  wait_until_queued_at_most(0);
}

void com_wait_room() {
  if (!interrupt_driver() || serial_port.port_number == 0) return;
  wait_until_queued_at_most(kComRoomMark);
}

void com_lower_dtr() {
  if (serial_port.port_number == 0) return;
  out(kMcr, in(kMcr)&std::uint8_t(~kMcrDtr));
}

void com_raise_dtr() {
  if (serial_port.port_number == 0) return;
  out(kMcr, in(kMcr) | kMcrDtrRts);
  serial_port.sending_stopped = false;
}

void com_stop_sending() {
  drop_queued_output();
  serial_port.sending_stopped = true;
}

void com_cancel_output() {
  empty(serial_port.receive);
  empty(serial_port.transmit);
  hooks.cancel_output();
}

void com_hangup() {
  SerialPortState& s = serial_port;
  com_flush();
  // A modem that connected at another speed than the port's needs longer to settle.
  bool other_speed = !call_is_local() && s.connect_speed != s.opening_speed;
  delay_ms(other_speed ? 5000 : 500);
  com_lower_dtr();
  com_stop_sending();
  delay_ms(500);
}

Text<80> modem_read_line() {
  com_flush();
  const std::int32_t start = seconds_now();
  hooks.set_command_line("");
  Text<80> word;
  Text<80> line;
  while (line.empty()) {
    std::int32_t now = seconds_now();
    if (now - start > 5 || now < start) {
      line = "?";
    } else if (com_char_ready()) {
      std::uint8_t byte = com_get_char();
      if (byte >= 0x20 && byte <= 0x7E) {
        word += static_cast<char>(byte);
      } else if (byte == 0x0A && word.size() > 1) {
        line = word;
      }
    } else {
      give_up_time();
    }
  }
  hooks.set_command_line(line);
  return line;
}

void modem_off_hook(std::string_view off_hook_command) {
  SerialPortState& s = serial_port;
  if (s.port_number == 0 || call_is_local()) return;
  // The local screen gets the modem's answers as one line once the attempts end.
  Text<255> local_line = "Going Off-Hook ...";
  com_raise_dtr();
  for (int attempt = 1; attempt <= 6; ++attempt) {
    if (com_char_ready()) modem_read_line();
    if (com_carrier()) {
      com_lower_dtr();
      delay_ms(500);
      com_raise_dtr();
      delay_ms(200);
    }
    com_send("\r");
    while (modem_read_line() != "?") {
    }
    Text<80> command(off_hook_command);
    command += "\r";
    com_send(command);
    Text<80> answer = modem_read_line();
    while (answer.first() == 'A') answer = modem_read_line();
    local_line += answer + " ";
    if (answer == "OK" || answer.first() == '?') break;
  }
  write_local_line(local_line);
}

void check_carrier() {
  SerialPortState& s = serial_port;
  if (s.carrier_watch_busy) return;
  s.carrier_watch_busy = true;
  if (!call_is_local() && !com_carrier()) {
    if (!call_state.call_ended && !call_state.closing_marker) {
      // A carrier that comes back within the second still ends the call, silently.
      delay_ms(1000);
      if (!com_carrier()) hooks.show_and_log("Carrier Lost ...");
    }
    call_state.call_ended = true;
  }
  s.carrier_watch_busy = false;
}

}  // namespace lintel
