// PCBoard's interface files: PCBOARD.SYS, the USERS record and PCBOARD.DAT, the reader of
// PCBoard's text files and the conversions of their encodings.
#pragma once

#include "kit/lifecycle/call_info.h"
#include "kit/lifecycle/pcboard_dat.h"
#include "kit/lifecycle/pcboard_fields.h"
#include "kit/lifecycle/pcboard_readbas.h"
#include "kit/lifecycle/pcboard_sys.h"
#include "kit/lifecycle/pcboard_users.h"
