/*
 * Prints a board's caller file and one USERS record as lines of offset, label and value.
 * show_board reads PCBOARD.SYS first, because that file may supply the record number, then reads
 * USERS, settles on one record and hands it to show_user. Each value passes through a small
 * formatter (text, number, mbf) that ends in field, which sets the columns. A missing PCBOARD.SYS
 * is reported on stdout and passed over, while an unreadable USERS ends the command.
 */
#include "tools/board/board_show.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "kit/board/pcboard_sys.h"
#include "kit/board/pcboard_users.h"
#include "kit/util/numbers.h"
#include "tools/board/board_files.h"

namespace yarnloom_board {

using namespace lintel;

namespace {

// Quoted, with bytes outside printable ASCII as \xNN, so blanks and NULs show.
std::string quoted(std::string_view bytes) {
  std::string s = "\"";
  // Unsigned, because a signed byte such as 0xFF would reach snprintf as -1 and print as FFFFFFFF
  // instead of FF.
  for (unsigned char c : bytes) {
    // The quote and the backslash are escaped too, so a bare quote in the output is always a
    // delimiter: the letter A followed by a quote comes out as A\x22.
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s + "\"";
}

// The offset is a printed label and locates nothing: the value comes from the struct member, so
// the two must be kept in step by hand in the lists below.
void field(int offset, const char* name, const std::string& value) {
  std::printf("  %4d  %-26s %s\n", offset, name, value.c_str());
}
void text(int offset, const char* name, std::string_view raw) {
  field(offset, name, quoted(raw));
}
void number(int offset, const char* name, long value) {
  field(offset, name, std::to_string(value));
}
void mbf(int offset, const char* name, const MbfDoubleField& f) {
  number(offset, name, mbf_double_long(f.span()));
}

void show_pcboard_sys(const PcboardSysImage& image, std::size_t size) {
  const PcboardSysBlock& b = image.block;
  std::printf("PCBOARD.SYS: %zu bytes (block %u, tail %u)\n", size, image.block_count,
              image.tail_count);
  // Bytes without a line are passed over, such as byte 12 after the one-byte graphics field at 11,
  // and bytes 65 to 75 after the download allowance.
  text(0, "display", b.display.raw());
  text(2, "printer", b.printer.raw());
  text(4, "page bell", b.page_bell.raw());
  text(6, "caller alarm", b.caller_alarm.raw());
  // A single character with no NUL to end it, so the view is given its length of 1.
  text(8, "sysop request", std::string_view(&b.sysop_request, 1));
  text(9, "error-correcting", b.error_correcting.raw());
  text(11, "graphics", std::string_view(&b.graphics, 1));
  text(13, "port speed", b.port_speed.raw());
  text(18, "connect speed", b.connect_speed.raw());
  field(23, "record number",
        std::to_string(b.record_number.word()) + "  " +
            quoted(std::string_view(reinterpret_cast<const char*>(b.record_number.bytes), 2)));
  text(25, "first name", b.first_name.raw());
  number(52, "logon, minutes", b.logon_minutes.int16());
  number(54, "time adjustment", b.time_adjustment.int16());
  text(56, "logon time", b.logon_time.raw());
  number(61, "minutes allowed", b.minutes_allowed.int16());
  number(63, "download allowance, k", b.download_allowance.int16());
  number(76, "conference add time", b.conference_add_time.int16());
  number(78, "credit minutes", b.credit_minutes.int16());
  text(80, "language", b.language.raw());
  text(84, "full name", b.full_name.raw());
  number(109, "minutes left", b.minutes_left.int16());
  number(142, "conference", b.conference.word());
}

void show_user(const UserRecord& u, unsigned number_from_1) {
  std::printf("USERS record %u:\n", number_from_1);
  text(0, "name", u.name.raw());
  text(25, "city", u.city.raw());
  // The twelve bytes from 49 hold the password in plain text; this line marks the place without
  // printing them.
  field(49, "password", "(not shown)");
  text(61, "business phone", u.business_phone.raw());
  text(74, "home phone", u.home_phone.raw());
  text(87, "last call date", u.last_call_date.raw());
  text(93, "last call time", u.last_call_time.raw());
  text(98, "expert", std::string_view(&u.expert, 1));
  text(101, "last new files date", u.last_new_files_date.raw());
  number(107, "security", u.security);
  number(108, "calls", u.calls.word());
  number(110, "page length", u.page_length);
  number(111, "uploads", u.uploads.word());
  number(113, "downloads", u.downloads.word());
  mbf(115, "bytes today", u.bytes_today);
  text(123, "comment 1", u.comment1.raw());
  text(153, "comment 2", u.comment2.raw());
  number(183, "minutes today", u.minutes_today.int16());
  text(185, "expiration date", u.expiration_date.raw());
  number(191, "security after expiration", u.expired_security);
  number(192, "conference", u.conference);
  mbf(208, "total downloaded", u.total_downloaded);
  mbf(216, "total uploaded", u.total_uploaded);
  number(393, "conference shown", u.conference_shown);
  number(394, "scratch number", u.scratch_number);
  number(396, "extra download k", u.extra_download_k.word());
}

}  // namespace

int show_board(const std::filesystem::path& dir, unsigned record, const std::string& user) {
  unsigned chosen = record;
  bool named_by_sys = false;
  if (std::optional<std::string> sys = read_bytes(board_path(dir, kPcboardSysName))) {
    PcboardSysImage image;
    parse_pcboard_sys(*sys, image);
    show_pcboard_sys(image, sys->size());
    if (chosen == 0 && user.empty()) {
      chosen = image.block.record_number.word();
      named_by_sys = true;
    }
  } else {
    std::printf("PCBOARD.SYS: none\n");
  }

  std::optional<std::string> users_bytes = read_bytes(board_path(dir, kUsersName));
  if (!users_bytes) {
    return report_unreadable(board_path(dir, kUsersName));
  }
  std::vector<UserRecord> users = users_of(*users_bytes);
  if (!user.empty()) {
    std::optional<std::uint16_t> found = find_user(users, user);
    if (!found) {
      std::fprintf(stderr, "no user %s\n", user.c_str());
      return 1;
    }
    chosen = *found;
  }
  // Zero gets here when nothing chose a record, for instance without PCBOARD.SYS. A number asked
  // for outright fails, but one from PCBOARD.SYS falls back: if it names record 9 and USERS holds
  // 5, that is reported and record 1 is shown.
  if (chosen < 1 || chosen > users.size()) {
    if (record != 0) {
      std::fprintf(stderr, "USERS has %zu records; there is no record %u\n", users.size(), chosen);
      return 1;
    }
    // Say so, or the first record would pass for the caller's.
    if (named_by_sys) {
      std::printf("PCBOARD.SYS names record %u, which USERS (%zu records) does not hold\n", chosen,
                  users.size());
    }
    chosen = 1;
  }
  // Must precede the lookup: with no records, chosen has just become 1, and users[0] would be past
  // the end.
  if (users.empty()) {
    std::printf("USERS: no whole record (%zu bytes)\n", users_bytes->size());
    return 0;
  }
  show_user(users[chosen - 1], chosen);
  return 0;
}

}  // namespace yarnloom_board
