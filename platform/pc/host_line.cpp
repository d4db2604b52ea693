#include "platform/pc/host_line.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/dos/environment.h"
#include "platform/pc/line_utf8.h"
#include "platform/pc/telnet_line.h"

namespace {

// A batch starts small, so that a caller who stops reading holds up the UART (and so the
// driver's ring) soon, and grows while the far end takes each write whole: a fast reader then
// costs one write per 64 kB.
constexpr std::size_t kFirstBatchBytes = 4096;
constexpr std::size_t kLargestBatchBytes = 65536;
constexpr std::size_t kReadBytes = 4096;

struct SpeedOfDivisor {
  std::uint16_t divisor;
  speed_t speed;
};
constexpr SpeedOfDivisor kSpeeds[] = {
    {384, B300}, {96, B1200}, {48, B2400}, {24, B4800},  {12, B9600},
    {6, B19200}, {3, B38400}, {2, B57600}, {1, B115200},
};

}  // namespace

struct HostLine {
  int read_fd = -1;
  int write_fd = -1;
  bool owns_fd = false;  // opened from a device path: closed at close
  bool is_socket = false;
  bool is_tty = false;
  bool has_modem_lines = false;
  bool far_end_present = true;
  bool dtr = false;
  bool rts = false;
  bool utf8 = false;
  bool lf_enter = false;
  bool after_cr = false;  // for lf_enter: the last byte read was a CR
  TelnetLine* telnet = nullptr;
  Utf8Decoder utf8_decoder;
  termios saved_termios{};
  int saved_read_flags = 0;
  int saved_write_flags = 0;
  std::uint8_t modem_status = 0;
  bool cts_held_low = false;  // tests: a modem that has dropped CTS
  LineFormat format;
  std::size_t batch_bytes = kFirstBatchBytes;
  // CP437 bytes from the UART; a batch never holds more, so a byte's append is one store.
  char staged[kLargestBatchBytes];
  HostLineStage stage{staged, 0, kFirstBatchBytes - 1};
  std::string wire;   // bytes as they go on the wire, not yet written
  std::string input;  // the caller's bytes, decoded, for the UART
  std::size_t input_taken = 0;
  int breaks = 0;
};

namespace {

bool parse_fd(std::string_view digits, int& fd) {
  if (digits.empty()) return false;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  return ec == std::errc() && end == digits.data() + digits.size() && fd >= 0;
}

bool line_gone(const HostLine* line) {
  return line->read_fd < 0 || (!line->has_modem_lines && !line->far_end_present);
}

// After any change of the batch size or of the far end's presence.
void reopen_stage(HostLine* line) {
  line->stage.open_until = line_gone(line) ? 0 : line->batch_bytes - 1;
}

void lose_far_end(HostLine* line) {
  if (!line->has_modem_lines) line->far_end_present = false;
  reopen_stage(line);
}

void point_at_dev_null(int fd) {
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) {
    close(fd);
    return;
  }
  dup2(null_fd, fd);
  close(null_fd);
}

void release_descriptor(int fd) {
  if (fd <= STDERR_FILENO) {
    point_at_dev_null(fd);
  } else {
    close(fd);
  }
}

std::uint8_t lcr_of_cflag(tcflag_t cflag) {
  std::uint8_t lcr = 0;
  switch (cflag & CSIZE) {
    case CS5:
      lcr = 0;
      break;
    case CS6:
      lcr = 1;
      break;
    case CS7:
      lcr = 2;
      break;
    default:
      lcr = 3;
      break;
  }
  if ((cflag & CSTOPB) != 0) lcr |= 0x04;
  if ((cflag & PARENB) != 0) lcr |= 0x08;
  if ((cflag & PARENB) != 0 && (cflag & PARODD) == 0) lcr |= 0x10;
  return lcr;
}

tcflag_t cflag_of_lcr(tcflag_t cflag, std::uint8_t lcr) {
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
  cflag |= kSizes[lcr & 0x03];
  if ((lcr & 0x04) != 0) cflag |= CSTOPB;
  if ((lcr & 0x08) != 0) {
    cflag |= PARENB;
    if ((lcr & 0x10) == 0) cflag |= PARODD;
  }
  return cflag;
}

std::uint16_t divisor_of_speed(speed_t speed) {
  for (const SpeedOfDivisor& entry : kSpeeds) {
    if (entry.speed == speed) return entry.divisor;
  }
  return LineFormat{}.divisor;
}

// Raw bytes both ways; the speed and the character format stay as the board set them.
void make_raw(HostLine* line) {
  termios t = line->saved_termios;
  cfmakeraw(&t);
  t.c_cflag = cflag_of_lcr(t.c_cflag, lcr_of_cflag(line->saved_termios.c_cflag)) | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(line->read_fd, TCSANOW, &t);
  line->format.divisor = divisor_of_speed(cfgetospeed(&line->saved_termios));
  line->format.lcr = lcr_of_cflag(line->saved_termios.c_cflag);
}

void refresh_modem_status(HostLine* line) {
  if (!line->has_modem_lines) {
    line->modem_status = line_gone(line) ? 0x00 : 0xB0;  // DCD, DSR, CTS
    return;
  }
  int bits = 0;
  if (ioctl(line->read_fd, TIOCMGET, &bits) != 0) return;
  std::uint8_t status = 0;
  if ((bits & TIOCM_CTS) != 0) status |= 0x10;
  if ((bits & TIOCM_DSR) != 0) status |= 0x20;
  if ((bits & TIOCM_RNG) != 0) status |= 0x40;
  if ((bits & TIOCM_CAR) != 0) status |= 0x80;
  line->modem_status = status;
}

void take_held_cts(HostLine* line) {
  if (line->cts_held_low) line->modem_status &= static_cast<std::uint8_t>(~0x10);
}

void encode_staged(HostLine* line) {
  if (line->stage.size == 0 || !line->wire.empty()) return;
  std::string_view staged(line->staged, line->stage.size);
  std::string utf8;
  if (line->utf8) {
    cp437_to_utf8_wire(staged, utf8);
    staged = utf8;
  }
  if (line->telnet != nullptr) {
    telnet_line_send(line->telnet, staged, line->wire);
  } else {
    line->wire.assign(staged);  // the wire is empty here
  }
  line->stage.size = 0;
}

// The outcome of one write of `size` bytes: the next batch's size, or the far end lost.
// Returns how many bytes were taken.
std::size_t note_written(HostLine* line, ssize_t written, std::size_t size) {
  if (written > 0) {
    bool whole = static_cast<std::size_t>(written) == size;
    line->batch_bytes =
        whole ? std::min(line->batch_bytes * 2, kLargestBatchBytes) : kFirstBatchBytes;
    reopen_stage(line);
    return static_cast<std::size_t>(written);
  }
  if (written < 0 && errno != EAGAIN && errno != EINTR) lose_far_end(line);
  return 0;
}

// A raw line's stage is already as the wire wants it: it is written as it stands, and only
// what the write leaves is kept on the wire. The line is then as after encode_staged and a
// write of the wire. REQUIRES: the wire is empty.
void write_stage_as_wire(HostLine* line) {
  std::size_t size = line->stage.size;
  std::size_t taken = note_written(line, write(line->write_fd, line->staged, size), size);
  if (taken < size) line->wire.assign(line->staged + taken, size - taken);
  line->stage.size = 0;
}

void write_wire(HostLine* line) {
  bool raw = line->telnet == nullptr && !line->utf8;
  if (raw && line->wire.empty() && line->stage.size != 0 && !line_gone(line)) {
    write_stage_as_wire(line);
    return;
  }
  encode_staged(line);
  if (line->wire.empty() || line_gone(line)) return;
  std::size_t size = line->wire.size();
  line->wire.erase(0, note_written(line, write(line->write_fd, line->wire.data(), size), size));
  encode_staged(line);
}

void decode_input(HostLine* line, const std::uint8_t* bytes, std::size_t size) {
  std::string data;
  if (line->telnet != nullptr) {
    if (telnet_line_receive(line->telnet, {bytes, size}, data, line->wire)) ++line->breaks;
  } else {
    data.assign(reinterpret_cast<const char*>(bytes), size);
  }
  if (line->lf_enter) lone_lf_as_enter(data, line->after_cr);
  if (line->utf8) {
    utf8_wire_to_cp437(line->utf8_decoder, data, line->input);
  } else {
    line->input += data;
  }
}

void read_wire(HostLine* line) {
  if (line_gone(line) || host_line_input_waiting(line)) return;
  line->input.clear();
  line->input_taken = 0;
  std::uint8_t buffer[kReadBytes];
  ssize_t got = read(line->read_fd, buffer, sizeof buffer);
  if (got > 0) {
    decode_input(line, buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
    // A tty's end of file is not the caller leaving: its carrier says that.
    lose_far_end(line);
  }
}

void hang_up(HostLine* line) {
  if (line->read_fd < 0) return;
  write_wire(line);
  if (line->is_socket) shutdown(line->read_fd, SHUT_RDWR);
  release_descriptor(line->read_fd);
  if (line->write_fd != line->read_fd) release_descriptor(line->write_fd);
  line->read_fd = line->write_fd = -1;
  line->far_end_present = false;
  line->modem_status = 0;
  reopen_stage(line);
}

// A full batch goes at once, and what the caller sent meanwhile comes in with it: a long
// output to a fast reader would otherwise hide their XOFF or Ctrl-K until it ends. Out of
// line, so that the byte's own append stays a few instructions.
[[gnu::noinline]] bool hand_on_batch(HostLine* line) {
  write_wire(line);
  read_wire(line);
  write_wire(line);  // negotiation answers
  return host_line_input_waiting(line);
}

}  // namespace

std::optional<LineSetting> parse_line_setting(std::string_view text, std::string& error) {
  LineSetting setting;
  std::size_t comma = text.find(',');
  std::string_view target = text.substr(0, comma);
  while (comma != std::string_view::npos) {
    std::size_t next = text.find(',', comma + 1);
    std::string_view option = text.substr(comma + 1, next - comma - 1);
    if (option == "telnet") {
      setting.telnet = true;
    } else if (option == "utf8") {
      setting.utf8 = true;
    } else if (option == "lf") {
      setting.lf_enter = true;
    } else {
      error = "unknown line option \"" + std::string(option) + "\"";
      return std::nullopt;
    }
    comma = next;
  }
  if (target.starts_with("fd:")) {
    if (!parse_fd(target.substr(3), setting.fd)) {
      error = "bad descriptor in \"" + std::string(target) + "\"";
      return std::nullopt;
    }
  } else if (target.empty()) {
    error = "no device named";
    return std::nullopt;
  } else {
    setting.device = std::string(target);
  }
  return setting;
}

void lone_lf_as_enter(std::string& data, bool& after_cr) {
  std::string out;
  out.reserve(data.size());
  for (char c : data) {
    if (c == '\n') {
      if (!after_cr) out += '\r';
    } else {
      out += c;
    }
    after_cr = c == '\r';
  }
  data = std::move(out);
}

bool platform_line_on_stdio() {
  for (std::string_view name : {"LTL_COM1", "LTL_COM2", "LTL_COM3", "LTL_COM4"}) {
    std::optional<std::string> value = platform_getenv(name);
    if (!value) continue;
    std::string error;
    std::optional<LineSetting> setting = parse_line_setting(*value, error);
    if (setting && (setting->fd == STDIN_FILENO || setting->fd == STDOUT_FILENO)) return true;
  }
  return false;
}

HostLine* host_line_open(const LineSetting& setting, std::string& error) {
  int fd = setting.fd;
  if (fd < 0) {
    fd = open(setting.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = "cannot open " + setting.device + ": " + std::strerror(errno);
      return nullptr;
    }
  } else if (fcntl(fd, F_GETFL) < 0) {
    error = "descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  // A caller who hangs up while we write must end the call, not the program.
  signal(SIGPIPE, SIG_IGN);

  auto* line = new HostLine;
  line->owns_fd = setting.fd < 0;
  line->read_fd = fd;
  line->write_fd = fd == STDIN_FILENO ? STDOUT_FILENO : fd;
  line->utf8 = setting.utf8;
  line->lf_enter = setting.lf_enter;
  struct stat st {};
  line->is_socket = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  line->is_tty = isatty(fd) != 0 && tcgetattr(fd, &line->saved_termios) == 0;
  if (line->is_tty) {
    int bits = 0;
    line->has_modem_lines = ioctl(fd, TIOCMGET, &bits) == 0;
    make_raw(line);
  }
  line->saved_read_flags = fcntl(line->read_fd, F_GETFL);
  line->saved_write_flags = fcntl(line->write_fd, F_GETFL);
  fcntl(line->read_fd, F_SETFL, line->saved_read_flags | O_NONBLOCK);
  if (line->write_fd != line->read_fd) {
    fcntl(line->write_fd, F_SETFL, line->saved_write_flags | O_NONBLOCK);
  }
  if (setting.telnet) line->telnet = telnet_line_open(line->wire);
  write_wire(line);
  refresh_modem_status(line);
  take_held_cts(line);
  return line;
}

void host_line_close(HostLine* line) {
  if (line == nullptr) return;
  if (line->read_fd >= 0) {
    write_wire(line);
    if (line->is_tty) tcsetattr(line->read_fd, TCSADRAIN, &line->saved_termios);
    fcntl(line->read_fd, F_SETFL, line->saved_read_flags);
    if (line->write_fd != line->read_fd) fcntl(line->write_fd, F_SETFL, line->saved_write_flags);
    if (line->owns_fd) close(line->read_fd);
  }
  telnet_line_close(line->telnet);
  delete line;
}

void host_line_service(HostLine* line) {
  write_wire(line);
  read_wire(line);
  // Negotiation answers go out at once.
  write_wire(line);
  refresh_modem_status(line);
  take_held_cts(line);
}

void host_line_flush(HostLine* line) {
  write_wire(line);
}

HostLineStage* host_line_stage(HostLine* line) {
  return &line->stage;
}

std::size_t host_line_output_room(const HostLine* line) {
  if (line_gone(line)) return kFirstBatchBytes;  // bytes for a caller who left are dropped
  return line->stage.size < line->batch_bytes ? line->batch_bytes - line->stage.size : 0;
}

bool host_line_put(HostLine* line, std::uint8_t byte) {
  if (line_gone(line)) return false;
  line->staged[line->stage.size++] = static_cast<char>(byte);
  if (line->stage.size < line->batch_bytes) return false;
  return hand_on_batch(line);
}

bool host_line_output_pending(const HostLine* line) {
  return !line_gone(line) && (line->stage.size != 0 || !line->wire.empty());
}

bool host_line_take(HostLine* line, std::uint8_t& byte) {
  if (!host_line_input_waiting(line)) return false;
  byte = static_cast<std::uint8_t>(line->input[line->input_taken++]);
  return true;
}

bool host_line_input_waiting(const HostLine* line) {
  return line->input_taken < line->input.size();
}

bool host_line_take_break(HostLine* line) {
  if (line->breaks == 0) return false;
  --line->breaks;
  return true;
}

std::uint8_t host_line_modem_status(const HostLine* line) {
  return line->modem_status;
}

void host_line_set_modem_control(HostLine* line, bool dtr, bool rts) {
  bool dtr_dropped = line->dtr && !dtr;
  bool changed = line->dtr != dtr || line->rts != rts;
  line->dtr = dtr;
  line->rts = rts;
  if (!changed || line->read_fd < 0) return;
  if (line->has_modem_lines) {
    int bits = 0;
    if (ioctl(line->read_fd, TIOCMGET, &bits) != 0) return;
    bits = dtr ? bits | TIOCM_DTR : bits & ~TIOCM_DTR;
    bits = rts ? bits | TIOCM_RTS : bits & ~TIOCM_RTS;
    ioctl(line->read_fd, TIOCMSET, &bits);
  } else if (dtr_dropped) {
    hang_up(line);
  }
}

LineFormat host_line_format(const HostLine* line) {
  return line->format;
}

void host_line_set_format(HostLine* line, LineFormat format) {
  line->format = format;
  if (!line->is_tty || line->read_fd < 0) return;
  termios t{};
  if (tcgetattr(line->read_fd, &t) != 0) return;
  t.c_cflag = cflag_of_lcr(t.c_cflag, format.lcr);
  for (const SpeedOfDivisor& entry : kSpeeds) {
    if (entry.divisor == format.divisor) cfsetspeed(&t, entry.speed);
  }
  tcsetattr(line->read_fd, TCSADRAIN, &t);
}

int host_line_wait_fd(const HostLine* line) {
  return line_gone(line) ? -1 : line->read_fd;
}

bool host_line_wants_write(const HostLine* line) {
  return !line->wire.empty() && !line_gone(line);
}

void host_line_hold_cts_low_for_tests(HostLine* line, bool held) {
  line->cts_held_low = held;
  refresh_modem_status(line);
  take_held_cts(line);
}
