// Host terminal bytes through the key decoder in reads of any size: what comes out is whole
// BIOS keys (an extended key always with its scan code), the same however the bytes were
// split, and nothing is left waiting once the Esc delay has passed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen/key_decoder.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void check_whole_keys(const std::string& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '\0') continue;
    check(i + 1 < keys.size() && keys[i + 1] != '\0');
    ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  KeyDecoder whole;
  KeyDecoder split;
  whole.linux_console = split.linux_console = (data[0] & 1) != 0;
  whole.eight_bit_alt = split.eight_bit_alt = (data[0] & 2) != 0;
  std::size_t piece = data[0] / 4 % 8 + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::int64_t now = 1000;
  const std::int64_t later = now + kEscDelayMs;

  std::string whole_keys;
  key_decoder_feed(whole, bytes, now, whole_keys);
  key_decoder_expire(whole, later, whole_keys);

  // Split reads at the same moment: an unfinished sequence waits for the next read.
  std::string split_keys;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    key_decoder_feed(split, bytes.substr(at, piece), now, split_keys);
  }
  key_decoder_expire(split, later, split_keys);

  check(whole.pending.empty() && split.pending.empty());
  check(whole_keys == split_keys);
  check_whole_keys(whole_keys);
  return 0;
}
