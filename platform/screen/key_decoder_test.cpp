#include "platform/screen/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;

// PC key bytes of one extended key.
std::string ext(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

std::string decode_burst(std::string_view bytes, bool linux_console = false) {
  KeyDecoder decoder;
  decoder.linux_console = linux_console;
  std::string keys;
  key_decoder_feed(decoder, bytes, 1000, keys);
  key_decoder_expire(decoder, 1000 + kEscDelayMs, keys);
  return keys;
}

struct KeyCase {
  const char* name;
  std::string host;
  std::string pc;
};

TEST(KeyDecoderTest, SequencesBecomePcKeys) {
  const KeyCase cases[] = {
      {"plain text", "aZ1 ", "aZ1 "},
      {"enter, tab, ctrl-c", "\r\t\x03", "\r\t\x03"},
      {"del is backspace", "\x7f", "\b"},
      {"ctrl-@ is the BIOS's ctrl-2, whole", "\0H"s, ext(0x03) + "H"},
      {"an overlong NUL is no character", "\xc0\x80H", "H"},
      {"an overlong slash is no character", "\xe0\x80\xafH", "H"},
      {"F1 vt100", "\x1bOP", ext(0x3B)},
      {"F4 vt100", "\x1bOS", ext(0x3E)},
      {"F1 vt220", "\x1b[11~", ext(0x3B)},
      {"F1 linux console", "\x1b[[A", ext(0x3B)},
      {"F5 linux console", "\x1b[[E", ext(0x3F)},
      {"F5", "\x1b[15~", ext(0x3F)},
      {"F6", "\x1b[17~", ext(0x40)},
      {"F10", "\x1b[21~", ext(0x44)},
      {"F11", "\x1b[23~", ext(0x85)},
      {"F12", "\x1b[24~", ext(0x86)},
      {"shift F1", "\x1b[1;2P", ext(0x54)},
      {"shift F10", "\x1b[21;2~", ext(0x5D)},
      {"ctrl F2", "\x1b[1;5Q", ext(0x5F)},
      {"ctrl F10", "\x1b[21;5~", ext(0x67)},
      {"alt F1", "\x1b[1;3P", ext(0x68)},
      {"alt F10", "\x1b[21;3~", ext(0x71)},
      {"old xterm shift F3", "\x1bO2R", ext(0x56)},
      {"up", "\x1b[A", ext(0x48)},
      {"down", "\x1b[B", ext(0x50)},
      {"right", "\x1b[C", ext(0x4D)},
      {"left", "\x1b[D", ext(0x4B)},
      {"up application mode", "\x1bOA", ext(0x48)},
      {"shift up stays up", "\x1b[1;2A", ext(0x48)},
      {"ctrl left", "\x1b[1;5D", ext(0x73)},
      {"alt down", "\x1b[1;3B", ext(0xA0)},
      {"home xterm", "\x1b[H", ext(0x47)},
      {"home vt220", "\x1b[1~", ext(0x47)},
      {"home rxvt", "\x1b[7~", ext(0x47)},
      {"end xterm", "\x1b[F", ext(0x4F)},
      {"end application mode", "\x1bOF", ext(0x4F)},
      {"end vt220", "\x1b[4~", ext(0x4F)},
      {"ins", "\x1b[2~", ext(0x52)},
      {"del", "\x1b[3~", ext(0x53)},
      {"pgup", "\x1b[5~", ext(0x49)},
      {"pgdn", "\x1b[6~", ext(0x51)},
      {"ctrl pgup", "\x1b[5;5~", ext(0x84)},
      {"ctrl home", "\x1b[1;5H", ext(0x77)},
      {"shift tab", "\x1b[Z", ext(0x0F)},
      {"alt n", "\x1bn", ext(0x31)},
      {"alt X upper case", "\x1bX", ext(0x2D)},
      {"alt 1",
       "\x1b"
       "1",
       ext(0x78)},
      {"alt 0",
       "\x1b"
       "0",
       ext(0x81)},
      {"alt =", "\x1b=", ext(0x83)},
      {"keypad enter", "\x1bOM", "\r"},
      {"keypad 7", "\x1bOw", "7"},
      {"lone esc", "\x1b", "\x1b"},
      {"esc esc", "\x1b\x1b", "\x1b\x1b"},
      {"esc then enter", "\x1b\r", "\x1b\r"},
      {"unknown sequence dropped", "\x1b[99~x", "x"},
      {"unknown final dropped", "\x1b[5;5qy", "y"},
      {"utf-8 e acute", "\xc3\xa9", "\x82"},
      {"utf-8 box corner", "\xe2\x94\x8c", "\xda"},
      {"no cp437 glyph dropped",
       "\xe2\x82\xac"
       "a",
       "a"},
      {"several keys in one read", "a\x1b[Ab\x1bOPc", "a"s + ext(0x48) + "b" + ext(0x3B) + "c"},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(decode_burst(c.host), c.pc) << c.name;
  }
}

// The Linux console's function keys as its terminfo entry and default keymap give them:
// Shift-F1 to Shift-F10 are its F11 to F20.
TEST(KeyDecoderTest, LinuxConsoleShiftedFunctionKeys) {
  const KeyCase cases[] = {
      {"F1", "\x1b[[A", ext(0x3B)},         {"F6", "\x1b[17~", ext(0x40)},
      {"F10", "\x1b[21~", ext(0x44)},       {"shift F1", "\x1b[23~", ext(0x54)},
      {"shift F2", "\x1b[24~", ext(0x55)},  {"shift F3", "\x1b[25~", ext(0x56)},
      {"shift F4", "\x1b[26~", ext(0x57)},  {"shift F5", "\x1b[28~", ext(0x58)},
      {"shift F6", "\x1b[29~", ext(0x59)},  {"shift F7", "\x1b[31~", ext(0x5A)},
      {"shift F8", "\x1b[32~", ext(0x5B)},  {"shift F9", "\x1b[33~", ext(0x5C)},
      {"shift F10", "\x1b[34~", ext(0x5D)}, {"no key at 27", "\x1b[27~x", "x"},
      {"no key at 30", "\x1b[30~x", "x"},   {"no key past 34", "\x1b[35~x", "x"},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(decode_burst(c.host, true), c.pc) << c.name;
  }
  // Elsewhere 23 and 24 stay F11 and F12 (xterm sends Shift-F1 as ESC [ 1 ; 2 P), and the
  // F13 to F20 codes are still Shift-F3 to Shift-F10, as rxvt means them.
  EXPECT_EQ(decode_burst("\x1b[23~"), ext(0x85));
  EXPECT_EQ(decode_burst("\x1b[24;2~"), ext(0x88));
  EXPECT_EQ(decode_burst("\x1b[25~"), ext(0x56));
  EXPECT_EQ(decode_burst("\x1b[34~"), ext(0x5D));
}

std::string decode_eight_bit_alt(std::string_view bytes, bool eight_bit_alt) {
  KeyDecoder decoder;
  decoder.eight_bit_alt = eight_bit_alt;
  std::string keys;
  key_decoder_feed(decoder, bytes, 1000, keys);
  key_decoder_expire(decoder, 1000 + kEscDelayMs, keys);
  return keys;
}

// The sysop's Alt keys I, P, F, X, B, N and M as each terminal sends them.
TEST(KeyDecoderTest, SysopAltKeysFromEveryTerminal) {
  const struct {
    const char* letter;
    int scan;
    std::string xterm_utf8;  // xterm's default meta: the letter with the 8th bit, as UTF-8
    char xterm_8bit;         // the same in an 8-bit locale: one byte
  } keys[] = {
      {"i", 0x17, "\u00e9", '\xe9'}, {"p", 0x19, "\u00f0", '\xf0'}, {"f", 0x21, "\u00e6", '\xe6'},
      {"x", 0x2D, "\u00f8", '\xf8'}, {"b", 0x30, "\u00e2", '\xe2'}, {"n", 0x31, "\u00ee", '\xee'},
      {"m", 0x32, "\u00ed", '\xed'},
  };
  for (const auto& k : keys) {
    std::string alt = ext(k.scan);
    // xterm's metaSendsEscape, tmux (TERM=screen, tmux-256color) and the Linux console.
    std::string with_esc = "\x1b"s + k.letter;
    EXPECT_EQ(decode_eight_bit_alt(with_esc, false), alt) << k.letter;
    EXPECT_EQ(decode_eight_bit_alt(with_esc, true), alt) << k.letter;
    EXPECT_EQ(decode_burst(with_esc, true), alt) << k.letter;
    // xterm's default, in a UTF-8 and in an 8-bit locale, and with Shift.
    EXPECT_EQ(decode_eight_bit_alt(k.xterm_utf8, true), alt) << k.letter;
    EXPECT_EQ(decode_eight_bit_alt(std::string(1, k.xterm_8bit), true), alt) << k.letter;
    EXPECT_EQ(decode_eight_bit_alt(std::string(1, k.xterm_8bit) + "a", true), alt + "a")
        << k.letter;
    char upper = static_cast<char>(k.xterm_8bit - 0x20);
    EXPECT_EQ(decode_eight_bit_alt(std::string(1, upper), true), alt) << k.letter;
  }
  // Without the setting the same characters are the accented letters they are.
  EXPECT_EQ(decode_eight_bit_alt("caf\u00e9 \u00e2", false), "caf\x82 \x83");
  // With it, what has no ASCII letter under the 8th bit stays text.
  EXPECT_EQ(decode_eight_bit_alt("\u00e0\u00fc\u00df\u00b1\u00c0", true), "\x85\x81\xe1\xf1");
  EXPECT_EQ(decode_eight_bit_alt("\u20ac\u2591", true), "\xb0");
}

TEST(KeyDecoderTest, AnEightBitAltKeySplitOrAloneWaitsLikeAnyUnfinishedKey) {
  KeyDecoder decoder;
  decoder.eight_bit_alt = true;
  std::string keys;
  // Alt-I as UTF-8 in two reads: one character, not the lead byte's own Alt-C.
  key_decoder_feed(decoder, "\xc3", 1000, keys);
  key_decoder_expire(decoder, 1010, keys);
  EXPECT_EQ(keys, "");
  key_decoder_feed(decoder, "\xa9", 1012, keys);
  EXPECT_EQ(keys, ext(0x17));
  // Alt-I as one byte in an 8-bit locale: the key once no continuation can come.
  keys.clear();
  key_decoder_feed(decoder, "\xe9", 2000, keys);
  EXPECT_EQ(keys, "");
  key_decoder_expire(decoder, 2000 + kEscDelayMs, keys);
  EXPECT_EQ(keys, ext(0x17));
}

// tmux sends Shift-F1 to Shift-F10 in its own forms, whatever the terminal outside; on the Linux
// console those forms come only with the terminal overrides of the sysop guide (without them
// tmux reads the console's Shift-F1 and Shift-F2 as F11 and F12, and Shift-F3 on as Shift-F1 on).
TEST(KeyDecoderTest, TmuxShiftedFunctionKeys) {
  const KeyCase cases[] = {
      {"shift F1", "\x1b[1;2P", ext(0x54)},
      {"shift F2", "\x1b[1;2Q", ext(0x55)},
      {"shift F3", "\x1b[1;2R", ext(0x56)},
      {"shift F4", "\x1b[1;2S", ext(0x57)},
      {"shift F5", "\x1b[15;2~", ext(0x58)},
      {"shift F6", "\x1b[17;2~", ext(0x59)},
      {"shift F7", "\x1b[18;2~", ext(0x5A)},
      {"shift F8", "\x1b[19;2~", ext(0x5B)},
      {"shift F9", "\x1b[20;2~", ext(0x5C)},
      {"shift F10", "\x1b[21;2~", ext(0x5D)},
      {"F11 as tmux passes it", "\x1b[23~", ext(0x85)},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(decode_burst(c.host), c.pc) << c.name;
  }
}

TEST(KeyDecoderTest, SplitSequenceWaitsForTheRest) {
  KeyDecoder decoder;
  std::string keys;
  key_decoder_feed(decoder, "\x1b[1", 1000, keys);
  key_decoder_expire(decoder, 1010, keys);
  EXPECT_EQ(keys, "");
  key_decoder_feed(decoder, "5~", 1012, keys);
  EXPECT_EQ(keys, ext(0x3F));
}

TEST(KeyDecoderTest, LoneEscIsDeliveredOnlyAfterTheDelay) {
  KeyDecoder decoder;
  std::string keys;
  key_decoder_feed(decoder, "\x1b", 1000, keys);
  key_decoder_expire(decoder, 1000 + kEscDelayMs - 1, keys);
  EXPECT_EQ(keys, "");
  key_decoder_expire(decoder, 1000 + kEscDelayMs, keys);
  EXPECT_EQ(keys, "\x1b");
  EXPECT_TRUE(decoder.pending.empty());
}

TEST(KeyDecoderTest, UnfinishedSequenceAfterTheDelayIsEscAndItsCharacters) {
  KeyDecoder decoder;
  std::string keys;
  key_decoder_feed(decoder, "\x1b[", 1000, keys);
  key_decoder_expire(decoder, 1100, keys);
  EXPECT_EQ(keys, "\x1b[");
}

TEST(KeyDecoderTest, SplitUtf8CharacterIsJoined) {
  KeyDecoder decoder;
  std::string keys;
  key_decoder_feed(decoder, "\xc3", 1000, keys);
  EXPECT_EQ(keys, "");
  key_decoder_feed(decoder, "\xbc", 1001, keys);
  EXPECT_EQ(keys, "\x81");  // u umlaut
}

}  // namespace
