// The lifecycle's duties in every key wait: the time limit, the disconnect warnings and the
// calls ended from outside, registered with the console's key wait at start-up.
#pragma once

void supervise_key_waits();
