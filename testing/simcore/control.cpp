/*
 * Works on a control command already split into words. TakeDeviceWord shortens the list in place,
 * so it belongs before the other two, which find their options by position.
 */
#include "testing/simcore/control.h"

#include "testing/simcore/text.h"

namespace hv::simcore {

bool TakeDeviceWord(std::vector<std::string>& w, size_t count, size_t* index, std::string* reply) {
    // A "dev" with no number behind it stays in the list, and without a match *index keeps the
    // caller's value.
    for (size_t i = 0; i + 1 < w.size(); ++i) {
        long n = 0;
        if (w[i] != "dev" || !ToLong(w[i + 1], &n)) continue;
        if (n < 0 || size_t(n) >= count) {
            *reply = "error no device " + w[i + 1] + "\n";
            return false;
        }
        *index = size_t(n);
        w.erase(w.begin() + long(i), w.begin() + long(i) + 2);
        break;
    }
    return true;
}

std::string ParseFaultWords(const std::vector<std::string>& w, const FaultSyntax& syntax,
                            FaultWords* out) {
    long n = 0;
    size_t i = 2;
    if (w.size() > 1 && w[1] == "code") {
        if (w.size() < 3 || !ToLong(w[2], &n) || n < syntax.codeMin || n > 255)
            return "code needs " + std::to_string(syntax.codeMin) + "-255";
        out->code = uint8_t(n);
        // Here the mode itself is "code" and w[2] its number, so the option pairs start at 3
        // instead of 2.
        i = 3;
    }
    for (; i + 1 < w.size(); i += 2) {
        if (!ToLong(w[i + 1], &n)) return "bad number " + w[i + 1];
        if (w[i] == "count" && n > 0)
            out->count = int(n);
        else if (w[i] == syntax.filterKey && n >= 0 && n <= syntax.filterMax)
            out->filter = int(n);
        else if (w[i] == "after" && n > 0 && n <= 65535)
            out->after = int(n);
        else
            return "bad option " + w[i];
    }
    // Pairs that come out even leave i at the size; "fault x count" stops at i = 2 with 3 words.
    if (i != w.size()) return "option without value";
    return {};
}

std::string HistoryReply(const std::vector<std::string>& w, size_t size,
                         const std::function<std::string(size_t)>& line) {
    long count = 20;
    if (w.size() > 1 && (!ToLong(w[1], &count) || count < 1)) return "error bad count\n";
    std::string out;
    // With 50 requests and a count of 20 this starts at 30; the comparison keeps the unsigned
    // subtraction from wrapping when fewer exist.
    for (size_t i = size > size_t(count) ? size - size_t(count) : 0; i < size; ++i) out += line(i);
    return out + "ok " + std::to_string(size) + "\n";
}

}  // namespace hv::simcore
