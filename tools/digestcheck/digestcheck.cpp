/*
 * Finds the installed program files under two folders named in the registry and writes one line
 * with a SHA-256 sum, or the reason for its absence, for each name in a fixed list. Run drives it:
 * it reads the roots, opens the listing file and hands the stream to WriteListing, which calls
 * Search and Sha256File name by name. Matches are also echoed to the console while the search
 * runs. The roots must be known before the file is opened, and the stream is closed before its
 * state decides the exit code.
 */
#include "tools/digestcheck/digestcheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <system_error>

#include "errortext/errorbox.h"
#include "platform/registry/registry.h"
#include "platform/win/root.h"
#include "tools/digestcheck/sha256.h"
#include "tools/digestcheck/texts.h"

namespace hv::digestcheck {
namespace fs = std::filesystem;
namespace {

constexpr char kEol[] = "\r\n";
constexpr DWORD kMaxRootBytes = 512;

std::string Fill(const char* text, const std::vector<std::string>& values) {
    return hv::errortext::SubstituteValues(text, values);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::optional<std::string> ReadRoot(const char* key, const char* valueName) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    // The size passed to the query is this buffer's, so a longer value makes the query fail and
    // the root stays unknown. A terminating null that is stored counts too: 511 characters and the
    // null just fit.
    char buffer[kMaxRootBytes];
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    const LONG rc = RegQueryValueExA(handle, valueName, nullptr, &type,
                                     reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    // A registry string need not end in a null, so the length is bounded by the bytes received.
    // The slash is added without looking for one: "/opt/suite/" becomes "/opt/suite//".
    return std::string(buffer, ::strnlen(buffer, size)) + "/";
}

// A folder to enter: a real one, not a link (a link back up would never end).
bool IsFolder(const fs::directory_entry& entry) {
    std::error_code ec;
    // symlink_status describes the link itself, so a link to a folder is not reported as a
    // directory here.
    return entry.symlink_status(ec).type() == fs::file_type::directory;
}

bool IsLinkToFolder(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_symlink(ec) && entry.is_directory(ec);
}

// The remainder keeps the field at two digits and inside the buffer: 3 gives "03".
std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

}  // namespace

std::vector<std::string> FileNames() {
    std::vector<std::string> names;
    const std::string list = kFileList;
    std::size_t start = 0;
    // With "a, b" the separator is found at 1, "a" is stored and start moves to 3. The last name
    // has no separator after it and is added below the loop.
    for (std::size_t at; (at = list.find(", ", start)) != std::string::npos; start = at + 2)
        names.push_back(list.substr(start, at - start));
    names.push_back(list.substr(start));
    return names;
}

Roots ReadRoots() {
    // Opening the registry would make a store under a root that does not exist (the home
    // folder's default root): without a store there is nothing installed to read.
    std::error_code ec;
    if (!fs::exists(hv::RegistryDir() / "registry.db", ec)) return {};
    // The null value name asks for the key's default value.
    return Roots{ReadRoot(kGdxKey, kGdxValue), ReadRoot(kSuiteKey, nullptr)};
}

std::optional<std::string> Search(const std::string& folder, const std::string& name,
                                  std::ostream& console) {
    const std::string wanted = Lower(name);
    std::optional<std::string> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that cannot be opened leaves ec set and skips the loop. An error while advancing
    // ends it and keeps what was found so far.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string entryName = it->path().filename().string();
        if (IsFolder(*it)) {
            if (entryName.empty() || entryName[0] == '.') continue;
            // Each later subfolder with a match replaces the earlier result, and the loop goes on
            // because a direct match may still follow.
            if (auto below = Search(folder + entryName + "/", name, console)) found = below;
        } else if (!IsLinkToFolder(*it) && Lower(entryName) == wanted) {
            console << wanted << '\n';
            // The name as it is on disk: it may differ in case from the one looked for.
            return folder + entryName;
        }
    }
    return found;
}

std::string ListingFileName(const std::tm& local) {
    // tm_mon counts from 0 and tm_year from 1900, so 11 and 126 become 12 and 2026.
    return "hash" + TwoDigits(local.tm_mday) + TwoDigits(local.tm_mon + 1) +
           std::to_string(local.tm_year + 1900) + TwoDigits(local.tm_hour) +
           TwoDigits(local.tm_min) + TwoDigits(local.tm_sec) + ".txt";
}

std::string DateText(const std::tm& local) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", kDays[local.tm_wday % 7],
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_year + 1900);
    return text;
}

int WriteListing(std::ostream& out, const Roots& roots, const std::tm& local,
                 std::ostream& console) {
    const std::vector<std::string> names = FileNames();
    // Checked before the first write, so the stream stays untouched.
    if (!roots.gdx && !roots.suite) return 1;
    out << Fill(texts::kListingProduced, {DateText(local)}) << kEol << kEol;
    for (const std::string& name : names) {
        std::optional<std::string> file;
        if (roots.gdx) file = Search(*roots.gdx, name, console);
        // The second root is searched only when the first gave nothing, so a file in both is
        // listed from the gdx folder.
        if (!file && roots.suite) file = Search(*roots.suite, name, console);
        if (file) {
            // The name comes from the list, not from the disk, and the text after the colon may be
            // a reason instead of a sum.
            out << name << ':' << Sha256File(*file) << kEol;
        } else {
            out << name << Fill(texts::kFileNotFoundIn, {roots.gdx ? *roots.gdx : *roots.suite});
            if (roots.gdx && roots.suite) out << Fill(texts::kAndFolder, {*roots.suite});
            out << kEol;
        }
    }
    return 0;
}

int Run(std::time_t now, const fs::path& folder, std::ostream& console, std::ostream& errors) {
    const Roots roots = ReadRoots();
    if (!roots.gdx && !roots.suite) {
        // A failed run leaves nothing behind that could pass for a listing.
        std::error_code ec;
        const bool rootThere = fs::is_directory(hv::SystemRoot(), ec);
        errors << Fill(rootThere ? texts::kNoInstallation : texts::kNoRoot,
                       {hv::SystemRoot().string()});
        return 1;
    }
    std::tm local{};
    ::localtime_r(&now, &local);
    const fs::path file = folder / ListingFileName(local);
    // Binary: the line ends are written as CR LF by hand.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        errors << Fill(texts::kCannotCreate, {file.string(), std::strerror(errno)});
        // A stream without a buffer drops what is written to it, while the matches still reach the
        // console.
        std::ostream lost(nullptr);
        WriteListing(lost, roots, local, console);
        return 2;
    }
    const int rc = WriteListing(out, roots, local, console);
    // Closing flushes what is still buffered, so a write error may first show here. Clearing errno
    // keeps an older, unrelated cause out of the message.
    errno = 0;
    out.close();
    if (!out) {
        // The stream keeps no cause of its own: the last system error is the one it met.
        errors << Fill(texts::kCannotWrite,
                       {file.string(), std::strerror(errno != 0 ? errno : EIO)});
        // A cut listing would read as a complete one.
        std::error_code ec;
        fs::remove(file, ec);
        return 2;
    }
    return rc;
}

}  // namespace hv::digestcheck
