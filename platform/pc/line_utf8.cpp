/*
 * Converts text between code page 437 and UTF-8 one byte at a time, appending to `out`. The output
 * direction keeps no state. The input direction keeps a half-read character in the caller's
 * Utf8Decoder, so one line needs one decoder for all its reads.
 */
#include "platform/pc/line_utf8.h"

#include "platform/screen/cp437.h"

void cp437_to_utf8_wire(std::string_view cp437, std::string& out) {
  for (char c : cp437) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      append_utf8(out, cp437_to_unicode(byte));
    }
  }
}

namespace {

void finish_character(char32_t code, std::string& out) {
  int byte = unicode_to_cp437(code);
  out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
}

}  // namespace

void utf8_wire_to_cp437(Utf8Decoder& decoder, std::string_view utf8, std::string& out) {
  for (char c : utf8) {
    auto byte = static_cast<std::uint8_t>(c);
    if (decoder.continuation_bytes_left > 0) {
      if ((byte & 0xC0) == 0x80) {
        // Each continuation byte adds six low bits. E2h 95h 94h gives 2h, then 95h, then 2554h,
        // which finish_character turns into C9h.
        decoder.code = (decoder.code << 6) | (byte & 0x3F);
        if (--decoder.continuation_bytes_left == 0) finish_character(decoder.code, out);
        continue;
      }
      // The sequence broke off: count it as one unknown character, then take this byte afresh.
      decoder.continuation_bytes_left = 0;
      out.push_back('?');
    }
    if (byte < 0x80) {
      out.push_back(c);
    } else if ((byte & 0xE0) == 0xC0) {
      decoder.code = byte & 0x1F;
      decoder.continuation_bytes_left = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      decoder.code = byte & 0x0F;
      decoder.continuation_bytes_left = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      decoder.code = byte & 0x07;
      decoder.continuation_bytes_left = 3;
    } else {
      // Continuation bytes with no lead byte, and F8h to FFh, end here and leave the decoder idle.
      out.push_back('?');
    }
  }
}
