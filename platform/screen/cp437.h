// The PC's code page 437 as the host terminal shows it: every byte has a glyph, the
// control range 01h-1Fh and 7Fh included (iconv would give control characters there).
#pragma once

#include <cstdint>
#include <string>

// The Unicode character that shows the byte's glyph (00h shows as a blank).
char32_t cp437_to_unicode(std::uint8_t byte);
// The byte whose glyph is the character, or -1 when code page 437 has none. ASCII maps to
// itself, control characters included.
int unicode_to_cp437(char32_t ch);
// Appends the character in UTF-8.
void append_utf8(std::string& out, char32_t ch);
