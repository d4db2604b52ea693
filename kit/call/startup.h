// Start-up from PCBoard: the kit's defaults, the command line, the devices and the first
// checks of a call. Everything it finds goes into CallInfo (call_info.h).
#pragma once

#include <string_view>

#include "kit/util/text.h"

namespace lintel {

// The program's parameters as DOS hands them to a program: blank-separated words, no quoting.
struct ProgramParameters {
  static constexpr int kMaxCount = 16;
  int count = 0;
  Text<127> words[kMaxCount];
};

struct StartupState {
  ProgramParameters parameters;
  // Directory noted by select_serial_driver or start_local for the start directory.
  Text<50> noted_directory;
};

extern StartupState startup_state;

// Hands the host's argv (without argv[0]) to the kit; the door's main calls it before
// kit_defaults. Each argument is split again at blanks, as DOS would split the command tail.
void set_program_parameters(int argc, const char* const argv[]);
int param_count();
// Parameter i counted from 1; empty when there is no such parameter.
std::string_view param_str(int i);

// Fixes every default and takes the command-line parameters and environment variables.
void kit_defaults();
// Checks the command line, loads PCBoard's files (or sets up a LOCAL run), opens the devices.
// Returns with the call set up or ends the program through fatal_error.
void kit_startup();
// Ends the program with "[code] Can't open: NAME (name cut to 50 characters)" when the system
// directory or the configuration path was too long for the names the kit builds from them.
void refuse_cut_names();

// Steps of kit_startup.
void select_serial_driver();
void start_local();
void set_resource_names();

void reset_startup_state();

}  // namespace lintel
