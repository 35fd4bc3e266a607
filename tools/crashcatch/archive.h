// CrashArchiver: packs a report's files and the installation's files that the archive masks
// select into one zip archive.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tools/crashcatch/settings.h"

namespace hv::crashcatch {

class CrashArchiver {
public:
    explicit CrashArchiver(std::string baseFolder);
    virtual ~CrashArchiver();
    CrashArchiver(const CrashArchiver&) = delete;
    CrashArchiver& operator=(const CrashArchiver&) = delete;

    bool Create(const std::string& archivePath);
    void Close();
    bool AddFiles(const std::string& mask, bool recursive);
    // name empty: the path below the base folder, or the path without its leading "/".
    bool AddFile(const std::string& sourcePath, const std::string& name = {});

private:
    void* m_zip = nullptr;
    std::string m_base;               // ends with "/"
    std::set<std::string> m_folders;  // the folder entries written
};

// The archive step of a report flow: true when the archive was made; the report files are
// deleted once it is closed.
bool BuildArchive(const ReportSettings& settings, const std::string& programPath,
                  const std::string& archivePath, const std::vector<std::string>& reportFiles);

}  // namespace hv::crashcatch
