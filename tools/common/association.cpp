// CreateEXEAssociation: the file class with its shell verbs in the registry, and the same
// association as the Linux desktop knows it, in the user's data folder of the system root:
//   <root>/share/mime/packages/<class>.xml     the MIME type application/x-<class> for
//                                              "*.<extension>"
//   <root>/share/applications/<class>.desktop  the program's entry: Exec the open command,
//                                              one desktop action per further verb
//   <root>/share/applications/mimeapps.list    [Default Applications] <type>=<class>.desktop
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win/file_save.h"
#include "platform/win/root.h"
#include "tools/common/registry.h"

namespace hv::tools {

namespace {

constexpr std::int32_t kErrPathFileAccess = 75;

struct Verb {
    std::string name, text, switches;
};

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A menu text without its access-key marks ("&Open" shows as "Open").
std::string MenuName(const std::string& text) {
    std::string out;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '&' && k + 1 < text.size() && text[k + 1] != '&') continue;
        out += text[k];
    }
    return out;
}

std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Desktop entry values carry no line breaks.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

void Save(const std::filesystem::path& file, const std::string& data) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (!SaveFileReplacing(file, data))
        throw RunTimeError(kErrPathFileAccess, "clsRegistry.clsRegistry",
                           "Failed to write the association file '" + file.string() + "'");
}

// mimeapps.list with the type's default set to the entry; other lines stay.
std::string DefaultsWith(const std::filesystem::path& list, const std::string& type,
                         const std::string& entry) {
    std::ifstream in(list);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::ostringstream out;
    bool inDefaults = false, written = false;
    auto writeEntry = [&] {
        if (!written) out << type << "=" << entry << "\n";
        written = true;
    };
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '[') {
            if (inDefaults) writeEntry();
            inDefaults = line == "[Default Applications]";
        } else if (inDefaults && line.rfind(type + "=", 0) == 0) {
            writeEntry();
            continue;
        }
        out << line << "\n";
    }
    if (!inDefaults && !written) out << "[Default Applications]\n";
    writeEntry();
    return out.str();
}

void WriteDesktopAssociation(const std::string& exe, const std::string& className,
                             const std::string& description, const std::string& extension,
                             const std::vector<Verb>& verbs) {
    const std::filesystem::path share = SystemRoot() / "share";
    const std::string type = "application/x-" + Lower(className);
    const std::string entry = className + ".desktop";

    Save(share / "mime" / "packages" / (className + ".xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"" +
             XmlEscaped(type) +
             "\">\n"
             "    <comment>" +
             XmlEscaped(description) +
             "</comment>\n"
             "    <glob pattern=\"*." +
             XmlEscaped(Lower(extension)) +
             "\"/>\n"
             "  </mime-type>\n"
             "</mime-info>\n");

    std::ostringstream d;
    d << "[Desktop Entry]\nType=Application\nName=" << OneLine(description)
      << "\nExec=" << OneLine(exe) << " %f\nMimeType=" << type << ";\nNoDisplay=true\n";
    if (verbs.size() > 1) {
        d << "Actions=";
        for (size_t k = 1; k < verbs.size(); ++k) d << verbs[k].name << ";";
        d << "\n";
    }
    for (size_t k = 1; k < verbs.size(); ++k)
        d << "\n[Desktop Action " << verbs[k].name << "]\nName=" << OneLine(MenuName(verbs[k].text))
          << "\nExec=" << OneLine(exe) << " " << verbs[k].switches << " %f\n";
    Save(share / "applications" / entry, d.str());

    const std::filesystem::path list = share / "applications" / "mimeapps.list";
    Save(list, DefaultsWith(list, type, entry));
}

}  // namespace

void clsRegistry::CreateEXEAssociation(const std::string& sExePath, const std::string& sClassName,
                                       const std::string& sClassDescription,
                                       const std::string& sAssociation,
                                       const std::string& sOpenMenuText, bool bSupportPrint,
                                       const std::string& sPrintMenuText, bool bSupportNew,
                                       const std::string& sNewMenuText, bool bSupportInstall,
                                       const std::string& sInstallMenuText,
                                       std::int32_t lDefaultIconIndex) {
    std::string exe = sExePath;
    const size_t first = exe.find_first_not_of(' ');
    exe =
        first == std::string::npos ? "" : exe.substr(first, exe.find_last_not_of(' ') - first + 1);
    if (exe.empty() || exe.front() != '"') exe.insert(exe.begin(), '"');
    if (exe.size() < 2 || exe.back() != '"') exe.push_back('"');

    valueType_ = REG_SZ;
    valueKey_.clear();
    auto put = [this](const std::string& key, const std::string& text) {
        sectionKey_ = key;
        SetClassValue(text);
    };
    put("." + sAssociation, sClassName);
    put(sClassName, sClassDescription);

    std::vector<Verb> verbs;
    auto verb = [&](const std::string& name, const std::string& text, const std::string& switches) {
        put(sClassName + "\\shell\\" + name, text);
        put(sClassName + "\\shell\\" + name + "\\command",
            exe + (switches.empty() ? "" : " " + switches) + " \"%1\"");
        verbs.push_back({name, text, switches});
    };
    verb("open", sOpenMenuText.empty() ? "&Open" : sOpenMenuText, "");
    if (bSupportPrint) verb("print", sPrintMenuText.empty() ? "&Print" : sPrintMenuText, "/p");
    if (bSupportInstall)
        verb("add", sInstallMenuText.empty() ? "&Install " + sAssociation : sInstallMenuText, "/a");
    if (bSupportNew) verb("new", sNewMenuText.empty() ? "&New" : sNewMenuText, "/n");
    if (lDefaultIconIndex > -1)
        put(sClassName + "\\DefaultIcon", exe + "," + std::to_string(lDefaultIconIndex));

    WriteDesktopAssociation(exe, sClassName, sClassDescription, sAssociation, verbs);
}

}  // namespace hv::tools
