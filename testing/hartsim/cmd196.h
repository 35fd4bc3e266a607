// The device side of the device-variable pages of commands 196 (read) and 197 (write): a
// request names a page and blocks by index; each block's variables are laid out as the page
// table says. The device keeps every variable's bytes in a store of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>

#include "testing/hartsim/wire.h"
#include "testing/simcore/living.h"

namespace hv::hartsim {

// Device-specific response codes of the two commands.
inline constexpr uint8_t kRcUnknownPage = 11;
inline constexpr uint8_t kRcUnknownIndex = 12;

class PageStore {
public:
    PageStore();
    // Serves one request (the data behind the byte count). Sets *responseCode; the answer
    // data is valid when the code is 0.
    Bytes Read196(const Bytes& request, uint8_t* responseCode);
    Bytes Write197(const Bytes& request, uint8_t* responseCode);

    // Live values filled in at every read: the level (m), the HART time stamp and the echo
    // curve, whose surface peak follows the level.
    void SetLive(float level, uint32_t timeStamp, const simcore::LiveState& live);

    // A variable's stored bytes (empty when the variable does not exist).
    Bytes Get(uint8_t page, uint8_t index, uint8_t var) const;

private:
    Bytes Serve(const Bytes& request, bool write, uint8_t* responseCode);
    std::map<std::tuple<uint8_t, uint8_t, uint8_t>, Bytes> values_;
    Bytes curve_;  // the samples behind page 102 index 13
};

}  // namespace hv::hartsim
