#include "kit/line/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <csignal>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kit/board/call_state.h"
#include "kit/line/serial_line_test_support.h"
#include "platform/dos/dos_files.h"
#include "platform/pc/line_utf8.h"
#include "platform/pc/virtual_pc.h"
#include "platform/time/clock.h"
#include "platform/time/host_signals.h"
#include "platform/time/timeslice.h"

namespace lintel {

namespace {

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint8_t kIrq4Vector = 0x0C;
enum : int { kData = 0, kIer = 1, kIir = 2, kFcr = 2, kLcr = 3, kMcr = 4 };

std::uint8_t reg(int offset) {
  return platform_port_in(std::uint16_t(kCom1 + offset));
}
void set_reg(int offset, std::uint8_t value) {
  platform_port_out(std::uint16_t(kCom1 + offset), value);
}

// What the driver asked of the layers above it.
struct Recorded {
  int cancels = 0;
  int stalls = 0;
  std::vector<std::string> shown;
  std::string command_line;
};
Recorded recorded;

void install_recording_hooks() {
  SerialPortHooks hooks;
  hooks.cancel_output = [] { ++recorded.cancels; };
  hooks.show_and_log = [](std::string_view m) { recorded.shown.emplace_back(m); };
  hooks.output_stalled = [] {
    ++recorded.stalls;
    call_state.call_ended = true;
  };
  hooks.set_command_line = [](std::string_view text) { recorded.command_line = text; };
  set_serial_port_hooks(hooks);
}

// The port's state as before start-up; the reset empties the hooks, so they are put back.
void reset_port_with_recording_hooks() {
  reset_serial_port_state();
  install_recording_hooks();
}

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
    platform_virtual_pc_reset_for_tests();
    reset_serial_port_state();
    recorded = Recorded{};
    install_recording_hooks();
    reset_call_state();
    call_state.local = false;
    unsetenv("COMBASE");
    unsetenv("COMIRQ");
    unsetenv("NO16550");
  }
  void TearDown() override {
    unsetenv("COMBASE");
    unsetenv("COMIRQ");
    unsetenv("NO16550");
    reset_serial_port_state();
    set_serial_port_hooks(SerialPortHooks{});
    reset_call_state();
    platform_virtual_pc_reset_for_tests();
    platform_clock_use_host();
  }
  // Lets the line and the interrupts move what is waiting.
  static void settle() {
    for (int i = 0; i < 3; ++i) give_up_time_now();
  }
  static void give_up_time_now() { platform_give_up_time(); }
  // Output queued while the caller does not read, until the ring holds more than `count`
  // (at most 2700: a send waits above that).
  static void fill_transmit_ring_above(std::uint16_t count) {
    const std::string chunk(255, 'x');
    for (int i = 0; i < 400 && serial_port.transmit.count <= count; ++i) {
      com_send(chunk);
      settle();
    }
  }
};

// -- open and close ----------------------------------------------------------

TEST_F(SerialPortTest, OpenProgramsTheUartAndCloseRestoresEveryRegister) {
  for (bool no16550 : {false, true}) {
    SCOPED_TRACE(no16550 ? "NO16550=ON" : "FIFOs");
    platform_virtual_pc_reset_for_tests();
    reset_port_with_recording_hooks();
    if (no16550) setenv("NO16550", "ON", 1);
    set_reg(kLcr, 0x9A);  // 7 data bits, even parity, left with the divisor latch on
    set_reg(kMcr, 0x04);  // OUT1 only
    set_reg(kIer, 0x00);
    platform_port_out(0x21, 0xB8);
    InterruptHandler bios_handler = platform_get_vector(kIrq4Vector);

    serial_port.port_number = 1;
    serial_port.driver = ComDriver::kInterrupt;
    com_open();
    EXPECT_EQ(platform_get_vector(kIrq4Vector), com_interrupt_service);
    EXPECT_EQ(reg(kIir) & 0xC0, no16550 ? 0x00 : 0xC0);  // FIFOs on, unless NO16550
    EXPECT_EQ(reg(kLcr), 0x1A);                          // the format kept, the latch off
    EXPECT_EQ(reg(kMcr), 0x04 | 0x08 | 0x03);            // OUT2, DTR and RTS added
    EXPECT_EQ(reg(kIer), 0x03);
    EXPECT_EQ(platform_port_in(0x21), 0xA8);  // IRQ 4 unmasked, nothing else
    EXPECT_TRUE(platform_interrupts_enabled());

    if (no16550) set_reg(kFcr, 0x01);       // a FIFO someone else turned on stays on
    platform_port_out(0x21, 0xA8 & ~0x08);  // another IRQ's bit changed meanwhile
    com_close();
    EXPECT_EQ(platform_get_vector(kIrq4Vector), bios_handler);
    EXPECT_EQ(reg(kLcr), 0x9A);
    // DTR and RTS were raised before the registers were saved: the caller stays connected.
    EXPECT_EQ(reg(kMcr) & 0x1F, 0x07);
    set_reg(kLcr, 0x1A);
    // With the latch on at open, the byte saved and restored at 1 is the divisor's.
    EXPECT_EQ(reg(kIer), 0x03);
    EXPECT_EQ(platform_port_in(0x21), 0xB0);  // IRQ 4 masked again, IRQ 3 kept as it is now
    EXPECT_EQ(reg(kIir) & 0xC0, no16550 ? 0xC0 : 0x00);
    EXPECT_EQ(serial_port.driver, ComDriver::kBios);
    EXPECT_EQ(serial_port.saved_vector, nullptr);

    set_reg(kMcr, 0x00);
    com_close();  // a second close touches nothing
    EXPECT_EQ(reg(kMcr) & 0x1F, 0x00);
    unsetenv("NO16550");
  }
}

TEST_F(SerialPortTest, AddressAndLineComeFromTheTableOrTheDigitsOfComBaseAndComIrq) {
  struct Case {
    std::uint16_t port;
    const char* combase;
    const char* comirq;
    std::uint16_t port_after;
    std::uint16_t base;
    std::uint16_t irq;
  };
  const Case cases[] = {
      {1, nullptr, nullptr, 1, 0x3F8, 4},
      {2, nullptr, nullptr, 2, 0x2F8, 3},
      {7, nullptr, nullptr, 7, 0x2E8, 5},
      {8, nullptr, nullptr, 8, 0x3E8, 5},
      {5, "1000", "4", 5, 0x3E8, 4},
      {5, nullptr, nullptr, 0, 0, 0},
      {6, "1000", nullptr, 0, 0x3E8, 0},
      {1, "3F8", nullptr, 1, 38, 4},
      {1, "x1016y", "IRQ3", 1, 0x3F8, 3},
      {1, nullptr, "9", 0, 0x3F8, 9},
      {9, nullptr, nullptr, 0, 0xFFFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "port " << c.port << " COMBASE=" << (c.combase ? c.combase : "")
                 << " COMIRQ=" << (c.comirq ? c.comirq : ""));
    reset_port_with_recording_hooks();
    c.combase ? setenv("COMBASE", c.combase, 1) : unsetenv("COMBASE");
    c.comirq ? setenv("COMIRQ", c.comirq, 1) : unsetenv("COMIRQ");
    serial_port.port_number = c.port;
    com_open();
    EXPECT_EQ(serial_port.port_number, c.port_after);
    EXPECT_EQ(serial_port.base, c.base);
    EXPECT_EQ(serial_port.irq, c.irq);
  }
}

TEST_F(SerialPortTest, ALocalCallHasNoPort) {
  call_state.local = true;
  serial_port.port_number = 1;
  serial_port.driver = ComDriver::kInterrupt;
  com_open();
  EXPECT_EQ(serial_port.port_number, 0);
  EXPECT_EQ(serial_port.saved_vector, nullptr);
  EXPECT_FALSE(com_carrier());
  EXPECT_FALSE(com_char_ready());
  EXPECT_EQ(com_get_char(), 0);  // the interrupt driver's answer without a port
  serial_port.driver = ComDriver::kBios;
  EXPECT_EQ(com_get_char(), kComNoChar);
}

// -- the receive step ----------------------------------------------------------

std::string received_bytes() {
  std::string got;
  while (com_char_ready()) got.push_back(char(com_get_char()));
  return got;
}

TEST_F(SerialPortTest, TheReceiveStepFiltersWhatTheCallerSends) {
  struct Case {
    const char* name;
    std::string typed;
    bool seven_bit;
    std::string kept;
    int cancels;
  };
  const Case cases[] = {
      {"plain bytes", "hello", false, "hello", 0},
      {"E3h never reaches the door",
       "a\xE3"
       "b",
       false, "ab", 0},
      {"7-bit input", "\xC1\x62", true, "Ab", 0},
      {"8-bit input", "\xC1", false, "\xC1", 0},
      {"Ctrl-K empties what came before it",
       "ab\x0B"
       "cd",
       false, "cd", 1},
      {"the pause character is dropped, the next byte too", "a\x13zb", false, "ab", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_port_with_recording_hooks();
    recorded = Recorded{};
    serial_port.seven_bit_input = c.seven_bit;
    SerialTestLine caller;
    ASSERT_TRUE(caller.attached());
    caller.type(c.typed);
    settle();
    EXPECT_EQ(received_bytes(), c.kept);
    EXPECT_EQ(recorded.cancels, c.cancels);
    EXPECT_FALSE(serial_port.output_paused);
  }
}

TEST_F(SerialPortTest, XoffStopsOutputAndTheNextByteOfAnyKindResumesIt) {
  SerialTestLine caller;
  com_send("one ");
  settle();
  EXPECT_EQ(caller.read(), "one ");
  caller.type("\x13");
  settle();
  EXPECT_TRUE(serial_port.output_paused);
  com_send("two");
  settle();
  EXPECT_EQ(caller.read(), "");
  EXPECT_EQ(serial_port.transmit.count, 3);
  caller.type("q");  // not XON: any byte resumes
  settle();
  EXPECT_FALSE(serial_port.output_paused);
  EXPECT_EQ(caller.read(), "two");
  EXPECT_FALSE(com_char_ready());  // the resuming byte is not a key
}

// Texts of 250 bytes end exactly at the ring's wrap from 3000 to 1; texts of 255 bytes after
// them meet it in their middle. Each arrives whole and in order.
TEST_F(SerialPortTest, TextsAcrossTheRingsWrapArriveWholeAndInOrder) {
  SerialTestLine caller;
  std::string sent;
  std::string received;
  int text = 0;
  for (std::size_t length : {250, 255}) {
    for (int i = 0; i < 30; ++i, ++text) {
      std::string chunk;
      while (chunk.size() < length) {
        chunk += "<" + std::to_string(text * 1000 + int(chunk.size())) + ">";
      }
      chunk.resize(length);
      com_send(chunk);
      for (std::uint16_t index : {serial_port.transmit.in_index, serial_port.transmit.out_index}) {
        ASSERT_GE(index, 1) << text;
        ASSERT_LE(index, kComRingSize) << text;
      }
      sent += chunk;
      settle();
      received += caller.read();
    }
  }
  EXPECT_EQ(serial_port.transmit.count, 0);
  EXPECT_EQ(received, sent);
}

TEST_F(SerialPortTest, WhileAKeyIsAwaitedCtrlSIsAKey) {
  SerialTestLine caller;
  serial_port.pause_character = kPauseNone;
  caller.type("\x13");
  settle();
  EXPECT_FALSE(serial_port.output_paused);
  EXPECT_EQ(received_bytes(), "\x13");
  com_send("x");
  EXPECT_EQ(serial_port.pause_character, kPauseXoff);
}

TEST_F(SerialPortTest, CtrlKFromTheCallerEmptiesBothRings) {
  SerialTestLine caller;
  caller.shrink_buffers();
  fill_transmit_ring_above(2000);
  ASSERT_GT(serial_port.transmit.count, 2000);
  caller.type("\x0B");
  settle();
  EXPECT_EQ(serial_port.transmit.count, 0);
  EXPECT_EQ(serial_port.receive.count, 0);
  EXPECT_EQ(recorded.cancels, 1);
}

// -- queued output ---------------------------------------------------------------

// The caller stops reading, then reads again after two seconds.
SerialTestLine* reading_later = nullptr;
std::int64_t read_again_at = 0;
void read_when_due() {
  if (reading_later != nullptr && platform_monotonic_ms() >= read_again_at) reading_later->read();
}

TEST_F(SerialPortTest, ASendWithMoreThan2700QueuedWaitsUntil2400OrFewerRemain) {
  SerialTestLine caller;
  caller.shrink_buffers();
  fill_transmit_ring_above(2700);
  ASSERT_GT(serial_port.transmit.count, 2700);
  reading_later = &caller;
  read_again_at = platform_monotonic_ms() + 2000;
  platform_add_before_wait(read_when_due);
  const std::int64_t start = platform_monotonic_ms();
  com_send(std::string(255, 'y'));
  platform_remove_before_wait(read_when_due);
  reading_later = nullptr;
  EXPECT_GE(platform_monotonic_ms() - start, 2000);  // it waited for the caller
  EXPECT_LE(serial_port.transmit.count, kComRoomMark + 255);
  EXPECT_FALSE(call_state.call_ended);
}

// A caller who takes nothing for the stall bound ends the call once: the output is dropped,
// nothing more is queued or waited for, and the next flush returns at once.
TEST_F(SerialPortTest, ACallerWhoStopsReadingEndsTheCallAtTheStallBoundOnce) {
  struct Case {
    const char* what;
    bool paused;  // a pause character that no other byte follows
    std::int64_t bound_ms;
  } cases[] = {
      {"not reading", false, kComStallBoundMs},
      {"paused for good", true, kComStallBoundMs},
      {"not reading, bound set shorter", false, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorded = Recorded{};
    reset_port_with_recording_hooks();
    SerialTestLine caller;
    serial_port.stall_bound_ms = c.bound_ms;
    caller.shrink_buffers();
    if (c.paused) {
      caller.type("\x13");
      settle();
      ASSERT_TRUE(serial_port.output_paused);
      com_send("held up by the pause");
    } else {
      fill_transmit_ring_above(2700);
      ASSERT_GT(serial_port.transmit.count, 2700);
    }
    const std::int64_t start = platform_monotonic_ms();
    if (c.paused) {
      com_flush();
    } else {
      com_send("more");
    }
    const std::int64_t waited = platform_monotonic_ms() - start;
    EXPECT_GE(waited, c.bound_ms);
    EXPECT_LT(waited, c.bound_ms + 1000);
    EXPECT_EQ(recorded.stalls, 1);
    EXPECT_EQ(serial_port.transmit.count, 0);

    const std::int64_t later = platform_monotonic_ms();
    com_send("nothing of this is queued");
    com_flush();
    com_wait_room();
    EXPECT_EQ(serial_port.transmit.count, 0);
    EXPECT_EQ(platform_monotonic_ms() - later, 0);
    EXPECT_EQ(recorded.stalls, 1);
  }
}

// A hang-up or shutdown signal ends a wait for a caller who does not read at once: the call
// is about to end, and the signal must not wait behind the stall bound.
bool raise_hang_up_due = false;
std::int64_t hang_up_at = 0;
void raise_hang_up_when_due() {
  if (raise_hang_up_due && platform_monotonic_ms() >= hang_up_at) {
    raise_hang_up_due = false;
    std::raise(SIGHUP);
  }
}

TEST_F(SerialPortTest, AWaitForACallerWhoDoesNotReadEndsAtAHangUpSignal) {
  for (ComDriver driver : {ComDriver::kInterrupt, ComDriver::kBios}) {
    SCOPED_TRACE(driver == ComDriver::kBios ? "BIOS" : "interrupt");
    recorded = Recorded{};
    reset_port_with_recording_hooks();
    platform_catch_call_signals();
    SerialTestLine caller(driver);
    caller.shrink_buffers();
    const std::int64_t start = platform_monotonic_ms();
    hang_up_at = start + 3000;
    raise_hang_up_due = true;
    platform_add_before_wait(raise_hang_up_when_due);
    for (int i = 0; i < 400 && !platform_call_signal_pending(); ++i) {
      com_send(std::string(255, 'x'));
      com_flush();
    }
    platform_remove_before_wait(raise_hang_up_when_due);
    EXPECT_TRUE(platform_call_signal_pending());
    EXPECT_LT(platform_monotonic_ms() - start, 3000 + 2000);
    EXPECT_EQ(recorded.stalls, 0);
    EXPECT_EQ(serial_port.transmit.count, 0);
    platform_release_call_signals();
  }
}

// -- carrier, hang-up, modem lines ------------------------------------------------

TEST_F(SerialPortTest, ALostCarrierIsShownAfterItsSecondOfGraceAndEndsTheCall) {
  SerialTestLine caller;
  EXPECT_TRUE(com_carrier());
  check_carrier();
  EXPECT_FALSE(call_state.call_ended);
  caller.hang_up();
  settle();
  const std::int64_t start = platform_monotonic_ms();
  check_carrier();
  EXPECT_GE(platform_monotonic_ms() - start, 1000);
  EXPECT_EQ(recorded.shown, std::vector<std::string>{"Carrier Lost ..."});
  EXPECT_TRUE(call_state.call_ended);
  EXPECT_EQ(com_get_char(), kComNoChar);

  // Once the call has ended (or the closing summary is written) nothing more is shown.
  recorded.shown.clear();
  check_carrier();
  call_state.call_ended = false;
  call_state.closing_marker = true;
  check_carrier();
  EXPECT_TRUE(recorded.shown.empty());
  EXPECT_TRUE(call_state.call_ended);
}

// A caller whose line comes back during the second of grace.
int spare_fds[2] = {-1, -1};
void carrier_returns() {
  if (spare_fds[0] < 0) return;
  platform_virtual_pc_attach_line(1, "fd:" + std::to_string(spare_fds[0]));
  spare_fds[0] = -1;
}

TEST_F(SerialPortTest, ACarrierBackWithinTheSecondStillEndsTheCallSilently) {
  SerialTestLine caller;
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, spare_fds), 0);
  const int far_end = spare_fds[1];
  caller.hang_up();
  settle();
  platform_add_before_wait(carrier_returns);
  check_carrier();
  platform_remove_before_wait(carrier_returns);
  EXPECT_TRUE(com_carrier());
  EXPECT_TRUE(recorded.shown.empty());
  EXPECT_TRUE(call_state.call_ended);
  close(far_end);
}

TEST_F(SerialPortTest, HangingUpDropsDtrAfterTheModemsMoment) {
  struct Case {
    const char* opening;
    const char* connect;
    std::int64_t at_least_ms;
  };
  const Case cases[] = {{"2400 ", "2400 ", 1000}, {"9600 ", "2400 ", 5500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connect);
    reset_port_with_recording_hooks();
    serial_port.opening_speed = c.opening;
    serial_port.connect_speed = c.connect;
    SerialTestLine caller;
    com_send("bye");
    const std::int64_t start = platform_monotonic_ms();
    com_hangup();
    const std::int64_t took = platform_monotonic_ms() - start;
    EXPECT_GE(took, c.at_least_ms);
    EXPECT_LT(took, c.at_least_ms + 200);
    EXPECT_EQ(reg(kMcr) & 0x01, 0);   // DTR stays low
    EXPECT_EQ(caller.read(), "bye");  // the output went first
    settle();
    EXPECT_FALSE(com_carrier());  // on a socket, dropping DTR closes the line
  }
}

TEST_F(SerialPortTest, AModemResponseLineIsReadOrAnsweredWithAQuestionMark) {
  SerialTestLine caller;
  caller.type("\r\nX\r\nTH1\r\n\x01OK\r\n");
  settle();
  EXPECT_EQ(modem_read_line(), "XTH1");  // a one-character word does not end at its line feed
  EXPECT_EQ(modem_read_line(), "OK");
  const std::int64_t start = platform_monotonic_ms();
  EXPECT_EQ(modem_read_line(), "?");
  EXPECT_GE(platform_monotonic_ms() - start, 5000);
}

std::string local_text;

// On a socket there is no modem: its carrier makes the first attempt drop DTR, which closes
// the line, and no answer comes. The attempts end; nothing hangs.
TEST_F(SerialPortTest, TakingTheModemOffHookGivesUpWhenNoModemAnswers) {
  SerialTestLine caller;
  local_text.clear();
  platform_set_stdout_writer([](std::string_view bytes) { local_text += bytes; });
  caller.type("ATM0H1\r\n");
  const std::int64_t start = platform_monotonic_ms();
  modem_off_hook("ATM0H1");
  platform_set_stdout_writer(nullptr);
  EXPECT_EQ(local_text, "Going Off-Hook ...? \r\n");
  EXPECT_LT(platform_monotonic_ms() - start, 15000);  // one attempt: the answer was "?"
  EXPECT_FALSE(com_carrier());
}

// -- the BIOS driver ---------------------------------------------------------------

TEST_F(SerialPortTest, TheBiosDriverStoresEveryByteAndSendsThroughInt14) {
  SerialTestLine caller(ComDriver::kBios);
  EXPECT_EQ(serial_port.saved_vector, nullptr);  // no handler of its own
  EXPECT_EQ(reg(kMcr) & 0x03, 0x03);             // DTR and RTS raised
  caller.type("a\x13\xE3\x0B");
  settle();
  EXPECT_EQ(received_bytes(), "a\x13\xE3\x0B");
  EXPECT_EQ(recorded.cancels, 0);
  com_send("out");
  settle();
  EXPECT_EQ(caller.read(), "out");
  EXPECT_TRUE(com_carrier());
  caller.hang_up();
  settle();
  EXPECT_FALSE(com_carrier());
  EXPECT_EQ(com_get_char(), kComNoChar);
}

// A line gone dead (no CTS, no DSR) costs a text one BIOS time-out, not one a byte.
TEST_F(SerialPortTest, ABiosSendOnADeadLineGivesUpTheRestOfItsText) {
  SerialTestLine caller(ComDriver::kBios);
  caller.hang_up();
  settle();
  const std::int64_t start = platform_monotonic_ms();
  com_send("Fatal Error!  Returning to system...");
  EXPECT_LT(platform_monotonic_ms() - start, 1500);
}

// Once the door has hung up nothing more goes out, until DTR rises again for the modem.
TEST_F(SerialPortTest, AfterTheHangUpNothingIsSentUntilDtrRisesAgain) {
  SerialTestLine caller;
  com_hangup();
  com_close();
  std::int64_t start = platform_monotonic_ms();
  com_send("late");
  EXPECT_EQ(platform_monotonic_ms() - start, 0);  // not one byte was tried
  com_raise_dtr();
  // The line is closed: the BIOS tries, and with neither carrier nor DSR it times out at once.
  EXPECT_FALSE(serial_port.sending_stopped);
  com_send("ATH1\r");
  EXPECT_EQ(recorded.stalls, 0);
}

// What the caller of the BIOS test below read while the door waited.
std::string read_while_waiting;
void collect_when_due() {
  if (reading_later != nullptr && platform_monotonic_ms() >= read_again_at) {
    read_while_waiting += reading_later->read();
  }
}

// The BIOS driver waits for a caller on the line: one who reads again within the bound gets
// every text in order; one who never does ends the call at the bound, once.
TEST_F(SerialPortTest, TheBiosDriverWaitsForACallerWhoIsThereUpToTheStallBound) {
  struct Case {
    const char* what;
    std::int64_t reads_again_after_ms;  // -1: never
  } cases[] = {
      {"reads again after two seconds", 2000},
      {"reads again after fifty seconds", 50000},
      {"never reads again", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorded = Recorded{};
    reset_port_with_recording_hooks();
    SerialTestLine caller(ComDriver::kBios);
    caller.shrink_buffers();
    std::string sent;
    read_while_waiting.clear();
    const std::int64_t start = platform_monotonic_ms();
    if (c.reads_again_after_ms >= 0) {
      reading_later = &caller;
      read_again_at = start + c.reads_again_after_ms;
      platform_add_before_wait(collect_when_due);
    }
    // Far more than the line holds while the caller does not read.
    for (int line = 0; line < 1000 && !call_state.call_ended; ++line) {
      std::string text = "Line " + std::to_string(line) + " of the story.\r\n";
      com_send(text);
      sent += text;
    }
    platform_remove_before_wait(collect_when_due);
    reading_later = nullptr;
    if (c.reads_again_after_ms >= 0) {
      std::string got = read_while_waiting;
      for (int i = 0; i < 20; ++i) {
        settle();
        got += caller.read();
      }
      EXPECT_EQ(recorded.stalls, 0);
      EXPECT_EQ(got.size(), sent.size());
      EXPECT_TRUE(got == sent) << "a text was lost or reordered";
      continue;
    }
    EXPECT_EQ(recorded.stalls, 1);
    const std::int64_t waited = platform_monotonic_ms() - start;
    EXPECT_GE(waited, kComStallBoundMs);
    EXPECT_LT(waited, kComStallBoundMs + 2000);
    const std::int64_t later = platform_monotonic_ms();
    com_send("after the stall");
    EXPECT_EQ(platform_monotonic_ms() - later, 0);
    EXPECT_EQ(caller.read().find("after the stall"), std::string::npos);
  }
}

TEST_F(SerialPortTest, AfterCloseASendGoesThroughTheBios) {
  SerialTestLine caller;
  com_close();
  EXPECT_EQ(serial_port.driver, ComDriver::kBios);
  EXPECT_EQ(reg(kIer), 0x00);  // the driver's interrupts are off again
  com_send("late");
  settle();
  EXPECT_EQ(caller.read(), "late");
}

}  // namespace

namespace {

SerialTestLine* reader = nullptr;
void read_everything() {
  if (reader != nullptr) reader->read();
}

// Output held up by a slow caller, paused by XOFF, then resumed: it flows to the end.
TEST_F(SerialPortTest, OutputHeldUpAndPausedFlowsAgainAfterTheResumingByte) {
  SerialTestLine caller;
  caller.shrink_buffers();
  fill_transmit_ring_above(2700);
  caller.type("\x13");
  settle();
  com_kick();
  ASSERT_TRUE(serial_port.output_paused);
  caller.read();
  settle();
  caller.type(" ");
  reader = &caller;
  platform_add_before_wait(read_everything);
  for (int i = 0; i < 40; ++i) com_send(std::string(255, 'z'));
  com_flush();
  platform_remove_before_wait(read_everything);
  reader = nullptr;
  EXPECT_EQ(serial_port.transmit.count, 0);
  EXPECT_FALSE(call_state.call_ended);
}

}  // namespace

namespace {

SerialTestLine* resumer = nullptr;
int waits_seen = 0;
void resume_on_third_wait() {
  if (resumer == nullptr) return;
  resumer->read();
  if (++waits_seen == 3) resumer->type(" ");
}

// The same on the host clock: the wait blocks in poll while paused, and the resuming byte
// must wake it.
TEST_F(SerialPortTest, APausedSendWakesForTheResumingByte) {
  SerialTestLine caller;
  caller.shrink_buffers();
  fill_transmit_ring_above(2700);
  caller.type("\x13");
  settle();
  com_kick();
  ASSERT_TRUE(serial_port.output_paused);
  platform_clock_use_host();
  resumer = &caller;
  waits_seen = 0;
  platform_add_before_wait(resume_on_third_wait);
  const std::int64_t start = platform_monotonic_ms();
  com_flush();
  platform_remove_before_wait(resume_on_third_wait);
  resumer = nullptr;
  EXPECT_LT(platform_monotonic_ms() - start, 5000);
  EXPECT_EQ(serial_port.transmit.count, 0);
  EXPECT_FALSE(call_state.call_ended);
}

}  // namespace

namespace {

// -- a paste longer than the receive ring -------------------------------------------

// The far end of a line that pastes: a pty's master or one end of a socketpair, written
// without blocking as far as the line takes it (the rest on later waits), and read, so that
// what comes back (telnet answers) never holds it up.
class PastingCaller {
 public:
  PastingCaller(bool pty, const std::string& options) {
    platform_virtual_pc_reset_for_tests();
    if (pty) {
      char name[128];
      int slave = -1;
      openpty(&far_, &slave, name, nullptr, nullptr);
      attached_ = platform_virtual_pc_attach_line(1, name + options);
      close(slave);  // the line has its own descriptor now
    } else {
      int fds[2] = {-1, -1};
      socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
      near_ = fds[0];
      far_ = fds[1];
      attached_ = platform_virtual_pc_attach_line(1, "fd:" + std::to_string(near_) + options);
    }
    fcntl(far_, F_SETFL, fcntl(far_, F_GETFL) | O_NONBLOCK);
  }
  ~PastingCaller() {
    platform_virtual_pc_reset_for_tests();
    if (near_ >= 0) close(near_);
    close(far_);
  }
  PastingCaller(const PastingCaller&) = delete;
  PastingCaller& operator=(const PastingCaller&) = delete;

  bool attached() const { return attached_; }
  void paste(std::string wire) {
    wire_ = std::move(wire);
    sent_ = 0;
    pump();
  }
  void pump() {
    while (sent_ < wire_.size()) {
      ssize_t n = write(far_, wire_.data() + sent_, wire_.size() - sent_);
      if (n <= 0) break;
      sent_ += std::size_t(n);
    }
    char buffer[4096];
    while (read(far_, buffer, sizeof buffer) > 0) {
    }
  }
  bool all_sent() const { return sent_ == wire_.size(); }

 private:
  int far_ = -1;
  int near_ = -1;
  bool attached_ = false;
  std::string wire_;
  std::size_t sent_ = 0;
};

PastingCaller* paster = nullptr;
void paster_pumps() {
  if (paster != nullptr) paster->pump();
}

// The caller's keys as a telnet client sends them: FFh doubled, each CR followed by NUL or LF
// (taken back as one CR), and commands among them that are not data.
std::string telnet_wire(const std::string& keys) {
  std::string wire;
  int crs = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i % 333 == 0) wire += "\xFF\xF1";  // NOP
    if (i % 1000 == 0) wire += std::string("\xFF\xFA\x18\x00xterm\xFF\xF0", 11);
    char c = keys[i];
    wire.push_back(c);
    if (c == '\xFF') wire.push_back(c);
    if (c == '\r') wire.push_back(++crs % 2 == 0 ? '\n' : '\0');
  }
  return wire;
}

// 64 KB of varied keys; `kept_by_interrupt_driver` leaves out what its receive step takes for
// itself (the pause character, Ctrl-K, E3h).
std::string varied_keys(bool kept_by_interrupt_driver) {
  std::mt19937 random(1991);
  std::string keys;
  while (keys.size() < 65536) {
    auto byte = std::uint8_t(random() & 0xFF);
    if (kept_by_interrupt_driver && (byte == 0x13 || byte == 0x0B || byte == 0xE3)) continue;
    keys.push_back(char(byte));
    if (keys.size() % 61 == 0) keys += "\r";
  }
  return keys;
}

TEST_F(SerialPortTest, APasteLongerThanTheRingArrivesWholeOnEveryLineWithEitherDriver) {
  struct Line {
    const char* name;
    bool pty;
    const char* options;
  };
  const Line lines[] = {
      {"pty", true, ""},
      {"socket", false, ""},
      {"telnet socket", false, ",telnet"},
      {"utf8 socket", false, ",utf8"},
  };
  for (ComDriver driver : {ComDriver::kInterrupt, ComDriver::kBios}) {
    const std::string keys = varied_keys(driver == ComDriver::kInterrupt);
    for (const Line& line : lines) {
      SCOPED_TRACE(std::string(line.name) +
                   (driver == ComDriver::kInterrupt ? ", interrupt driver" : ", BIOS driver"));
      reset_port_with_recording_hooks();
      PastingCaller caller(line.pty, line.options);
      ASSERT_TRUE(caller.attached());
      serial_port.port_number = 1;
      serial_port.driver = driver;
      com_open();
      std::string wire = keys;
      if (std::string_view(line.options) == ",telnet") wire = telnet_wire(keys);
      if (std::string_view(line.options) == ",utf8") {
        wire.clear();
        cp437_to_utf8_wire(keys, wire);
      }
      paster = &caller;
      platform_add_before_wait(paster_pumps);
      caller.paste(wire);

      // The door looks at the carrier often and takes a few keys between waits.
      std::string got;
      std::uint16_t fullest = 0;
      for (int pass = 0; pass < 100000 && got.size() < keys.size(); ++pass) {
        for (int i = 0; i < 8; ++i) com_carrier();
        fullest = std::max(fullest, serial_port.receive.count);
        for (int i = 0; i < 5 && com_char_ready(); ++i) got.push_back(char(com_get_char()));
        platform_give_up_time();
      }
      settle();
      const bool more_came = com_char_ready();
      platform_remove_before_wait(paster_pumps);
      paster = nullptr;
      com_close();

      EXPECT_TRUE(caller.all_sent());
      EXPECT_EQ(fullest, kComRingSize);  // the ring was full: the line held bytes back
      ASSERT_EQ(got.size(), keys.size());
      EXPECT_TRUE(got == keys) << "first difference at byte "
                               << std::mismatch(got.begin(), got.end(), keys.begin()).first -
                                      got.begin();
      EXPECT_FALSE(more_came);
    }
  }
}

// Bytes held on the line behind a full ring do not wake the wait; room made by taking a key
// lets them on at the next wait.
TEST_F(SerialPortTest, BytesHeldBackBehindAFullRingLetTheWaitSleep) {
  for (ComDriver driver : {ComDriver::kInterrupt, ComDriver::kBios}) {
    SCOPED_TRACE(driver == ComDriver::kInterrupt ? "interrupt driver" : "BIOS driver");
    platform_clock_set_fake(1991, 4, 1, 12, 0, 0);
    reset_port_with_recording_hooks();
    SerialTestLine caller(driver);
    caller.type(std::string(kComRingSize + 5000, 'p'));
    for (int i = 0; i < 20000 && serial_port.receive.count < kComRingSize; ++i) com_carrier();
    settle();
    ASSERT_EQ(serial_port.receive.count, kComRingSize);

    platform_clock_use_host();
    const std::int64_t wakes = platform_wake_ups();
    const std::int64_t start = platform_monotonic_ms();
    platform_wait_until(start + 300);
    EXPECT_GE(platform_monotonic_ms() - start, 290);
    EXPECT_LE(platform_wake_ups() - wakes, 2);

    EXPECT_EQ(com_get_char(), 'p');
    platform_wait_until(platform_monotonic_ms() + 5000);
    if (driver == ComDriver::kBios) com_char_ready();  // the BIOS driver polls for it
    EXPECT_EQ(serial_port.receive.count, kComRingSize);
    EXPECT_LT(platform_monotonic_ms() - start, 1000);  // the held bytes ended the wait
  }
}

// -- long output to a fast reader ------------------------------------------------

// Output sent non-stop, with no wait between the texts, as a long story to a fast reader:
// the caller's XOFF or Ctrl-K must still be seen while it is being sent.
std::size_t send_without_waits(std::size_t bytes) {
  const std::string chunk(250, 'x');
  std::size_t sent = 0;
  for (; sent < bytes && !serial_port.output_paused; sent += chunk.size()) com_send(chunk);
  return sent;
}

TEST_F(SerialPortTest, AnXoffDuringLongOutputStopsItWithinTheFifosDepthOfItsBatch) {
  SerialTestLine caller;
  caller.type("\x13");
  send_without_waits(200000);
  EXPECT_TRUE(serial_port.output_paused);
  settle();
  // The XOFF comes in with the first batch handed to the line; the interrupt that moved that
  // batch sends no more than the transmit FIFO held after it.
  std::string got = caller.read();
  EXPECT_GE(got.size(), 4096u);
  EXPECT_LE(got.size(), 4096u + kUartFifoBytes);
  caller.type("q");
  settle();
  EXPECT_FALSE(serial_port.output_paused);
}

// A transmit step fills the empty FIFO; with the FIFOs left alone it sends a byte. Either
// way an XOFF stops the output within that many bytes, and what was held goes on whole.
TEST_F(SerialPortTest, ATransmitStepSendsUpToTheFifosDepthAndOneByteWithoutFifos) {
  struct Case {
    bool no16550;
    std::size_t depth;
  };
  for (Case c : {Case{false, kUartFifoBytes}, Case{true, 1}}) {
    SCOPED_TRACE(c.no16550 ? "NO16550=ON" : "FIFOs");
    reset_port_with_recording_hooks();
    if (c.no16550) setenv("NO16550", "ON", 1);
    SerialTestLine caller;
    caller.type("\x13");
    // Texts of 230 bytes: the first batch ends inside a burst, not between two.
    std::string sent;
    for (int text = 0; text < 1000 && !serial_port.output_paused; ++text) {
      std::string chunk;
      while (chunk.size() < 230)
        chunk += "<" + std::to_string(text * 1000 + int(chunk.size())) + ">";
      chunk.resize(230);
      com_send(chunk);
      sent += chunk;
    }
    ASSERT_TRUE(serial_port.output_paused);
    settle();
    std::string got = caller.read();
    EXPECT_GE(got.size(), 4096u);
    EXPECT_LE(got.size(), 4096u + c.depth);
    caller.type("q");
    for (int i = 0; i < 20 && got.size() < sent.size(); ++i) {
      com_flush();
      settle();
      got += caller.read();
    }
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes";
    unsetenv("NO16550");
  }
}

TEST_F(SerialPortTest, ACtrlKDuringLongOutputCancelsItWhileItIsSent) {
  SerialTestLine caller;
  caller.type("\x0B");
  send_without_waits(200000);
  EXPECT_EQ(recorded.cancels, 1);
  EXPECT_FALSE(com_char_ready());  // Ctrl-K is not a key
}

TEST_F(SerialPortTest, ABurstHoldsWhileTheModemDropsCtsAndGoesOnWholeWhenItReturns) {
  SerialTestLine caller;
  // Everything the line has taken, read until it gives no more.
  auto read_until_quiet = [&] {
    std::string got;
    for (int quiet = 0; quiet < 3;) {
      settle();
      std::string more = caller.read();
      quiet = more.empty() ? quiet + 1 : 0;
      got += more;
    }
    return got;
  };
  // A text of the driver's is at most 255 bytes.
  auto send_in_texts = [](const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += 250) com_send(bytes.substr(at, 250));
  };
  const std::string first(1000, 'a');
  send_in_texts(first);
  EXPECT_EQ(read_until_quiet(), first);
  // The transmitter drains at once, so one interrupt would move all of this: CTS must still
  // be asked before each byte.
  platform_virtual_pc_hold_cts_low_for_tests(1, true);
  std::string second;
  for (int i = 0; i < 2000; ++i) second.push_back(static_cast<char>('A' + i % 26));
  send_in_texts(second);
  std::string held = read_until_quiet();
  EXPECT_LE(held.size(), static_cast<std::size_t>(kUartFifoBytes));
  platform_virtual_pc_hold_cts_low_for_tests(1, false);
  // No interrupt says CTS is back: the door's next wait for a key kicks the transmitter.
  EXPECT_FALSE(com_char_ready());
  EXPECT_EQ(held + read_until_quiet(), second);
}

}  // namespace

}  // namespace lintel
