// Numbers to texts and back, and the Microsoft Binary Format numbers of PCBoard's files.
#pragma once

#include <cstdint>
#include <span>

#include "kit/util/text.h"

namespace lintel {

// Decimal, no leading blanks, minus sign for negatives.
Text<8> int_text(std::int16_t n);
Text<8> long_text(std::int32_t n);  // cut to its first 8 characters: 123456789 -> "12345678"
Text<8> word_text(std::uint16_t n);
Text<4> hex_word(std::uint16_t n);  // four upper-case digits: 255 -> "00FF"

// A comma before every group of three characters from the right; a final "k" is not counted:
// "1234567" -> "1,234,567", "12345k" -> "12,345k".
Text<128> comma_text(const Text<128>& s);

// Reads every digit of s in order, ignoring all else: "1,234" -> 1234, "-5" -> 5, "12a3" -> 123.
// No digits, or a number above 2147483647, gives 0.
std::int32_t digits_value(const Text<128>& s);
std::int16_t digits_int(const Text<128>& s);    // low 16 bits of digits_value
std::uint16_t digits_word(const Text<128>& s);  // low 16 bits of digits_value

// n held to the signed 16-bit range: counts of minutes that must not wrap to the other sign.
std::int16_t saturated_int16(std::int32_t n);

// MBF single (4 bytes): truncated toward zero; values outside -2147483646 .. 2147483647 give 0.
std::int32_t mbf_single_long(std::span<const std::uint8_t, 4> b);
// MBF single as the nearest whole number, for example "1235".
Text<10> mbf_single_text(std::span<const std::uint8_t, 4> b);
// MBF double (8 bytes, top 39 fraction bits) truncated toward zero; values outside the signed
// 32-bit range give the nearest end of it (-2147483648 or 2147483647).
std::int32_t mbf_double_long(std::span<const std::uint8_t, 8> b);

}  // namespace lintel
