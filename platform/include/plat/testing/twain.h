// What the built-in source manager "TWAIN_32.DLL" saw: the messages its data sources sent to
// their applications (DAT_NULL), in order. Reading the record clears it.
#pragma once

#include <vector>

#include "win/twain.h"

namespace plat::testing {

struct TwainSourceMessage {
  TW_UINT32 origin = 0;       // the source's Id
  TW_UINT32 destination = 0;  // the application's Id
  TW_UINT16 message = 0;      // MSG_XFERREADY, MSG_CLOSEDSREQ, MSG_CLOSEDSOK, ...
  bool operator==(const TwainSourceMessage&) const = default;
};

std::vector<TwainSourceMessage> TakeTwainSourceMessages();

}  // namespace plat::testing
