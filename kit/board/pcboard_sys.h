// PCBOARD.SYS: PCBoard's record of the node and the caller now on line. Read at start-up,
// written back at the end with exactly the bytes that were read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/board/pcboard_fields.h"

namespace lintel {

// The first 144 bytes of PCBOARD.SYS. Fields marked unused are carried through unchanged.
struct PcboardSysBlock {
  FlagText display;  // output shown on the local screen
  FlagText printer;  // log lines echoed to the printer
  FlagText page_bell;
  FlagText caller_alarm;
  char sysop_request;         // blank, 'N' or 'X'
  FlagText error_correcting;  // error-correcting connection
  char graphics;              // 'Y' ANSI, '7' seven-bit, other (normally 'N') none
  std::uint8_t unused_12[1];
  FixedText<5> port_speed;     // the speed the port was opened at
  FixedText<5> connect_speed;  // or "Local" for a caller at the board's own keyboard
  Word16Field record_number;   // the caller's record in USERS, counted from 1
  FixedText<15> first_name;
  std::uint8_t unused_40[12];
  Word16Field logon_minutes;       // int16: time of logon, minutes after midnight
  Word16Field time_adjustment;     // int16: minutes added to the time left
  FixedText<5> logon_time;         // HH:MM
  Word16Field minutes_allowed;     // int16
  Word16Field download_allowance;  // int16: kilobytes today; 32767 means unlimited
  std::uint8_t unused_65[11];
  Word16Field conference_add_time;  // int16: conference time bonus, minutes
  Word16Field credit_minutes;       // int16: granted during the call
  FixedText<4> language;            // language extension
  FixedText<25> full_name;
  Word16Field minutes_left;  // int16, as last computed
  std::uint8_t unused_111[31];
  Word16Field conference;  // word16, written by save_pcboard_sys
};

static_assert(sizeof(PcboardSysBlock) == 144);
static_assert(offsetof(PcboardSysBlock, printer) == 2);
static_assert(offsetof(PcboardSysBlock, page_bell) == 4);
static_assert(offsetof(PcboardSysBlock, caller_alarm) == 6);
static_assert(offsetof(PcboardSysBlock, sysop_request) == 8);
static_assert(offsetof(PcboardSysBlock, error_correcting) == 9);
static_assert(offsetof(PcboardSysBlock, graphics) == 11);
static_assert(offsetof(PcboardSysBlock, port_speed) == 13);
static_assert(offsetof(PcboardSysBlock, connect_speed) == 18);
static_assert(offsetof(PcboardSysBlock, record_number) == 23);
static_assert(offsetof(PcboardSysBlock, first_name) == 25);
static_assert(offsetof(PcboardSysBlock, logon_minutes) == 52);
static_assert(offsetof(PcboardSysBlock, time_adjustment) == 54);
static_assert(offsetof(PcboardSysBlock, logon_time) == 56);
static_assert(offsetof(PcboardSysBlock, minutes_allowed) == 61);
static_assert(offsetof(PcboardSysBlock, download_allowance) == 63);
static_assert(offsetof(PcboardSysBlock, conference_add_time) == 76);
static_assert(offsetof(PcboardSysBlock, credit_minutes) == 78);
static_assert(offsetof(PcboardSysBlock, language) == 80);
static_assert(offsetof(PcboardSysBlock, full_name) == 84);
static_assert(offsetof(PcboardSysBlock, minutes_left) == 109);
static_assert(offsetof(PcboardSysBlock, conference) == 142);

constexpr std::size_t kPcboardSysTailSize = 1000;

// The file as read: the block, the rest of the file, and how much of each was really read,
// so that exactly those bytes are written back.
struct PcboardSysImage {
  PcboardSysBlock block;
  std::uint8_t tail[kPcboardSysTailSize];
  std::uint16_t block_count = 0;
  std::uint16_t tail_count = 0;
};

extern PcboardSysImage pcboard_sys;

// The block filled with blanks, then "-1" display, "Local" connect speed, "19200" port speed.
// Nothing counted as read.
void pcboard_sys_defaults();
void reset_pcboard_sys_state();

// Fills the image from the bytes of a PCBOARD.SYS file: the block zero-filled first, up to 144
// bytes into it, up to 1000 further bytes into the tail. Longer input is cut.
void parse_pcboard_sys(std::string_view bytes, PcboardSysImage& image);

// False when the first byte of the full name has a code of 32 or less, or the record number
// holds two blanks or "-1".
bool caller_logged_in(const PcboardSysBlock& block);

enum class PcboardSysStatus : std::uint8_t { kOk, kCantOpen, kNotLoggedIn };

// Deletes the door batch file of CallInfo; a missing file is not an error.
void delete_door_batch_file();

// Reads the file into the image and tests the caller, without reporting anything.
PcboardSysStatus read_pcboard_sys_file(std::string_view path, PcboardSysImage& image);

// Takes the facts about the caller from the image into CallInfo: speed text, first name,
// language. (The seven-bit switch is taken with PCBOARD.DAT; the console takes its local and
// graphics flags from the block at start-up.)
void apply_pcboard_sys(const PcboardSysImage& image);

// The caller sits at the board's own keyboard: the connect speed reads "Local".
bool called_locally(const PcboardSysBlock& block);
// The caller's terminal takes ANSI sequences: the graphics field is 'Y'.
bool caller_has_graphics(const PcboardSysBlock& block);

// Reads the PCBOARD.SYS path of CallInfo; every failure ends the program.
void load_pcboard_sys();

// Writes the image back to the PCBOARD.SYS path, the USERS conference byte in offset 142;
// every failure ends the program.
void save_pcboard_sys();

// The bytes save_pcboard_sys writes: as many of the block as were read, then as many of the
// tail as were read.
std::string pcboard_sys_bytes(const PcboardSysImage& image);

}  // namespace lintel
