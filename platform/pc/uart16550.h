// A 16550 UART as the PC's serial port driver sees it through its eight registers.
//
// Contract (offsets from the base address; DLAB is LCR bit 7):
//   0  read: receive buffer (next byte of the receive FIFO); write: transmit holding register.
//      With DLAB set: the divisor's low byte (DLL).
//   1  interrupt enable (IER, bits 0-3: received data, transmit holding empty, line status,
//      modem status); with DLAB set: the divisor's high byte (DLM).
//   2  read: interrupt identification (IIR); write: FIFO control (FCR: bit 0 FIFOs on, bit 1
//      clears the receive FIFO, bit 2 the transmit FIFO, bits 6-7 the receive trigger level).
//   3  line control (LCR): format bits 0-6 go to the line (a tty takes them), bit 7 DLAB.
//   4  modem control (MCR): bit 0 DTR, bit 1 RTS, bit 2 OUT1, bit 3 OUT2 (lets the interrupt
//      reach the interrupt controller), bit 4 loopback (kept, not emulated).
//   5  line status (LSR): bit 0 data ready, 1 overrun, 2 parity, 3 framing, 4 break, 5 transmit
//      holding empty, 6 transmitter empty, 7 error in the FIFO. Reading it clears bits 1-4, 7.
//   6  modem status (MSR): bits 4-7 CTS, DSR, RI, DCD from the line; bits 0-3 their changes
//      since the last read. Reading it clears bits 0-3.
//   7  scratch register.
// The IIR reports the most urgent pending interrupt, as a 16550 does: line status (06h), then
// received data (04h, or 0Ch for the FIFO's time-out: fewer bytes than the trigger level
// waiting), then transmit holding empty (02h, cleared by reading the IIR that reports it or by
// writing the transmit register), then modem status (00h); 01h when none is pending. Bits 6-7
// are set while the FIFOs are on. The FIFOs hold 16 bytes; without them one byte each way.
// Received bytes come from the line only as the receive FIFO has room and the driver has room
// for them (receive_room), so none is lost before the driver: the rest wait on the line, as a
// modem with flow control holds them. The FIFO takes from the line when the receive buffer
// is read (the byte just read counted as the driver's) and when the line is synced. Bytes
// written go to the line as it has room, and while it has none the transmit holding register
// stays full (the driver's own queue then fills).
// A UART with no line has no carrier and sends its bytes nowhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/pc/host_line.h"

constexpr int kUartFifoBytes = 16;

// How many more received bytes the driver behind a UART can keep.
using ReceiveRoom = std::size_t (*)();

struct Uart16550 {
  HostLine* line = nullptr;
  HostLineStage* stage = nullptr;      // the line's, for a byte sent at once
  ReceiveRoom receive_room = nullptr;  // null: as many as the FIFO holds
  std::uint8_t rx_fifo[kUartFifoBytes] = {};
  int rx_count = 0;
  int rx_head = 0;
  int tx_count = 0;  // bytes in the transmit FIFO / holding register
  std::uint8_t tx_fifo[kUartFifoBytes] = {};
  std::uint8_t ier = 0;
  std::uint8_t fcr = 0;
  std::uint8_t lcr = 0x03;
  std::uint8_t mcr = 0;
  std::uint8_t line_errors = 0;  // LSR bits 1-4
  std::uint8_t msr = 0;
  std::uint8_t scratch = 0;
  std::uint16_t divisor = 12;
  bool thre_interrupt = false;  // transmit holding empty, not yet acknowledged
};

// Fresh registers as after a reset; the line (if any) and the receive room stay attached.
void uart_reset(Uart16550& uart);
void uart_attach_line(Uart16550& uart, HostLine* line);

constexpr std::uint8_t kUartLsrDataReady = 0x01;
constexpr std::uint8_t kUartLsrErrors = 0x1E;
constexpr std::uint8_t kUartLsrThre = 0x20;
constexpr std::uint8_t kUartLsrTemt = 0x40;
constexpr std::uint8_t kUartLsrFifoError = 0x80;
constexpr std::uint8_t kUartIerReceived = 0x01;
constexpr std::uint8_t kUartIerThre = 0x02;
constexpr std::uint8_t kUartIerLineStatus = 0x04;
constexpr std::uint8_t kUartIerModemStatus = 0x08;

inline bool uart_fifos_on(const Uart16550& uart) {
  return (uart.fcr & 0x01) != 0;
}

inline int uart_trigger_level(const Uart16550& uart) {
  constexpr int kLevels[] = {1, 4, 8, 14};
  return kLevels[uart.fcr >> 6];
}

// The pending interrupt with the highest priority, as the IIR's low four bits.
[[gnu::always_inline]] inline std::uint8_t uart_pending_interrupt(const Uart16550& uart) {
  if ((uart.ier & kUartIerLineStatus) != 0 && uart.line_errors != 0) return 0x06;
  if ((uart.ier & kUartIerReceived) != 0 && uart.rx_count > 0) {
    return uart_fifos_on(uart) && uart.rx_count < uart_trigger_level(uart) ? 0x0C : 0x04;
  }
  if ((uart.ier & kUartIerThre) != 0 && uart.thre_interrupt) return 0x02;
  if ((uart.ier & kUartIerModemStatus) != 0 && (uart.msr & 0x0F) != 0) return 0x00;
  return 0x01;
}

[[gnu::always_inline]] inline std::uint8_t uart_read_interrupt_id(Uart16550& uart) {
  std::uint8_t id = uart_pending_interrupt(uart);
  if (id == 0x02) uart.thre_interrupt = false;
  return std::uint8_t(id | (uart_fifos_on(uart) ? 0xC0 : 0x00));
}

inline std::uint8_t uart_read_line_status(Uart16550& uart) {
  std::uint8_t lsr = uart.line_errors;
  if (lsr != 0) {  // rare: the common read stores nothing
    if (uart_fifos_on(uart)) lsr |= kUartLsrFifoError;
    uart.line_errors = 0;
  }
  if (uart.rx_count > 0) lsr |= kUartLsrDataReady;
  if (uart.tx_count == 0) lsr |= kUartLsrThre | kUartLsrTemt;
  return lsr;
}

inline std::uint8_t uart_read_modem_status(Uart16550& uart) {
  std::uint8_t msr = uart.msr;
  uart.msr &= 0xF0;
  return msr;
}

// Any register, out of line.
std::uint8_t uart_read_register(Uart16550& uart, int offset);

// The registers the interrupt routine reads on every byte inline, each a few tests.
[[gnu::always_inline]] inline std::uint8_t uart_read(Uart16550& uart, int offset) {
  switch (offset) {
    case 2:
      return uart_read_interrupt_id(uart);
    case 5:
      return uart_read_line_status(uart);
    case 6:
      return uart_read_modem_status(uart);
    default:
      return uart_read_register(uart, offset);
  }
}
// Any register, out of line; also a transmitted byte the line cannot stage at once.
void uart_write_register(Uart16550& uart, int offset, std::uint8_t value);

// The common write inline: a byte for the transmit holding register with the FIFO empty and
// room on the line is staged there, and the holding register is empty again at once.
[[gnu::always_inline]] inline void uart_write(Uart16550& uart, int offset, std::uint8_t value) {
  HostLineStage* stage = uart.stage;
  if (offset == 0 && (uart.lcr & 0x80) == 0 && uart.tx_count == 0 && stage != nullptr &&
      stage->size < stage->open_until) {
    stage->bytes[stage->size++] = static_cast<char>(value);
    uart.thre_interrupt = true;
    return;
  }
  uart_write_register(uart, offset, value);
}

// Bytes written to one register in a row: those for the transmit holding register that fit
// the line's stage go there in one copy, the rest as single writes.
[[gnu::always_inline]] inline void uart_write_bytes(Uart16550& uart, int offset,
                                                    const std::uint8_t* bytes, std::size_t count) {
  HostLineStage* stage = uart.stage;
  if (offset == 0 && (uart.lcr & 0x80) == 0 && uart.tx_count == 0 && stage != nullptr &&
      stage->size + count <= stage->open_until) {
    // A full FIFO's worth is the usual string write: a copy of known length takes no call.
    if (count == kUartFifoBytes) {
      std::memcpy(stage->bytes + stage->size, bytes, kUartFifoBytes);
    } else {
      std::memcpy(stage->bytes + stage->size, bytes, count);
    }
    stage->size += count;
    uart.thre_interrupt = true;
    return;
  }
  for (std::size_t i = 0; i < count; ++i) uart_write(uart, offset, bytes[i]);
}

// Moves bytes between the line and the FIFOs and takes the line's modem lines into the MSR.
// REQUIRES: the line has been serviced (host_line_service) when fresh bytes are wanted.
void uart_sync_line(Uart16550& uart);
// Only the transmit half: what the transmit FIFO holds goes to the line as it has room.
void uart_sync_output(Uart16550& uart);
// True when the line holds received bytes the receive FIFO and the driver could take now.
bool uart_can_take_input(const Uart16550& uart);

// The UART's interrupt output as the interrupt controller sees it (OUT2 gates it).
bool uart_irq_line(const Uart16550& uart);
