#include "platform/forms/version.h"

#include <algorithm>
#include <cctype>

namespace hv::forms {

void NormaliseVersion(std::string& version) {
    const auto p = std::find_if(version.begin(), version.end(),
                                [](unsigned char c) { return !std::isdigit(c); });
    if (p == version.end()) return;
    std::string first(version.begin(), p);
    std::string last(p + 1, version.end());
    if (first.size() < 2) first.insert(0, "0");
    if (last.size() < 2) last.insert(0, "0");
    version = first + *p + last;
}

int CompareVersions(std::string a, std::string b, bool* majorDiffers) {
    for (std::string* s : {&a, &b}) {
        for (char& c : *s) c = char(std::toupper(static_cast<unsigned char>(c)));
        NormaliseVersion(*s);
    }
    if (majorDiffers) *majorDiffers = a.substr(0, 2) != b.substr(0, 2);
    // Upper-case ASCII orders digits before letters.
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace hv::forms
