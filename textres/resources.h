// The reader the suite uses: a main resource file and an optional language file whose deltas
// are laid over the records read from the main file.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/win/types.h"
#include "textres/message.h"
#include "textres/records.h"
#include "textres/resfile.h"

namespace hv::textres {

// A text setting of the library that a host program may change at any time.
class HV_TEXTRES_EXPORT TextSetting {
public:
    std::string Get() const {
        std::lock_guard lock(m_lock);
        return m_value;
    }
    void Set(std::string v) {
        std::lock_guard lock(m_lock);
        m_value = std::move(v);
    }
    TextSetting& operator=(std::string v) {
        Set(std::move(v));
        return *this;
    }

private:
    mutable std::mutex m_lock;
    std::string m_value;
};

// One argument of FormatString and MsgBox.
using FormatArg = std::variant<long long, unsigned long long, double, std::string>;

// printf-style formatting of a format read from a resource file. Each conversion is checked
// against the type of the argument it takes; a conversion without a matching argument, and
// %n, are written out as they stand instead of being formatted.
HV_TEXTRES_EXPORT std::string FormatChecked(std::string_view format,
                                            const std::vector<FormatArg>& args);

template <class T>
FormatArg ToFormatArg(const T& v) {
    if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
        return std::string(v ? v : "(null)");
    else if constexpr (std::is_same_v<T, bool>)
        return static_cast<long long>(v);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        return static_cast<long long>(v);
    else if constexpr (std::is_integral_v<T>)
        return static_cast<unsigned long long>(v);
    else if constexpr (std::is_enum_v<T>)
        return static_cast<long long>(v);
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<double>(v);
    else if constexpr (std::is_convertible_v<T, std::string_view>)
        return std::string(std::string_view(v));
    else
        static_assert(sizeof(T) == 0, "no format argument of this type");
}

}  // namespace hv::textres

// Language code of the language files ("DEU"); empty: no language file is used.
HV_TEXTRES_EXPORT extern hv::textres::TextSetting g_sLocalExt;
// Text of the open-error message with one %s for the path; empty: "Can't open resource file
// %s.".
HV_TEXTRES_EXPORT extern hv::textres::TextSetting g_sErrOpenCsr;

// The language file of a main file: "<folder><code>/<name>.<code>" (folder up to the last
// "/" or "\", else up to the last ":"; the separator after the code is the one the folder
// ends with, "/" when there is none).
HV_TEXTRES_EXPORT std::string GetLangSupportFilePath(const char* path, const char* languageCode);

class HV_TEXTRES_EXPORT CKVRResources {
public:
    CKVRResources() = default;
    virtual ~CKVRResources();
    CKVRResources(const CKVRResources&) = delete;
    CKVRResources& operator=(const CKVRResources&) = delete;

    virtual BOOL OpenResources(const char* path, BOOL withLanguage, BOOL reportErrors);
    // Closes both files; directories and name tables stay loaded.
    virtual void CloseResources();

    // The id of the record with that name in the main file, KVR_NO_ID when absent (with the
    // message "%s : resource %s not found" when context is not null).
    WORD Lookup(const char* name, const char* context);
    std::string GetString(WORD id);
    std::string GetString(const char* name);
    std::string GetStringErrorCheck(const char* name, BOOL reportErrors);
    // Any record: the full record from the main file, then its language delta by name.
    BOOL GetResource(CKVRResource* resource, WORD id);

    template <class... Args>
    std::string FormatString(const char* name, const Args&... args) {
        return hv::textres::FormatChecked(GetString(name), {hv::textres::ToFormatArg(args)...});
    }
    // The text of GetString(name), formatted, shown with message-box style type. Returns the
    // button pressed.
    template <class... Args>
    int MsgBox(UINT type, UINT helpId, const char* name, const Args&... args) {
        return ShowFormatted(type, helpId, FormatString(name, args...));
    }

    std::string GetProductName() const { return m_main.GetProductName(); }
    void SetProductName(std::string s) { m_main.SetProductName(std::move(s)); }
    std::string GetProductVer() const { return m_main.GetProductVer(); }
    void SetProductVer(std::string s) { m_main.SetProductVer(std::move(s)); }
    std::string GetInclFileName() const { return m_main.GetInclFileName(); }
    void SetInclFileName(std::string s) { m_main.SetInclFileName(std::move(s)); }
    WORD GetHelpIdBase() const { return m_main.GetHelpIdBase(); }
    WORD GetHelpIDsBase() const { return m_main.GetHelpIdBase(); }
    void SetHelpIdBase(WORD base) { m_main.SetHelpIdBase(base); }

    std::string GetFileName() const;
    void ResDirGetAt(int index, BYTE& type, WORD& id, DWORD& offset) const {
        m_main.ResDirGetAt(index, type, id, offset);
    }
    int ResDirGetLength() const { return m_main.ResDirGetLength(); }

protected:
    CKVRResFile m_main;
    CKVRResFile m_lang;

private:
    int ShowFormatted(UINT type, UINT helpId, const std::string& text);

    mutable std::mutex m_nameLock;  // guards m_sFileName
    std::string m_sFileName;
};
