#include "platform/win/profile.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/win/file_save.h"
#include "platform/win/paths.h"
#include "platform/win/root.h"
#include "platform/win/sync.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- text model

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Case folding of Windows-1252 letters (ASCII and the Latin-1 range).
unsigned char Fold(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    return c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// One line of the file as it stands on disk: its text and its own line end.
struct RawLine {
    std::string text;
    std::string eol;  // "\r\n", "\n" or "" (a last line without one)
};

enum class Kind { Blank, Comment, Section, Key };

struct Parsed {
    Kind kind = Kind::Blank;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // trimmed
    bool hasValue = false;
};

Parsed Classify(std::string_view text) {
    Parsed p;
    const std::string_view t = Trim(text);
    if (t.empty()) return p;
    if (t.front() == ';') {
        p.kind = Kind::Comment;
        return p;
    }
    if (t.front() == '[') {
        const auto close = t.rfind(']');
        if (close != std::string_view::npos) {
            p.kind = Kind::Section;
            p.name = Trim(t.substr(1, close - 1));
            return p;
        }
    }
    p.kind = Kind::Key;
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) {
        p.name = t;
    } else {
        p.name = Trim(t.substr(0, eq));
        p.value = Trim(t.substr(eq + 1));
        p.hasValue = true;
    }
    return p;
}

struct IniText {
    std::vector<RawLine> lines;
    bool existed = false;

    // The line end most of the file uses; CRLF for a new file.
    std::string Eol() const {
        size_t lf = 0, crlf = 0;
        for (const auto& l : lines) {
            if (l.eol == "\n") ++lf;
            if (l.eol == "\r\n") ++crlf;
        }
        return lf > crlf ? "\n" : "\r\n";
    }

    // Set on texts that are only read: the parsed lines, pointing into `lines`.
    std::vector<Parsed> index;

    void BuildIndex() {
        std::vector<Parsed> built;
        index.clear();
        for (size_t i = 0; i < lines.size(); ++i) built.push_back(At(i));
        index = std::move(built);
    }

    Parsed At(size_t i) const {
        if (!index.empty()) return index[i];
        std::string_view t = lines[i].text;
        if (i == 0 && t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
        return Classify(t);
    }

    // [header, end) of each section whose name matches, in file order.
    std::vector<std::pair<size_t, size_t>> Sections(std::string_view name) const {
        std::vector<std::pair<size_t, size_t>> out;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Parsed p = At(i);
            if (p.kind != Kind::Section || !EqualNoCase(p.name, name)) continue;
            size_t end = i + 1;
            while (end < lines.size() && At(end).kind != Kind::Section) ++end;
            out.emplace_back(i, end);
        }
        return out;
    }

    std::optional<std::pair<size_t, size_t>> FirstSection(std::string_view name) const {
        auto all = Sections(name);
        if (all.empty()) return std::nullopt;
        return all.front();
    }

    std::optional<size_t> FindKey(std::pair<size_t, size_t> sec, std::string_view key) const {
        for (size_t i = sec.first + 1; i < sec.second; ++i) {
            const Parsed p = At(i);
            if (p.kind == Kind::Key && EqualNoCase(p.name, key)) return i;
        }
        return std::nullopt;
    }

    std::string Join() const {
        std::string out;
        for (const auto& l : lines) out += l.text + l.eol;
        return out;
    }
};

IniText Split(const std::string& data) {
    IniText t;
    size_t pos = 0;
    while (pos < data.size()) {
        const size_t nl = data.find('\n', pos);
        RawLine l;
        if (nl == std::string::npos) {
            l.text = data.substr(pos);
            pos = data.size();
        } else {
            size_t end = nl;
            l.eol = "\n";
            if (end > pos && data[end - 1] == '\r') {
                --end;
                l.eol = "\r\n";
            }
            l.text = data.substr(pos, end - pos);
            pos = nl + 1;
        }
        t.lines.push_back(std::move(l));
    }
    return t;
}

// ---------------------------------------------------------------- files

// The file a profile call means: "\" paths taken, a bare name lives in the program folder,
// the last components are matched without regard to case.
std::string ProfileName(LPCSTR lpFileName) {
    std::string p = hv::ToPosixPath(lpFileName);
    if (p.find('/') == std::string::npos) p = (hv::ProgramDir() / p).string();
    return p;
}
std::optional<fs::path> ProfilePath(LPCSTR lpFileName) {
    if (!lpFileName || !*lpFileName) return std::nullopt;
    return hv::ResolvePathNoCase(ProfileName(lpFileName));
}

// Reads the whole file; st (when given) gets the identity of what was read.
IniText Load(const fs::path& path, struct stat* st = nullptr) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return IniText{};
    struct stat own {};
    if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode)) {
        ::close(fd);
        return IniText{};
    }
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (st) *st = own;
    IniText t = Split(data);
    t.existed = true;
    return t;
}

// Parsed files by path, kept while the file on disk is the same (device, inode, size and
// modification time), so that reading many keys of one file does not parse it again and again.
// Our own writes replace the file (new inode), which ends the entry.
class ReadCache {
public:
    // seen: what a stat of the path gave just now, to spare another.
    std::shared_ptr<const IniText> Get(const fs::path& path, const struct stat* seen = nullptr) {
        struct stat now {};
        const bool exists = seen ? (now = *seen, true) : ::stat(path.c_str(), &now) == 0;
        const std::string key = path.string();
        if (exists) {
            std::lock_guard g(lock_);
            auto it = entries_.find(key);
            if (it != entries_.end() && Same(it->second.st, now) && Settled(it->second)) {
                it->second.used = ++clock_;
                return it->second.text;
            }
        }
        struct stat st {};
        const long long readAt = RealtimeNs();
        auto text = std::make_shared<IniText>(Load(path, &st));
        text->BuildIndex();  // after the text has its final place: the index points into it
        if (!text->existed) return text;
        std::lock_guard g(lock_);
        if (entries_.size() >= kMaxEntries && !entries_.count(key)) {
            auto oldest = entries_.begin();
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->second.used < oldest->second.used) oldest = it;
            entries_.erase(oldest);
        }
        entries_[key] = Entry{text, st, readAt, ++clock_};
        return text;
    }

private:
    static bool Same(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    }
    struct Entry {
        std::shared_ptr<const IniText> text;
        struct stat st;
        long long readAt;  // CLOCK_REALTIME ns before the file was read
        unsigned long long used;
    };
    static long long RealtimeNs() {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec * 1000000000LL + ts.tv_nsec;
    }
    // File times advance in coarse steps: a file changed shortly before it was read could be
    // changed again with the same time and size. Such an entry is not trusted; it is read
    // again until the file has been quiet for a while.
    static bool Settled(const Entry& e) {
        const long long mtime = e.st.st_mtim.tv_sec * 1000000000LL + e.st.st_mtim.tv_nsec;
        return e.readAt - mtime > 100000000LL;  // 100 ms
    }
    static constexpr size_t kMaxEntries = 16;
    std::mutex lock_;
    std::map<std::string, Entry> entries_;
    unsigned long long clock_ = 0;
};

ReadCache& Cache() {
    static auto* c = new ReadCache;
    return *c;
}

// Serialises writers of one folder across threads and processes (a lock on the folder
// itself, so no lock files appear beside the user's files).
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) {
        fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        // A writer holds the lock for one small file write; 10 s covers a loaded machine.
        // After that: ERROR_SHARING_VIOLATION.
        const ULONGLONG until = GetTickCount64() + 10000;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || GetTickCount64() >= until) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        locked_ = true;
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// Replaces the file by the text; a crash at any point leaves the old or the new file.
bool Store(const fs::path& path, const IniText& t) {
    using hv::FileSaveResult;
    const FileSaveResult r = hv::SaveFileReplacing(path, t.Join());
    if (r) return true;
    if (r.step == FileSaveResult::kCreate)
        SetLastError(r.error == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    else
        SetLastError(r.error == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    return false;
}

void ForgetMiss(const std::string& name);  // a file this process wrote is no longer missing

// Runs a read-modify-write of one profile file under the folder lock. edit returns false for
// "nothing to change".
template <class Edit>
BOOL Modify(LPCSTR lpFileName, Edit edit) {
    auto path = ProfilePath(lpFileName);
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Write through a symbolic link to the file it names.
    std::error_code ec;
    if (fs::is_symlink(*path, ec)) {
        const fs::path target = fs::canonical(*path, ec);
        if (!ec) *path = target;
    }
    const fs::path folder = path->parent_path();
    if (!fs::is_directory(folder.empty() ? fs::path(".") : folder, ec)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    FolderLock lock(folder);
    if (!lock.Locked()) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    IniText t = Load(*path);
    if (!edit(t)) return TRUE;
    if (!Store(*path, t)) return FALSE;
    ForgetMiss(ProfileName(lpFileName));
    return TRUE;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// ---------------------------------------------------------------- buffers

// A single value: cut to nSize - 1 characters.
DWORD CopyValue(std::string_view v, LPSTR out, DWORD nSize) {
    if (v.size() + 1 <= nSize) {
        std::memcpy(out, v.data(), v.size());
        out[v.size()] = 0;
        return static_cast<DWORD>(v.size());
    }
    std::memcpy(out, v.data(), nSize - 1);
    out[nSize - 1] = 0;
    SetLastError(ERROR_MORE_DATA);
    return nSize - 1;
}

// A list of null-terminated texts followed by a null: cut to nSize - 2 characters and two
// nulls.
DWORD CopyList(const std::vector<std::string>& items, LPSTR out, DWORD nSize) {
    std::string list;
    for (const auto& s : items) {
        list += s;
        list += '\0';
    }
    if (list.size() + 1 <= nSize) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = 0;
        if (list.empty() && nSize >= 2) out[1] = 0;
        return static_cast<DWORD>(list.size());
    }
    if (nSize < 2) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, list.data(), nSize - 2);
    out[nSize - 2] = 0;
    out[nSize - 1] = 0;
    SetLastError(ERROR_MORE_DATA);
    return nSize - 2;
}

std::string_view StripQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// The value of a key, quotes stripped; empty optional when the key is missing or has no "=".
std::optional<std::string> ReadValue(const IniText& t, std::string_view app, std::string_view key) {
    auto sec = t.FirstSection(Trim(app));
    if (!sec) return std::nullopt;
    auto line = t.FindKey(*sec, Trim(key));
    if (!line) return std::nullopt;
    const Parsed p = t.At(*line);
    if (!p.hasValue) return std::nullopt;
    return std::string(StripQuotes(p.value));
}

// Files found missing, by the name the caller gave (absolute, as a bare name's folder is the
// program folder of the moment), so that a missing settings file read key by key is looked
// for once per process. The folder is watched (inotify) before the file is looked for: a file
// created or moved in after the look, or the folder going, is a change of the folder, which
// drops the folder's answers. Without a watch (none to be had, too many folders, or in a forked
// child, which shares the parent's queue of changes) an answer is kept only in a folder whose
// change time lay well before the miss (a file added within the timestamp's tick could go
// unseen), and the folder's identity and change time are compared each time.
class MissingFiles {
public:
    // The folder's watch as it stood before a look for a file: the watch and its count of
    // changes, so that a change drained between the look and its note is not lost.
    struct Look {
        int wd = -1;
        unsigned long long changes = 0;
    };

    MissingFiles() {
        watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        g_watchFd.store(watch_);
        [[maybe_unused]] static const int atFork = ::pthread_atfork(nullptr, nullptr, [] {
            // The child leaves the queue to the parent and compares change times.
            const int fd = g_watchFd.exchange(-1);
            if (fd >= 0) ::close(fd);
        });
    }

    bool Known(const std::string& name) {
        Entry e;
        {
            std::lock_guard g(lock_);
            auto it = entries_.find(name);
            if (it == entries_.end()) return false;
            if (it->second.wd >= 0 && Watching()) {
                DrainChanges();
                return entries_.count(name) > 0;
            }
            e = it->second;
        }
        struct stat now {};
        if (e.wd < 0 && ::stat(e.folder.c_str(), &now) == 0 && Same(e.st, now)) return true;
        std::lock_guard g(lock_);
        entries_.erase(name);
        return false;
    }

    // Watches the folder of name, as named, before the file is looked for.
    Look Watch(const std::string& name) {
        const std::string folder = fs::path(name).parent_path().string();
        std::lock_guard g(lock_);
        if (folder.empty() || !Watching()) return {};
        DrainChanges();  // a folder gone or moved since its watch was made is watched anew
        auto it = folders_.find(folder);
        if (it == folders_.end()) {
            if (folders_.size() >= kMaxFolders) return {};
            const int wd = ::inotify_add_watch(
                watch_, folder.c_str(),
                IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
            if (wd < 0) return {};
            it = folders_.emplace(folder, wd).first;
        }
        return {it->second, changes_[it->second]};
    }

    // The file was not found by a look that followed `look`. Only a folder named exactly as
    // given: one found without regard to case could be shadowed by a new folder of that name.
    void Note(const std::string& name, const Look& look) {
        const fs::path folder = fs::path(name).parent_path();
        if (folder.empty()) return;
        {
            std::lock_guard g(lock_);
            if (look.wd >= 0 && Watching()) {
                DrainChanges();
                auto it = folders_.find(folder.string());
                // Any change of the folder since the look may have made the file.
                if (it == folders_.end() || it->second != look.wd ||
                    changes_[look.wd] != look.changes)
                    return;
                if (entries_.size() >= kMaxEntries) entries_.clear();
                entries_[name] = Entry{folder, {}, look.wd};
                return;
            }
        }
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        if (now.tv_sec - st.st_mtim.tv_sec < 2) return;
        // The file may have appeared after the look and before the folder's stat.
        struct stat file {};
        if (::stat(name.c_str(), &file) == 0) return;
        std::lock_guard g(lock_);
        if (entries_.size() >= kMaxEntries) entries_.clear();
        entries_[name] = Entry{folder, st, -1};
    }

    // A file this process made: whatever the watch has still to tell.
    void Forget(const std::string& name) {
        std::lock_guard g(lock_);
        entries_.erase(name);
    }

private:
    struct Entry {
        fs::path folder;
        struct stat st {};  // the folder's, for an answer kept without a watch
        int wd = -1;        // the folder's watch; -1: none
    };
    static bool Same(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    }
    bool Watching() const { return watch_ >= 0 && g_watchFd.load() == watch_; }
    // Drops the answers of every folder that changed (all of them when changes were lost);
    // a folder that went, or moved, is no longer watched.
    void DrainChanges() {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(watch_, buf, sizeof buf);
            if (n <= 0) return;
            for (ssize_t at = 0; at < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
                at += ssize_t(sizeof(inotify_event) + ev->len);
                if (ev->mask & IN_Q_OVERFLOW) {
                    entries_.clear();
                    for (const auto& [folder, wd] : folders_) ::inotify_rm_watch(watch_, wd);
                    folders_.clear();
                    continue;
                }
                ++changes_[ev->wd];
                std::erase_if(entries_, [&](const auto& kv) { return kv.second.wd == ev->wd; });
                if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    if (ev->mask & IN_MOVE_SELF) ::inotify_rm_watch(watch_, ev->wd);
                    std::erase_if(folders_, [&](const auto& kv) { return kv.second == ev->wd; });
                }
            }
        }
    }
    static constexpr size_t kMaxEntries = 64;
    static constexpr size_t kMaxFolders = 64;
    static inline std::atomic<int> g_watchFd{-1};  // this process's watch, -1 in a child
    int watch_ = -1;
    std::mutex lock_;  // guards entries_, folders_, changes_ and the reads of watch_
    std::map<std::string, Entry> entries_;
    std::map<std::string, int> folders_;         // watched folder -> its watch
    std::map<int, unsigned long long> changes_;  // watch -> changes seen
};

MissingFiles& Misses() {
    static auto* m = new MissingFiles;
    return *m;
}

void ForgetMiss(const std::string& name) {
    Misses().Forget(name);
}

std::shared_ptr<const IniText> LoadForRead(LPCSTR lpFileName) {
    static const auto none = std::make_shared<const IniText>();
    if (!lpFileName || !*lpFileName) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return none;
    }
    auto answer = [](std::shared_ptr<const IniText> t) {
        SetLastError(t->existed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        return t;
    };
    const std::string name = ProfileName(lpFileName);
    if (name.empty() || name.front() != '/')
        return answer(Cache().Get(hv::ResolvePathNoCase(name)));
    if (Misses().Known(name)) return answer(none);
    const MissingFiles::Look look = Misses().Watch(name);
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) return answer(Cache().Get(name, &st));
    const int lookError = errno;
    // Not there as named: another spelling in its folder, or the folder in another spelling.
    const fs::path named(name);
    const hv::ListedName listed =
        hv::FindListedNoCase(named.parent_path(), named.filename().string());
    if (!listed.entry && listed.folderListed) {
        if (lookError == ENOENT) Misses().Note(name, look);
        return answer(none);
    }
    return answer(Cache().Get(listed.entry ? *listed.entry : hv::ResolvePathNoCase(name)));
}

}  // namespace

// ---------------------------------------------------------------- reading

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto text = LoadForRead(lpFileName);
    const IniText& t = *text;
    if (!lpAppName) {
        std::vector<std::string> names;
        for (size_t i = 0; i < t.lines.size(); ++i) {
            const Parsed p = t.At(i);
            if (p.kind == Kind::Section) names.emplace_back(p.name);
        }
        return CopyList(names, lpReturnedString, nSize);
    }
    if (!lpKeyName) {
        std::vector<std::string> keys;
        if (auto sec = t.FirstSection(Trim(lpAppName))) {
            for (size_t i = sec->first + 1; i < sec->second; ++i) {
                const Parsed p = t.At(i);
                if (p.kind == Kind::Key) keys.emplace_back(p.name);
            }
        }
        return CopyList(keys, lpReturnedString, nSize);
    }
    if (auto v = ReadValue(t, lpAppName, lpKeyName)) return CopyValue(*v, lpReturnedString, nSize);
    // The default loses its trailing blanks, as on Windows.
    std::string_view def = lpDefault ? lpDefault : "";
    while (!def.empty() && (def.back() == ' ' || def.back() == '\t')) def.remove_suffix(1);
    SetLastError(ERROR_FILE_NOT_FOUND);  // what Windows reports for a missing key as well
    return CopyValue(def, lpReturnedString, nSize);
}

namespace {

UINT ReadInt(const IniText& t, LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) {
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    const auto v = ReadValue(t, lpAppName, lpKeyName);
    if (!v || v->empty()) return static_cast<UINT>(nDefault);
    // Decimal only, as the Windows reader does: "0x10" reads 0. Wraps like a 32-bit number.
    std::string_view s = *v;
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    UINT n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10 + static_cast<UINT>(c - '0');
    }
    return negative ? 0u - n : n;
}

}  // namespace

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    return ReadInt(*LoadForRead(lpFileName), lpAppName, lpKeyName, nDefault);
}

hv::ProfileSnapshot::ProfileSnapshot(LPCSTR fileName) : text_(LoadForRead(fileName)) {}

UINT hv::ProfileSnapshot::GetInt(LPCSTR appName, LPCSTR keyName, INT nDefault) const {
    return ReadInt(*static_cast<const IniText*>(text_.get()), appName, keyName, nDefault);
}

DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                LPCSTR lpFileName) {
    if (!lpReturnedString || nSize == 0 || !lpAppName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto text = LoadForRead(lpFileName);
    const IniText& t = *text;
    std::vector<std::string> entries;
    if (auto sec = t.FirstSection(Trim(lpAppName))) {
        for (size_t i = sec->first + 1; i < sec->second; ++i) {
            const Parsed p = t.At(i);
            if (p.kind != Kind::Key) continue;
            entries.push_back(p.hasValue ? std::string(p.name) + "=" + std::string(p.value)
                                         : std::string(p.name));
        }
    }
    return CopyList(entries, lpReturnedString, nSize);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

// ---------------------------------------------------------------- writing

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName) {
    if (!lpAppName) {
        if (!lpKeyName && !lpString) return TRUE;  // "flush the cache": nothing is cached
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string app(Trim(lpAppName));
    const std::string key(lpKeyName ? Trim(lpKeyName) : "");
    // A line break would let a value write keys or sections of its own; "=" in a key name
    // could not be read back.
    if (HasLineBreak(app) || HasLineBreak(key) || (lpString && HasLineBreak(lpString)) ||
        key.find('=') != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    if (!lpKeyName) {
        // Delete every section of that name.
        return Modify(lpFileName, [&](IniText& t) {
            auto secs = t.Sections(app);
            for (auto it = secs.rbegin(); it != secs.rend(); ++it)
                t.lines.erase(t.lines.begin() + static_cast<long>(it->first),
                              t.lines.begin() + static_cast<long>(it->second));
            return !secs.empty();
        });
    }
    if (!lpString) {
        return Modify(lpFileName, [&](IniText& t) {
            auto sec = t.FirstSection(app);
            if (!sec) return false;
            auto line = t.FindKey(*sec, key);
            if (!line) return false;
            t.lines.erase(t.lines.begin() + static_cast<long>(*line));
            return true;
        });
    }
    const std::string value(lpString);
    return Modify(lpFileName, [&](IniText& t) {
        const std::string eol = t.Eol();
        auto sec = t.FirstSection(app);
        if (!sec) {
            if (!t.lines.empty() && t.lines.back().eol.empty()) t.lines.back().eol = eol;
            t.lines.push_back({"[" + app + "]", eol});
            t.lines.push_back({key + "=" + value, eol});
            return true;
        }
        if (auto line = t.FindKey(*sec, key)) {
            const Parsed p = t.At(*line);
            if (p.hasValue && p.value == Trim(value)) return false;  // unchanged
            t.lines[*line].text = std::string(p.name) + "=" + value;
            return true;
        }
        // After the last key of the section, else right after its header.
        size_t after = sec->first;
        for (size_t i = sec->first + 1; i < sec->second; ++i)
            if (t.At(i).kind == Kind::Key) after = i;
        if (t.lines[after].eol.empty()) t.lines[after].eol = eol;
        t.lines.insert(t.lines.begin() + static_cast<long>(after) + 1, {key + "=" + value, eol});
        return true;
    });
}

BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) {
    if (!lpAppName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!lpString) return WritePrivateProfileStringA(lpAppName, nullptr, nullptr, lpFileName);
    const std::string app(Trim(lpAppName));
    std::vector<std::string> entries;
    for (const char* p = lpString; *p; p += std::strlen(p) + 1) entries.emplace_back(p);
    if (HasLineBreak(app) || std::any_of(entries.begin(), entries.end(), HasLineBreak)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Modify(lpFileName, [&](IniText& t) {
        const std::string eol = t.Eol();
        std::vector<RawLine> body;
        for (const auto& e : entries) body.push_back({e, eol});
        auto sec = t.FirstSection(app);
        if (!sec) {
            if (!t.lines.empty() && t.lines.back().eol.empty()) t.lines.back().eol = eol;
            t.lines.push_back({"[" + app + "]", eol});
            t.lines.insert(t.lines.end(), body.begin(), body.end());
            return true;
        }
        // The blank lines that end the old body keep separating it from the next section.
        size_t end = sec->second;
        while (end > sec->first + 1 && t.At(end - 1).kind == Kind::Blank) --end;
        if (t.lines[sec->first].eol.empty()) t.lines[sec->first].eol = eol;
        if (end == t.lines.size() && !body.empty() && end > sec->first + 1 &&
            t.lines[end - 1].eol.empty())
            body.back().eol.clear();  // the file ended without a line end: keep it so
        t.lines.erase(t.lines.begin() + static_cast<long>(sec->first) + 1,
                      t.lines.begin() + static_cast<long>(end));
        t.lines.insert(t.lines.begin() + static_cast<long>(sec->first) + 1, body.begin(),
                       body.end());
        return true;
    });
}
