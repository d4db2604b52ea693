/*
 * Reads PCBOARD.SYS into a fixed block and a tail, decides from the block whether a caller is
 * logged in, and writes the same bytes back with a new conference word. The counts stored at
 * reading carry through to saving, where they decide how much goes out. load_pcboard_sys fills the
 * shared pcboard_sys and passes the caller's facts on to call_info. save_pcboard_sys takes the
 * conference from user_record, so that record has to be loaded before saving.
 */
#include "kit/board/pcboard_sys.h"

#include <algorithm>
#include <cstring>

#include "kit/board/call_info.h"
#include "kit/board/pcboard_users.h"
#include "kit/files/dos_file_layer.h"
#include "kit/files/fatal_error.h"
#include "kit/util/macro_slots.h"

namespace lintel {

PcboardSysImage pcboard_sys;

void pcboard_sys_defaults() {
  std::memset(&pcboard_sys.block, ' ', sizeof pcboard_sys.block);
  pcboard_sys.block.display.set("-1");
  pcboard_sys.block.connect_speed.set("Local");
  pcboard_sys.block.port_speed.set("19200");
  // With both counts 0, pcboard_sys_bytes gives an empty string, so these default values are not
  // taken for file contents.
  pcboard_sys.block_count = 0;
  pcboard_sys.tail_count = 0;
}

void reset_pcboard_sys_state() {
  // Clears the tail as well, which pcboard_sys_defaults leaves alone.
  pcboard_sys = PcboardSysImage{};
  pcboard_sys_defaults();
}

void parse_pcboard_sys(std::string_view bytes, PcboardSysImage& image) {
  // A short file then leaves NULs in the fields it does not reach, and a NUL at the start of the
  // full name makes caller_logged_in refuse it.
  std::memset(&image.block, 0, sizeof image.block);
  std::size_t block_count = std::min(bytes.size(), sizeof image.block);
  std::memcpy(&image.block, bytes.data(), block_count);
  bytes.remove_prefix(block_count);
  // What is left after the block: 145 bytes give 144 and 1. Tail bytes beyond tail_count keep
  // their old contents and mean nothing.
  std::size_t tail_count = std::min(bytes.size(), kPcboardSysTailSize);
  std::memcpy(image.tail, bytes.data(), tail_count);
  image.block_count = static_cast<std::uint16_t>(block_count);
  image.tail_count = static_cast<std::uint16_t>(tail_count);
}

bool caller_logged_in(const PcboardSysBlock& block) {
  if (static_cast<std::uint8_t>(block.full_name.bytes[0]) <= 32) return false;
  // The record number is compared as two characters, before any conversion to a word. Both must
  // match, so "1-" and " -" pass.
  const std::uint8_t* n = block.record_number.bytes;
  if (n[0] == ' ' && n[1] == ' ') return false;
  if (n[0] == '-' && n[1] == '1') return false;
  return true;
}

void delete_door_batch_file() {
  file_delete(call_info.door_batch_path.view());
}

PcboardSysStatus read_pcboard_sys_file(std::string_view path, PcboardSysImage& image) {
  int handle = file_open(path, 0);
  // The image is left untouched here, while kNotLoggedIn below comes with a filled one.
  if (handle < 0) return PcboardSysStatus::kCantOpen;
  // A read that DOS refuses counts as 0 bytes, so nothing unread is ever written back.
  char bytes[sizeof image.block + kPcboardSysTailSize];
  std::int32_t block_count = file_read(handle, bytes, sizeof image.block);
  if (block_count < 0) block_count = 0;
  std::int32_t tail_count = 0;
  // The tail is read just when the block came in whole, so the two parts lie side by side in the
  // buffer and parse_pcboard_sys can split them again at 144.
  if (block_count == static_cast<std::int32_t>(sizeof image.block)) {
    tail_count = file_read(handle, bytes + block_count, kPcboardSysTailSize);
    if (tail_count < 0) tail_count = 0;
  }
  file_close(handle);
  parse_pcboard_sys(std::string_view(bytes, static_cast<std::size_t>(block_count + tail_count)),
                    image);
  return caller_logged_in(image.block) ? PcboardSysStatus::kOk : PcboardSysStatus::kNotLoggedIn;
}

void apply_pcboard_sys(const PcboardSysImage& image) {
  const PcboardSysBlock& b = image.block;
  call_info.speed_text = b.connect_speed.trimmed();
  call_info.first_name = b.first_name.trimmed();
  call_info.language = b.language.trimmed();
}

bool called_locally(const PcboardSysBlock& block) {
  // The first letter decides; a numeric speed such as "9600" begins with a digit.
  return block.connect_speed.bytes[0] == 'L';
}

bool caller_has_graphics(const PcboardSysBlock& block) {
  return block.graphics == 'Y';
}

void load_pcboard_sys() {
  switch (read_pcboard_sys_file(call_info.pcboard_sys_path.view(), pcboard_sys)) {
    case PcboardSysStatus::kCantOpen:
      cant_open_error(kCantOpenPcboardSysRead);
    case PcboardSysStatus::kNotLoggedIn:
      if (call_info.mode_letter == '-' || call_info.mode_letter == 'N' ||
          call_info.mode_letter == 'R') {
        // Done before the error report, which does not return.
        delete_door_batch_file();
      }
      macro_slots.slot6 = pcboard_sys.block.record_number.word();
      fatal_error_prefixed("Not Logged In or Invalid User Number in PCBOARD.SYS! U=$6W$");
    case PcboardSysStatus::kOk:
      break;
  }
  apply_pcboard_sys(pcboard_sys);
}

// Replaced in one step rather than emptied and rewritten, so PCBoard never finds the file
// missing or half-written, and a disk that fills up leaves it the file it had. The file stays
// the one PCBoard made: its name as found, a link to a node's own copy, its mode and owner.
void save_pcboard_sys() {
  // Set in the image before the bytes are built. A file of 128 bytes ends before offset 142, so
  // its conference is not written.
  pcboard_sys.block.conference.set(user_record.conference);
  std::string bytes = pcboard_sys_bytes(pcboard_sys);
  std::string_view path = call_info.pcboard_sys_path.view();
  std::int32_t wrote = file_replace(path, bytes);
  if (wrote < 0) cant_open_error(kCantOpenPcboardSysWrite);
  if (static_cast<std::size_t>(wrote) == bytes.size()) return;
  // Reported as the write of the block or of the tail that fell short.
  auto written = static_cast<std::uint16_t>(wrote);
  // For a block of 144 and a tail of 456, 100 bytes written is reported as 100 of 144, and 300 as
  // 156 of 456. No else is needed, because write_failure ends the program.
  if (written < pcboard_sys.block_count) write_failure(path, written, pcboard_sys.block_count);
  write_failure(path, static_cast<std::uint16_t>(written - pcboard_sys.block_count),
                pcboard_sys.tail_count);
}

std::string pcboard_sys_bytes(const PcboardSysImage& image) {
  std::string out(reinterpret_cast<const char*>(&image.block), image.block_count);
  out.append(reinterpret_cast<const char*>(image.tail), image.tail_count);
  return out;
}

}  // namespace lintel
