// The settings of one report job ([DEBUG] of the INI file beside the program), the names of the
// files written for one process, and the path operations the reporter uses. Paths use "/";
// values from the INI file may use "\" as well.
#pragma once

#include <string>
#include <vector>

namespace hv::crashcatch {

struct ZipFileSpec {
    std::string mask;  // absolute, or relative to the base folder
    bool recursive = false;
};

struct ReportSettings {
    std::string crashFolder;        // ends with "/"
    std::string versionInfoFolder;  // ends with "/"
    std::string dbgHelpFolder;      // ends with "/"; kept for the INI file, the dump needs none
    int miniDumpLevel = 3;          // 0 writes no dump
    bool makeTxtReport = true;
    bool collectVersionInfo = false;
    bool makeZip = true;
    bool showCrashDialog = true;
    int crashDlgTimeout = 0;  // seconds, 0 for no count-down
    std::vector<ZipFileSpec> zipSpecs;

    void SetDefaults(const std::string& programPath);
    // Overrides from the INI file beside the program, when it exists.
    void Read(const std::string& programPath);
};

// The folder above the program's own one (build and project folders skipped), without a
// trailing "/".
std::string BaseFolder(const std::string& programPath);
// The name itself when it is absolute, else base folder + "/" + name.
std::string AbsolutePath(const std::string& base, const std::string& name);
// The INI file of the program: its path with the extension changed to "INI".
std::string IniFileName(const std::string& programPath);

// A "ZipFilespec" value: a mask (quoted or up to the first comma) and a flag; false when it
// gives no entry.
bool ParseZipFileSpec(const std::string& value, ZipFileSpec& out);

std::string FileNameOf(const std::string& path);
std::string FolderOf(const std::string& path);
std::string AddSlash(const std::string& path);
std::string ChangeExtension(const std::string& path, const std::string& ext);

// Leading blanks, an optional sign, decimal digits up to the first other character; 0 when
// there are none.
long long LeadingInteger(const std::string& text);

}  // namespace hv::crashcatch
