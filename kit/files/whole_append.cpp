#include "kit/files/whole_append.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "kit/files/dos_file_layer.h"
#include "kit/files/record_file.h"
#include "kit/files/text_file.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"

namespace lintel {

namespace {

constexpr std::uint8_t kReadWrite = kDosAccessReadWrite | kDosShareDenyNone;
constexpr std::uint8_t kRead = kDosAccessRead | kDosShareDenyNone;
// The note: "ROLLBACK <position> <count>" CR LF, the count old bytes, "END" CR LF. Anything
// else, a note cut short included, is no note.
constexpr std::string_view kNoteHead = "ROLLBACK ";
constexpr std::string_view kNoteEnd = "END\r\n";
constexpr std::size_t kLargestNote = 64 + kTextBufferSize;

struct AppendStart {
  std::uint32_t position = 0;  // where the appended bytes begin
  std::string old_bytes;       // what stood from there to the end (at most one block)
};

std::string note_bytes(const AppendStart& start) {
  return std::string(kNoteHead) + std::to_string(start.position) + " " +
         std::to_string(start.old_bytes.size()) + "\r\n" + start.old_bytes + std::string(kNoteEnd);
}

bool take_number(std::string_view& s, char end, std::uint32_t& value) {
  std::size_t stop = s.find(end);
  if (stop == std::string_view::npos || stop == 0) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + stop, value);
  if (ec != std::errc() || ptr != s.data() + stop) return false;
  s.remove_prefix(stop + 1);
  return true;
}

bool parse_note(std::string_view note, AppendStart& start) {
  if (note.substr(0, kNoteHead.size()) != kNoteHead) return false;
  note.remove_prefix(kNoteHead.size());
  std::uint32_t count = 0;
  if (!take_number(note, ' ', start.position) || !take_number(note, '\r', count)) return false;
  if (note.empty() || note[0] != '\n' || count > kTextBufferSize) return false;
  note.remove_prefix(1);
  if (note.size() != count + kNoteEnd.size() || note.substr(count) != kNoteEnd) return false;
  start.old_bytes = std::string(note.substr(0, count));
  return true;
}

std::string read_note(std::string_view note_name) {
  DosResult opened = platform_dos_open(note_name, kRead);
  if (!opened.ok()) return "";
  int handle = static_cast<int>(opened.value);
  std::string bytes(kLargestNote + 1, '\0');
  DosResult got = platform_dos_read(handle, bytes.data(), bytes.size());
  platform_dos_close(handle);
  bytes.resize(got.ok() ? got.value : 0);
  return bytes;
}

// Emptied and committed before it goes, so that a note whose removal a power cut undoes comes
// back empty, which is no note.
void remove_note(std::string_view note_name) {
  DosResult opened = platform_dos_open(note_name, kReadWrite);
  if (opened.ok()) {
    int handle = static_cast<int>(opened.value);
    platform_dos_write(handle, "", 0);
    platform_dos_commit(handle);
    platform_dos_close(handle);
  }
  platform_dos_delete(note_name);
}

// Cuts the file at the position and puts the old bytes back; true when that reached the disk.
bool put_back(int handle, const AppendStart& start) {
  if (!platform_dos_seek(handle, static_cast<std::int32_t>(start.position), kDosSeekFromStart).ok())
    return false;
  DosResult cut = platform_dos_write(handle, "", 0);
  if (!cut.ok()) return false;
  if (!start.old_bytes.empty()) {
    DosResult back = platform_dos_write(handle, start.old_bytes.data(), start.old_bytes.size());
    if (!back.ok() || back.value != start.old_bytes.size()) return false;
  }
  return platform_dos_commit(handle) == kDosOk;
}

std::uint32_t size_of(int handle) {
  DosResult end = platform_dos_seek(handle, 0, kDosSeekFromEnd);
  return end.ok() ? end.value : 0;
}

// With the append lock held: a note found now is a dead save's. The note stays when the file
// could not be put back, so that the next opener tries again; false then.
bool roll_back_under_lock(int handle, std::string_view note_name) {
  if (!platform_dos_exists(note_name)) return true;
  AppendStart start;
  if (parse_note(read_note(note_name), start) && start.position <= size_of(handle) &&
      !put_back(handle, start)) {
    return false;
  }
  remove_note(note_name);
  return !platform_dos_exists(note_name);
}

bool lock_for_append(int handle) {
  RangeLock lock = lock_file_range(handle, kAppendLockOffset, 1);
  return lock == RangeLock::locked || lock == RangeLock::no_share;
}

void unlock_append(int handle) {
  platform_dos_lock(handle, kAppendLockOffset, 1, true);
}

// Where the append begins (before a trailing end-of-file mark) and the old bytes from there.
bool find_start(int handle, AppendStart& start) {
  file_seek_for_append(handle);
  std::int32_t position = file_seek(handle, 0, kDosSeekFromCurrent);
  if (position < 0) return false;
  start.position = static_cast<std::uint32_t>(position);
  std::uint32_t end = size_of(handle);
  start.old_bytes.assign(std::min<std::uint32_t>(end - start.position, kTextBufferSize), '\0');
  if (!platform_dos_seek(handle, position, kDosSeekFromStart).ok()) return false;
  if (!start.old_bytes.empty()) {
    std::int32_t got = file_read(handle, start.old_bytes.data(), start.old_bytes.size());
    if (got != static_cast<std::int32_t>(start.old_bytes.size())) return false;
  }
  return platform_dos_seek(handle, position, kDosSeekFromStart).ok();
}

// The note, whole and committed; false when the disk did not take it (it is gone again).
bool write_note(std::string_view note_name, const AppendStart& start) {
  int handle = file_create(note_name);
  if (handle < 0) return false;
  std::string bytes = note_bytes(start);
  bool whole =
      file_write(handle, bytes.data(), bytes.size()) == static_cast<std::int32_t>(bytes.size()) &&
      platform_dos_commit(handle) == kDosOk;
  file_close(handle);
  if (!whole) remove_note(note_name);
  return whole;
}

int open_for_append(std::string_view name) {
  if (dos_exists(name)) return file_open(name, kDosAccessReadWrite);
  return file_create(name);
}

// With the append lock held.
WholeAppend append_under_lock(int handle, std::string_view note_name, std::string_view bytes,
                              const std::function<bool()>& then) {
  if (!roll_back_under_lock(handle, note_name)) return WholeAppend::failed;
  AppendStart start;
  if (!find_start(handle, start) || !write_note(note_name, start)) return WholeAppend::failed;
  std::int32_t written = file_write(handle, bytes.data(), bytes.size());
  bool whole =
      written == static_cast<std::int32_t>(bytes.size()) && platform_dos_commit(handle) == kDosOk;
  // A part of the bytes is taken back; if even that fails, the note stays for the next opener.
  if (!whole && !put_back(handle, start)) return WholeAppend::failed;
  remove_note(note_name);
  if (!whole) return WholeAppend::failed;
  // The step that goes with the append runs once the append is committed, so a kill during it
  // keeps the whole append; when it fails, the append is taken back at once.
  if (then && !then()) {
    put_back(handle, start);
    return WholeAppend::failed;
  }
  return WholeAppend::appended;
}

}  // namespace

Text<68> roll_back_note_name(std::string_view text_name) {
  Text<68> note(text_name);
  note += ".RBK";
  return note;
}

WholeAppend append_whole(std::string_view name, std::string_view bytes,
                         const std::function<bool()>& then) {
  Text<68> note = roll_back_note_name(name);
  int handle = open_for_append(name);
  if (handle < 0) return WholeAppend::not_opened;
  if (!lock_for_append(handle)) {
    file_close(handle);
    return WholeAppend::busy;
  }
  WholeAppend result = append_under_lock(handle, note.view(), bytes, then);
  unlock_append(handle);
  file_close(handle);
  return result;
}

void roll_back_dead_append(std::string_view name) {
  Text<68> note = roll_back_note_name(name);
  if (!platform_dos_exists(note.view())) return;
  DosResult opened = platform_dos_open(name, kReadWrite);
  if (!opened.ok()) {
    // No text is left to roll back (a story deleted since): the note has nothing to undo.
    if (opened.error == kDosFileNotFound) remove_note(note.view());
    return;
  }
  int handle = static_cast<int>(opened.value);
  if (lock_for_append(handle)) {
    roll_back_under_lock(handle, note.view());
    unlock_append(handle);
  }
  platform_dos_close(handle);
}

}  // namespace lintel
