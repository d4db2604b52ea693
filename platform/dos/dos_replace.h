// Safe replacement of a whole file, and the clearing of what a killed one left behind. The file
// services' handles, faults and disk limit (platform/dos/dos_files.h) apply as to any write.
#pragma once

#include <string_view>

#include "platform/dos/dos_files.h"

// Replaces the whole contents of a file so that nobody who looks for it ever finds it missing
// or half-written, and it stays the file it was. There is no DOS call for this (rename onto an
// existing name is refused above); it keeps the entry the name resolves to: the name as found
// (pcboard.sys stays lower case), a symbolic link followed to its target (the link stays),
// and the target's mode and owner.
//   The bytes go to a scratch file beside the target, which is flushed to disk, given the
//   target's owner and mode and renamed over it in one step. When that way cannot keep the
//   file as it is (the directory takes no new entry, the owner cannot be given, the file has
//   further hard links or is not a plain file), the bytes are written over the file in place
//   instead: the space is reserved first, so a full disk leaves the old contents as they
//   were, then the bytes are written, the file is cut to their length and flushed.
//   A missing file is made by the first way, with the last component as written.
//   value = the bytes written. Fewer than bytes.size() with no error means the disk is full
//   (as a DOS write) and the file holds its old contents. No scratch file remains on any
//   outcome. With LTL_DISK_LIMIT the scratch file's bytes count against the limit; a rewrite
//   in place counts only what the file grows by, as it takes no new space for the rest.
//   Errors: 3 path not found (also a link that leads through a missing directory), 5 access
//   denied (a directory, or a file that may not be written, read-only included), 31 general
//   failure.
DosResult platform_dos_replace_file(std::string_view name, std::string_view bytes);
// Removes the scratch files a replace of `name` left behind when its process was killed
// between writing one and its rename: entries <name>.<pid>-<serial>.tmp beside the file the
// name leads to whose process no longer exists. A scratch file of a process that still runs
// (another node writing its own file this moment) is never touched. Returns how many went.
int platform_dos_remove_stale_scratch_files(std::string_view name);
// Makes platform_dos_replace_file find every directory unwritable, as a directory that the
// process may not add to (a root process would otherwise pass every such test). For tests.
void platform_dos_files_refuse_new_entries_for_test(bool refuse);
