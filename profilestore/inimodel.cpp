#include "profilestore/inimodel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/win/codepage.h"
#include "platform/win/file_save.h"
#include "platform/win/paths.h"

namespace hv::profilestore {

namespace {

char16_t Upper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool EqualAt(std::u16string_view text, size_t pos, std::u16string_view part) {
    for (size_t i = 0; i < part.size(); ++i)
        if (Upper(text[pos + i]) != Upper(part[i])) return false;
    return true;
}

// Takes over a ref-counted object made with new; null when new failed.
template <class T>
Ref<T> MakeRef() {
    return Ref<T>::Adopt(new (std::nothrow) T());
}

// ---- files ----

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Reads a whole regular file. Anything else (a folder, a FIFO, a device) is refused without
// waiting on it: O_NONBLOCK keeps the open of a FIFO from blocking until a writer comes.
bool ReadWholeFile(const std::string& path, std::string* out) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out->clear();
    out->reserve(size_t(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out->append(buf, size_t(n));
    }
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(size_t(n));
    }
    return true;
}

// The file's own bytes replaced where it stands, flushed to disk.
// 0, or the errno of the failed step.
int WriteInPlace(const std::string& path, std::string_view data) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return errno;
    int e = WriteAll(fd.get(), data) && ::fsync(fd.get()) == 0 ? 0 : (errno ? errno : EIO);
    if (::close(fd.Release()) != 0 && e == 0) e = errno;
    return e;
}

// Writes data to path so that the file is either replaced whole or, on failure, left as it
// was (SaveFileReplacing). An existing file we may not write stays refused. Where a rename
// would lose something (other hard links, an owner we cannot give the new file, a folder we
// may not create files in) the target is written in place, as a plain open for writing would.
// 0, or the errno of the failed step.
int WriteFileReplacing(const std::string& path, std::string_view data) {
    std::string target = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return EISDIR;
        if (::access(path.c_str(), W_OK) != 0) return errno;
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        if (st.st_nlink > 1) return WriteInPlace(target, data);
    } else if (struct stat lst{}; ::lstat(path.c_str(), &lst) == 0) {
        return WriteInPlace(path, data);  // a link to a file yet to be made makes it
    }
    FileSaveOptions options;
    options.keepOwner = true;
    const FileSaveResult saved = SaveFileReplacing(target, data, options);
    if (saved.step == FileSaveResult::kCreate || saved.step == FileSaveResult::kOwner)
        return WriteInPlace(target, data);
    return saved ? 0 : saved.error;
}

// A line feed would end the line: the rest would reload as lines of their own. (A CR alone
// stays inside its line.)
bool HasLineFeed(std::u16string_view text) {
    return text.find(u'\n') != std::u16string_view::npos;
}

void AppendAnsi(std::string* out, std::u16string_view text) {
    for (char16_t c : text) {
        const int b = Utf16CharToAnsi(c);
        out->push_back(b < 0 ? '?' : char(b));
    }
}

}  // namespace

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && EqualAt(a, 0, b);
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualAt(text, 0, prefix);
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view part) {
    if (part.size() > text.size()) return false;
    for (size_t pos = 0; pos + part.size() <= text.size(); ++pos)
        if (EqualAt(text, pos, part)) return true;
    return false;
}

bool AnsiFileName(TextArg fileName, std::string* path) {
    if (!fileName || fileName->empty()) return false;
    std::string ansi;
    ansi.reserve(fileName->size());
    for (char16_t c : *fileName) {
        const int b = Utf16CharToAnsi(c);
        // A character the code page lacks would name some other file ("?"), and a null would
        // cut the name short.
        if (b <= 0) return false;
        ansi.push_back(char(b));
    }
    if (ansi.size() > kMaxFileNameBytes) return false;
    // Device-type files are found without regard to case.
    *path = ResolvePathNoCase(ansi).string();
    return true;
}

// ---- IniItem ----

namespace {
HRESULT ReadText(std::mutex& mu, const Text& text, std::u16string* out) {
    if (!out) return E_POINTER;
    std::lock_guard lock(mu);
    if (!text) return E_LINI_OUT_OF_MEMORY;
    *out = *text;
    return S_OK;
}

HRESULT WriteText(std::mutex& mu, Text& text, Text value) {
    const bool set = value.has_value();
    {
        std::lock_guard lock(mu);
        std::swap(text, value);
    }
    return set ? S_OK : E_LINI_OUT_OF_MEMORY;
}
}  // namespace

HRESULT IniItem::GetName(std::u16string* out) const {
    return ReadText(mu_, name_, out);
}
HRESULT IniItem::PutName(Text name) {
    return WriteText(mu_, name_, std::move(name));
}
HRESULT IniItem::GetValue(std::u16string* out) const {
    return ReadText(mu_, value_, out);
}
HRESULT IniItem::PutValue(Text value) {
    return WriteText(mu_, value_, std::move(value));
}

// ---- IniTag ----

Ref<IniItem> IniTag::NewItem() {
    return MakeRef<IniItem>();
}

HRESULT IniTag::AddItem(IniItem* item) {
    if (!item) return E_POINTER;
    Ref<IniItem> ref(item);
    std::lock_guard lock(mu_);
    if (LONG(items_.size()) >= kMaxItems) return E_LINI_ADD_ITEM_FAILED;
    items_.push_back(std::move(ref));
    return S_OK;
}

HRESULT IniTag::GetText(std::u16string* out) const {
    return ReadText(mu_, text_, out);
}
HRESULT IniTag::PutText(Text text) {
    return WriteText(mu_, text_, std::move(text));
}

HRESULT IniTag::GetItemByName(TextArg name, Ref<IniItem>* item) const {
    if (!item) return E_POINTER;
    item->Reset();
    if (!name) return E_LINI_INVALID_ENTRY;
    std::lock_guard lock(mu_);
    for (const auto& it : items_) {
        const bool match =
            it->Read([&](const Text& n, const Text&) { return n && EqualsNoCase(*n, *name); });
        if (match) {
            *item = it;
            return S_OK;
        }
    }
    return E_LINI_ITEM_NOT_FOUND;
}

HRESULT IniTag::AddItem2(Text name, Text value) {
    // A full tag refuses the item before one is made for nothing.
    if (ItemCount() >= kMaxItems) return E_LINI_ADD_ITEM_FAILED;
    Ref<IniItem> item = NewItem();
    if (!item) return E_LINI_INTERNAL_ERROR;
    item->PutName(std::move(name));
    item->PutValue(std::move(value));
    return AddItem(item.get());
}

HRESULT IniTag::RemoveItemByName(TextArg name) {
    if (!name) return E_LINI_INVALID_ENTRY;
    Ref<IniItem> removed;  // released after the lock
    std::lock_guard lock(mu_);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        const bool match =
            (*it)->Read([&](const Text& n, const Text&) { return n && EqualsNoCase(*n, *name); });
        if (match) {
            removed = std::move(*it);
            items_.erase(it);
            return S_OK;
        }
    }
    return E_LINI_ITEM_NOT_FOUND;
}

LONG IniTag::ItemCount() const {
    std::lock_guard lock(mu_);
    return LONG(items_.size());
}

HRESULT IniTag::GetItemByIndex(LONG index, Ref<IniItem>* item) const {
    if (!item) return E_POINTER;
    item->Reset();
    std::lock_guard lock(mu_);
    if (index < 1 || index > LONG(items_.size())) return E_LINI_INDEX_OUT_OF_RANGE;
    *item = items_[size_t(index - 1)];
    return S_OK;
}

HRESULT IniTag::GetItemByKey(TextArg key, Ref<IniItem>* item) const {
    if (!item) return E_POINTER;
    item->Reset();
    if (!key) return E_LINI_INVALID_ENTRY;
    std::u16string listed(*key);
    listed += u',';
    std::lock_guard lock(mu_);
    enum Match { kNone, kLoose, kExact };
    const Ref<IniItem>* loose = nullptr;
    for (const auto& it : items_) {
        const Match m = it->Read([&](const Text& n, const Text& v) {
            // An exact name, or the key at the head of a comma list, names this very entry;
            // a part of a longer name or a key inside the list may belong to another.
            if ((n && EqualsNoCase(*n, *key)) || (v && StartsWithNoCase(*v, listed))) return kExact;
            if ((n && ContainsNoCase(*n, *key)) || (v && ContainsNoCase(*v, listed))) return kLoose;
            return kNone;
        });
        if (m == kExact) {
            *item = it;
            return S_OK;
        }
        if (m == kLoose && !loose) loose = &it;
    }
    if (!loose) return E_LINI_ITEM_NOT_FOUND;
    *item = *loose;
    return S_OK;
}

HRESULT IniTag::RemoveItemByIndex(LONG index) {
    Ref<IniItem> removed;  // released after the lock
    std::lock_guard lock(mu_);
    if (index < 1 || index > LONG(items_.size())) return E_LINI_INDEX_OUT_OF_RANGE;
    removed = std::move(items_[size_t(index - 1)]);
    items_.erase(items_.begin() + (index - 1));
    return S_OK;
}

// ---- IniDocument ----

Ref<IniTag> IniDocument::NewTag() {
    return MakeRef<IniTag>();
}

HRESULT IniDocument::AddTagLocked(Ref<IniTag> tag) {
    if (LONG(tags_.size()) >= kMaxTags) return E_LINI_ADD_TAG_FAILED;
    tags_.push_back(std::move(tag));
    return S_OK;
}

HRESULT IniDocument::AddTag(IniTag* tag) {
    if (!tag) return E_POINTER;
    Ref<IniTag> ref(tag);
    std::lock_guard lock(mu_);
    return AddTagLocked(std::move(ref));
}

HRESULT IniDocument::AddTag2Locked(Text text) {
    if (LONG(tags_.size()) >= kMaxTags) return E_LINI_ADD_TAG_FAILED;
    Ref<IniTag> tag = NewTag();
    if (!tag) return E_LINI_INTERNAL_ERROR;
    // A tag without text could not be found or saved; it is not added.
    if (HRESULT hr = tag->PutText(std::move(text)); FAILED(hr)) return hr;
    return AddTagLocked(std::move(tag));
}

HRESULT IniDocument::AddTag2(Text text) {
    std::lock_guard lock(mu_);
    return AddTag2Locked(std::move(text));
}

Ref<IniTag> IniDocument::FindTagLocked(std::u16string_view name) const {
    for (const auto& tag : tags_) {
        const bool match =
            tag->Read([&](const Text& t, const auto&) { return t && EqualsNoCase(*t, name); });
        if (match) return tag;
    }
    return nullptr;
}

HRESULT IniDocument::GetTagByName(TextArg name, Ref<IniTag>* tag) const {
    if (!tag) return E_POINTER;
    if (!name) return E_LINI_INVALID_ENTRY;
    tag->Reset();
    std::lock_guard lock(mu_);
    *tag = FindTagLocked(*name);
    return *tag ? S_OK : E_LINI_TAG_NOT_FOUND;
}

HRESULT IniDocument::RemoveTagByName(TextArg name) {
    if (!name) return E_LINI_INVALID_ENTRY;
    Ref<IniTag> removed;  // released after the lock
    std::lock_guard lock(mu_);
    for (auto it = tags_.begin(); it != tags_.end(); ++it) {
        const bool match =
            (*it)->Read([&](const Text& t, const auto&) { return t && EqualsNoCase(*t, *name); });
        if (match) {
            removed = std::move(*it);
            tags_.erase(it);
            return S_OK;
        }
    }
    return E_LINI_TAG_NOT_FOUND;
}

LONG IniDocument::TagCount() const {
    std::lock_guard lock(mu_);
    return LONG(tags_.size());
}

HRESULT IniDocument::GetTagByIndex(LONG index, Ref<IniTag>* tag) const {
    if (!tag) return E_POINTER;
    tag->Reset();
    std::lock_guard lock(mu_);
    if (index < 1 || index > LONG(tags_.size())) return E_LINI_INDEX_OUT_OF_RANGE;
    *tag = tags_[size_t(index - 1)];
    return S_OK;
}

HRESULT IniDocument::RemoveTagByIndex(LONG index) {
    Ref<IniTag> removed;  // released after the lock
    std::lock_guard lock(mu_);
    if (index < 1 || index > LONG(tags_.size())) return E_LINI_INDEX_OUT_OF_RANGE;
    removed = std::move(tags_[size_t(index - 1)]);
    tags_.erase(tags_.begin() + (index - 1));
    return S_OK;
}

void IniDocument::Unload() {
    std::vector<Ref<IniTag>> released;  // released after the lock
    std::lock_guard lock(mu_);
    released.swap(tags_);
}

HRESULT IniDocument::Load(TextArg fileName) {
    std::string path, text;
    if (!AnsiFileName(fileName, &path) || !ReadWholeFile(path, &text)) return E_LINI_FILE_ERROR;
    return LoadText(text);
}

HRESULT IniDocument::LoadText(std::string_view text) {
    std::lock_guard lock(mu_);
    return LoadTextLocked(text);
}

HRESULT IniDocument::LoadTextLocked(std::string_view text) {
    Ref<IniTag> current;
    size_t pos = 0;
    while (pos < text.size()) {
        // A line ends at LF, which goes with a CR before it; a line of any length stays one
        // line, so that a long entry is never split into two on the next Save.
        size_t end = text.find('\n', pos);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = next;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        if (line.empty()) continue;

        if (line.front() == '[' && line.back() == ']') {
            current.Reset();
            std::u16string header = ToUtf16(line);
            if (HRESULT hr = AddTag2Locked(header); FAILED(hr)) return hr;
            // A header seen before continues the first tag of that text.
            current = FindTagLocked(header);
            if (!current) return E_LINI_TAG_NOT_FOUND;
            continue;
        }
        if (line.front() == ';') continue;
        if (!current) return E_LINI_PARSE_ERROR;

        const size_t eq = line.find('=');
        std::string_view name = line, value;
        if (eq != std::string_view::npos) {
            name = line.substr(0, eq);
            value = line.substr(eq + 1);
        }
        if (HRESULT hr = current->AddItem2(ToUtf16(name), ToUtf16(value)); FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT IniDocument::SaveText(std::string* out) const {
    if (!out) return E_POINTER;
    out->clear();
    std::lock_guard lock(mu_);
    for (const auto& tag : tags_) {
        const HRESULT hr = tag->Read([&](const Text& text, const std::vector<Ref<IniItem>>& items) {
            if (!text) return E_LINI_OUT_OF_MEMORY;
            if (HasLineFeed(*text)) return E_LINI_INVALID_ENTRY;
            AppendAnsi(out, *text);
            out->append("\r\n");
            for (const auto& item : items) {
                const HRESULT itemHr = item->Read([&](const Text& n, const Text& v) {
                    if (!n || !v) return E_LINI_OUT_OF_MEMORY;
                    if (HasLineFeed(*n) || HasLineFeed(*v)) return E_LINI_INVALID_ENTRY;
                    AppendAnsi(out, *n);
                    out->push_back('=');
                    AppendAnsi(out, *v);
                    out->append("\r\n");
                    return S_OK;
                });
                if (FAILED(itemHr)) return itemHr;
            }
            out->append("\r\n");
            return S_OK;
        });
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT IniDocument::Save(TextArg fileName) const {
    std::string path, text;
    if (!AnsiFileName(fileName, &path)) return E_LINI_FILE_ERROR;
    // The whole text is made first: a text that was never set fails the Save before the
    // target file is touched.
    if (HRESULT hr = SaveText(&text); FAILED(hr)) return hr;
    const int e = WriteFileReplacing(path, text);
    // A full disk is named as such: the user can make room and save again.
    if (e == ENOSPC || e == EDQUOT || e == EFBIG) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    return e == 0 ? S_OK : E_LINI_FILE_ERROR;
}

}  // namespace hv::profilestore
