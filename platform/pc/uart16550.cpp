/*
 * Models a 16550's registers and moves bytes between its FIFOs and a HostLine. A transmit write
 * goes straight to the line when it can and otherwise waits in the transmit FIFO; reading the
 * receive buffer pulls the next byte in from the line. Bytes held up by a full line move on at a
 * later transmit write or when uart_sync_line or uart_sync_output is called, so the program has to
 * keep calling these. With no line attached, sent bytes vanish and the modem lines read low.
 */
#include "platform/pc/uart16550.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kLcrDlab = 0x80;
constexpr std::uint8_t kMcrDtr = 0x01;
constexpr std::uint8_t kMcrRts = 0x02;
constexpr std::uint8_t kMcrOut2 = 0x08;

// Without FIFOs the first slot of each array serves as the single holding register.
int fifo_size(const Uart16550& uart) {
  return uart_fifos_on(uart) ? kUartFifoBytes : 1;
}

// Does not check for space: the caller must keep rx_count below kUartFifoBytes, or the oldest byte
// is overwritten.
void push_received(Uart16550& uart, std::uint8_t byte) {
  uart.rx_fifo[(uart.rx_head + uart.rx_count) % kUartFifoBytes] = byte;
  ++uart.rx_count;
}

// The FIFO's size, or less when the driver has less room: what the line holds beyond that
// waits there. `in_flight` bytes have left the FIFO but are not yet in the driver's count.
int receive_limit(const Uart16550& uart, std::size_t in_flight = 0) {
  int limit = fifo_size(uart);
  if (uart.receive_room == nullptr) return limit;
  std::size_t room = uart.receive_room();
  // Clamped at 0, as the unsigned subtraction would wrap. With room for 5 and 1 in flight the
  // limit is 4; with room for 0 it stays 0.
  room = room > in_flight ? room - in_flight : 0;
  return int(std::min(std::size_t(limit), room));
}

void fill_receive_fifo(Uart16550& uart, std::size_t in_flight = 0) {
  if (uart.line == nullptr) return;
  std::uint8_t byte = 0;
  const int limit = receive_limit(uart, in_flight);
  while (uart.rx_count < limit) {
    // Asked only when there is a free slot, so a break is not taken from the line before it can be
    // stored.
    if (host_line_take_break(uart.line)) {
      uart.line_errors |= 0x10;  // a break arrives as a NUL with the break bit
      push_received(uart, 0);
    } else if (host_line_take(uart.line, byte)) {
      push_received(uart, byte);
    } else {
      break;
    }
  }
}

void drain_transmit_fifo(Uart16550& uart) {
  int sent = 0;
  bool input_arrived = false;
  while (sent < uart.tx_count) {
    if (uart.line != nullptr) {
      if (host_line_output_room(uart.line) == 0) break;
      // The put stands on the right of |= so that it runs for every byte; a short-circuiting ||
      // would skip it once input had arrived.
      input_arrived |= host_line_put(uart.line, uart.tx_fifo[sent]);
    }
    ++sent;
  }
  // Without this return, every sync with an empty FIFO would raise the transmit interrupt again.
  if (sent == 0) return;
  // The transmit FIFO always starts at slot 0. If 3 of 5 bytes went, slots 3 and 4 move to 0 and
  // 1.
  for (int i = sent; i < uart.tx_count; ++i) uart.tx_fifo[i - sent] = uart.tx_fifo[i];
  uart.tx_count -= sent;
  if (uart.tx_count == 0) uart.thre_interrupt = true;
  // Bytes that came in with the batch are the driver's to see before it sends more.
  if (input_arrived) fill_receive_fifo(uart);
}

void take_modem_status(Uart16550& uart) {
  std::uint8_t now = uart.line != nullptr ? host_line_modem_status(uart.line) : 0;
  std::uint8_t before = uart.msr & 0xF0;
  std::uint8_t changed = now ^ before;
  // Change bits already set are kept and new ones added. If the status goes from B0h to 30h,
  // carrier has changed, so 08h is set and msr becomes 38h.
  std::uint8_t deltas = uart.msr & 0x0F;
  if ((changed & 0x10) != 0) deltas |= 0x01;
  if ((changed & 0x20) != 0) deltas |= 0x02;
  if ((before & 0x40) != 0 && (now & 0x40) == 0) deltas |= 0x04;  // trailing edge of RI
  if ((changed & 0x80) != 0) deltas |= 0x08;
  uart.msr = now | deltas;
}

void send_modem_control(Uart16550& uart) {
  if (uart.line != nullptr) {
    host_line_set_modem_control(uart.line, (uart.mcr & kMcrDtr) != 0, (uart.mcr & kMcrRts) != 0);
    // Read back at once, because dropping DTR can hang the line up and the driver should see
    // carrier fall.
    take_modem_status(uart);
  }
}

void send_format(Uart16550& uart) {
  if (uart.line != nullptr) {
    host_line_set_format(uart.line, LineFormat{uart.divisor, std::uint8_t(uart.lcr & 0x7F)});
  }
}

std::uint8_t read_receive_buffer(Uart16550& uart) {
  if (uart.rx_count == 0) return uart.rx_fifo[uart.rx_head];  // the last byte again
  std::uint8_t byte = uart.rx_fifo[uart.rx_head];
  uart.rx_head = (uart.rx_head + 1) % kUartFifoBytes;
  --uart.rx_count;
  fill_receive_fifo(uart, 1);  // the byte just read is the driver's, not yet in its count
  return byte;
}

void write_fifo_control(Uart16550& uart, std::uint8_t value) {
  bool was_on = uart_fifos_on(uart);
  // Keeps the enable and trigger level bits. The two clear bits act once, below, and are not
  // stored. Switching the FIFOs on or off empties both as well.
  uart.fcr = value & 0xC1;
  if ((value & 0x02) != 0 || was_on != uart_fifos_on(uart)) {
    uart.rx_count = 0;
    uart.rx_head = 0;
  }
  if ((value & 0x04) != 0 || was_on != uart_fifos_on(uart)) {
    // Throwing away unsent bytes also leaves the transmitter empty, which counts as an interrupt
    // cause.
    if (uart.tx_count != 0) uart.thre_interrupt = true;
    uart.tx_count = 0;
  }
  fill_receive_fifo(uart);
}

void write_transmit(Uart16550& uart, std::uint8_t value) {
  uart.thre_interrupt = false;
  // The common case, an empty FIFO and room on the line: the byte goes straight on, and the
  // holding register is empty again at once.
  if (uart.tx_count == 0 && uart.line != nullptr && host_line_output_room(uart.line) > 0) {
    bool input_arrived = host_line_put(uart.line, value);
    uart.thre_interrupt = true;
    if (input_arrived) fill_receive_fifo(uart);
    return;
  }
  // Reached when older bytes are waiting, which must go first, or when the line is full or absent.
  // With no line, the drain discards the byte and raises the interrupt, so a driver does not wait
  // forever.
  if (uart.tx_count < fifo_size(uart)) uart.tx_fifo[uart.tx_count++] = value;
  drain_transmit_fifo(uart);
}

}  // namespace

void uart_reset(Uart16550& uart) {
  HostLine* line = uart.line;
  HostLineStage* stage = uart.stage;
  ReceiveRoom receive_room = uart.receive_room;
  uart = Uart16550{};
  uart.line = line;
  uart.stage = stage;
  uart.receive_room = receive_room;
  if (line != nullptr) {
    // The format comes from the line, so a reset keeps the speed the line is already running at.
    LineFormat format = host_line_format(line);
    uart.divisor = format.divisor;
    uart.lcr = format.lcr;
  }
  take_modem_status(uart);
  // Lines that are already up would otherwise show as changes since the reset.
  uart.msr &= 0xF0;
}

// Passing nullptr detaches the line. The previous line is not closed here, and the UART's
// registers are reset either way.
void uart_attach_line(Uart16550& uart, HostLine* line) {
  uart.line = line;
  uart.stage = line != nullptr ? host_line_stage(line) : nullptr;
  uart_reset(uart);
}

std::uint8_t uart_read_register(Uart16550& uart, int offset) {
  bool dlab = (uart.lcr & kLcrDlab) != 0;
  switch (offset) {
    case 0:
      return dlab ? std::uint8_t(uart.divisor & 0xFF) : read_receive_buffer(uart);
    case 1:
      return dlab ? std::uint8_t(uart.divisor >> 8) : uart.ier;
    case 2:
      return uart_read_interrupt_id(uart);
    case 3:
      return uart.lcr;
    case 4:
      return uart.mcr;
    case 5:
      return uart_read_line_status(uart);
    case 6:
      return uart_read_modem_status(uart);
    default:
      return uart.scratch;
  }
}

namespace {

[[gnu::cold, gnu::noinline]] void write_register(Uart16550& uart, int offset, std::uint8_t value) {
  bool dlab = (uart.lcr & kLcrDlab) != 0;
  switch (offset) {
    case 0:
      if (dlab) {
        uart.divisor = std::uint16_t((uart.divisor & 0xFF00) | value);
      } else {
        write_transmit(uart, value);
      }
      break;
    case 1:
      if (dlab) {
        uart.divisor = std::uint16_t((uart.divisor & 0x00FF) | (value << 8));
      } else {
        // Enabling the transmit interrupt with the holding register empty raises it at once.
        if ((value & kUartIerThre) != 0 && (uart.ier & kUartIerThre) == 0 && uart.tx_count == 0) {
          uart.thre_interrupt = true;
        }
        uart.ier = value & 0x0F;
      }
      break;
    case 2:
      write_fifo_control(uart, value);
      break;
    case 3: {
      // The divisor is written in two halves, so neither half is sent to the line by itself. Going
      // from 12 to 384 (0180h) low byte first passes through 0080h, which would mean 900 bits a
      // second.
      bool leaves_dlab = dlab && (value & kLcrDlab) == 0;
      bool format_changed = (uart.lcr & 0x7F) != (value & 0x7F);
      uart.lcr = value;
      if (leaves_dlab || format_changed) send_format(uart);
      break;
    }
    case 4:
      uart.mcr = value & 0x1F;
      send_modem_control(uart);
      break;
    case 5:
    case 6:
      break;  // read-only on a 16550
    default:
      uart.scratch = value;
      break;
  }
}

}  // namespace

// Transmit writes skip the cold function; both routes end in write_transmit for that register.
void uart_write_register(Uart16550& uart, int offset, std::uint8_t value) {
  if (offset == 0 && (uart.lcr & kLcrDlab) == 0) {
    write_transmit(uart, value);
  } else {
    write_register(uart, offset, value);
  }
}

void uart_sync_line(Uart16550& uart) {
  drain_transmit_fifo(uart);
  fill_receive_fifo(uart);
  take_modem_status(uart);
}

// May also fill the receive FIFO, when handing on a batch brought input in.
void uart_sync_output(Uart16550& uart) {
  drain_transmit_fifo(uart);
}

bool uart_can_take_input(const Uart16550& uart) {
  // Uses the same limit as fill_receive_fifo, so true means that a sync can move at least one
  // byte.
  return uart.line != nullptr && host_line_input_waiting(uart.line) &&
         uart.rx_count < receive_limit(uart);
}

bool uart_irq_line(const Uart16550& uart) {
  // On a PC, OUT2 gates the UART's interrupt onto the bus; 01h is the identification value for
  // nothing pending.
  return (uart.mcr & kMcrOut2) != 0 && uart_pending_interrupt(uart) != 0x01;
}
