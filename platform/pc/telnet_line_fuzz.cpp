// Bytes from a telnet caller, in reads of any size, through the line's decoder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/telnet_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string wire_out;
  TelnetLine* line = telnet_line_open(wire_out);
  std::string decoded;
  // The first byte picks the read size, so commands and CR pairs fall across reads.
  std::size_t piece = size > 0 ? data[0] % 16 + 1 : 1;
  for (std::size_t at = size > 0 ? 1 : 0; at < size; at += piece) {
    std::size_t n = size - at < piece ? size - at : piece;
    telnet_line_receive(line, {data + at, n}, decoded, wire_out);
  }
  if (decoded.size() > size) __builtin_trap();  // decoding never adds bytes
  telnet_line_send(line, decoded, wire_out);
  telnet_line_close(line);
  return 0;
}
