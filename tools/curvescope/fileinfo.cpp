/*
 * Reads a file's version block, date and size, and turns the block's numbers into words. Setting
 * Path clears the object, refuses hidden, system and folder entries, and hands over to
 * GetFileInfo, which fills the fields in stages and stops where the block has nothing more to
 * give. The free functions translate single values and keep no state.
 */
#include "tools/curvescope/fileinfo.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win/paths.h"
#include "tools/curvescope/texts.h"

namespace curvescope {

namespace {

// One matching bit is enough for Path to refuse the entry.
constexpr DWORD kHiddenSystemFolder = FILE_ATTRIBUTE_HIDDEN | 0x04 | FILE_ATTRIBUTE_DIRECTORY;

double OleDate(const QDateTime& t) {
    // The zero date takes the time zone of t, so that the difference counts local days. In UTC,
    // noon on 1900-01-01 gives 2.5.
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0), t.timeZone());
    return double(zero.msecsTo(t)) / 86400000.0;
}

// "#,##0", "0.00" and "0.0" in the user's locale.
QString Grouped(std::int64_t n) {
    QLocale l;
    // Resets the options so that digits are grouped even if the program's default locale was told
    // to omit separators.
    l.setNumberOptions(QLocale::DefaultNumberOptions);
    return l.toString(qlonglong(n));
}
QString Fixed(double v, int decimals) {
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v, 'f', decimals);
}

}  // namespace

// Bit 0 selects the first name and bit 5 the last; higher bits are ignored. The names are joined
// in bit order with nothing added between them, so 0x05 gives kDebug followed by kPatched, and 0
// gives an empty text.
std::string FileFlagsText(std::uint32_t flags) {
    static const char* const kNames[] = {texts::kDebug,   texts::kPreRel, texts::kPatched,
                                         texts::kPrivate, texts::kInfo,   texts::kSpecial};
    std::string out;
    for (int bit = 0; bit < 6; ++bit)
        if (flags & (1u << bit)) out += kNames[bit];
    return out;
}

std::string FileOSText(std::uint32_t os) {
    // The whole value must match: a known half combined with another one falls to kUnknown.
    switch (os) {
        case 0x00010001:
            return texts::kDOSWin16;
        case 0x00010004:
            return texts::kDOSWin32;
        case 0x00020002:
            return texts::kOS216PM16;
        case 0x00030003:
            return texts::kOS216PM32;
        case 0x00040004:
            return texts::kNTWin32;
        default:
            return texts::kUnknown;
    }
}

std::string FileTypeText(std::uint32_t type, std::uint32_t subtype) {
    static const char* const kDrivers[] = {
        texts::kUnknown2,    texts::kPrinterDrv, texts::kKeyboardDrv, texts::kLanguageDrv,
        texts::kDisplayDrv,  texts::kMouseDrv,   texts::kNetworkDrv,  texts::kSystemDrv,
        texts::kInstallable, texts::kSoundDrv,   texts::kCommDrv};
    switch (type) {
        case 1:
            return texts::kApp;
        case 2:
            return texts::kDLL;
        case 3:
            // The subtype is the index into kDrivers and counts for drivers alone. The range check
            // guards the table's 11 entries: 11 or more gives plain "Driver".
            return std::string("Driver") + (subtype <= 10 ? kDrivers[subtype] : "");
        case 4:
            return texts::kFont;
        case 5:
            return texts::kVxD;
        case 7:
            return texts::kLib;
        default:
            return texts::kUnknown;
    }
}

std::string FileSizeText(std::int64_t size) {
    if (size < 1024) return (Grouped(size) + texts::kBytes).toStdString();
    // Whole kilobytes choose the unit and the decimals, and the shown number is then computed from
    // the bytes. 1536 has k = 1 and shows 1.50 in KB; 1024000 has k = 1000, already counts as MB
    // and shows 0.98.
    const std::int64_t k = size / 1024;
    QString text;
    if (k < 10)
        text = Fixed(double(size) / 1024.0, 2) + texts::kKB;
    else if (k < 1000)
        text = Fixed(double(size) / 1024.0, 1) + texts::kKB;
    else if (k < 10000)
        text = Fixed(double(size) / 1048576.0, 2) + texts::kMB;
    else if (k < 1000000)
        text = Fixed(double(size) / 1048576.0, 1) + texts::kMB;
    else
        text = Fixed(double(size) / 1048576.0 / 1024.0, 2) + texts::kGB;
    return (text + " (" + Grouped(size) + texts::kBytes2).toStdString();
}

void clsFileInfo::Reset() {
    path_.clear();
    fileDate_ = 0.0;
    fileSize_ = 0;
    for (std::string* s :
         {&CompanyName, &FileDescription, &FileVersion, &InternalName, &LegalCopyright,
          &OriginalFileName, &ProductName, &ProductVersion, &Comments, &LegalTrademarks,
          &PrivateBuild, &SpecialBuild, &FileType, &FileFlags, &FileOS})
        s->clear();
}

void clsFileInfo::Path(const std::string& vData) {
    // Clearing comes before the checks, so a refused path leaves an empty object and not the
    // previous file's values.
    Reset();
    const DWORD attributes = GetFileAttributesA(vData.c_str());
    if (vData.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & kHiddenSystemFolder))
        return;
    path_ = vData;
    GetFileInfo();
}

// Date and size are taken after the version block has loaded, so a file without one keeps them at
// zero after Path.
void clsFileInfo::GetFileInfo() {
    if (path_.empty()) return;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path_.c_str(), &handle);
    if (size < 1) return;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path_.c_str(), handle, size, block.data())) return;

    // The version calls take the path as given, while QFileInfo needs it in the host's form.
    const QFileInfo file(QString::fromStdString(hv::ToPosixPath(path_)));
    fileDate_ = OleDate(file.lastModified());
    fileSize_ = std::int32_t(file.size());

    void* data = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), "\\", &data, &length) && data &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
        VS_FIXEDFILEINFO fixed;
        // Copied out because the byte buffer promises no alignment for the structure.
        std::memcpy(&fixed, data, sizeof fixed);
        FileFlags = FileFlagsText(fixed.dwFileFlags);
        FileOS = FileOSText(fixed.dwFileOS);
        FileType = FileTypeText(fixed.dwFileType, fixed.dwFileSubtype);
    }

    // Without a translation entry the twelve texts cannot be addressed; the date, size and fixed
    // fields set above remain.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &data, &length) || !data ||
        length < 4)
        return;
    // Takes the first pair, two little-endian words: the bytes 09 04 B0 04 give language 0x0409
    // and code page 0x04B0, and the block name "040904B0".
    const auto* t = static_cast<const unsigned char*>(data);
    const unsigned language = t[0] | unsigned(t[1]) << 8;
    const unsigned codePage = t[2] | unsigned(t[3]) << 8;
    char blockName[16];
    std::snprintf(blockName, sizeof blockName, "%08X", language * 65536u + codePage);

    const std::pair<const char*, std::string*> names[] = {{"CompanyName", &CompanyName},
                                                          {"FileDescription", &FileDescription},
                                                          {"FileVersion", &FileVersion},
                                                          {"InternalName", &InternalName},
                                                          {"LegalCopyright", &LegalCopyright},
                                                          {"OriginalFileName", &OriginalFileName},
                                                          {"ProductName", &ProductName},
                                                          {"ProductVersion", &ProductVersion},
                                                          {"Comments", &Comments},
                                                          {"LegalTrademarks", &LegalTrademarks},
                                                          {"PrivateBuild", &PrivateBuild},
                                                          {"SpecialBuild", &SpecialBuild}};
    for (const auto& [name, field] : names) {
        const std::string sub = std::string("\\StringFileInfo\\") + blockName + "\\" + name;
        // The copy ends at the first null byte or at the reported length, whichever comes first,
        // so a value without terminator is not read past its end.
        if (VerQueryValueA(block.data(), sub.c_str(), &data, &length) && data)
            *field = std::string(static_cast<const char*>(data),
                                 strnlen(static_cast<const char*>(data), length));
    }
}

std::string clsFileInfo::sFileSize() const {
    return FileSizeText(fileSize_);
}

}  // namespace curvescope
