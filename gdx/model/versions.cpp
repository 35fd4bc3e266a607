/*
 * Compares version texts and creates a missing device description by copying that of a lower
 * version. gfl_AskToCreateIniFile asks the user, fl_CreateIniFile picks the source version and
 * fl_CopyIniFile writes the file. Each of them catches GdxError, reports it and returns its
 * number; the level above throws it again with the text from Ctx().Err. A successful creation
 * stores the installed package version in the registry as a mark, which gfb_IsIniFilesDirty later
 * compares with the installed one.
 */
#include "gdx/model/versions.h"

#include <QDateTime>
#include <QLocale>

#include <charconv>
#include <filesystem>
#include <fstream>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/regop.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/model/videvice.h"
#include "platform/forms/vb.h"
#include "platform/forms/version.h"
#include "platform/win/paths.h"

namespace gdx {

namespace {

const char* const kObject = "bas_IniFileCopy";
const char* const kIniFilesKey = "Software\\Orvik\\IniFiles";

// The failure as the pending error, so that its own description is the reported detail.
void Report(const GdxError& e, const char* procedure, std::string description, bool silent) {
    Ctx().Err = {e.Number(), e.what()};
    gs_ReportError(e.Number(), description, kObject, procedure, silent);
}

void ReportSilently(const GdxError& e, const char* procedure) {
    Report(e, procedure, e.what(), true);
}

std::string IniFilesValue(const char* name) {
    cls_RegOp reg;
    reg.Root(HKEY_LOCAL_MACHINE);
    reg.Key(kIniFilesKey);
    const RegValue v = reg.Value(name);
    return IsEmpty(v) ? std::string() : TextOf(v);
}

// a.b.c.d as a * 1000000 + b * 10000 + c * 100 + d within 32 bits.
std::int32_t PackageNumber(const std::string& dotted) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = dotted.find('.', start);
        // At the last part dot is npos and the length becomes huge, which substr cuts to the end
        // of the text.
        parts.push_back(dotted.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Parts after the fourth are ignored. An empty text yields one empty part and so ends here
    // too.
    if (parts.size() < 4) throw GdxError(9, "Subscript out of range");
    const std::int64_t weights[4] = {1000000, 10000, 100, 1};
    std::int64_t total = 0;
    for (int k = 0; k < 4; ++k) {
        const std::string p = hv::forms::Trim(parts[size_t(k)]);
        std::int64_t n = 0;
        const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), n);
        if (p.empty() || ec != std::errc() || end != p.data() + p.size())
            throw GdxError(13, "Type mismatch");
        // Checking n before it is multiplied keeps the product well within 64 bits. The total is
        // checked after each part: 2148.0.0.0 would be 2148000000, above 2147483647, and is an
        // overflow.
        if (n > INT32_MAX || n < INT32_MIN) throw GdxError(6, "Overflow");
        total += n * weights[k];
        if (total > INT32_MAX || total < INT32_MIN) throw GdxError(6, "Overflow");
    }
    return std::int32_t(total);
}

std::string DescriptionPath(const std::string& stem) {
    return hv::JoinPath(Ctx().o_AppSettings->IniFilePath(), stem + ".ini");
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // With the error code a file system error counts as a missing file and does not throw an
    // exception that the GdxError handlers would miss.
    return std::filesystem::exists(hv::ResolvePathNoCase(path), ec);
}

}  // namespace

std::int32_t fl_FixVersionFormat(std::string& version) {
    hv::forms::NormaliseVersion(version);
    return 0;
}

std::int32_t gfl_VersionComp(const std::string& c_Version1, const std::string& c_Version2,
                             bool& b_MajorDiffers) {
    return hv::forms::CompareVersions(c_Version1, c_Version2, &b_MajorDiffers);
}

std::int32_t gfl_AskToCreateIniFile(cls_VIDevice& device) {
    try {
        const std::string question = cls_Language::fc_SubstituteValuesInString(
            AppText("APPID_MSG_INI_MISSING"),
            {device.DeviceTypeName(), hv::forms::UCase(device.DeviceVersion())});
        // Any answer other than 6 counts as declining, and nothing is created.
        if (gfl_ShellMsgBoxWithLink(question, AppText("APPID_MSG_OPTION_UNAVAILABLE"), 51,
                                    AppText("APPID_GLBLS_LOADINIFAILED_ERRHEAD")) != 6)
            return 0;
        if (const std::int32_t r = fl_CreateIniFile(device.DeviceType(), device.DeviceVersion()))
            throw GdxError(r, Ctx().Err.Description);
        // fl_CreateIniFile leaves the settings' version lists as they were, so they are refreshed
        // here; another caller has to do this itself.
        Ctx().o_AppSettings->s_UpdateDeviceVersions();
        return 1;
    } catch (const GdxError& e) {
        Report(e, "gfl_AskToCreateIniFile", AppText("APPID_ERRSTR_CREATEINIFILEFAILED"), false);
        return e.Number();
    }
}

std::int32_t fl_CreateIniFile(const std::string& c_DeviceType, const std::string& c_Version) {
    try {
        cls_AppSettings& settings = *Ctx().o_AppSettings;
        std::int16_t type = 0;
        for (std::int16_t i = 1; i <= settings.DeviceTypeCount() && type == 0; ++i)
            if (hv::forms::UCase(settings.DeviceType(i)) == hv::forms::UCase(c_DeviceType))
                type = i;
        if (type == 0) throw GdxError(kErrIniUnknownDeviceType, "");
        // The starting value is also the lower bound. With 2A0, 2B0 and 3A0 listed and 2C0 wanted,
        // the choice moves to 2A0, then to 2B0, and 3A0 is passed over as too high.
        std::string choice = "0A0";
        for (std::int16_t j = 1; j <= settings.VersionCount(type); ++j) {
            const std::string& v = settings.Version(type, j);
            if (gfl_VersionComp(v, choice) == 1 && gfl_VersionComp(v, c_Version) == -1) choice = v;
        }
        bool majorDiffers = false;
        gfl_VersionComp(choice, c_Version, majorDiffers);
        // The search looks at all major versions, so the major number is checked afterwards. This
        // also catches an empty search: the choice is then still 0A0, which differs from any
        // wanted version with a major number above 0.
        if (majorDiffers)
            throw GdxError(kErrIniMajorVersionDiffers,
                           "Major version between " + choice + " and " + c_Version +
                               " are different. Not allowed to copy ini file.");
        if (const std::int32_t r = fl_CopyIniFile(c_DeviceType + choice, c_DeviceType + c_Version))
            throw GdxError(r, Ctx().Err.Description);
        cls_RegOp reg;
        reg.Root(HKEY_LOCAL_MACHINE);
        reg.Key(kIniFilesKey);
        // The mark is written only after the copy succeeded. It holds the current package version,
        // so it stops matching once a package with another version is installed.
        reg.Value("DirtyIniFileVersion", RegValue(IniFilesValue("IniFileVersion")));
        return 0;
    } catch (const GdxError& e) {
        ReportSilently(e, "fl_CreateIniFile");
        return e.Number();
    }
}

std::int32_t fl_CopyIniFile(const std::string& c_SourceStem, const std::string& c_NewStem) {
    std::filesystem::path created;
    try {
        const std::string source = DescriptionPath(c_SourceStem);
        const std::string target = DescriptionPath(c_NewStem);
        if (!Exists(source))
            throw GdxError(kErrIniSourceMissing, "Ini file to copy (" + source + ") not found");
        // This must come before the output is opened, since opening it would empty an existing
        // description.
        if (Exists(target))
            throw GdxError(kErrIniTargetExists,
                           "Ini file to create (" + target + ") already exists");
        std::ifstream in(hv::ResolvePathNoCase(source), std::ios::binary);
        if (!in) throw GdxError(75, "Path/File access error");
        std::ofstream out(hv::ToPosixPath(target), std::ios::binary);
        if (!out) throw GdxError(75, "Path/File access error");
        // Set only once the output is open, so that the handler below never deletes a file that
        // was there before this call.
        created = hv::ToPosixPath(target);
        const auto line = [&out](const std::string& text) { out << text << "\r\n"; };
        const QString now =
            QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
        line(";Ini file created by QUORVEL version " + Ctx().o_AppSettings->VersionQVLExe() + ", " +
             now.toStdString());
        line(";Based on " + c_SourceStem);
        line(";" + std::string(74, '='));
        bool versionFound = false, dropNext = false;
        std::string text;
        while (std::getline(in, text)) {
            // The carriage return is removed because the line writer adds its own; otherwise it
            // would be doubled.
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (dropNext) {
                dropNext = false;
                continue;
            }
            // Lines before the version section are trimmed, those after its replaced entry are
            // copied unchanged. The line right after the heading is dropped whatever it holds, its
            // place being taken by the new fileversion.
            if (versionFound) {
                line(text);
            } else if (hv::forms::UCase(hv::forms::Trim(text)) == "[VERSION]") {
                line("[VERSION]");
                line("fileversion=" + hv::forms::LCase(c_NewStem));
                versionFound = dropNext = true;
            } else {
                line(hv::forms::Trim(text));
            }
        }
        // Buffered text may fail to reach the disk only now, so the stream is flushed before its
        // state is tested.
        out.flush();
        if (!out) throw GdxError(61, "Disk full");
        return 0;
    } catch (const GdxError& e) {
        // A half-written copy would be loaded as the device's description next time.
        std::error_code ec;
        // Both streams were closed on leaving the try block. The error code keeps a failed removal
        // from hiding the first error.
        if (!created.empty()) std::filesystem::remove(created, ec);
        ReportSilently(e, "fl_CopyIniFile");
        return e.Number();
    }
}

bool gfb_IsIniFilesDirty() {
    try {
        const std::int32_t installed = PackageNumber(IniFilesValue("IniFileVersion"));
        const std::string dirtyText = IniFilesValue("DirtyIniFileVersion");
        const std::int32_t dirty = dirtyText.empty() ? 0 : PackageNumber(dirtyText);
        return installed == dirty;
    } catch (const GdxError& e) {
        // An installed version that is missing or malformed ends here and gives false.
        ReportSilently(e, "gfb_IsIniFilesDirty");
        return false;
    }
}

}  // namespace gdx
