// The start-up communication check: the protocol choice where so set, the channels of
// disabled servers off and of enabled servers on, shared ports and failures reported, and
// what start-up does next.
#pragma once

#include <functional>
#include <string>

namespace gdx {

// b_OpenCommPref: the user asked for the communication preferences. b_MayAutoSearch: a
// channel was switched on. loadEvent shows one progress line on the splash window.
void s_CheckServerSettings(bool& b_OpenCommPref, bool& b_MayAutoSearch,
                           const std::function<void(const std::string&)>& loadEvent = {});

// The serial FIFO buffers are a setting of the Windows serial driver; the check does not
// apply to a port here and says so.
std::string gs_CheckSerialFifoSettings(const std::string& port);

}  // namespace gdx
