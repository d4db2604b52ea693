/*
 * Holds the caller's USERS record between start-up and exit and works out security level,
 * conference and remaining download allowance from it. The record is found through the record
 * number in pcboard_sys and the path in board_config, so both must be loaded before
 * load_user_record. Saving computes the index again, so that number must stay unchanged in
 * between.
 */
#include "kit/board/pcboard_users.h"

#include <cstring>

#include "kit/board/call_info.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_sys.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/fatal_error.h"
#include "kit/util/dates.h"
#include "kit/util/numbers.h"

namespace lintel {

UserRecord user_record;

void reset_user_record_state() {
  std::memset(&user_record, 0, sizeof user_record);
}

std::uint16_t user_record_index() {
  return static_cast<std::uint16_t>(pcboard_sys.block.record_number.word() - 1);
}

std::int16_t effective_security_of(const UserRecord& record, bool apply_expiration,
                                   std::int32_t today) {
  std::string_view expires = record.expiration_date.raw();
  std::int32_t expiry = expires[0] == '0' ? 0 : yymmdd_number(expires);
  // Strictly before today: on the expiration date itself the caller still has the normal level.
  if (apply_expiration && expiry != 0 && expiry < today) return record.expired_security;
  return record.security;
}

void apply_user_record() {
  call_info.effective_security =
      effective_security_of(user_record, board_config.apply_expiration, today_number());
  // The conference byte, checked against the highest conference number (0 here), always
  // comes out as the main board.
  std::int16_t conference = user_record.conference;
  if (conference < 0 || conference > call_info.highest_conference_number) conference = 0;
  call_info.current_conference = conference;
  if (!call_info.local_mode) call_info.caller_name = pcboard_sys.block.full_name.trimmed();
}

void load_user_record() {
  read_record(heap_text_view(board_config.users_path), user_record_index(), user_record.bytes());
  apply_user_record();
}

void save_user_record() {
  rewrite_record(heap_text_view(board_config.users_path), user_record_index(), user_record.bytes());
}

std::uint16_t download_k_left() {
  std::int16_t allowance = pcboard_sys.block.download_allowance.int16();
  std::int64_t used = mbf_double_long(user_record.bytes_today.span());
  // 32767 stands for unlimited, so the day's downloads are not subtracted.
  if (allowance == 32767) used = 0;
  std::int64_t total =
      (static_cast<std::int64_t>(allowance) + user_record.extra_download_k.word()) * 1024;
  // 64 bits, so a negative allowance with a large day's download cannot wrap to "plenty left".
  std::int64_t left = (total - used) / 1024;
  // An allowance of 100 with 20 extra and 51200 bytes used gives (122880 - 51200) / 1024 = 70.
  // Division drops a started kilobyte.
  if (left < 0) return 0;
  // Reachable, since 32767 plus a large extra allowance exceeds 16 bits; the cast below would
  // wrap.
  if (left >= 65535) return 65535;
  return static_cast<std::uint16_t>(left);
}

RecordReadResult read_users_record(std::string_view path, std::uint16_t index, UserRecord& out) {
  // Fills just the given record; user_record and call_info stay as they are.
  return try_read_record(path, index, out.bytes());
}

}  // namespace lintel
