// Appends to a shared text file that are whole or not there at all, across a kill of the
// program and a power cut, for files that readers on other nodes open at any time (the story
// texts).
//
// Before the bytes are appended, a roll-back note beside the file (its name with ".RBK"
// appended) records where the append begins and the bytes that stood from there to the end (an
// end-of-file mark), and is committed to the disk. Then the bytes are written and committed, and
// the note is emptied, committed and removed. Throughout, the saver holds a lock on the text
// file (the byte at kAppendLockOffset, which no text reaches), which the system lets go the
// moment the saver's process ends. So whoever opens the file and finds a note it can lock has
// found the note of a save that died: the file is cut back to where that append began, the old
// bytes are put back, and the note goes. A note held by a save still running is left alone.
// A note that is not whole (the saver died writing it, before the append began) or that points
// past the end of the file is removed without touching the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "kit/util/text.h"

namespace lintel {

// The byte locked while an append runs: far past any text (positions are 32 bits).
constexpr std::uint32_t kAppendLockOffset = 0xFFFFFFF0u;

// The note that goes with a text file: its name with ".RBK" appended.
Text<68> roll_back_note_name(std::string_view text_name);

// What became of an append.
enum class WholeAppend : std::uint8_t {
  appended,    // every byte is in the file and committed
  not_opened,  // the file could not be opened or created; nothing changed
  busy,        // another node's save or roll-back held the file within the wait bound
  failed,      // the note or the bytes did not reach the disk whole (a full disk, an I/O
               // error): the file holds what it held before
};

// Appends bytes to the named text file (created when missing), before a trailing end-of-file
// mark as the kit's text files append, after rolling back a dead save's note first. The lock
// wait is the record files' (lock_file_range). then, when given, is the step that must succeed
// with the append (a record that names it): it runs once the append is committed and its note
// gone, still under the lock, and when it fails the append is taken back (failed). A kill
// during it leaves the whole append without that step.
WholeAppend append_whole(std::string_view name, std::string_view bytes,
                         const std::function<bool()>& then = nullptr);

// For every opener of a text file that may hold a dead save (a reader, a writer, a deletion):
// when a note of a save that is no longer running is found, rolls the file back as above. Does
// nothing when there is no note, when the save is still running (after the lock wait), or when
// the file cannot be written (a read-only directory).
void roll_back_dead_append(std::string_view name);

}  // namespace lintel
