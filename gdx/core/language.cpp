/*
 * Looks up texts in resource files and makes them ready to show. The constructor opens the
 * application's file and throws if it cannot; the handle is held until the destructor. A device's
 * two files are opened and closed by the caller, who passes their handles to each lookup. Found
 * texts are cut at the first NUL and have their written escapes turned into control characters,
 * while missing ones fall back on the key or a readable form of it.
 */
#include "gdx/core/language.h"

#include "errortext/errorbox.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/settings.h"
#include "gdx/core/textresui.h"
#include "platform/forms/vb.h"

namespace gdx {
namespace {

constexpr std::int32_t kErrCannotOpenLanguage = -102;

std::string CutAtNul(const std::string& s) {
    return s.substr(0, s.find('\0'));
}

bool IsCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

// Takes either kind of slash as the folder's end, and an empty folder leaves the bare file name,
// relative to the working directory.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

}  // namespace

cls_Language::cls_Language(const std::string& languageFolder, const std::string& extension)
    : m_folder(languageFolder) {
    textresui::SetLanguage(extension);
    m_app = textresui::OpenResourceFile(Join(m_folder, "Application.csr"));
    if (m_app == 0) {
        // The message is written out here rather than fetched by key, since the file with the
        // texts is the one that did not open. The report is silent; the exception is what tells
        // the caller.
        std::int32_t number = kErrCannotOpenLanguage;
        std::string description =
            "Can't open the language file " + Join(m_folder, "Application.csr") + ".";
        Ctx().Err = {number, description};
        gs_ReportError(number, description, "cls_Language", "Class_Initialize", true);
        throw GdxError(number, description);
    }
}

// Without settings both arguments are empty, so "Application.csr" is looked for without a folder.
cls_Language::cls_Language()
    : cls_Language(Ctx().o_AppSettings ? Ctx().o_AppSettings->LanguageFilePath() : std::string(),
                   Ctx().o_AppSettings ? Ctx().o_AppSettings->fc_GetLanguageExtension(
                                             Ctx().o_AppSettings->Language())
                                       : std::string()) {}

cls_Language::~cls_Language() {
    if (m_app) textresui::CloseResourceFile(m_app);
}

// The search uses the key trimmed and in capitals, but a missing text returns the tag just as it
// was passed.
std::string cls_Language::fc_GetAppCSRString(const std::string& c_CSRTag) const {
    const std::string key = hv::forms::UCase(hv::forms::Trim(c_CSRTag));
    if (key.empty()) return {};
    const std::string text = textresui::GetString(m_app, key);
    if (text.empty()) return c_CSRTag;
    return fc_FormatCSRString(CutAtNul(text));
}

std::string cls_Language::fc_GetDeviceCSRString(const DeviceTextFiles& files,
                                                const std::string& c_CSRTag,
                                                std::int32_t en_CSRTagType) const {
    // A kind other than the two known ones gets 0, the same as a file that is not open, and the
    // tag itself is then shown.
    const std::int32_t handle = en_CSRTagType == kCsrRegister  ? files.Register
                                : en_CSRTagType == kCsrEntries ? files.Entries
                                                               : 0;
    if (handle == 0) return fc_FormatCSRString(c_CSRTag);
    const std::string text = textresui::GetString(handle, c_CSRTag);
    if (!text.empty()) return fc_FormatCSRString(CutAtNul(text));
    // The file is open but has no text for the tag, so the tag is made readable instead.
    return fc_FormatCSRString(ReadableKey(c_CSRTag, en_CSRTagType));
}

// Makes a name from a key: the register key "12-PIDGain" becomes "PID Gain", and the entry
// "low_limit" becomes "Low limit".
std::string cls_Language::ReadableKey(const std::string& key, std::int32_t kind) {
    std::string source = key;
    if (kind == kCsrRegister) {
        // A dash in the last place is not counted, as nothing would be left after it. A register
        // key without a usable dash is returned unchanged.
        const std::size_t dash =
            key.size() > 1 ? key.substr(0, key.size() - 1).find('-') : std::string::npos;
        if (dash == std::string::npos) return key;
        source = key.substr(dash + 1);
    }
    std::string out;
    char prev = '\0';
    for (std::size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        if (c == '_') c = ' ';
        if (i == 0 && static_cast<unsigned char>(c) > 90 && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (IsCapital(c) && prev != '\0' && prev != ' ' && i + 1 < source.size() &&
            (static_cast<unsigned char>(source[i + 1]) > 96 || !IsCapital(prev)))
            out += ' ';
        out += c;
        prev = c;
    }
    return out;
}

// A handle of 0 is passed on without an error, since the lookup and the closing both take it as no
// file. The caller must close the pair with s_CloseDeviceCSRFile.
DeviceTextFiles cls_Language::s_OpenDeviceCSRFile(const std::string& deviceType) const {
    DeviceTextFiles files;
    files.Register = textresui::OpenResourceFile(Join(m_folder, deviceType + "_Register.csr"));
    files.Entries = textresui::OpenResourceFile(Join(m_folder, deviceType + "_Entries.csr"));
    return files;
}

// The handles in `files` are not reset, so the caller must not use them afterwards.
void cls_Language::s_CloseDeviceCSRFile(const DeviceTextFiles& files) {
    if (files.Entries) textresui::CloseResourceFile(files.Entries);
    if (files.Register) textresui::CloseResourceFile(files.Register);
}

// Turns a backslash followed by n into CR LF and one followed by t into a tab. Any other
// backslash, also one at the very end, stays as it is.
std::string cls_Language::fc_FormatCSRString(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
            out += text[i + 1] == 'n' ? "\r\n" : "\t";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string cls_Language::fc_SubstituteValuesInString(const std::string& text,
                                                      const std::vector<std::string>& values) {
    return hv::errortext::SubstituteValues(text, values);
}

// Without a loaded language the key itself is returned, so texts can be asked for, and errors
// reported, before o_Language is set.
std::string AppText(const std::string& key) {
    const auto& lang = Ctx().o_Language;
    return lang ? lang->fc_GetAppCSRString(key) : key;
}

}  // namespace gdx
