/*
 * Packs files into a zip and names each entry relative to the installation. BuildArchive drives
 * it: Create opens the archive, AddFiles expands each mask from the settings and passes the hits
 * to AddFile, the report files go in under their bare names, and Close finishes the archive. The
 * open zip handle is the shared state: both adding methods return false without it.
 */
#include "tools/crashcatch/archive.h"

#include <fnmatch.h>
#include <strings.h>
#include <zip.h>

#include <deque>
#include <filesystem>

#include "servers/common/log_archive.h"

namespace hv::crashcatch {

namespace fs = std::filesystem;

namespace {

// A listing pattern as the platform's file search takes it: without regard to case, "*.*"
// for every name.
bool Matches(const std::string& pattern, const std::string& name) {
    if (pattern == "*.*") return true;
    // FNM_PERIOD keeps a wildcard from matching a leading dot, so "*.log" does not select ".log";
    // "*.*" above takes such names too.
    return ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

}  // namespace

CrashArchiver::CrashArchiver(std::string baseFolder) : m_base(AddSlash(baseFolder)) {}

CrashArchiver::~CrashArchiver() {
    Close();
}

bool CrashArchiver::Create(const std::string& archivePath) {
    Close();
    m_zip = zipOpen64(archivePath.c_str(), APPEND_STATUS_CREATE);
    return m_zip != nullptr;
}

void CrashArchiver::Close() {
    if (m_zip) zipClose(m_zip, nullptr);
    m_zip = nullptr;
}

bool CrashArchiver::AddFiles(const std::string& mask, bool recursive) {
    if (!m_zip) return false;
    std::deque<std::string> queue{mask};
    while (!queue.empty()) {
        const std::string m = queue.front();
        queue.pop_front();
        const auto slash = m.rfind('/');
        const std::string folder =
            slash == std::string::npos ? std::string() : m.substr(0, slash + 1);
        const std::string pattern = slash == std::string::npos ? m : m.substr(slash + 1);
        std::error_code ec;
        for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!Matches(pattern, name)) continue;
            std::error_code tec;
            if (it->is_directory(tec)) {
                if (recursive) queue.push_back(folder + name + "/*.*");
            } else {
                AddFile(folder + name);
            }
        }
    }
    return true;
}

bool CrashArchiver::AddFile(const std::string& sourcePath, const std::string& given) {
    if (!m_zip) return false;
    std::string name = given;
    if (name.empty()) {
        // With the base "/opt/hv/", "/opt/hv/log/a.txt" becomes "log/a.txt", and "/etc/hosts"
        // outside it becomes "etc/hosts".
        if (sourcePath.size() >= m_base.size() &&
            ::strncasecmp(sourcePath.c_str(), m_base.c_str(), m_base.size()) == 0)
            name = sourcePath.substr(m_base.size());
        else
            name = sourcePath.substr(sourcePath.find_first_not_of('/') == std::string::npos
                                         ? sourcePath.size()
                                         : sourcePath.find_first_not_of('/'));
    }
    const std::string folder = FolderOf(name);
    // One entry a folder, however many of its files follow.
    if (!folder.empty() && m_folders.insert(folder).second)
        AddFolderToZip(m_zip, fs::path(sourcePath).parent_path().string(), folder + "/");
    AddFileToZip(m_zip, sourcePath, name);
    return true;
}

bool BuildArchive(const ReportSettings& settings, const std::string& programPath,
                  const std::string& archivePath, const std::vector<std::string>& reportFiles) {
    const std::string base = BaseFolder(programPath);
    CrashArchiver archiver(base);
    if (!archiver.Create(archivePath)) return false;
    for (const ZipFileSpec& spec : settings.zipSpecs)
        archiver.AddFiles(AbsolutePath(base, spec.mask), spec.recursive);
    for (const std::string& file : reportFiles) archiver.AddFile(file, FileNameOf(file));
    // Closing writes the zip's directory, without which the archive cannot be read, so it comes
    // before the sources are deleted. If Create failed, the early return has kept them.
    archiver.Close();
    for (const std::string& file : reportFiles) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    return true;
}

}  // namespace hv::crashcatch
