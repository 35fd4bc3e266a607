// Pieces of the control command language both simulators speak: picking the device with
// "dev N", the options of "fault", and the "history [n]" listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hv::simcore {

// Removes the first "dev N" from w into *index. False, with the reply in *reply, when N names
// no device of `count`.
bool TakeDeviceWord(std::vector<std::string>& w, size_t count, size_t* index, std::string* reply);

// The options of "fault <mode> [code N] [count N] [<filter> N] [after N]"; w[0] is "fault",
// w[1] the mode. Fields not given keep their value. "after N" holds the fault back until N
// more requests (of the filter's kind, when one is given) were answered; from then on it
// applies to every request, as a device that falls silent in the middle of a series does.
struct FaultWords {
    uint8_t code = 0;
    int count = -1;
    int filter = -1;
    int after = 0;
};
struct FaultSyntax {
    long codeMin = 0;        // the lowest code "code N" takes (at most 255)
    std::string filterKey;   // "cmd", "fc"
    long filterMax = 65535;  // the highest value of the filter
};
// "" when the words are good, else the reason for the "error" reply.
std::string ParseFaultWords(const std::vector<std::string>& w, const FaultSyntax& syntax,
                            FaultWords* out);

// The reply to "history [n]": the last n (20) of `size` requests, one line each from line(i),
// then "ok <size>".
std::string HistoryReply(const std::vector<std::string>& w, size_t size,
                         const std::function<std::string(size_t)>& line);

}  // namespace hv::simcore
