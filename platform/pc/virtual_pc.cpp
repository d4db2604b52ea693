#include "platform/pc/virtual_pc.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/dos/environment.h"
#include "platform/pc/host_line.h"
#include "platform/pc/uart16550.h"
#include "platform/time/timeslice.h"

namespace {

constexpr std::uint16_t kPicCommand = kPicCommandPort;
constexpr std::uint16_t kPicMask = 0x21;
constexpr std::uint8_t kBiosPicMask = 0xB8;
constexpr std::uint8_t kFirstIrqVector = 0x08;
constexpr int kComPorts = 4;
// A handler that leaves its cause standing is called again at once; past this many in one
// delivery point the rest wait for the next, so the program keeps moving.
constexpr int kDeliveriesPerPoint = 256;

struct ComWiring {
  std::uint16_t base;
  int irq;
  const char* setting;
};
constexpr ComWiring kComWiring[kComPorts] = {
    {0x3F8, 4, "LTL_COM1"},
    {0x2F8, 3, "LTL_COM2"},
    {0x3E8, 4, "LTL_COM3"},
    {0x2E8, 3, "LTL_COM4"},
};

struct VirtualPc {
  bool started = false;
  bool delivering = false;
  std::uint8_t requests = 0;  // valid while virtual_pc_ports.requests_known
  std::uint8_t pic_mask = kBiosPicMask;
  InterruptHandler vectors[256] = {};
  Uart16550 uarts[kComPorts];
  int wait_fds[kComPorts] = {-1, -1, -1, -1};
};

VirtualPc pc;

void bios_irq_handler() {
  platform_port_out(kPicCommand, kPicNonSpecificEoi);
}

void uarts_touched() {
  virtual_pc_ports.requests_known = false;
}

std::uint8_t pending_requests() {
  if (virtual_pc_ports.requests_known) return pc.requests;
  std::uint8_t requests = 0;
  for (int i = 0; i < kComPorts; ++i) {
    if (uart_irq_line(pc.uarts[i])) requests |= std::uint8_t(1u << kComWiring[i].irq);
  }
  pc.requests = requests;
  virtual_pc_ports.requests_known = true;
  return requests;
}

// The IRQ to deliver now, or -1: the most urgent request (the lowest bit), unless an IRQ of
// the same or a higher priority (a bit at or below it) is in service.
int deliverable_irq() {
  std::uint32_t requests = std::uint8_t(pending_requests() & ~pc.pic_mask);
  if (requests == 0) return -1;
  std::uint32_t most_urgent = requests & (0u - requests);
  if ((virtual_pc_ports.in_service & (2 * most_urgent - 1)) != 0) return -1;
  return std::countr_zero(most_urgent);
}

void set_interrupt_flag(bool enabled) {
  virtual_pc_ports.interrupts_enabled = enabled;
  virtual_pc_ports.uart_while_disabled = enabled ? kNoUartPorts : virtual_pc_ports.uart_of_group;
}

[[gnu::noinline]] void deliver_requests() {
  pc.delivering = true;
  for (int n = 0; n < kDeliveriesPerPoint; ++n) {
    int irq = deliverable_irq();
    if (irq < 0) break;
    virtual_pc_ports.in_service |= std::uint8_t(1u << irq);
    InterruptHandler handler = pc.vectors[kFirstIrqVector + irq];
    set_interrupt_flag(false);
    if (handler != nullptr) handler();
    set_interrupt_flag(true);
  }
  pc.delivering = false;
}

// The common case, nothing unmasked asking since the last look, costs a few tests.
inline void deliver_pending() {
  if (!virtual_pc_ports.interrupts_enabled || pc.delivering) return;
  if (virtual_pc_ports.requests_known && (pc.requests & ~pc.pic_mask) == 0) return;
  deliver_requests();
}

// The table covers every port; only the PC's own groups hold a UART.
Uart16550* uart_at(std::uint16_t port, int& offset) {
  Uart16550* uart = virtual_pc_ports.uart_of_group[port / 8];
  if (uart == nullptr) return nullptr;
  offset = port % 8;
  return uart;
}

// A read of any register but the receive buffer only clears causes (the IIR's THRE, the LSR's
// errors, the MSR's changes), so request lines known to be all down stay down: the carrier
// watch's MSR read then delivers nothing and looks at no UART.
void uart_read_done(int offset) {
  if (offset == 0 || pc.requests != 0) uarts_touched();
}

void update_wait_fds() {
  for (int i = 0; i < kComPorts; ++i) {
    HostLine* line = pc.uarts[i].line;
    int fd = line != nullptr ? host_line_wait_fd(line) : -1;
    // Bytes staged behind a full wire (or moved out of the UART after the last write) go at
    // the first moment the descriptor takes them; without this the wait would sleep on them.
    bool output = fd >= 0 && host_line_output_pending(line);
    // A line reads again only once the UART has taken what it holds: until then more bytes
    // on the descriptor must not wake the wait, or a full receive ring would make it spin.
    bool input = fd >= 0 && !host_line_input_waiting(line);
    if (!output && !input) fd = -1;
    if (fd != pc.wait_fds[i]) {
      platform_remove_wait_fd(pc.wait_fds[i]);
      platform_add_wait_fd(fd);
      pc.wait_fds[i] = fd;
    }
    if (fd >= 0) platform_wait_fd_for(fd, input, output);
  }
}

// Output only: bytes received now would raise an interrupt that waits until the wait ends.
void flush_lines() {
  uarts_touched();
  for (Uart16550& uart : pc.uarts) {
    if (uart.line == nullptr) continue;
    uart_sync_output(uart);
    host_line_flush(uart.line);
    uart_sync_output(uart);  // the transmit FIFO may have waited for the room just made
  }
  update_wait_fds();
}

// Held-back bytes a UART could take now (its driver made room) end the wait at once: the
// service after it moves them and delivers their interrupt.
std::int64_t held_input_deadline() {
  for (const Uart16550& uart : pc.uarts) {
    if (uart_can_take_input(uart)) return 0;
  }
  return kNoWaitDeadline;
}

void close_lines() {
  for (int i = 0; i < kComPorts; ++i) {
    platform_remove_wait_fd(pc.wait_fds[i]);
    pc.wait_fds[i] = -1;
    host_line_close(pc.uarts[i].line);
    pc.uarts[i].line = nullptr;
    pc.uarts[i].stage = nullptr;
  }
}

bool attach_line(int index, std::string_view text) {
  std::string error;
  std::optional<LineSetting> setting = parse_line_setting(text, error);
  HostLine* line = setting ? host_line_open(*setting, error) : nullptr;
  if (line == nullptr) {
    std::fprintf(stderr, "%s: %s\n", kComWiring[index].setting, error.c_str());
    return false;
  }
  platform_remove_wait_fd(pc.wait_fds[index]);
  pc.wait_fds[index] = -1;
  host_line_close(pc.uarts[index].line);
  uart_attach_line(pc.uarts[index], line);
  uarts_touched();
  update_wait_fds();
  return true;
}

void power_on() {
  set_interrupt_flag(true);
  pc.delivering = false;
  pc.pic_mask = kBiosPicMask;
  virtual_pc_ports.in_service = 0;
  uarts_touched();
  for (auto& vector : pc.vectors) vector = nullptr;
  for (int irq = 0; irq < 8; ++irq) pc.vectors[kFirstIrqVector + irq] = bios_irq_handler;
  for (Uart16550& uart : pc.uarts) {
    uart.receive_room = nullptr;
    uart_reset(uart);
  }
  for (int i = 0; i < kComPorts; ++i) {
    virtual_pc_ports.uart_of_group[kComWiring[i].base / 8] = &pc.uarts[i];
  }
  platform_add_before_wait(flush_lines);
  platform_add_wait_deadline(held_input_deadline);
  platform_add_after_wait(platform_virtual_pc_service);
  pc.started = true;
}

// Out of line, as deliver_requests: the port accesses that inline the rest stay short.
[[gnu::cold, gnu::noinline]] void start_from_environment() {
  power_on();
  for (int i = 0; i < kComPorts; ++i) {
    std::optional<std::string> value = platform_getenv(kComWiring[i].setting);
    if (value && !value->empty()) attach_line(i, *value);
  }
  std::atexit(close_lines);
}

// Every entry point starts the PC on first use; after that this is one test.
inline void start() {
  if (!pc.started) start_from_environment();
}

}  // namespace

Uart16550* const kNoUartPorts[kPortGroups] = {};
VirtualPcPorts virtual_pc_ports;

std::uint8_t platform_port_in_slow(std::uint16_t port) {
  start();
  std::uint8_t value = 0xFF;
  int offset = 0;
  if (Uart16550* uart = uart_at(port, offset)) {
    value = uart_read(*uart, offset);
    uart_read_done(offset);
  } else if (port == kPicCommand) {
    value = pending_requests();
  } else if (port == kPicMask) {
    value = pc.pic_mask;
  }
  deliver_pending();
  return value;
}

void platform_port_out_slow(std::uint16_t port, std::uint8_t value) {
  start();
  int offset = 0;
  if (Uart16550* uart = uart_at(port, offset)) {
    uarts_touched();
    uart_write(*uart, offset, value);
  } else if (port == kPicCommand) {
    if (value == kPicNonSpecificEoi) pic_end_of_interrupt();
  } else if (port == kPicMask) {
    pc.pic_mask = value;
  }
  deliver_pending();
}

void platform_disable_interrupts() {
  start();
  set_interrupt_flag(false);
}

void platform_enable_interrupts() {
  start();
  set_interrupt_flag(true);
  deliver_pending();
}

bool platform_interrupts_enabled() {
  start();
  return virtual_pc_ports.interrupts_enabled;
}

InterruptHandler platform_get_vector(std::uint8_t vector) {
  start();
  return pc.vectors[vector];
}

void platform_set_vector(std::uint8_t vector, InterruptHandler handler) {
  start();
  pc.vectors[vector] = handler;
}

void platform_set_receive_room(std::uint16_t base, ReceiveRoom room) {
  start();
  int offset = 0;
  Uart16550* uart = uart_at(base, offset);
  if (uart != nullptr && offset == 0) uart->receive_room = room;
  uarts_touched();
}

void platform_virtual_pc_service() {
  start();
  uarts_touched();
  for (Uart16550& uart : pc.uarts) {
    if (uart.line == nullptr) continue;
    uart_sync_line(uart);
    host_line_service(uart.line);
    uart_sync_line(uart);
  }
  update_wait_fds();
  deliver_pending();
}

void platform_virtual_pc_reset_for_tests() {
  if (!pc.started) std::atexit(close_lines);
  close_lines();
  power_on();
}

bool platform_virtual_pc_attach_line(int com, std::string_view setting) {
  start();
  if (com < 1 || com > kComPorts) return false;
  return attach_line(com - 1, setting);
}

void platform_virtual_pc_hold_cts_low_for_tests(int com, bool held) {
  if (com < 1 || com > kComPorts || pc.uarts[com - 1].line == nullptr) return;
  host_line_hold_cts_low_for_tests(pc.uarts[com - 1].line, held);
  uart_sync_line(pc.uarts[com - 1]);
  uarts_touched();
}
