// digestcheck: lists the SHA-256 sums of the suite's installed program files, so that a service
// engineer can tell which builds are installed. The two installation folders come from the
// registry of the system root; the listing is a new text file (CR LF line ends) in the working
// folder. One thread, no state beyond a run.
#pragma once

#include <ctime>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace hv::digestcheck {

// The files looked for, in listing order, under the names a staged root holds them: our
// modules end in ".so" where the Windows build's ended in ".dll", our programs have no ".exe",
// the resource library is a part of the platform library. The Windows build's VB resource
// wrapper, its debug-help library and the fieldbus server and module have no counterpart here.
inline constexpr char kFileList[] =
    "libhv_platform.so, prn.so, ysl.so, vrn.so, klt.so, bsk.so, "
    "profilestore.so, linkhub.so, gdx, savedscope, curvescope, "
    "loopgate, busgate, crashcatch, devcatalog.so";

// The registry places of the two folders (HKEY_LOCAL_MACHINE).
inline constexpr char kGdxKey[] = "SOFTWARE\\WOW6432Node\\Orvik\\GDX";
inline constexpr char kGdxValue[] = "App Folder";
inline constexpr char kSuiteKey[] = "SOFTWARE\\WOW6432Node\\Orvik\\Holvista";

// kFileList split at ", ".
std::vector<std::string> FileNames();

// A root is known when its key opens for reading and its value is a string of at most 512
// bytes; it is that string followed by "/".
struct Roots {
    std::optional<std::string> gdx;
    std::optional<std::string> suite;
};
Roots ReadRoots();

// The file called `name` without regard to case in `folder` (ending in "/") or below it: the
// folder it was found in followed by its name as it is on disk. Each match is printed on
// `console` in lower case. A direct match in a folder wins over its subfolders; among
// subfolders the last match in listing order wins.
// Folders whose names begin with "." and links to folders are not entered; an unreadable
// folder holds nothing.
std::optional<std::string> Search(const std::string& folder, const std::string& name,
                                  std::ostream& console);

// "hash" + ddmmyyyyhhmmss + ".txt" of the local time.
std::string ListingFileName(const std::tm& local);
// The 24-character date form: "Sat Dec 19 11:56:27 2026" (day padded with a blank).
std::string DateText(const std::tm& local);

// Writes the whole listing; returns 1 and writes nothing when neither root is known, else 0.
int WriteListing(std::ostream& out, const Roots& roots, const std::tm& local,
                 std::ostream& console);

// The program: the listing of `now` in `folder`. Exit code 0 after a listing, 1 when neither
// root is known (no file is made), 2 when the listing file could not be created (the search
// still runs).
int Run(std::time_t now, const std::filesystem::path& folder, std::ostream& console,
        std::ostream& errors);

}  // namespace hv::digestcheck
