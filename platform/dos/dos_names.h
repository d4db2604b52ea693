// DOS names on host paths, for the file services (platform/dos/dos_files.h) and whatever hands
// a name to the host.
//
// Contract:
//   A DOS name has `\` or `/` between components; `\` becomes `/`. A drive letter
//   ("C:") maps to the host directory in the setting LTL_DRIVE_<letter> (LTL_DRIVE_C=/srv/pcb);
//   a drive without a setting gives error 3. A name without a drive is a host path (absolute,
//   or relative to the current directory). Each component is resolved case-insensitively
//   (ASCII letters; an exact match wins), so C:\PCB\USERS, /srv/pcb/users and /SRV/PCB/USERS
//   reach one file. A missing or non-directory component on the way gives error 3; a missing
//   last component gives error 2, and a new file gets that component as it was written.
//   A directory the program was handed by name (platform_dos_remember_directory) is taken for
//   that name in any case, so the kit's capitals lead back to the directory the board gave.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_files.h"

struct ResolvedName {
  int error = kDosOk;
  std::string path;     // host path; for a missing last component, that component as written
  bool exists = false;  // the path names an existing entry
  bool is_directory = false;
  std::string directory;  // the resolved directory that holds the last component
  std::string last;       // the last component as written (may hold wildcards)
};

// Where a DOS name leads: error 3 when a drive or a directory on the way is missing; a missing
// last component is no error here (exists is false).
ResolvedName platform_dos_resolve_name(std::string_view dos_name);

// 4Eh with attributes 3Fh: whether any directory entry (file or directory) matches the
// name. The last component may hold the wildcards * and ? (matched without regard to case;
// "*.*" matches every name).
bool platform_dos_exists(std::string_view name);
// The host path that a DOS name resolves to (the last component as written when it does not
// exist), or "" when a drive or a directory on the way is missing. For services that hand a
// name to the host (running a program, for example).
std::string platform_dos_host_path(std::string_view name);

// A directory the program was handed by name (the board's system directory on the command
// line): names that begin with it, in any case, start there without a search of the
// directories on the way. Nothing is remembered for a name that leads to no directory.
void platform_dos_remember_directory(std::string_view dos_name);

// Directories found by another case are remembered while they stay directories; renames, a
// change of directory and a reset forget them. A change of directory also forgets the
// directories handed over by a name relative to the current one; a reset forgets them all.
void platform_dos_forget_folded_directories();
void platform_dos_forget_remembered_directories();
