// cls_Language: gdx's texts by language key. The application text file "Application.csr" of
// the language folder stays open while the object lives; device types' register and entry texts
// come from "<type>_Register.csr" and "<type>_Entries.csr". A missing application key shows as
// the key itself, a missing device key as a readable form of it. No cache: every lookup reads
// the file. UI thread only.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace gdx {

// Kinds of device text (en_CSRTagType).
inline constexpr std::int32_t kCsrRegister = 1;
inline constexpr std::int32_t kCsrEntries = 2;

// The two device text files of one device type; a handle of 0 has no file.
struct DeviceTextFiles {
    std::int32_t Register = 0;
    std::int32_t Entries = 0;
};

// A failure that gdx reports through gs_ReportError: its error number and description.
class GdxError : public std::runtime_error {
public:
    GdxError(std::int32_t number, const std::string& description)
        : std::runtime_error(description), m_number(number) {}
    std::int32_t Number() const { return m_number; }

private:
    std::int32_t m_number;
};

class cls_Language {
public:
    // Opens folder/Application.csr with the language extension; throws GdxError (after a
    // silent report) when it cannot be opened.
    cls_Language(const std::string& languageFolder, const std::string& extension);
    // From o_AppSettings: LanguageFilePath and the extension of Language.
    cls_Language();
    ~cls_Language();
    cls_Language(const cls_Language&) = delete;
    cls_Language& operator=(const cls_Language&) = delete;

    std::string fc_GetAppCSRString(const std::string& c_CSRTag) const;
    std::string fc_GetCSRString(const std::string& c_Identifier) const { return c_Identifier; }
    // The register or entry text of a key from the given device text files.
    std::string fc_GetDeviceCSRString(const DeviceTextFiles& files, const std::string& c_CSRTag,
                                      std::int32_t en_CSRTagType) const;
    std::string fc_GetDeviceCSRStringCfgRpt(const std::string& c_CSRTag,
                                            std::int32_t en_CSRTagType) const {
        return fc_GetDeviceCSRString(m_cfgRpt, c_CSRTag, en_CSRTagType);
    }
    // Opens the device text files of a device type (the device object keeps the handles).
    DeviceTextFiles s_OpenDeviceCSRFile(const std::string& deviceType) const;
    static void s_CloseDeviceCSRFile(const DeviceTextFiles& files);
    void s_OpenDeviceCSRFileCfgRpt(const std::string& c_DeviceType) {
        m_cfgRpt = s_OpenDeviceCSRFile(c_DeviceType);
    }
    void s_CloseDeviceCSRFileCfgRpt() { s_CloseDeviceCSRFile(m_cfgRpt); }

    static std::string fc_FormatCSRString(const std::string& c_CSRString);
    static std::string fc_SubstituteValuesInString(const std::string& c_CSRString,
                                                   const std::vector<std::string>& va_Values);
    // The readable text of a missing device key ("DevInfo-SerialNo" reads "Serial No").
    static std::string ReadableKey(const std::string& key, std::int32_t kind);

private:
    std::string m_folder;
    std::int32_t m_app = 0;
    DeviceTextFiles m_cfgRpt;
};

// The application text of a key from o_Language; the key itself while there is none.
std::string AppText(const std::string& key);

}  // namespace gdx
