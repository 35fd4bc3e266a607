// clsFileInfo: the version information of any file on disk, with its date and size. Writing
// Path resets every field and reads the file; nothing is kept open. UI thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace curvescope {

class clsFileInfo {
public:
    const std::string& Path() const { return path_; }
    // Looks the file up as a normal file (not hidden, not a folder) and reads it.
    void Path(const std::string& vData);
    // (Re)reads the information of Path; a field that the file does not give keeps its value.
    void GetFileInfo();

    // The zero date (1899-12-30 00:00:00) until a version block was read.
    double FileDate() const { return fileDate_; }
    std::int32_t FileSize() const { return fileSize_; }
    std::string CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
        OriginalFileName, ProductName, ProductVersion, Comments, LegalTrademarks, PrivateBuild,
        SpecialBuild;
    std::string FileType, FileFlags, FileOS;

    std::string sFileSize() const;

private:
    void Reset();

    std::string path_;
    double fileDate_ = 0.0;  // OLE date: days since 1899-12-30
    std::int32_t fileSize_ = 0;
};

// The texts of the fixed block's fields.
std::string FileFlagsText(std::uint32_t flags);
std::string FileOSText(std::uint32_t os);
std::string FileTypeText(std::uint32_t type, std::uint32_t subtype);
// The size as the property shows it, for a size in bytes.
std::string FileSizeText(std::int64_t size);

}  // namespace curvescope
