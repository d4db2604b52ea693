// The story door's main menu: shows the commands and runs them until the caller quits.
#pragma once

namespace yarnloom {

// Loops until the caller answers Q or the call ends; never re-enters itself.
void main_menu();

}  // namespace yarnloom
