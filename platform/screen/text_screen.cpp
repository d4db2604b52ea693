#include "platform/screen/text_screen.h"

#include <csignal>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos/command_processor.h"
#include "platform/dos/environment.h"
#include "platform/screen/cp437.h"
#include "platform/screen/host_terminal.h"
#include "platform/screen/key_decoder.h"
#include "platform/time/clock.h"
#include "platform/time/timeslice.h"

namespace {

// Output that streams is drawn once it has waited this long; waits draw at once, so the
// answer to a key is drawn once, when the door waits for the next one.
constexpr std::int64_t kDrawIntervalMs = 10;
constexpr int kTabWidth = 8;

constexpr int kScreenCells = kScreenColumns * kScreenMaxRows;

constexpr std::array<std::uint8_t, kScreenMaxRows> in_order() {
  std::array<std::uint8_t, kScreenMaxRows> slots{};
  for (int i = 0; i < kScreenMaxRows; ++i) slots[i] = std::uint8_t(i);
  return slots;
}

constexpr std::array<std::uint8_t, kScreenCells> all_cells(std::uint8_t value) {
  std::array<std::uint8_t, kScreenCells> cells{};
  cells.fill(value);
  return cells;
}

struct Screen {
  int rows = kScreenDefaultRows;
  // The cells' characters and attributes apart, so that a run of text is one copy and one
  // fill. A screen row's cells are in the slot row_slot gives it: a scroll of full-width
  // rows turns the slots rather than moving the cells.
  std::array<std::uint8_t, kScreenCells> chars = all_cells(ScreenCell{}.ch);
  std::array<std::uint8_t, kScreenCells> attrs = all_cells(ScreenCell{}.attr);
  std::array<std::uint8_t, kScreenMaxRows> row_slot = in_order();
  ScreenWindow window{};
  int x = 1;  // cursor, relative to the window
  int y = 1;
  std::uint8_t attr = 0x07;
  // The BIOS cursor call moves the hardware cursor away from the window cursor until the
  // next console operation.
  bool hardware_cursor_moved = false;
  int hardware_column = 1;
  int hardware_row = 1;
  // Bit row - 1: the row changed since the host terminal was last given it.
  std::uint64_t dirty_rows = ~std::uint64_t{0};
  bool changed = true;
  bool beep_pending = false;
  bool direct_video = true;
  int video_mode = 3;
  int fitted_rows = 0;  // rows at the foot a narrow host terminal shows fitted
  // The cells in screen order as the host terminal was last given them.
  std::array<ScreenCell, kScreenCells> drawn{};
};

struct Keyboard {
  std::string queue;  // PC key bytes ready to read
  KeyDecoder decoder;
  bool host = false;  // keys come from the host terminal
  // The terminal is read at most once a millisecond while output streams (a poll per text
  // would double the cost of a long display), and after every wait.
  std::int64_t last_read_ms = -1;
};

struct Host {
  bool opened = false;     // open() ran
  bool terminal = false;   // ncurses owns the terminal
  bool closed = false;     // close() ran
  bool test_mode = false;  // tests own the screen: never touch the terminal
  bool lost = false;       // the terminal went away: the screen runs headless from then on
  std::int64_t undrawn_since_ms = -1;  // the first output that is not drawn yet, or -1
};

Screen screen;
Keyboard keyboard;
Host host;

int rows_setting() {
  std::optional<std::string> value = platform_getenv("LTL_ROWS");
  if (value == "43") return 43;
  if (value == "50") return 50;
  return kScreenDefaultRows;
}

bool setting_on(std::string_view name) {
  std::optional<std::string> value = platform_getenv(name);
  return value && !value->empty() && *value != "0";
}

// TERM=linux and its variants (linux-16color and the like).
bool on_linux_console() {
  std::optional<std::string> term = platform_getenv("TERM");
  return term && (*term == "linux" || term->starts_with("linux-"));
}

// LTL_EIGHT_BIT_ALT=1 or 0 decides; unset, every terminal but the Linux console (whose Alt
// sends ESC and whose keymaps type accented letters) takes the 8-bit letters as Alt keys.
bool eight_bit_alt_setting() {
  std::optional<std::string> value = platform_getenv("LTL_EIGHT_BIT_ALT");
  if (value && !value->empty()) return *value != "0";
  return !on_linux_console();
}

int window_width() {
  return screen.window.right - screen.window.left + 1;
}
int window_height() {
  return screen.window.bottom - screen.window.top + 1;
}

// Where a cell is in chars and attrs.
int cell_index(int column, int row) {
  return screen.row_slot[row - 1] * kScreenColumns + (column - 1);
}

ScreenCell cell_at(int column, int row) {
  int at = cell_index(column, row);
  return ScreenCell{screen.chars[at], screen.attrs[at]};
}

static_assert(kScreenMaxRows <= 64, "a dirty bit per row");
constexpr std::uint64_t kAllRowsDirty = ~std::uint64_t{0};

bool row_dirty(int row) {
  return ((screen.dirty_rows >> (row - 1)) & 1) != 0;
}

void mark_rows(int first, int last) {
  std::uint64_t rows = (std::uint64_t{1} << (last - first + 1)) - 1;
  screen.dirty_rows |= rows << (first - 1);
  screen.changed = true;
}

void mark_row(int row) {
  mark_rows(row, row);
}

// Every console operation brings the hardware cursor back to the window cursor.
void cursor_follows() {
  if (screen.hardware_cursor_moved) screen.changed = true;
  screen.hardware_cursor_moved = false;
}

// The cells of a whole row from at blanked in the current attribute, as each scroll of a
// full-width window wants: fills of a fixed size, written out in line rather than called.
void blank_whole_row(int at) {
  std::memset(&screen.chars[at], ' ', kScreenColumns);
  std::memset(&screen.attrs[at], screen.attr, kScreenColumns);
}

void fill(int row, int from_column, int to_column) {
  if (from_column <= to_column) {
    int at = cell_index(from_column, row);
    int count = to_column - from_column + 1;
    if (count == kScreenColumns) {
      blank_whole_row(at);
    } else {
      std::fill_n(&screen.chars[at], count, ' ');
      std::fill_n(&screen.attrs[at], count, screen.attr);
    }
  }
  mark_row(row);
}

void scroll_window_up() {
  const ScreenWindow& w = screen.window;
  if (w.left == 1 && w.right == kScreenColumns) {
    // The slots turn: the top row's slot comes back at the bottom, blanked.
    std::uint8_t* slots = &screen.row_slot[w.top - 1];
    std::uint8_t top_slot = slots[0];
    std::memmove(slots, slots + 1, w.bottom - w.top);
    slots[w.bottom - w.top] = top_slot;
    blank_whole_row(top_slot * kScreenColumns);
    mark_rows(w.top, w.bottom);
    return;
  }
  for (int row = w.top; row < w.bottom; ++row) {
    int from = cell_index(w.left, row + 1);
    int to = cell_index(w.left, row);
    std::copy_n(&screen.chars[from], window_width(), &screen.chars[to]);
    std::copy_n(&screen.attrs[from], window_width(), &screen.attrs[to]);
  }
  mark_rows(w.top, w.bottom - 1);
  fill(w.bottom, w.left, w.right);
}

void line_feed() {
  if (screen.y < window_height()) {
    ++screen.y;
  } else {
    scroll_window_up();
  }
}

constexpr char kEscape = 0x1B;

constexpr bool is_screen_control(unsigned char c) {
  return c == '\a' || c == '\b' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes that end a run of glyphs, looked up: the screen's controls, and for a writer
// that leaves escape sequences to its caller ESC as well.
struct StopBytes {
  bool is[256];
};
constexpr StopBytes stop_bytes(bool escape_stops) {
  StopBytes stops{};
  for (int c = 0; c < 256; ++c) {
    stops.is[c] =
        is_screen_control(static_cast<unsigned char>(c)) || (escape_stops && c == kEscape);
  }
  return stops;
}
constexpr StopBytes kScreenControls = stop_bytes(false);
constexpr StopBytes kControlsAndEscape = stop_bytes(true);

bool is_stop(const StopBytes& stops, char c) {
  return stops.is[static_cast<unsigned char>(c)];
}

// Text is looked at 16 bytes at a time: every stop byte is below 20h. A bit for each byte of
// a block below 20h (bit i for byte i).
constexpr std::size_t kScanBlock = 16;

unsigned bytes_below_20(const char* block) {
#if defined(__SSE2__)
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  // A byte is below 20h where it is its own minimum with 1Fh.
  __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
  return static_cast<unsigned>(_mm_movemask_epi8(below));
#else
  unsigned marks = 0;
  for (std::size_t i = 0; i < kScanBlock; ++i) {
    marks |= unsigned{static_cast<unsigned char>(block[i]) < 0x20} << i;
  }
  return marks;
#endif
}

// The bytes before the first stop byte. A byte below 20h may be a glyph: it is looked up.
std::size_t glyph_run_length(std::string_view bytes, const StopBytes& stops) {
  const char* p = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t run = 0;
  while (run + kScanBlock <= size) {
    unsigned marks = bytes_below_20(p + run);
    if (marks == 0) {
      run += kScanBlock;
      continue;
    }
    run += std::countr_zero(marks);
    if (is_stop(stops, p[run])) return run;
    ++run;
  }
  if (size < kScanBlock) {
    while (run < size && !is_stop(stops, p[run])) ++run;
    return run;
  }
  // Fewer than 16 bytes are left: the text's last 16, those already looked at shifted out.
  unsigned marks = bytes_below_20(p + size - kScanBlock) >> (kScanBlock - (size - run));
  for (; marks != 0; marks &= marks - 1) {  // each marked byte in turn
    std::size_t at = run + std::countr_zero(marks);
    if (is_stop(stops, p[at])) return at;
  }
  return size;
}

// Puts a run of glyphs at the cursor, wrapping and scrolling inside the window.
void put_glyphs(std::string_view run) {
  while (!run.empty()) {
    int room = window_width() - screen.x + 1;
    auto count = static_cast<int>(std::min<std::size_t>(run.size(), room));
    int row = screen.window.top + screen.y - 1;
    int at = cell_index(screen.window.left + screen.x - 1, row);
    std::memcpy(&screen.chars[at], run.data(), count);
    std::fill_n(&screen.attrs[at], count, screen.attr);
    mark_row(row);
    run.remove_prefix(count);
    screen.x += count;
    if (screen.x > window_width()) {
      screen.x = 1;
      line_feed();
    }
  }
}

void control(char c) {
  switch (c) {
    case '\r':
      screen.x = 1;
      break;
    case '\n':
      line_feed();
      break;
    case '\b':
      if (screen.x > 1) --screen.x;
      break;
    case '\a':
      platform_screen_beep();
      break;
    case '\t':
      do {
        put_glyphs(" ");
      } while ((screen.x - 1) % kTabWidth != 0);
      break;
    default:
      break;
  }
}

// Glyphs and controls up to the first stop byte that is not a control; returns how many
// bytes it wrote.
std::size_t write_up_to_stop(std::string_view bytes, const StopBytes& stops) {
  cursor_follows();
  screen.changed = true;
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t run = glyph_run_length(bytes.substr(done), stops);
    if (run > 0) put_glyphs(bytes.substr(done, run));
    done += run;
    if (done == bytes.size() || !is_stop(kScreenControls, bytes[done])) break;
    // Controls one after the other (CR LF) without a scan between them.
    do {
      control(bytes[done++]);
    } while (done < bytes.size() && is_stop(kScreenControls, bytes[done]));
  }
  return done;
}

void blank_screen() {
  screen.chars.fill(ScreenCell{}.ch);
  screen.attrs.fill(ScreenCell{}.attr);
  screen.dirty_rows = kAllRowsDirty;
  screen.changed = true;
}

void lose_host_terminal();

void read_host_keys() {
  if (!keyboard.host) return;
  std::string bytes;
  bool open = host_terminal_read(bytes);
  std::int64_t now = platform_monotonic_ms();
  if (!bytes.empty()) key_decoder_feed(keyboard.decoder, bytes, now, keyboard.queue);
  key_decoder_expire(keyboard.decoder, now, keyboard.queue);
  if (!open) lose_host_terminal();
}

// Between waits the terminal is read at most once a millisecond: the kit asks for keys and
// for a lost terminal several times for each key it handles, and a wait reads it anyway.
void read_host_keys_now_and_then() {
  if (!keyboard.host) return;
  std::int64_t now = platform_monotonic_ms();
  if (now == keyboard.last_read_ms) return;
  keyboard.last_read_ms = now;
  read_host_keys();
}

// The rows that changed, in screen order; the others are as they were drawn.
void update_drawn_rows(std::array<bool, kScreenMaxRows>& dirty) {
  for (int row = 1; row <= screen.rows; ++row) {
    dirty[row - 1] = row_dirty(row);
    if (!dirty[row - 1]) continue;
    int at = cell_index(1, row);
    ScreenCell* drawn = &screen.drawn[(row - 1) * kScreenColumns];
    for (int i = 0; i < kScreenColumns; ++i) {
      drawn[i] = ScreenCell{screen.chars[at + i], screen.attrs[at + i]};
    }
  }
}

void draw_now() {
  if (!host.terminal || (!screen.changed && !host_terminal_resized())) return;
  HostScreenView view;
  std::array<bool, kScreenMaxRows> dirty_rows{};
  update_drawn_rows(dirty_rows);
  view.cells = screen.drawn.data();
  view.rows = screen.rows;
  view.fitted_rows = screen.fitted_rows;
  view.dirty_rows = dirty_rows.data();
  if (screen.hardware_cursor_moved) {
    view.cursor_column = screen.hardware_column;
    view.cursor_row = screen.hardware_row;
  } else {
    view.cursor_column = screen.window.left + screen.x - 1;
    view.cursor_row = screen.window.top + screen.y - 1;
  }
  if (view.cursor_row < 1 || view.cursor_row > screen.rows) view.cursor_column = 0;
  view.beep = screen.beep_pending;
  host_terminal_draw(view);
  screen.dirty_rows = 0;
  screen.changed = false;
  screen.beep_pending = false;
  host.undrawn_since_ms = -1;
}

void draw_before_wait() {
  draw_now();
}

void close_at_exit() {
  platform_screen_close();
}

void write_dump_file() {
  std::optional<std::string> path = platform_getenv("LTL_SCREEN_DUMP");
  if (!path || path->empty()) return;
  std::FILE* file = std::fopen(path->c_str(), "wb");
  if (file == nullptr) return;
  std::string dump = platform_screen_dump();
  std::fwrite(dump.data(), 1, dump.size(), file);
  std::fclose(file);
}

char hex_digit(int value) {
  return "0123456789ABCDEF"[value & 0x0F];
}

// Keys that arrived during a wait are taken at once, as the keyboard interrupt would: left
// in the terminal they would keep every later wait from blocking (a delay with a key typed
// ahead would spin).
void read_keys_after_wait() {
  keyboard.last_read_ms = platform_monotonic_ms();
  if (platform_wait_fd_ready(host_terminal_input_fd())) {
    read_host_keys();
  } else {
    key_decoder_expire(keyboard.decoder, keyboard.last_read_ms, keyboard.queue);
  }
}

// An unfinished escape sequence must be told from the Esc key when its wait is over.
std::int64_t esc_deadline() {
  if (keyboard.decoder.pending.empty()) return kNoWaitDeadline;
  return keyboard.decoder.pending_since_ms + kEscDelayMs;
}

// Unhooks the host terminal from the waits and gives it back.
void release_host_terminal() {
  platform_remove_before_wait(draw_before_wait);
  platform_remove_after_wait(read_keys_after_wait);
  platform_remove_wait_deadline(esc_deadline);
  if (keyboard.host) platform_remove_wait_fd(host_terminal_input_fd());
  host_terminal_close();
  host.terminal = false;
  keyboard.host = false;
}

// End of input, EIO or a hang-up on the keyboard: the terminal is gone, and drawing on it
// would only fail; the virtual screen goes on.
void lose_host_terminal() {
  host.lost = true;
  release_host_terminal();
}

}  // namespace

void platform_screen_open(bool caller_on_stdio) {
  if (host.opened || host.test_mode) return;
  host.opened = true;
  platform_set_terminal_loan({platform_screen_lend_terminal, platform_screen_take_terminal_back});
  // Ctrl-C and Ctrl-Break do nothing, also in a headless run that keeps a controlling terminal.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  screen.rows = rows_setting();
  screen.video_mode = setting_on("LTL_MONO") ? 7 : 3;
  screen.window = ScreenWindow{1, 1, kScreenColumns, screen.rows};
  bool headless = !isatty(STDOUT_FILENO) || setting_on("LTL_HEADLESS") || caller_on_stdio;
  if (!headless) {
    bool read_keys = isatty(STDIN_FILENO) != 0;
    host.terminal = host_terminal_open(read_keys);
    keyboard.host = host.terminal && host_terminal_input_fd() >= 0;
    keyboard.decoder.linux_console = on_linux_console();
    keyboard.decoder.eight_bit_alt = eight_bit_alt_setting();
    if (keyboard.host) {
      platform_add_wait_fd(host_terminal_input_fd());
      platform_add_after_wait(read_keys_after_wait);
      platform_add_wait_deadline(esc_deadline);
    }
    if (host.terminal) platform_add_last_before_wait(draw_before_wait);
  }
  // After the exit chain (whose procedures may still report on the screen), whichever way
  // the program ends, the terminal is given back and the dump written.
  std::atexit(close_at_exit);
}

void platform_screen_close() {
  if (!host.opened || host.closed) return;
  host.closed = true;
  if (host.terminal) {
    screen.changed = true;
    draw_now();
    release_host_terminal();
  }
  write_dump_file();
}

bool platform_screen_headless() {
  return !host.terminal;
}

bool platform_screen_host_lost() {
  read_host_keys_now_and_then();  // a hang-up not seen by a wait yet
  return host.lost;
}

int platform_screen_rows() {
  return screen.rows;
}

void platform_screen_set_direct_video(bool direct) {
  screen.direct_video = direct;
}

void platform_screen_window(int x1, int y1, int x2, int y2) {
  cursor_follows();
  if (x1 < 1 || y1 < 1 || x2 > kScreenColumns || y2 > screen.rows || x1 > x2 || y1 > y2) return;
  screen.window = ScreenWindow{x1, y1, x2, y2};
  screen.x = 1;
  screen.y = 1;
  screen.changed = true;
}

ScreenWindow platform_screen_window_bounds() {
  return screen.window;
}

void platform_screen_gotoxy(int x, int y) {
  cursor_follows();
  if (x < 1 || y < 1 || x > window_width() || y > window_height()) return;
  screen.x = x;
  screen.y = y;
  screen.changed = true;
}

int platform_screen_where_x() {
  return screen.x;
}
int platform_screen_where_y() {
  return screen.y;
}

void platform_screen_clear_window() {
  cursor_follows();
  for (int row = screen.window.top; row <= screen.window.bottom; ++row) {
    fill(row, screen.window.left, screen.window.right);
  }
  screen.x = 1;
  screen.y = 1;
}

void platform_screen_clear_eol() {
  cursor_follows();
  fill(screen.window.top + screen.y - 1, screen.window.left + screen.x - 1, screen.window.right);
}

std::uint8_t platform_screen_text_attr() {
  return screen.attr;
}
void platform_screen_set_text_attr(std::uint8_t attr) {
  screen.attr = attr;
}

void platform_screen_write(std::string_view bytes) {
  write_up_to_stop(bytes, kScreenControls);
}

std::size_t platform_screen_write_to_escape(std::string_view bytes) {
  if (!bytes.empty() && bytes.front() == kEscape) return 0;
  return write_up_to_stop(bytes, kControlsAndEscape);
}

bool platform_screen_key_pressed() {
  if (keyboard.queue.empty()) read_host_keys_now_and_then();
  return !keyboard.queue.empty();
}

std::uint8_t platform_screen_read_key() {
  while (!platform_screen_key_pressed()) {
    if (!keyboard.host) return kScreenNoKey;
    platform_give_up_time();
  }
  auto key = static_cast<std::uint8_t>(keyboard.queue.front());
  keyboard.queue.erase(0, 1);
  return key;
}

void platform_screen_beep() {
  screen.beep_pending = true;
  screen.changed = true;
}

void platform_screen_set_cursor(int column, int row) {
  screen.hardware_cursor_moved = true;
  screen.hardware_column = column;
  screen.hardware_row = row;
  screen.changed = true;
}

int platform_screen_video_mode() {
  return screen.video_mode;
}

bool platform_screen_lend_terminal() {
  if (!host.terminal) return false;
  screen.changed = true;
  draw_now();
  platform_remove_before_wait(draw_before_wait);
  platform_remove_after_wait(read_keys_after_wait);
  if (keyboard.host) platform_remove_wait_fd(host_terminal_input_fd());
  host_terminal_suspend();
  std::string text;
  int last_row = screen.window.top + screen.y - 1;
  for (int row = 1; row <= last_row && row <= screen.rows; ++row) {
    std::string line;
    for (int column = 1; column <= kScreenColumns; ++column) {
      append_utf8(line, cp437_to_unicode(cell_at(column, row).ch));
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\r\n";
  }
  ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
  (void)written;  // a terminal that takes nothing leaves the child its screen all the same
  return true;
}

void platform_screen_take_terminal_back() {
  if (!host.terminal) return;
  host_terminal_resume();
  if (keyboard.host) {
    platform_add_wait_fd(host_terminal_input_fd());
    platform_add_after_wait(read_keys_after_wait);
  }
  platform_add_last_before_wait(draw_before_wait);
  screen.dirty_rows = kAllRowsDirty;
  screen.changed = true;
  draw_now();
}

void platform_screen_flush() {
  if (!host.terminal || !screen.changed) return;
  std::int64_t now = platform_monotonic_ms();
  if (host.undrawn_since_ms < 0) {
    host.undrawn_since_ms = now;
  } else if (now - host.undrawn_since_ms >= kDrawIntervalMs) {
    draw_now();
  }
}

void platform_screen_draw() {
  draw_now();
}

void platform_screen_reset_for_test(int rows) {
  if (host.terminal) release_host_terminal();
  host.test_mode = true;
  screen = Screen{};
  screen.rows = (rows == 43 || rows == 50) ? rows : kScreenDefaultRows;
  screen.window = ScreenWindow{1, 1, kScreenColumns, screen.rows};
  blank_screen();
  keyboard = Keyboard{};
}

void platform_screen_set_video_mode_for_test(int mode) {
  screen.video_mode = mode == 7 ? 7 : 3;
}

void platform_screen_push_keys(std::string_view keys) {
  keyboard.queue.append(keys);
}

void platform_screen_set_fitted_rows(int rows) {
  rows = std::clamp(rows, 0, screen.rows);
  if (rows == screen.fitted_rows) return;
  screen.fitted_rows = rows;
  screen.dirty_rows = kAllRowsDirty;
  screen.changed = true;
}

void platform_screen_push_host_input(std::string_view bytes) {
  // One burst followed by a pause: an Esc at its end counts as the Esc key.
  std::int64_t now = platform_monotonic_ms();
  key_decoder_feed(keyboard.decoder, bytes, now, keyboard.queue);
  key_decoder_expire(keyboard.decoder, now + kEscDelayMs, keyboard.queue);
}

ScreenCell platform_screen_cell(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > screen.rows) return {};
  return cell_at(column, row);
}

std::string platform_screen_row_text(int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    text.push_back(static_cast<char>(platform_screen_cell(column, row).ch));
  }
  return text;
}

std::string platform_screen_dump() {
  char header[80];
  int cursor_column = screen.window.left + screen.x - 1;
  int cursor_row = screen.window.top + screen.y - 1;
  std::snprintf(header, sizeof header, "screen %dx%d cursor %d,%d attr %c%c\n", kScreenColumns,
                screen.rows, cursor_column, cursor_row, hex_digit(screen.attr >> 4),
                hex_digit(screen.attr));
  std::string dump = header;
  for (int row = 1; row <= screen.rows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      append_utf8(dump, cp437_to_unicode(cell_at(column, row).ch));
    }
    dump.push_back('\n');
  }
  for (int row = 1; row <= screen.rows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      std::uint8_t attr = cell_at(column, row).attr;
      dump.push_back(hex_digit(attr >> 4));
      dump.push_back(hex_digit(attr));
    }
    dump.push_back('\n');
  }
  return dump;
}
