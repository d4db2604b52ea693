// USERS: PCBoard's user file, one 400-byte record per user. The caller's record is read at
// start-up, held as read, and written back at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kit/board/pcboard_fields.h"
#include "kit/files/fatal_error.h"

namespace lintel {

constexpr std::uint16_t kUserRecordSize = 400;

// A USERS record. Fields the kit does not use are carried through unchanged.
struct UserRecord {
  FixedText<25> name;  // the user's name as PCBoard keeps it; the kit takes it from PCBOARD.SYS
  FixedText<24> city;
  FixedText<12> password;
  FixedText<13> business_phone;  // business or data phone
  FixedText<13> home_phone;      // home or voice phone
  FixedText<6> last_call_date;   // YYMMDD
  FixedText<5> last_call_time;   // HH:MM
  char expert;                   // 'Y' for an expert caller
  std::uint8_t unused_99[2];
  FixedText<6> last_new_files_date;  // YYMMDD
  std::uint8_t security;
  Word16Field calls;
  std::uint8_t page_length;    // lines per screen
  Word16Field uploads;         // files uploaded
  Word16Field downloads;       // files downloaded
  MbfDoubleField bytes_today;  // bytes downloaded today
  FixedText<30> comment1;
  FixedText<30> comment2;
  Word16Field minutes_today;      // int16: minutes used today
  FixedText<6> expiration_date;   // YYMMDD; a first character '0' means none
  std::uint8_t expired_security;  // security level after expiration
  std::uint8_t conference;
  std::uint8_t unused_193[15];
  MbfDoubleField total_downloaded;
  MbfDoubleField total_uploaded;
  std::uint8_t unused_224[169];
  std::uint8_t conference_shown;  // the number "$CONF$" shows
  std::uint8_t scratch_number;    // the number in the scratch and mail file names
  std::uint8_t unused_395[1];
  Word16Field extra_download_k;  // added to the PCBOARD.SYS download allowance
  std::uint8_t unused_398[2];

  std::span<std::uint8_t> bytes() {
    return std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(this), kUserRecordSize);
  }
  std::span<const std::uint8_t> bytes() const {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(this),
                                         kUserRecordSize);
  }
};

static_assert(sizeof(UserRecord) == kUserRecordSize);
static_assert(offsetof(UserRecord, city) == 25);
static_assert(offsetof(UserRecord, password) == 49);
static_assert(offsetof(UserRecord, business_phone) == 61);
static_assert(offsetof(UserRecord, home_phone) == 74);
static_assert(offsetof(UserRecord, last_call_date) == 87);
static_assert(offsetof(UserRecord, last_call_time) == 93);
static_assert(offsetof(UserRecord, expert) == 98);
static_assert(offsetof(UserRecord, last_new_files_date) == 101);
static_assert(offsetof(UserRecord, security) == 107);
static_assert(offsetof(UserRecord, calls) == 108);
static_assert(offsetof(UserRecord, page_length) == 110);
static_assert(offsetof(UserRecord, uploads) == 111);
static_assert(offsetof(UserRecord, downloads) == 113);
static_assert(offsetof(UserRecord, bytes_today) == 115);
static_assert(offsetof(UserRecord, comment1) == 123);
static_assert(offsetof(UserRecord, comment2) == 153);
static_assert(offsetof(UserRecord, minutes_today) == 183);
static_assert(offsetof(UserRecord, expiration_date) == 185);
static_assert(offsetof(UserRecord, expired_security) == 191);
static_assert(offsetof(UserRecord, conference) == 192);
static_assert(offsetof(UserRecord, total_downloaded) == 208);
static_assert(offsetof(UserRecord, total_uploaded) == 216);
static_assert(offsetof(UserRecord, conference_shown) == 393);
static_assert(offsetof(UserRecord, scratch_number) == 394);
static_assert(offsetof(UserRecord, extra_download_k) == 396);

extern UserRecord user_record;

// All 400 bytes zero.
void reset_user_record_state();

// The caller's record index in USERS: the PCBOARD.SYS record number - 1, so 0 gives 65535.
std::uint16_t user_record_index();

// The security level, or the level after expiration when expiration dates apply and the
// expiration date is before today (YYYYMMDD), its century taken by full_year. A date that
// begins with '0', or that is blank, NUL or otherwise no six digits, means no expiration: a
// field nobody set must not drop the caller's level.
std::int16_t effective_security_of(const UserRecord& record, bool apply_expiration,
                                   std::int32_t today);

// Takes the facts of the call from the record just read: effective security, current
// conference and (outside LOCAL mode) the caller's name from PCBOARD.SYS.
void apply_user_record();

// Reads the caller's record from the USERS path of PCBOARD.DAT; every failure ends the program.
void load_user_record();
// Writes it back at the same index; every failure ends the program.
void save_user_record();

// Kilobytes the caller may still download today (0 to 65535).
std::uint16_t download_k_left();

// The caller's record read as load_user_record reads it, without the fatal reports (for
// tools, tests and fuzzing).
RecordReadResult read_users_record(std::string_view path, std::uint16_t index, UserRecord& out);

}  // namespace lintel
