// A device archive: the files of a folder packed into one ZIP file.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "linkhub/device_work.h"
#include "platform/win/codepage.h"
#include "platform/win/paths.h"
#include "servers/common/log_archive.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

HRESULT ZipFolder(const std::string& zipName, const std::string& folder,
                  std::optional<std::u16string>* smallFiles) {
    namespace fs = std::filesystem;
    smallFiles->reset();
    std::error_code ec;
    const fs::path dir = ResolvePathNoCase(folder);
    const fs::path target = ResolvePathNoCase(zipName);
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    if (ec) return E_SM_INVALID_HANDLE;
    std::sort(files.begin(), files.end());
    // Named only when complete: a failed or killed archive replaces no earlier one and leaves
    // nothing half made at its name.
    const fs::path part = target.string() + ".part";
    CWholeZip archive(target.string());
    if (!archive.zip()) return E_SM_INVALID_HANDLE;
    bool ok = true;
    std::u16string names;
    for (const fs::path& file : files) {
        if (fs::equivalent(file, part, ec) || fs::equivalent(file, target, ec)) continue;
        const auto size = fs::file_size(file, ec);
        if (ec) continue;  // gone meanwhile
        std::FILE* probe = std::fopen(file.c_str(), "rb");
        if (!probe) continue;  // unreadable: left out
        std::fclose(probe);
        if (!AddFileToZip(archive.zip(), file.string(), file.filename().string())) {
            ok = false;
            break;
        }
        if (size <= 4095) {
            if (!names.empty()) names += kArchiveNameSeparator;
            names += ToUtf16(file.filename().string());
        }
    }
    if (!archive.Commit() || !ok) return E_SM_INVALID_HANDLE;
    if (!names.empty()) *smallFiles = names;
    return S_OK;
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
