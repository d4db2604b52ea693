// Feeds arbitrary bytes to the door's own readers of PCBOARD.SYS, PCBOARD.DAT and USERS. The input
// is split in three at two length bytes; each part becomes one file in a scratch directory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "kit/board/pcboard_files.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/host_files_test_support.h"
#include "tests/support/fresh_kit_test_support.h"

namespace lintel {

namespace {

// One directory of this run's own, so that parallel workers never share a file; short, so that
// no name in it is cut.
const std::filesystem::path& scratch_dir() {
  static ScratchDir dir;
  if (dir.path().empty() && !dir.make_short("plf-")) __builtin_trap();
  return dir.path();
}

std::string write_scratch(std::string_view name, std::string_view bytes) {
  std::string path = (scratch_dir() / name).string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

}  // namespace

}  // namespace lintel

using namespace lintel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 2) return 0;
  std::size_t sys_size = static_cast<std::uint8_t>(input[0]) * 8;
  std::size_t dat_size = static_cast<std::uint8_t>(input[1]) * 16;
  input.remove_prefix(2);
  std::string_view sys = input.substr(0, sys_size);
  input.remove_prefix(sys.size());
  std::string_view dat = input.substr(0, dat_size);
  input.remove_prefix(dat.size());
  std::string_view users = input;

  reset_whole_kit_for_test();
  platform_dos_files_reset();

  PcboardSysStatus status = read_pcboard_sys_file(write_scratch("PCBOARD.SYS", sys), pcboard_sys);
  if (status != PcboardSysStatus::kCantOpen) apply_pcboard_sys(pcboard_sys);
  if (pcboard_sys_bytes(pcboard_sys) != sys.substr(0, 1144)) __builtin_trap();

  Text<65> dat_path(write_scratch("PCBOARD.DAT", dat));
  if (!read_board_config_file(dat_path, board_config)) __builtin_trap();

  RecordReadResult r =
      read_users_record(write_scratch("USERS", users), user_record_index(), user_record);
  if (r.status == RecordReadResult::kOk) {
    apply_user_record();
    download_k_left();
    kbytes_text(user_record.bytes_today);
    yymmdd_display(Text<8>(user_record.last_call_date.trimmed()));
  }
  reset_whole_kit_for_test();
  return 0;
}
