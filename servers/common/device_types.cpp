/*
 * Translates device-type names to numbers and back, and takes dotted ids apart. The two directions
 * use separate constant tables because several names share a number. The ParseDottedId functions
 * work on the list SplitDots returns, in which empty parts are gone, and read numbers with
 * DecimalPrefix. SplitItemId does not use that list: it goes by position, so an empty part stays
 * in its place.
 */
#include "servers/common/device_types.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

struct TypeName {
    const char* name;
    int number;
};

// In the order names are compared.
constexpr TypeName kNames[] = {
    {"zov", 17},     {"jzov", 18},      {"ysl", 11},    {"bsk", 19},    {"klt", 20},
    {"sundra", 160}, {"vrn", 22},       {"thune", 23},  {"drevo", 24},  {"osvel", 38},
    {"mirel", 25},   {"pentro", 26},    {"lodden", 25}, {"quarne", 27}, {"qef", 16},
    {"xod", 48},     {"xodtobbel", 49}, {"yqe", 64},    {"prn", 129},   {"kzuv", 32},
    {"ozuv", 32},    {"zuv", 32},       {"vyq", 858},   {"vf7", 242},   {"qbxpu", 255},
    {"ambor", 6201}, {"corra", 6202},   {"hoz", 6203},
};

// Number back to name; 6201 to 6203 have none.
constexpr TypeName kNumbers[] = {
    {"zov", 17},    {"jzov", 18},  {"ysl", 11},   {"bsk", 19},       {"klt", 20},   {"sundra", 160},
    {"vrn", 22},    {"thune", 23}, {"drevo", 24}, {"osvel", 38},     {"mirel", 25}, {"pentro", 26},
    {"quarne", 27}, {"qef", 16},   {"xod", 48},   {"xodtobbel", 49}, {"yqe", 64},   {"prn", 129},
    {"zuv", 32},    {"vyq", 858},  {"vf7", 242},  {"qbxpu", 255},
};

// Steps from dot to dot, taking the end of the text as a last dot; start then becomes len + 1 and
// ends the loop. "2..bsk" gives "2" and "bsk", so an empty part moves the later ones forward.
std::vector<CHLVString> SplitDots(const CHLVString& text) {
    std::vector<CHLVString> parts;
    const int len = text.GetLength();
    int start = 0;
    while (start <= len) {
        int dot = text.Find('.', start);
        if (dot < 0) dot = len;
        if (dot > start) parts.push_back(text.Mid(start, dot - start));
        start = dot + 1;
    }
    return parts;
}

}  // namespace

int hv::DecimalPrefix(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Stopping here keeps the next multiplication within long long. The value is already far
        // beyond int, so the digits left unread cannot change the clamped result.
        if (v > LLONG_MAX / 100) break;
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

BOOL DeviceTypeFromName(CHLVString name, int& number) {
    name.MakeLower();
    for (const auto& t : kNames) {
        if (name == t.name) {
            number = t.number;
            return TRUE;
        }
    }
    number = -1;
    return FALSE;
}

// Not an exact inverse of DeviceTypeFromName: "lodden" gives 25, which comes back as "mirel", and
// "kzuv" gives 32, which comes back as "zuv".
BOOL DeviceTypeName(int number, CHLVString& result) {
    for (const auto& t : kNumbers) {
        if (t.number == number) {
            result = t.name;
            return TRUE;
        }
    }
    return FALSE;
}

// Exactly three parts select the long form. Four parts fall to the short one: "1.2.3.bsk" yields
// first 1 and name "2".
BOOL ParseDottedId(CHLVString text, int& first, int& second, CHLVString& name) {
    const auto parts = SplitDots(text);
    if (parts.size() == 3) return ParseDottedId3(text, first, second, name);
    return ParseDottedId2(text, first, name);
}

BOOL ParseDottedId2(CHLVString text, int& first, CHLVString& name) {
    const auto parts = SplitDots(text);
    if (parts.empty()) return FALSE;
    first = hv::DecimalPrefix(parts[0]);
    if (parts.size() < 2) return FALSE;
    name = parts[1];
    return !name.IsEmpty();
}

BOOL ParseDottedId3(CHLVString text, int& first, int& second, CHLVString& name) {
    const auto parts = SplitDots(text);
    if (parts.empty()) return FALSE;
    first = hv::DecimalPrefix(parts[0]);
    if (parts.size() < 2) return FALSE;
    second = hv::DecimalPrefix(parts[1]);
    if (parts.size() < 3) return FALSE;
    name = parts[2];
    return !name.IsEmpty();
}

hv::ItemIdParts hv::SplitItemId(std::string_view id) {
    ItemIdParts out;
    std::string* leading[] = {&out.channel, &out.address, &out.type};
    size_t from = 0;
    for (std::string* part : leading) {
        // "2.15.bsk.a.b" leaves "a.b" as the register part. After a trailing dot, from equals the
        // id's length, where substr still returns an empty part instead of throwing.
        const size_t dot = id.find('.', from);
        *part = id.substr(from, dot == std::string_view::npos ? dot : dot - from);
        if (dot == std::string_view::npos) return out;
        from = dot + 1;
    }
    out.registerPart = id.substr(from);
    return out;
}
