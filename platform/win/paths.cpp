/*
 * Carries out Win32 path, file and module calls on POSIX ones. A path from a caller first gets
 * forward slashes; if it does not exist as written, it is looked up without regard to case through
 * cached folder listings, and the system call then runs on the spelling found. Failures go out
 * through SetLastError, mostly translated from errno. Modules are known by load address:
 * LoadLibraryA enters them in a locked table with a loader handle and a count, which FreeLibrary
 * and GetProcAddress use. Both the listings and the module table are shared by all threads, each
 * under its own lock.
 */
#include "platform/win/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win/root.h"
#include "platform/win/sync.h"

namespace fs = std::filesystem;

namespace {

// The sizes are compared first, so strncasecmp reads neither view past its end; a string_view need
// not be null-terminated.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// Callers that know more than errno tells handle that case themselves before coming here:
// CreateDirectoryA, for one, turns ENOENT into ERROR_PATH_NOT_FOUND. An errno without a case
// becomes ERROR_GEN_FAILURE.
DWORD ErrnoToWin32(int e) {
    switch (e) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// Copies text into a caller's buffer by the common Win32 rule: the length on success, the size
// needed (with the null) when the buffer is too small.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    // The two results differ by the null, so a caller can tell them apart: "/tmp/" gives 5 when it
    // fits in 6 bytes, and 6 when the buffer has only 5.
    if (!buffer || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// A null path becomes the empty path, which ResolvePathNoCase returns unchanged.
fs::path Resolve(LPCSTR p) {
    return hv::ResolvePathNoCase(p ? p : "");
}

}  // namespace

// ---------------------------------------------------------------- path helpers

std::string hv::ToPosixPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\') c = '/';
        // A run of separators becomes one, also at the start and when mixed: "a\\/b" gives "a/b".
        // A trailing separator stays.
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

// Exactly one separator joins the parts, whatever they bring along: "data\" and "\a.ini" give
// "data/a.ini". A folder of "/" is stripped to nothing and gets its slash back from the join, so
// "/" and "a" give "/a".
std::string hv::JoinPath(std::string_view folder, std::string_view name) {
    auto isSep = [](char c) { return c == '/' || c == '\\'; };
    if (folder.empty()) return ToPosixPath(name);
    if (name.empty()) return ToPosixPath(folder);
    std::string_view f = folder, n = name;
    while (!f.empty() && isSep(f.back())) f.remove_suffix(1);
    while (!n.empty() && isSep(n.front())) n.remove_prefix(1);
    return ToPosixPath(std::string(f) + "/" + std::string(n));
}

// Cuts a path into drive, folder, name and extension without changing a character, so the four
// parts put together give the path again. "C:\x\a.tar.gz" gives "C:", "\x\", "a.tar" and ".gz".
// Only the last dot of the last part counts, so "x.d/a" has no extension, while ".rc" has an empty
// name and the extension ".rc".
hv::SplitPathResult hv::SplitPath(std::string_view path) {
    SplitPathResult r;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        r.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    const auto slash = path.find_last_of("/\\");
    std::string_view name = path;
    if (slash != std::string_view::npos) {
        r.dir = std::string(path.substr(0, slash + 1));
        name = path.substr(slash + 1);
    }
    const auto dot = name.find_last_of('.');
    if (dot != std::string_view::npos) {
        r.fname = std::string(name.substr(0, dot));
        r.ext = std::string(name.substr(dot));
    } else {
        r.fname = std::string(name);
    }
    return r;
}

namespace {

// The cast to unsigned char is needed: tolower is undefined for a negative char other than EOF,
// and bytes from 0x80 up are negative where char is signed.
std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Folder listings by lower-cased name, so that a name looked up again and again (a missing INI
// file read for every setting) lists its folder once. A listing is used only while the folder's
// change time is what it was and lies well before the listing was taken: a change within the
// file system's timestamp tick could otherwise go unseen.
class FolderListings {
public:
    // The entry's name as the folder spells it; nothing when the folder cannot be listed.
    std::optional<std::optional<std::string>> Find(const fs::path& folder, std::string_view name) {
        // The stamp is taken before the folder is read. A change made during the reading then
        // gives the folder a newer time than the stamp, and the next lookup lists it again.
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
        const Stamp stamp{st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
        const std::string key = LowerCase(name);
        {
            // The lock covers only the look into the map, not the reading of the folder, so one
            // slow folder does not hold up lookups in others. Two threads may list the same folder
            // at once; the later result is kept.
            std::lock_guard lock(mutex_);
            auto it = listings_.find(folder.string());
            if (it != listings_.end() && it->second.stamp == stamp && it->second.settled) {
                auto hit = it->second.names.find(key);
                // A value holding an empty optional: the folder was listed and has no such name.
                // Plain nullopt would send the caller on to search the folders above.
                if (hit == it->second.names.end()) return std::optional<std::string>();
                return hit->second;
            }
        }
        Listing listing{stamp, Settled(st), {}};
        // Read as the system gives it: a path object for each entry costs the listing of a
        // program folder more than the system's work.
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
        if (!dir) return std::nullopt;
        for (;;) {
            // readdir returns null both at the end and on an error, and only errno tells them
            // apart. It is cleared before each call because work on the previous entry may have
            // set it.
            errno = 0;
            const dirent* e = ::readdir(dir.get());
            if (!e) break;
            const std::string_view entry = e->d_name;
            if (entry == "." || entry == "..") continue;
            // Several spellings of one name: the smallest, whatever the folder's order.
            auto [at, added] = listing.names.emplace(LowerCase(entry), entry);
            // With "Setup.ini" and "SETUP.INI" in one folder the result is "SETUP.INI", as upper
            // case sorts before lower case.
            if (!added && entry < at->second) at->second = entry;
        }
        // A listing that broke off is not stored, or names it missed would count as absent from
        // then on.
        if (errno != 0) return std::nullopt;
        std::optional<std::string> found;  // the folder was listed
        if (auto hit = listing.names.find(key); hit != listing.names.end()) found = hit->second;
        std::lock_guard lock(mutex_);
        // The map is simply emptied when full, which bounds its size; the folders still in use are
        // listed once more. A folder already in the map can trigger this too.
        if (listings_.size() >= kMostFolders) listings_.clear();
        // An unsettled listing is stored as well, but Find does not use it; the next lookup lists
        // the folder again and may then find it settled.
        listings_[folder.string()] = std::move(listing);
        return found;
    }

private:
    // Device and inode are part of the stamp because the map's key is the path as given: after a
    // change of the current folder, "." names another folder, and its inode shows that.
    struct Stamp {
        dev_t dev;
        ino_t ino;
        time_t sec;
        long nsec;
        bool operator==(const Stamp&) const = default;
    };
    struct Listing {
        Stamp stamp;
        bool settled;
        std::map<std::string, std::string> names;
    };
    static constexpr std::size_t kMostFolders = 64;

    // True when the folder last changed at least two seconds ago.
    static bool Settled(const struct stat& st) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // Only whole seconds are compared: a change at 10.9 counts as settled from 12.0 on. A
        // change time in the future gives a negative difference and is not settled.
        return now.tv_sec - st.st_mtim.tv_sec >= 2;
    }

    std::mutex mutex_;  // guards listings_
    std::map<std::string, Listing> listings_;
};

FolderListings& Listings() {
    static FolderListings listings;
    return listings;
}

}  // namespace

// The exact spelling wins over the listing, so where "a.ini" and "A.INI" both exist each can still
// be reached. The link itself is examined, not its target, so a dangling symbolic link counts as
// found.
std::optional<fs::path> hv::FindFileNoCase(const fs::path& folder, std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path exact = folder / std::string(name);
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    return FindListedNoCase(folder, name).entry;
}

hv::ListedName hv::FindListedNoCase(const fs::path& folder, std::string_view name) {
    ListedName out;
    if (name.empty()) return out;
    // An empty folder means the current one and is listed as ".", but the result is built on the
    // folder as given, so a relative name stays relative without a "./" in front.
    const auto found = Listings().Find(folder.empty() ? fs::path(".") : folder, name);
    out.folderListed = found.has_value();
    if (found && *found) out.entry = folder / **found;
    return out;
}

namespace {

// A path not found as written, resolved without regard to case.
fs::path ResolveMissing(const fs::path& p) {
    const fs::path name = p.filename();
    if (!name.empty() && name != "." && name != "..") {
        // Mostly the folder is right and only the file is missing or spelt otherwise: its
        // listing answers without another look for the file or one at each folder above.
        const hv::ListedName listed = hv::FindListedNoCase(p.parent_path(), name.string());
        // With the folder listed, the answer is final: the entry as the folder spells it, or p
        // unchanged when there is none, so that a file about to be created keeps the spelling
        // asked for.
        if (listed.folderListed) return listed.entry ? *listed.entry : p;
    }
    // The folder could not be listed, so the path is rebuilt from the top, each part in the
    // spelling found on disk. "/Data/Ini/new.txt" with only "/data/ini" present becomes
    // "/data/ini/new.txt". From the first part that is not found the rest is taken over as
    // written, as nothing below it can exist.
    fs::path out;
    bool resolving = true;
    for (const auto& part : p) {
        if (!resolving || part == p.root_path() || part == "." || part == "..") {
            out /= part;
            continue;
        }
        if (auto found = hv::FindFileNoCase(out, part.string())) {
            out = *found;
        } else {
            out /= part;
            resolving = false;
        }
    }
    return out;
}

}  // namespace

// An existing path costs one look and comes back as written apart from its separators. The result
// need not exist: callers that create something use it as the place to create it.
fs::path hv::ResolvePathNoCase(std::string_view path) {
    const fs::path p(ToPosixPath(path));
    std::error_code ec;
    if (p.empty() || fs::exists(fs::symlink_status(p, ec))) return p;
    return ResolveMissing(p);
}

// ---------------------------------------------------------------- files and folders

BOOL PathFileExistsA(LPCSTR pszPath) {
    if (!pszPath || !*pszPath) return FALSE;
    std::error_code ec;
    // exists follows links here, so a dangling symbolic link gives FALSE although Resolve finds
    // it.
    return fs::exists(Resolve(pszPath), ec) ? TRUE : FALSE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    // As written first: a missing file is looked for once, then only its folder's listing.
    const fs::path written(hv::ToPosixPath(lpFileName));
    struct stat st {};
    if (::stat(written.c_str(), &st) != 0) {
        int error = errno;
        // Only ENOENT can come from a wrong spelling; for any other error the path stays as
        // written and the first errno is reported. If the lookup finds no other spelling, the
        // second stat is skipped.
        const fs::path other =
            error == ENOENT && !written.empty() ? ResolveMissing(written) : written;
        if (other == written || ::stat(other.c_str(), &st) != 0) {
            if (other != written) error = errno;
            SetLastError(ErrnoToWin32(error));
            return INVALID_FILE_ATTRIBUTES;
        }
    }
    DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // Looks at the owner's write bit alone, not at whether this process may write the file.
    if ((st.st_mode & S_IWUSR) == 0) a |= FILE_ATTRIBUTE_READONLY;
    const std::string name = fs::path(lpFileName).filename().string();
    if (!name.empty() && name[0] == '.') a |= FILE_ATTRIBUTE_HIDDEN;
    return a;
}

BOOL CreateDirectoryA(LPCSTR lpPathName, void*) {
    if (!lpPathName || !*lpPathName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::mkdir(Resolve(lpPathName).c_str(), 0777) != 0) {
        // For mkdir ENOENT means that a folder above is missing, which Win32 reports as a path
        // error, not a file error. A folder that exists in another case is found by Resolve and
        // gives ERROR_ALREADY_EXISTS.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToWin32(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) {
    if (!lpPathName || ::rmdir(Resolve(lpPathName).c_str()) != 0) {
        SetLastError(lpPathName ? ErrnoToWin32(errno) : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const fs::path p = Resolve(lpFileName);
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder is deleted as a link, while a
    // real folder is refused.
    if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(p.c_str()) != 0) {
        SetLastError(ErrnoToWin32(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    if (!lpExistingFileName || !lpNewFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const fs::path from = Resolve(lpExistingFileName);
    const fs::path to = Resolve(lpNewFileName);
    std::error_code ec;
    // Folders, devices and missing files all end here as not found; a link to a regular file is
    // accepted and its content copied.
    if (!fs::is_regular_file(from, ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (bFailIfExists && fs::exists(to, ec)) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    // Through a temporary file and a rename, so a reader never sees half a copy.
    const fs::path tmp = to.string() + ".hvcopy" + std::to_string(::getpid());
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    // Runs only after a complete copy and replaces an existing target in one step. An error from
    // either call falls into the one branch below, which removes the temporary file.
    if (!ec) fs::rename(tmp, to, ec);
    if (ec) {
        fs::remove(tmp);
        SetLastError(ec.value() == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToWin32(ec.value()));
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    if (!lpExistingFileName || !lpNewFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const fs::path from = Resolve(lpExistingFileName);
    const fs::path to = Resolve(lpNewFileName);
    std::error_code ec;
    // rename would replace an existing target silently, so it is looked for first. The link itself
    // is examined, so a dangling symbolic link also blocks the move.
    if (fs::exists(fs::symlink_status(to, ec))) {
        SetLastError(ERROR_ALREADY_EXISTS);  // MoveFile never replaces
        return FALSE;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        SetLastError(ErrnoToWin32(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    const char* t = std::getenv("TMPDIR");
    std::string dir = t && *t ? t : "/tmp";
    // Callers append a file name directly to the result, so it has to end in a separator.
    if (dir.back() != '/') dir += '/';
    return CopyOut(dir, lpBuffer, nBufferLength);
}

// With uUnique nonzero only the name is built: no file is created and none is looked for. With
// zero the function creates an empty file to reserve the name. lpTempFileName must have room for
// MAX_PATH bytes, as no size is passed.
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                      LPSTR lpTempFileName) {
    if (!lpPathName || !lpTempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string folder = Resolve(lpPathName).string();
    // Only the first three characters of the prefix count, as on Windows.
    const std::string prefix = std::string(lpPrefixString ? lpPrefixString : "").substr(0, 3);
    auto nameOf = [&](UINT n) {
        char hex[16];
        // The low 16 bits in hex without leading zeros: folder "/tmp", prefix "abc" and 0x1A give
        // "/tmp/abc1A.tmp".
        std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
        return hv::JoinPath(folder, prefix + hex + ".tmp");
    };
    if (uUnique != 0) {
        const std::string name = nameOf(uUnique);
        // The null needs a byte too, so MAX_PATH - 1 characters is the longest name that fits.
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return uUnique & 0xFFFF;
    }
    // Mixing the clock with the process id makes processes that start together likely to begin at
    // different numbers. The loop then counts up and wraps from 0xFFFF to 0.
    UINT n = (GetTickCount() ^ static_cast<UINT>(::getpid())) & 0xFFFF;
    for (int tries = 0; tries < 0x10000; ++tries, n = (n + 1) & 0xFFFF) {
        // Zero is the failure result, so it cannot serve as a number.
        if (n == 0) continue;
        const std::string name = nameOf(n);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        // O_EXCL makes the test and the creation one step, so two processes cannot both get the
        // same name.
        const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
            return n;
        }
        // Only a name already taken is worth another number; a missing folder or a lack of rights
        // would fail the same way each time.
        if (errno != EEXIST) {
            SetLastError(errno == ENOENT ? ERROR_DIRECTORY : ErrnoToWin32(errno));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

// Works on the text and the current folder alone: the file need not exist and its case is not
// corrected. "a/../b.txt" in "/home" gives "/home/b.txt".
DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string posix = hv::ToPosixPath(lpFileName);
    std::error_code ec;
    std::string full = fs::absolute(posix, ec).lexically_normal().string();
    if (ec) {
        SetLastError(ErrnoToWin32(ec.value()));
        return 0;
    }
    // lexically_normal keeps a trailing separator for folder paths, as Windows does.
    const DWORD r = CopyOut(full, lpBuffer, nBufferLength);
    // CopyOut returns the length only when it copied, otherwise the length plus one, so this is
    // the test for a filled buffer. Without one there is nothing to point into and *lpFilePart is
    // left alone. A path that ends in a separator has no file part and gets null.
    if (lpFilePart && r == full.size()) {
        const auto slash = full.find_last_of('/');
        *lpFilePart = slash + 1 < full.size() ? lpBuffer + slash + 1 : nullptr;
    }
    return r;
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::error_code ec;
    const std::string cwd = fs::current_path(ec).string();
    if (ec) {
        SetLastError(ErrnoToWin32(ec.value()));
        return 0;
    }
    return CopyOut(cwd, lpBuffer, nBufferLength);
}

// The current folder belongs to the whole process, so this changes how relative paths resolve in
// all threads.
BOOL SetCurrentDirectoryA(LPCSTR lpPathName) {
    if (!lpPathName || ::chdir(Resolve(lpPathName).c_str()) != 0) {
        SetLastError(lpPathName ? ErrnoToWin32(errno) : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- modules

namespace {

// One text per thread, so a failed load elsewhere does not overwrite it. A successful load does
// not clear it, so it means something only right after LoadLibraryA failed.
thread_local std::string t_loaderError;

// Modules loaded through LoadLibraryA: load address -> loader handle and count.
struct LoadedModules {
    std::mutex lock;
    struct Entry {
        void* handle;
        int count;
    };
    std::map<HMODULE, Entry> map;
};
LoadedModules& Loaded() {
    // Allocated once and not destroyed, so destructors that run at program exit can still load and
    // free modules.
    static auto* t = new LoadedModules;
    return *t;
}

// The address is worked out at the first call and kept, since the main program does not move.
HMODULE MainModuleBase() {
    static const HMODULE base = [] {
        HMODULE b = nullptr;
        ::dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* out) {
                // The first object is the main program; its lowest loaded segment is its base.
                ElfW(Addr) lowest = ~ElfW(Addr)(0);
                for (int i = 0; i < info->dlpi_phnum; ++i)
                    if (info->dlpi_phdr[i].p_type == PT_LOAD)
                        lowest = std::min(lowest, info->dlpi_phdr[i].p_vaddr);
                *static_cast<HMODULE*>(out) = reinterpret_cast<HMODULE>(info->dlpi_addr + lowest);
                // A nonzero result ends the walk, so the later objects do not overwrite the base.
                return 1;
            },
            &b);
        return b;
    }();
    return base;
}

// The file a module was loaded from, absolute.
std::optional<std::string> ModulePath(HMODULE h) {
    if (!h || h == MainModuleBase())
        return (hv::ProgramDir() / hv::ExecutablePath().filename()).string();
    Dl_info info{};
    // h must be the exact load address. dladdr also accepts an address inside a module, and
    // without the comparison any pointer into its code would pass for a module handle.
    if (!::dladdr(h, &info) || info.dli_fbase != h || !info.dli_fname || !*info.dli_fname)
        return std::nullopt;
    std::error_code ec;
    return fs::absolute(info.dli_fname, ec).lexically_normal().string();
}

// The loader's handle is opaque, so the way leads over the link map: l_ld points at the module's
// dynamic section, which lies inside the loaded image, and dladdr turns that address into the
// base. The result is the same kind of address that ModulePath compares with.
HMODULE BaseOfHandle(void* handle) {
    link_map* lm = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return nullptr;
    Dl_info info{};
    if (!::dladdr(lm->l_ld, &info)) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

}  // namespace

std::string hv::LastLoaderError() {
    return t_loaderError;
}

// Empty when the link cannot be read, as the error is dropped.
fs::path hv::ExecutablePath() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec);
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    const auto path = ModulePath(hModule);
    if (!path) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A short buffer gets the start of the path, cut but terminated, unlike CopyOut, which then
    // writes nothing. "/opt/x" with nSize 5 gives "/opt" and returns 5. On success the result is
    // always below nSize.
    if (path->size() + 1 > nSize) {
        std::memcpy(lpFilename, path->data(), nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path->c_str(), path->size() + 1);
    // Clears an older error, so a caller that checks GetLastError after the call does not take a
    // complete path for a cut one.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path->size());
}

// Looks only among loaded modules and adds no count, so the result is not to be matched with a
// FreeLibrary.
HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    if (!lpModuleName) return MainModuleBase();
    std::string want = fs::path(hv::ToPosixPath(lpModuleName)).filename().string();
    // Folder and Windows extension are dropped from the wanted name, so "bin\Tools.DLL" is
    // searched as "Tools" and matches a loaded "tools.so".
    if (EndsWithNoCase(want, ".dll") || EndsWithNoCase(want, ".exe")) want.resize(want.size() - 4);
    struct Search {
        std::string want;
        HMODULE found = nullptr;
    } s{want};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* arg) {
            auto* s = static_cast<Search*>(arg);
            if (!info->dlpi_name || !*info->dlpi_name) return 0;
            std::string name = fs::path(info->dlpi_name).filename().string();
            const bool match = EqualNoCase(name, s->want) ||
                               (EndsWithNoCase(name, ".so") &&
                                EqualNoCase(name.substr(0, name.size() - 3), s->want));
            if (!match) return 0;
            ElfW(Addr) lowest = ~ElfW(Addr)(0);
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                    lowest = std::min(lowest, info->dlpi_phdr[i].p_vaddr);
            // Load offset plus lowest segment address, as in MainModuleBase, so both give handles
            // of the same form.
            s->found = reinterpret_cast<HMODULE>(info->dlpi_addr + lowest);
            return 1;
        },
        &s);
    if (!s.found) SetLastError(ERROR_MOD_NOT_FOUND);
    return s.found;
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = hv::ToPosixPath(lpLibFileName);
    // Callers keep asking for the .dll name; the file on disk is looked for with .so in its place.
    if (EndsWithNoCase(name, ".dll")) name.replace(name.size() - 4, 4, ".so");
    fs::path path;
    // A name with a folder is used where it points. A bare name is tried in the program folder,
    // then beside the executable, both without regard to case.
    if (name.find('/') != std::string::npos) {
        path = hv::ResolvePathNoCase(name);
    } else if (auto found = hv::FindFileNoCase(hv::ProgramDir(), name)) {
        path = *found;
    } else if (auto beside = hv::FindFileNoCase(hv::ExecutablePath().parent_path(), name)) {
        path = *beside;
    } else {
        path = name;  // the loader's own search (system libraries)
    }
    // RTLD_NOW makes a missing symbol fail here and not at some later call; RTLD_LOCAL keeps the
    // module's symbols out of later symbol searches. The module's constructors run inside this
    // call, before the table lock is taken, so they may load modules themselves.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = ::dlerror();
        t_loaderError = e ? e : "cannot load module";
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    HMODULE base = BaseOfHandle(handle);
    if (!base) {
        ::dlclose(handle);
        t_loaderError = "cannot locate the loaded module";
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto& t = Loaded();
    std::lock_guard g(t.lock);
    // A new entry starts at 0 and the increment below makes it 1. A second load of the same module
    // finds the entry and makes it 2; its extra loader reference is given back, which cannot
    // unload the module while the first handle is held.
    auto [it, inserted] = t.map.try_emplace(base, LoadedModules::Entry{handle, 0});
    if (!inserted) ::dlclose(handle);  // the loader counts too: keep one handle per module
    ++it->second.count;
    return base;
}

BOOL FreeLibrary(HMODULE hLibModule) {
    void* handle = nullptr;
    {
        auto& t = Loaded();
        std::lock_guard g(t.lock);
        auto it = t.map.find(hLibModule);
        if (it == t.map.end()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        // Two loads need two calls: the first leaves the count at 1, the second removes the entry
        // and closes the one handle kept. Handles that did not come from LoadLibraryA are refused
        // above.
        if (--it->second.count == 0) {
            handle = it->second.handle;
            t.map.erase(it);
        }
    }
    if (handle) ::dlclose(handle);  // outside the lock: destructors of the module run here
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    // Win32 callers may pass an ordinal in place of the name pointer, a number below 0x10000. It
    // has to be caught before dlsym would read it as an address.
    if (!lpProcName || reinterpret_cast<std::uintptr_t>(lpProcName) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);  // ordinals are not offered
        return nullptr;
    }
    void* handle = nullptr;
    // Whether the handle was opened here and must be closed again; one from the table belongs to
    // its entry.
    bool own = false;
    {
        auto& t = Loaded();
        std::lock_guard g(t.lock);
        auto it = t.map.find(hModule);
        if (it != t.map.end()) handle = it->second.handle;
    }
    if (!handle) {
        if (!hModule || hModule == MainModuleBase()) {
            // A null file name gives a handle for the main program, whose symbol search also
            // covers the libraries it was started with.
            handle = ::dlopen(nullptr, RTLD_LAZY);
        } else {
            // A module loaded by other means than LoadLibraryA. RTLD_NOLOAD yields a handle only
            // if it is already in memory, so asking for a function does not load anything.
            Dl_info info{};
            if (::dladdr(hModule, &info) && info.dli_fbase == hModule && info.dli_fname)
                handle = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
        }
        if (!handle) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        own = true;
    }
    void* sym = ::dlsym(handle, lpProcName);
    // Gives back only the reference taken above; the module was loaded before and stays, so sym
    // remains valid.
    if (own) ::dlclose(handle);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}
