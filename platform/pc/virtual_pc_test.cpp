#include "platform/pc/virtual_pc.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/pc/bios_serial.h"
#include "platform/time/clock.h"

namespace {

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint8_t kIrq4Vector = 0x0C;

enum : int { kData = 0, kIer = 1, kIir = 2, kFcr = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6 };

std::uint8_t reg(int offset) {
  return platform_port_in(std::uint16_t(kCom1 + offset));
}
void set_reg(int offset, std::uint8_t value) {
  platform_port_out(std::uint16_t(kCom1 + offset), value);
}

// What an interrupt driver's service routine does, recorded for the test.
std::string received;
std::string iir_seen;
int isr_runs = 0;
bool send_eoi = true;
void uart_isr() {
  ++isr_runs;
  for (std::uint8_t iir = reg(kIir); (iir & 0x01) == 0; iir = reg(kIir)) {
    iir_seen += "0123456789ABCDEF"[iir & 0x0F];
    if ((iir & 0x06) == 0x04) {
      while ((reg(kLsr) & 0x01) != 0) received += char(reg(kData));
    } else if ((iir & 0x06) == 0x06) {
      reg(kLsr);
      reg(kData);
    } else if ((iir & 0x06) == 0x00) {
      reg(kMsr);
    }
  }
  if (send_eoi) platform_port_out(0x20, 0x20);
}

std::string read_peer(int fd) {
  std::string got;
  char buffer[256];
  for (int tries = 0; tries < 50; ++tries) {
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      got.append(buffer, size_t(n));
      continue;
    }
    if (n == 0 || !got.empty()) break;
    usleep(2000);
  }
  return got;
}

class VirtualPcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_virtual_pc_reset_for_tests();
    received.clear();
    iir_seen.clear();
    isr_runs = 0;
    send_eoi = true;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
  }
  void TearDown() override {
    platform_virtual_pc_reset_for_tests();
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void attach(const std::string& options = "") {
    ASSERT_TRUE(platform_virtual_pc_attach_line(1, "fd:" + std::to_string(fds_[0]) + options));
  }
  // The driver's open: handler on IRQ 4, FIFOs, OUT2, the given interrupts, IRQ unmasked.
  void open_driver(std::uint8_t ier) {
    platform_set_vector(kIrq4Vector, uart_isr);
    platform_disable_interrupts();
    set_reg(kFcr, 0xC1);
    set_reg(kMcr, 0x0B);
    set_reg(kIer, ier);
    platform_port_out(0x21, platform_port_in(0x21) & ~0x10);
    platform_enable_interrupts();
  }
  void peer_sends(std::string_view bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    platform_virtual_pc_service();
  }
  int fds_[2] = {-1, -1};
};

TEST_F(VirtualPcTest, PortsWithoutADeviceReadFFAndThePicStartsAsTheBiosLeftIt) {
  for (std::uint16_t port : {0x000, 0x026, 0x3F0, 0x2F0, 0x300, 0xFFFF}) {
    EXPECT_EQ(platform_port_in(port), 0xFF) << std::hex << port;
  }
  EXPECT_EQ(platform_port_in(0x21), 0xB8);
  platform_port_out(0x21, 0x5A);
  EXPECT_EQ(platform_port_in(0x21), 0x5A);
  for (std::uint16_t base : {0x3F8, 0x2F8, 0x3E8, 0x2E8}) {
    platform_port_out(std::uint16_t(base + 7), 0xA5);  // the scratch register is there
    EXPECT_EQ(platform_port_in(std::uint16_t(base + 7)), 0xA5) << std::hex << base;
  }
  EXPECT_NE(platform_get_vector(kIrq4Vector), nullptr);
}

TEST_F(VirtualPcTest, BytesTravelBothWaysThroughTheRegisters) {
  attach();
  peer_sends("hi\xFF");
  std::string got;
  while ((reg(kLsr) & 0x01) != 0) got += char(reg(kData));
  EXPECT_EQ(got, "hi\xFF");

  for (char c : std::string("out\x80")) {
    ASSERT_NE(reg(kLsr) & 0x20, 0);
    set_reg(kData, std::uint8_t(c));
  }
  platform_virtual_pc_service();
  EXPECT_EQ(read_peer(fds_[1]), "out\x80");
}

// The routine's own path: with interrupts disabled each byte is staged at once, and the byte
// that fills a batch hands it on, as the batches grow from 4 kB to 64 kB.
TEST_F(VirtualPcTest, ALongRunThroughTheHoldingRegisterArrivesWholeAndInOrder) {
  attach();
  std::string sent;
  for (int i = 0; i < 150000; ++i) sent += char('a' + i % 26 + (i % 4096 == 0 ? 100 : 0));
  platform_disable_interrupts();
  for (char c : sent) {
    ASSERT_NE(reg(kLsr) & 0x20, 0);
    set_reg(kData, std::uint8_t(c));
  }
  platform_enable_interrupts();
  platform_virtual_pc_service();
  std::string got;
  while (got.size() < sent.size()) {
    std::string piece = read_peer(fds_[1]);
    if (piece.empty()) break;
    got += piece;
  }
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);

  // Once the far end has gone nothing more is staged, and the holding register stays empty.
  close(fds_[1]);
  fds_[1] = -1;
  platform_virtual_pc_service();
  platform_disable_interrupts();
  for (int i = 0; i < 70000; ++i) {
    ASSERT_NE(reg(kLsr) & 0x20, 0) << i;
    set_reg(kData, 'x');
  }
  platform_enable_interrupts();
  EXPECT_EQ(reg(kMsr) & 0x80, 0);
}

TEST_F(VirtualPcTest, DivisorLatchAndFormatRegistersHoldWhatIsWritten) {
  attach();
  set_reg(kLcr, 0x83);
  set_reg(kData, 0x30);
  set_reg(kIer, 0x00);
  EXPECT_EQ(reg(kData), 0x30);
  set_reg(kLcr, 0x1B);
  EXPECT_EQ(reg(kLcr), 0x1B);
  EXPECT_EQ(reg(kIer), 0x00);
}

TEST_F(VirtualPcTest, ReceivedBytesRaiseIrq4AndTheEndOfInterruptRearmsIt) {
  attach();
  open_driver(0x01);
  peer_sends("ab");
  EXPECT_EQ(received, "ab");
  EXPECT_EQ(iir_seen, "C");  // fewer than the trigger level: the FIFO's time-out

  send_eoi = false;
  peer_sends("c");
  EXPECT_EQ(received, "abc");
  peer_sends("d");  // IRQ 4 still in service: not delivered
  EXPECT_EQ(received, "abc");
  platform_port_out(0x20, 0x20);
  EXPECT_EQ(received, "abcd");
}

// COM1 (IRQ 4) and COM2 (IRQ 3) receiving; the first routine to run sends no end of interrupt.
std::string routines_run;
bool withhold_next_eoi = false;
template <std::uint16_t kBase, char kName>
void receiving_isr() {
  auto at = [](int offset) { return std::uint16_t(kBase + offset); };
  for (std::uint8_t iir = platform_port_in(at(kIir)); (iir & 0x01) == 0;
       iir = platform_port_in(at(kIir))) {
    while ((platform_port_in(at(kLsr)) & 0x01) != 0) platform_port_in(at(kData));
  }
  routines_run += kName;
  if (withhold_next_eoi) {
    withhold_next_eoi = false;
  } else {
    platform_port_out(0x20, 0x20);
  }
}

TEST_F(VirtualPcTest, AnIrqInServiceHoldsBackItselfAndLowerOnesButNotHigherOnes) {
  struct Case {
    int first_com;
    int second_com;
    const char* run_before_eoi;
    const char* run_after_eoi;
  };
  const Case cases[] = {
      {1, 2, "12", "12"},  // IRQ 3 goes before IRQ 4 in service
      {2, 1, "2", "21"},   // IRQ 4 waits for IRQ 3's end of interrupt
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_com);
    platform_virtual_pc_reset_for_tests();
    int com2_fds[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, com2_fds), 0);
    attach();
    ASSERT_TRUE(platform_virtual_pc_attach_line(2, "fd:" + std::to_string(com2_fds[0])));
    platform_set_vector(kIrq4Vector, receiving_isr<0x3F8, '1'>);
    platform_set_vector(0x0B, receiving_isr<0x2F8, '2'>);
    platform_disable_interrupts();
    for (std::uint16_t base : {0x3F8, 0x2F8}) {
      platform_port_out(std::uint16_t(base + kFcr), 0xC1);
      platform_port_out(std::uint16_t(base + kMcr), 0x0B);
      platform_port_out(std::uint16_t(base + kIer), 0x01);
    }
    platform_port_out(0x21, platform_port_in(0x21) & ~0x18);
    platform_enable_interrupts();
    routines_run.clear();
    withhold_next_eoi = true;
    for (int com : {c.first_com, c.second_com}) {
      int peer = com == 1 ? fds_[1] : com2_fds[1];
      ASSERT_EQ(write(peer, "x", 1), 1);
      platform_virtual_pc_service();
    }
    EXPECT_EQ(routines_run, c.run_before_eoi);
    platform_port_out(0x20, 0x20);
    EXPECT_EQ(routines_run, c.run_after_eoi);
    platform_virtual_pc_reset_for_tests();
    close(com2_fds[0]);
    close(com2_fds[1]);
  }
}

TEST_F(VirtualPcTest, MaskAndInterruptFlagHoldDeliveryBack) {
  attach();
  open_driver(0x01);
  platform_port_out(0x21, platform_port_in(0x21) | 0x10);
  peer_sends("x");
  EXPECT_EQ(received, "");
  EXPECT_NE(platform_port_in(0x20) & 0x10, 0);  // requested all the same

  platform_disable_interrupts();
  platform_port_out(0x21, platform_port_in(0x21) & ~0x10);
  EXPECT_EQ(received, "");
  platform_enable_interrupts();
  EXPECT_EQ(received, "x");

  set_reg(kMcr, 0x03);  // OUT2 off: the UART no longer reaches the controller
  peer_sends("y");
  EXPECT_EQ(received, "x");
}

TEST_F(VirtualPcTest, TheIirReportsTheMostUrgentCauseFirst) {
  attach(",telnet");
  read_peer(fds_[1]);  // the negotiation
  open_driver(0x0F);
  // A break (line status), data, the empty transmitter, then the carrier drop (modem status).
  iir_seen.clear();
  platform_disable_interrupts();
  peer_sends(std::string("\xFF\xF3z", 3));
  close(fds_[1]);
  fds_[1] = -1;
  platform_virtual_pc_service();
  platform_enable_interrupts();
  EXPECT_EQ(iir_seen.substr(0, 2), "6C");
  EXPECT_NE(iir_seen.find('0'), std::string::npos);
  EXPECT_EQ(received, "z");
}

TEST_F(VirtualPcTest, TransmitInterruptComesWhenEnabledAndAfterEachByte) {
  attach();
  platform_set_vector(kIrq4Vector, uart_isr);
  set_reg(kMcr, 0x0B);
  platform_port_out(0x21, platform_port_in(0x21) & ~0x10);
  set_reg(kIer, 0x02);
  EXPECT_EQ(iir_seen, "2");
  set_reg(kData, 'q');
  EXPECT_EQ(iir_seen, "22");
  // Read by the routine, it stays acknowledged.
  EXPECT_EQ(reg(kIir) & 0x0F, 0x01);
}

// The transmit interrupt asks while IRQ 4 is masked; a read of the IIR acknowledges it, the
// other status registers leave it asking.
TEST_F(VirtualPcTest, ACauseAReadClearsWhileMaskedIsNotDeliveredOnceUnmasked) {
  struct Case {
    int offset;
    int runs;
    const char* seen;
  };
  const Case cases[] = {{kIir, 0, ""}, {kLsr, 1, "2"}, {kMsr, 1, "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    platform_virtual_pc_reset_for_tests();
    attach();
    iir_seen.clear();
    isr_runs = 0;
    platform_set_vector(kIrq4Vector, uart_isr);
    set_reg(kMcr, 0x0B);
    set_reg(kIer, 0x02);
    EXPECT_NE(platform_port_in(0x20) & 0x10, 0);
    reg(c.offset);
    platform_port_out(0x21, platform_port_in(0x21) & ~0x10);
    EXPECT_EQ(isr_runs, c.runs);
    EXPECT_EQ(iir_seen, c.seen);
  }
}

TEST_F(VirtualPcTest, FarEndClosingDropsCarrierAndDroppingDtrHangsUp) {
  attach();
  set_reg(kMcr, 0x03);
  EXPECT_EQ(reg(kMsr) & 0xB0, 0xB0);
  close(fds_[1]);
  fds_[1] = -1;
  platform_virtual_pc_service();
  std::uint8_t msr = reg(kMsr);
  EXPECT_EQ(msr & 0x80, 0);
  EXPECT_NE(msr & 0x08, 0);  // the change is reported once
  EXPECT_EQ(reg(kMsr) & 0x08, 0);

  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
  attach();
  set_reg(kMcr, 0x03);
  set_reg(kData, '!');
  set_reg(kMcr, 0x02);  // DTR low
  EXPECT_EQ(read_peer(fds_[1]), "!");
  char byte = 0;
  EXPECT_EQ(read(fds_[1], &byte, 1), 0);  // hung up
  EXPECT_EQ(reg(kMsr) & 0x80, 0);
  fds_[0] = -1;  // closed by the hang-up
}

TEST_F(VirtualPcTest, TelnetLineNegotiatesStripsCommandsAndDoublesFF) {
  attach(",telnet");
  EXPECT_EQ(read_peer(fds_[1]),
            std::string("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00", 12));
  peer_sends(std::string("a\r\0b\r\nc\xFF\xF1\xFF\xFF", 11));
  std::string got;
  while ((reg(kLsr) & 0x01) != 0) got += char(reg(kData));
  EXPECT_EQ(got, "a\rb\rc\xFF");
  set_reg(kData, 0xFF);
  platform_virtual_pc_service();
  EXPECT_EQ(read_peer(fds_[1]), "\xFF\xFF");
}

TEST_F(VirtualPcTest, Utf8LineSendsGlyphsAndTakesThemBack) {
  attach(",utf8");
  set_reg(kData, 0xC9);  // ╔
  set_reg(kData, 0x1B);  // ESC stays a control
  platform_virtual_pc_service();
  EXPECT_EQ(read_peer(fds_[1]), "\u2554\x1B");
  peer_sends("\u00e9");
  EXPECT_EQ(reg(kData), 0x82);
}

TEST_F(VirtualPcTest, PtyLineCarriesBytesAndLosesCarrierWhenTheMasterCloses) {
  int master = -1;
  int slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  ASSERT_TRUE(platform_virtual_pc_attach_line(1, name));
  ASSERT_EQ(write(master, "k", 1), 1);
  usleep(20000);
  platform_virtual_pc_service();
  ASSERT_NE(reg(kLsr) & 0x01, 0);
  EXPECT_EQ(reg(kData), 'k');
  set_reg(kData, '\n');  // raw mode: no CR added
  platform_virtual_pc_service();
  usleep(20000);
  char out[8] = {};
  EXPECT_EQ(read(master, out, sizeof out), 1);
  EXPECT_EQ(out[0], '\n');
  EXPECT_NE(reg(kMsr) & 0x80, 0);
  close(master);
  platform_virtual_pc_service();
  EXPECT_EQ(reg(kMsr) & 0x80, 0);
}

// A driver that stores each byte it reads, in a buffer of `room_left` more bytes.
std::size_t room_left = 0;
std::size_t driver_room() {
  return room_left;
}
std::string read_as_the_driver_stores() {
  std::string got;
  while ((reg(kLsr) & 0x01) != 0) {
    got += char(reg(kData));
    --room_left;
  }
  return got;
}

TEST_F(VirtualPcTest, TheUartTakesNoMoreThanItsDriverHasRoomForAndTheLineKeepsTheRest) {
  for (std::uint8_t fcr : {0xC1, 0x00}) {
    SCOPED_TRACE(fcr != 0 ? "FIFOs" : "no FIFOs");
    platform_virtual_pc_reset_for_tests();
    attach();
    platform_set_receive_room(kCom1, driver_room);
    set_reg(kFcr, fcr);
    room_left = 0;
    peer_sends("abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_EQ(read_as_the_driver_stores(), "");
    // Room made: the next service (after a wait) lets bytes on.
    room_left = 2;
    platform_virtual_pc_service();
    EXPECT_EQ(read_as_the_driver_stores(), "ab");  // a byte read counts until it is stored
    room_left = 30;
    platform_virtual_pc_service();
    EXPECT_EQ(read_as_the_driver_stores(), "cdefghijklmnopqrstuvwxyz012345");
    room_left = 100;
    platform_virtual_pc_service();
    EXPECT_EQ(read_as_the_driver_stores(), "6789");
  }
}

TEST_F(VirtualPcTest, BiosSerialServicesWorkTheSameUart) {
  attach();
  EXPECT_EQ(platform_bios_serial(0x01, 'B', 0) & 0x8000, 0);
  platform_virtual_pc_service();
  EXPECT_EQ(read_peer(fds_[1]), "B");
  ASSERT_EQ(write(fds_[1], "r", 1), 1);
  std::uint16_t status = platform_bios_serial(0x03, 0, 0);
  EXPECT_NE(status & 0x0100, 0);  // data ready
  EXPECT_NE(status & 0x0080, 0);  // carrier
  EXPECT_EQ(platform_bios_serial(0x02, 0, 0), 'r');
  EXPECT_EQ(platform_bios_serial(0x03, 0, 7), 0x8000);
}

TEST_F(VirtualPcTest, BiosSendTimesOutWithoutAFarEnd) {
  EXPECT_NE(platform_bios_serial(0x01, 'x', 1) & 0x8000, 0);  // COM2 has no line
}

// A far end that has gone answers at once, as a timed-out send: waiting the BIOS's second
// per text would keep a dropped caller's node for half a minute.
TEST_F(VirtualPcTest, BiosSendToALineWhoseFarEndClosedTimesOutAtOnce) {
  attach();
  EXPECT_EQ(platform_bios_serial(0x01, 'a', 0) & 0x8000, 0);
  close(fds_[1]);
  fds_[1] = -1;
  platform_virtual_pc_service();
  std::int64_t start = platform_monotonic_ms();
  for (int i = 0; i < 5; ++i) EXPECT_NE(platform_bios_serial(0x01, 'b', 0) & 0x8000, 0);
  EXPECT_LT(platform_monotonic_ms() - start, 300);
  EXPECT_EQ(platform_bios_serial(0x03, 0, 0) & 0x0080, 0);  // and no carrier
}

TEST_F(VirtualPcTest, RefusedSettingsLeaveTheUartWithoutALine) {
  EXPECT_FALSE(platform_virtual_pc_attach_line(1, "fd:99999"));
  EXPECT_FALSE(platform_virtual_pc_attach_line(1, "/nonexistent/tty"));
  EXPECT_FALSE(platform_virtual_pc_attach_line(1, "fd:3,fast"));
  EXPECT_EQ(reg(kMsr) & 0x80, 0);
}

}  // namespace
