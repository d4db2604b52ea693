#include "platform/pc/bios_serial.h"

#include "platform/pc/virtual_pc.h"
#include "platform/time/timeslice.h"

namespace {

constexpr std::uint16_t kComBases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::uint16_t kTimedOut = 0x8000;
// The BIOS's wait counts loops; here about one second of give-ups.
constexpr int kTimeoutGiveUps = 18;

constexpr std::uint16_t kDivisors[] = {1047, 768, 384, 192, 96, 48, 24, 12};

enum : int { kData = 0, kIer = 1, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6 };

std::uint8_t in(std::uint16_t base, int reg) {
  return platform_port_in(std::uint16_t(base + reg));
}
void out(std::uint16_t base, int reg, std::uint8_t value) {
  platform_port_out(std::uint16_t(base + reg), value);
}

constexpr std::uint8_t kMsrDcd = 0x80;

// Waits until all `msr_bits` are set and the LSR has `lsr_bit`; false on time-out. The LSR
// read that succeeded is left in `lsr`. Modem lines missing with the carrier gone time out at
// once: the far end has left (a closed socket or pty, a modem that dropped its caller and
// holds DSR and CTS low), and nothing that waiting would bring is coming.
bool wait_for(std::uint16_t base, std::uint8_t msr_bits, std::uint8_t lsr_bit, std::uint8_t& lsr) {
  for (int tries = 0;; ++tries) {
    std::uint8_t msr = in(base, kMsr);
    bool modem_ready = (msr & msr_bits) == msr_bits;
    lsr = in(base, kLsr);
    if (modem_ready && (lsr & lsr_bit) != 0) return true;
    if (tries == kTimeoutGiveUps || (!modem_ready && (msr & kMsrDcd) == 0)) return false;
    platform_give_up_time();
  }
}

std::uint16_t status(std::uint16_t base) {
  platform_virtual_pc_service();
  std::uint8_t msr = in(base, kMsr);
  std::uint8_t lsr = in(base, kLsr);
  return std::uint16_t(lsr << 8 | msr);
}

std::uint16_t initialise(std::uint16_t base, std::uint8_t al) {
  std::uint16_t divisor = kDivisors[al >> 5];
  std::uint8_t lcr = al & 0x1F;
  out(base, kLcr, 0x80);
  out(base, kData, std::uint8_t(divisor & 0xFF));
  out(base, kIer, std::uint8_t(divisor >> 8));
  out(base, kLcr, lcr);
  out(base, kIer, 0x00);
  return status(base);
}

std::uint16_t send(std::uint16_t base, std::uint8_t al) {
  out(base, kMcr, in(base, kMcr) | 0x03);
  std::uint8_t lsr = 0;
  if (!wait_for(base, 0x30, 0x20, lsr)) return std::uint16_t((lsr | 0x80) << 8 | al);
  out(base, kData, al);
  return std::uint16_t(lsr << 8 | al);
}

std::uint16_t receive(std::uint16_t base) {
  out(base, kMcr, in(base, kMcr) | 0x01);
  std::uint8_t lsr = 0;
  if (!wait_for(base, 0x20, 0x01, lsr)) return std::uint16_t((lsr | 0x80) << 8);
  std::uint8_t byte = in(base, kData);
  return std::uint16_t((lsr & 0x1E) << 8 | byte);
}

}  // namespace

std::uint16_t platform_bios_serial(std::uint8_t function, std::uint8_t al, std::uint16_t dx) {
  if (dx >= 4) return kTimedOut;
  std::uint16_t base = kComBases[dx];
  switch (function) {
    case 0x00:
      return initialise(base, al);
    case 0x01:
      return send(base, al);
    case 0x02:
      return receive(base);
    case 0x03:
      return status(base);
    default:
      return kTimedOut;
  }
}

std::uint16_t platform_bios_serial_port(std::uint16_t dx) {
  return dx < 4 ? kComBases[dx] : 0;
}
