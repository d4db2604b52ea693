// UTF-8 on a caller's line, for terminals without code page 437.
//
// Contract: bytes below 80h are ASCII on both sides and pass unchanged (control bytes stay
// controls, so escape sequences work); bytes 80h-FFh go out as the UTF-8 of their CP437 glyph.
// On input a UTF-8 character becomes its CP437 byte, or '?' when code page 437 has none; a
// malformed sequence gives '?' and decoding picks up at the next byte. A character split
// between two reads is completed by the next one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Utf8Decoder {
  char32_t code = 0;
  int continuation_bytes_left = 0;
};

void cp437_to_utf8_wire(std::string_view cp437, std::string& out);
void utf8_wire_to_cp437(Utf8Decoder& decoder, std::string_view utf8, std::string& out);
