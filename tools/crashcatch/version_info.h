// CFileVersionInfo: the version block of one of our binaries (its fixed version and texts).
#pragma once

#include <string>

#include "platform/win/paths.h"

namespace hv::crashcatch {

class CFileVersionInfo {
public:
    virtual ~CFileVersionInfo() = default;
    virtual void Reset();
    // True when the file carries a version block.
    bool Create(const std::string& path);
    const VS_FIXEDFILEINFO& Fixed() const { return m_fixed; }
    // One of the twelve texts by its key; empty when absent.
    std::string Text(const std::string& key) const;

    static constexpr const char* kKeys[12] = {
        "CompanyName",    "FileDescription",  "FileVersion",  "InternalName",
        "LegalCopyright", "OriginalFileName", "ProductName",  "ProductVersion",
        "Comments",       "LegalTrademarks",  "PrivateBuild", "SpecialBuild"};

private:
    VS_FIXEDFILEINFO m_fixed{};
    std::string m_texts[12];
};

}  // namespace hv::crashcatch
