// PCBoard's interface files: PCBOARD.SYS, the USERS record and PCBOARD.DAT, the reader of
// PCBoard's text files and the conversions of their encodings.
#pragma once

#include "kit/board/call_info.h"
#include "kit/board/pcboard_dat.h"
#include "kit/board/pcboard_fields.h"
#include "kit/board/pcboard_readbas.h"
#include "kit/board/pcboard_sys.h"
#include "kit/board/pcboard_users.h"
