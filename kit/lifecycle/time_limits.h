// The caller's time: minutes used and left, and the checks the key wait and
// the line editor run.
#pragma once

#include <cstdint>

// Minutes since the caller logged on (across midnight too).
std::int16_t minutes_used();
// The caller's time left; also stored in the minutes-left field of PCBOARD.SYS.
std::int16_t minutes_left();

// Ends the call when the caller's time is used up.
void check_time_limit();
// Warns the caller in the last minutes before an automatic disconnect.
void check_disconnect_warning();
