// The PC under the serial driver: port I/O, the 8259 interrupt controller, the interrupt
// vector table, the interrupt flag and the four 16550 UARTs (platform/uart16550.h).
//
// Contract:
// - Ports: a UART at 3F8h (COM1, IRQ 4), 2F8h (COM2, IRQ 3), 3E8h (COM3, IRQ 4) and 2E8h
//   (COM4, IRQ 3), eight registers each; the interrupt controller's command port 20h (write
//   20h: non-specific end of interrupt; read: the pending requests) and mask port 21h (a set
//   bit masks the IRQ; BIOS start value B8h). A read of any other port gives FFh, a write to
//   one is ignored.
// - The line behind each UART comes from LTL_COM1 ... LTL_COM4 (platform/host_line.h), opened
//   on the first use of the virtual PC; a setting that cannot be opened is reported once on
//   stderr and leaves that UART without a line. At the program's end the lines are put back
//   as they were found (a tty's mode, the descriptor's flags); the caller is not hung up.
// - Interrupts are delivered only at defined points, on the program's one thread: when
//   interrupts are enabled again, after any port access made with interrupts enabled, and
//   after a time-slice give-up (which also moves bytes between the lines and the UARTs). An
//   IRQ is delivered when its line is up, it is not masked, interrupts are enabled and no IRQ
//   of the same or a higher priority (lower number) is in service. Delivery clears the
//   interrupt flag, marks the IRQ in service and calls the handler at vector 08h + IRQ; the
//   flag comes back when the handler returns. The IRQ stays in service until an end of
//   interrupt; a handler that sends none blocks its own and lower IRQs from then on, as on
//   the PC. The request lines are levels: a UART whose cause is still there asks again.
// - The vector table starts with a BIOS handler on every IRQ vector that sends the end of
//   interrupt and nothing else.
// - A driver tells how much it can still receive (platform_set_receive_room): its UART then
//   takes no more from the line, which holds the rest back in its own buffer and the host's,
//   as a modem line with flow control would. Held-back bytes do not wake the wait; a wait
//   ends at once when the UART could take them, so they move on the moment there is room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/uart16550.h"

using InterruptHandler = void (*)();

constexpr std::uint16_t kPicCommandPort = 0x20;
constexpr std::uint8_t kPicNonSpecificEoi = 0x20;

constexpr std::size_t kPortGroups = 0x10000 / 8;
extern Uart16550* const kNoUartPorts[kPortGroups];  // every entry null

// What a port access needs to know at once. The interrupt routine's accesses, made with
// interrupts disabled, then cost a look-up and the register itself, and its end of interrupt
// a test; the rest (a start, a delivery, the other controller ports) go out of line.
struct VirtualPcPorts {
  // The UART at each group of eight ports (by port / 8), null elsewhere and until started.
  Uart16550* uart_of_group[kPortGroups] = {};
  // uart_of_group while interrupts are disabled, else a table of nulls: one look-up then also
  // tells an access that it needs no delivery after it.
  Uart16550* const* uart_while_disabled = kNoUartPorts;
  bool interrupts_enabled = true;
  bool requests_known = false;  // the UARTs' request lines as last seen; any access may move them
  std::uint8_t in_service = 0;  // the interrupt controller's IRQs in service, a bit each
};
extern VirtualPcPorts virtual_pc_ports;

std::uint8_t platform_port_in_slow(std::uint16_t port);
void platform_port_out_slow(std::uint16_t port, std::uint8_t value);

[[gnu::always_inline]] inline std::uint8_t platform_port_in(std::uint16_t port) {
  if (Uart16550* uart = virtual_pc_ports.uart_while_disabled[port / 8]) {
    virtual_pc_ports.requests_known = false;
    return uart_read(*uart, port % 8);
  }
  return platform_port_in_slow(port);
}

// A non-specific end of interrupt ends the most urgent IRQ in service: the lowest bit.
inline void pic_end_of_interrupt() {
  virtual_pc_ports.in_service &= std::uint8_t(virtual_pc_ports.in_service - 1);
}

[[gnu::always_inline]] inline void platform_port_out(std::uint16_t port, std::uint8_t value) {
  // A handler's end of interrupt: with interrupts disabled no delivery can follow it.
  if (port == kPicCommandPort && value == kPicNonSpecificEoi &&
      !virtual_pc_ports.interrupts_enabled) {
    pic_end_of_interrupt();
    return;
  }
  if (Uart16550* uart = virtual_pc_ports.uart_while_disabled[port / 8]) {
    virtual_pc_ports.requests_known = false;
    uart_write(*uart, port % 8, value);
    return;
  }
  platform_port_out_slow(port, value);
}

// Bytes written to one port in a row, as a string output instruction (REP OUTSB) writes them.
[[gnu::always_inline]] inline void platform_port_out_bytes(std::uint16_t port,
                                                           const std::uint8_t* bytes,
                                                           std::size_t count) {
  if (Uart16550* uart = virtual_pc_ports.uart_while_disabled[port / 8]) {
    virtual_pc_ports.requests_known = false;
    uart_write_bytes(*uart, port % 8, bytes, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) platform_port_out_slow(port, bytes[i]);
}

void platform_disable_interrupts();
// Delivers what is pending.
void platform_enable_interrupts();
bool platform_interrupts_enabled();

InterruptHandler platform_get_vector(std::uint8_t vector);
void platform_set_vector(std::uint8_t vector, InterruptHandler handler);

// The driver of the UART at `base` reports its free receive room through `room` (null: no
// limit beyond the FIFO). An address without a UART is ignored.
void platform_set_receive_room(std::uint16_t base, ReceiveRoom room);

// Moves bytes between the host lines and the UARTs, then delivers pending interrupts.
void platform_virtual_pc_service();

// For tests: closes every line and gives a freshly started PC (BIOS vectors and mask,
// interrupts enabled, UARTs reset) whose lines are not taken from the environment.
void platform_virtual_pc_reset_for_tests();
// Attaches the line a setting names to COM1-COM4 (replacing the one there). False with a
// message on stderr when the setting is refused.
bool platform_virtual_pc_attach_line(int com, std::string_view setting);
// For tests: the CTS of the line on COM1-COM4 reads low while held.
void platform_virtual_pc_hold_cts_low_for_tests(int com, bool held);
