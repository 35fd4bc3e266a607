/*
 * Combines a main resource file with an optional language file and turns records into shown texts
 * and messages. A record is read in full from the main file, then the language file's delta for
 * the same name is laid over it. String lookups by name go through the main file's name table and
 * end in that same path. Messages are built by a printf-like formatter that checks every
 * argument's type before the C library sees it.
 */
#include "textres/resources.h"

#include <cstdio>

// Serves as both folder name and file extension of the language file; while it is empty, no
// language file is opened.
hv::textres::TextSetting g_sLocalExt;
// Format of the message for a main file that cannot be opened, with the path as its one argument.
// Empty selects the built-in English text.
hv::textres::TextSetting g_sErrOpenCsr;

namespace hv::textres {

namespace {

// The spec must hold exactly one conversion that fits the type inside arg; FormatChecked sees to
// that before calling.
std::string FormatOne(const std::string& spec, const FormatArg& arg) {
    char small[256];
    int n = std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return std::snprintf(small, sizeof small, spec.c_str(), v.c_str());
            else
                return std::snprintf(small, sizeof small, spec.c_str(), v);
        },
        arg);
    if (n < 0) return spec;
    // snprintf returns the length without the terminator, so 255 characters still fit here and 256
    // need the second pass.
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, n);
    // One byte more for the terminator, which the resize below cuts off again.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                std::snprintf(big.data(), big.size(), spec.c_str(), v.c_str());
            else
                std::snprintf(big.data(), big.size(), spec.c_str(), v);
        },
        arg);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

bool IsInteger(const FormatArg& a) {
    return std::holds_alternative<long long>(a) || std::holds_alternative<unsigned long long>(a);
}

// A width or precision given as "*": an int argument, bounded so that the output stays sane.
bool TakeStar(const std::vector<FormatArg>& args, std::size_t& next, std::string& spec) {
    // A missing or non-integer argument is not consumed, and the whole conversion is then given
    // up.
    if (next >= args.size() || !IsInteger(args[next])) return false;
    long long v = std::holds_alternative<long long>(args[next])
                      ? std::get<long long>(args[next])
                      : static_cast<long long>(std::get<unsigned long long>(args[next]));
    ++next;
    if (v > 4096) v = 4096;
    if (v < -4096) v = -4096;
    // The number is written into the spec in place of the star, so no extra int goes through
    // varargs. A width of -5 turns "%*d" into "%-5d", which aligns left.
    spec += std::to_string(v);
    return true;
}

}  // namespace

// Copies plain text and rebuilds each conversion from parts it recognises. A conversion whose
// argument is missing or of the wrong type appears in the output as it was written: "%s: %d" with
// "a" and "b" gives "a: %d". The refused argument is not used up, so the next conversion can still
// take it.
std::string FormatChecked(std::string_view format, const std::vector<FormatArg>& args) {
    std::string out;
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const char ch = format[i];
        if (ch != '%') {
            out += ch;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // Remembers where the conversion began, for copying it unchanged if it turns out unusable.
        const std::size_t start = i++;
        std::string spec = "%";
        bool ok = true;
        while (i < format.size() &&
               std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
            spec += format[i++];
        if (i < format.size() && format[i] == '*') {
            ++i;
            ok = TakeStar(args, next, spec) && ok;
        } else {
            std::size_t digits = 0;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                // Further digits are skipped but not kept, which bounds the output: "%123456d"
                // pads to 1234.
                if (++digits <= 4) spec += format[i];
                ++i;
            }
        }
        if (i < format.size() && format[i] == '.') {
            spec += format[i++];
            if (i < format.size() && format[i] == '*') {
                ++i;
                ok = TakeStar(args, next, spec) && ok;
            } else {
                std::size_t digits = 0;
                while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                    if (++digits <= 4) spec += format[i];
                    ++i;
                }
            }
        }
        // Length modifiers only say what the caller meant; the argument's own type decides.
        while (i < format.size() &&
               std::string_view("hlLqjztI").find(format[i]) != std::string_view::npos) {
            // I64 and I32 are three characters long and must go as a whole, or their digits would
            // be taken for the conversion letter.
            if (format[i] == 'I' && format.substr(i, 3) == "I64")
                i += 3;
            else if (format[i] == 'I' && format.substr(i, 3) == "I32")
                i += 3;
            else
                ++i;
        }
        // A format that ends inside a conversion gives '\0' here, which no case accepts, so a lone
        // "%" at the end is printed as it stands.
        const char conv = i < format.size() ? format[i] : '\0';
        if (conv) ++i;
        // Chosen after the stars, because they take their arguments before the value does.
        const FormatArg* arg = next < args.size() ? &args[next] : nullptr;
        std::string text;
        if (ok && arg) {
            switch (conv) {
                case 'd':
                case 'i':
                case 'u':
                case 'o':
                case 'x':
                case 'X':
                case 'c':
                    if (IsInteger(*arg)) {
                        ++next;
                        if (conv == 'c') {
                            const long long v =
                                std::holds_alternative<long long>(*arg)
                                    ? std::get<long long>(*arg)
                                    : static_cast<long long>(std::get<unsigned long long>(*arg));
                            // The byte goes out as a one-character string: the same
                            // padding, no varargs type to get wrong.
                            text = FormatOne(spec + 's',
                                             FormatArg(std::string(1, static_cast<char>(v))));
                        } else {
                            // Integers are held as 64-bit values, so "ll" is the length that fits.
                            // With the caller's modifier dropped, "%hd" prints 70000 in full.
                            text = FormatOne(spec + "ll" + conv, *arg);
                        }
                    } else {
                        ok = false;
                    }
                    break;
                case 'e':
                case 'E':
                case 'f':
                case 'F':
                case 'g':
                case 'G':
                case 'a':
                case 'A':
                    // An integer is not converted for a floating-point conversion; handing it to
                    // snprintf as a double would be undefined behaviour.
                    if (std::holds_alternative<double>(*arg)) {
                        ++next;
                        text = FormatOne(spec + conv, *arg);
                    } else {
                        ok = false;
                    }
                    break;
                case 's':
                    if (std::holds_alternative<std::string>(*arg)) {
                        ++next;
                        text = FormatOne(spec + 's', *arg);
                    } else {
                        ok = false;
                    }
                    break;
                default:
                    ok = false;  // %n, %p, wide and unknown conversions
            }
        } else {
            ok = false;
        }
        if (ok)
            out += text;
        else
            out.append(format.substr(start, i - start));
    }
    return out;
}

}  // namespace hv::textres

using hv::textres::ShowMessage;

// Puts the language code in as a folder and as the extension: "res/main.csr" with "de" cuts after
// the slash at 4 and gives "res/de/main.de".
std::string GetLangSupportFilePath(const char* path, const char* languageCode) {
    const std::string p = path ? path : "";
    const std::string code = languageCode ? languageCode : "";
    std::size_t cut = 0;
    char sep = '/';
    const std::size_t slash = p.find_last_of("/\\");
    if (slash != std::string::npos) {
        cut = slash + 1;
        // The new folder is joined with the separator the path already uses, slash or backslash.
        sep = p[slash];
    } else {
        const std::size_t colon = p.rfind(':');
        // A drive without a folder keeps its prefix: "c:main.csr" becomes "c:de/main.de".
        if (colon != std::string::npos) cut = colon + 1;
    }
    std::string name = p.substr(cut);
    // The dot is searched for in the file name alone, so "res.d/main" gives "res.d/de/main.de" and
    // the folder's dot is left alone.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        name += "." + code;
    else
        name = name.substr(0, dot + 1) + code;
    return p.substr(0, cut) + code + sep + name;
}

CKVRResources::~CKVRResources() = default;

BOOL CKVRResources::OpenResources(const char* path, BOOL withLanguage, BOOL reportErrors) {
    if (!m_main.OpenResources(path)) {
        if (reportErrors) {
            std::string format = g_sErrOpenCsr.Get();
            if (format.empty()) format = "Can't open resource file %s.";
            ShowMessage(hv::textres::FormatChecked(format, {std::string(path ? path : "")}), MB_OK);
        }
        return FALSE;
    }
    {
        std::lock_guard lock(m_nameLock);
        // path cannot be null or empty here, since the main file's open has refused both.
        m_sFileName = path;
    }
    const std::string ext = g_sLocalExt.Get();
    // The result is ignored on purpose of the fallback: without a usable language file the main
    // file's texts are shown.
    if (withLanguage && !ext.empty())
        m_lang.OpenResources(GetLangSupportFilePath(path, ext.c_str()).c_str());
    return TRUE;
}

void CKVRResources::CloseResources() {
    // Both directories and name tables stay in memory, so Lookup goes on working while records can
    // no longer be read.
    m_main.CloseFile();
    m_lang.CloseFile();
}

std::string CKVRResources::GetFileName() const {
    std::lock_guard lock(m_nameLock);
    return m_sFileName;
}

// A null context makes a failed lookup silent; the caller then sees just KVR_NO_ID.
WORD CKVRResources::Lookup(const char* name, const char* context) {
    const WORD id = m_main.Lookup(name);
    if (id == KVR_NO_ID && context) {
        ShowMessage(
            hv::textres::FormatChecked("%s : resource %s not found",
                                       {std::string(context), std::string(name ? name : "")}),
            MB_OK | MB_ICONERROR);
    }
    return id;
}

BOOL CKVRResources::GetResource(CKVRResource* resource, WORD id) {
    if (!resource || !m_main.GetResource(resource, id, FALSE)) return FALSE;
    // A language file left closed (by CloseResources or a save) has nothing to add; reading
    // from it would only report corruption.
    if (m_lang.IsOpen()) {
        const WORD ownId = resource->GetId();
        // The two files are matched by name, as the same record may have different ids in them.
        const WORD langId = m_lang.Lookup(resource->GetName().c_str());
        if (langId != KVR_NO_ID) {
            // A damaged delta gives its message but leaves the main file's content in the object,
            // and the call still succeeds.
            m_lang.GetResource(resource, langId, TRUE);
            // Reading the delta put the language file's id into the object. With id 10 in the main
            // file and 25 in the language file, the caller must get 10 back.
            resource->SetId(ownId);
        }
    }
    return TRUE;
}

std::string CKVRResources::GetString(WORD id) {
    CKVRResString s;
    // An absent string and an empty one look the same to the caller.
    if (!GetResource(&s, id)) return {};
    return s.GetShownText();
}

std::string CKVRResources::GetString(const char* name) {
    return GetStringErrorCheck(name, TRUE);
}

std::string CKVRResources::GetStringErrorCheck(const char* name, BOOL reportErrors) {
    BYTE type = 0;
    // Type 0 means the name table does not tell the type (before schema 9); such a name is
    // accepted, and GetString then searches among strings.
    WORD id = m_main.Lookup(name, type);
    // A name of another kind of record does not name a string with the same id.
    if (type != 0 && type != KVR_RES_STRING) id = KVR_NO_ID;
    if (id == KVR_NO_ID) {
        if (reportErrors) {
            ShowMessage(hv::textres::FormatChecked(
                            "String not found.\n\nResource file: %s\nString identifier: %s",
                            {GetFileName(), std::string(name ? name : "")}),
                        MB_OK | MB_ICONERROR);
        }
        return {};
    }
    return GetString(id);
}

int CKVRResources::ShowFormatted(UINT type, UINT helpId, const std::string& text) {
    hv::textres::MessageBoxRequest r;
    // The text is taken as finished and not parsed again, so a percent sign from an inserted
    // argument stays as it is.
    r.text = text;
    r.caption = hv::textres::GetApplicationName();
    r.type = type;
    r.helpId = helpId;
    return ShowMessage(r);
}
