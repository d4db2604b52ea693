// Yarnloom, the story door: yarnloom CONFIG_FILE SYSTEM_DIR [MODE] [LOCAL]
//
// Starts the kit for the call, reads the door's own settings, shows the title and runs the main
// menu; the kit's closing hands the call back to the board and ends the program.
#include "kit/call/closing.h"
#include "kit/call/startup.h"
#include "kit/console/colours.h"
#include "kit/console/output.h"
#include "story/door_config.h"
#include "story/main_menu.h"

namespace yarnloom {

using namespace lintel;

namespace {

// 0xE1 is the PC's beta sign: this is the first public release.
constexpr std::string_view kTitle =
    "Yarnloom 1.0\xE1  Stories written together, one addition at a time";
constexpr std::string_view kSupport =
    "Questions or ideas? Leave a comment for your sysop on the main board.";

void show_title() {
  newline();
  send_line(colour_white() + kTitle);
  send_line(colour_green() + kSupport);
  newline();
}

}  // namespace

}  // namespace yarnloom

using namespace yarnloom;

int main(int argc, char* argv[]) {
  // The kit's units start from their initial state; kit_defaults then takes the command
  // line and the environment (the file layer's retry count and trace switch among them).
  set_program_parameters(argc - 1, argv + 1);
  kit_defaults();

  kit_startup();
  read_door_config();
  show_title();
  main_menu();

  newline();
  send_line(colour_white() + "Reloading the system, please wait ...");
  kit_close();
}
