/*
 * Reads one resource file through a file descriptor and supplies the pieces from which such a file
 * is written. Opening parses header, directory and name table into memory; records and the comment
 * table are read from the descriptor on demand. A name leads through the sorted name table to a
 * directory index (a record id before schema 9), and type and id lead through a binary search to a
 * record's offset. One mutex covers all of this state, and helpers ending in Locked expect it to
 * be held already. A writer fills the directory, sorts it, and then uses its indexes as name table
 * values.
 */
#include "textres/resfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/win/paths.h"
#include "textres/message.h"

using hv::textres::Archive;
using hv::textres::ArchiveError;
using hv::textres::FileSource;
using hv::textres::MemorySource;

namespace {

constexpr const char* kCorrupted = "Resource file is corrupted!";

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO planted under the name from
// blocking the open; it is refused right after.
int OpenRegular(const std::string& path) {
    // A failed open leaves errno as the system set it, because OpenResources decides by ENOENT
    // whether to try the name without regard to case.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close, which may change errno itself. EINVAL also keeps a directory or device
        // from being taken for a missing file by the caller.
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Blocking mode is restored by now, and the caller owns the descriptor.
    return fd;
}

std::uint64_t FileSize(int fd) {
    struct stat st {};
    // Throwing ArchiveError lets OpenResources and GetResource treat a failed stat like damaged
    // data; ReadCommentTable passes it on to its caller.
    if (::fstat(fd, &st) != 0) throw ArchiveError("cannot stat the resource file");
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

// ---- version mark ----

CKVRVersionInfo::CKVRVersionInfo(Archive& ar, const char* runtimeClassName, int version,
                                 BOOL acceptAny)
    : m_ar(ar),
      m_nVersion(version),
      m_bAcceptAny(acceptAny),
      m_dwKey(HashKey(runtimeClassName ? runtimeClassName : "")) {}

// Each character is added times 256, so the low byte of the hash stays 0 and is free for a version
// number. For "CO": 67 * 256 = 17152, then 17152 * 33 + 79 * 256 = 586240, which is 2290 * 256.
// Arithmetic wraps at 32 bits, and the signed char cast gives bytes above 0x7F the same negative
// value on every platform.
DWORD CKVRVersionInfo::HashKey(const char* name) {
    DWORD hash = 0;
    for (const char* p = name; *p; ++p)
        hash = hash * 33 + static_cast<DWORD>(static_cast<signed char>(*p)) * 256;
    return hash;
}

void CKVRVersionInfo::Mark() {
    if (m_ar.IsLoading()) throw ArchiveError("the archive is read-only");
    // The version shares the DWORD with the mark and has eight bits there: version 11 gives
    // 0xBACDCD0B.
    m_ar.WriteDword(KVR_VERSION_MARK | static_cast<DWORD>(m_nVersion & 0xFF));
    m_dwKey = KVR_VERSION_MARK;
}

// Accepts the fixed mark or the class name's hash, comparing the upper 24 bits since the low byte
// is the version. When neither fits, the four bytes are given back so that the caller can read
// them as ordinary data. GetVer then tells -1, as against -2 before any call.
BOOL CKVRVersionInfo::IsMark() {
    if (m_ar.Remaining() < 4) {
        m_nVersionRead = -1;
        return FALSE;
    }
    const DWORD mark = m_ar.ReadDword();
    if ((mark >> 8) == (KVR_VERSION_MARK >> 8) || (mark >> 8) == (m_dwKey >> 8) || m_bAcceptAny) {
        m_nVersionRead = static_cast<int>(mark & 0xFF);
        return TRUE;
    }
    GotoMark();
    m_nVersionRead = -1;
    return FALSE;
}

void CKVRVersionInfo::GotoMark() {
    // Valid only directly after the four bytes of the mark were read.
    m_ar.Skip(-4);
}

// ---- name table ----

void CKVRResFile::NameTable::Clear() {
    m_text.clear();
    m_entries.clear();
}

// Entries hold offsets, not pointers, so they survive a reallocation of the text block. The entry
// must be made before the append, while the size of the block is still the start of the new name:
// "ab" then "cde" gives (0, 2) and (2, 3).
void CKVRResFile::NameTable::Add(std::string_view name, WORD value) {
    m_entries.push_back(
        {static_cast<DWORD>(m_text.size()), static_cast<DWORD>(name.size()), value});
    m_text.append(name);
}

void CKVRResFile::NameTable::Sort() {
    // Stability matters: equal names stay in the order they were added, which lets the loop below
    // keep the last one. A=1, B=2, A=3 sorts to A=1, A=3, B=2 and leaves A=3, B=2.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [this](const Entry& a, const Entry& b) { return NameOf(a) < NameOf(b); });
    std::size_t kept = 0;
    // Compacts in place. kept never passes i, so the entry at i + 1 is still unchanged when it is
    // compared. The text of dropped names stays in the block, unreferenced.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (i + 1 == m_entries.size() || NameOf(m_entries[i]) != NameOf(m_entries[i + 1]))
            m_entries[kept++] = m_entries[i];
    m_entries.resize(kept);
    m_entries.shrink_to_fit();
    m_text.shrink_to_fit();
}

std::vector<CKVRResFile::NameTable::Entry>::const_iterator CKVRResFile::NameTable::LowerBound(
    std::string_view name) const {
    // Correct only on a sorted index, that is after Sort, or when the table was built by Set
    // alone.
    return std::lower_bound(m_entries.begin(), m_entries.end(), name,
                            [this](const Entry& e, std::string_view n) { return NameOf(e) < n; });
}

void CKVRResFile::NameTable::Set(std::string_view name, WORD value) {
    const auto at = LowerBound(name);
    if (at != m_entries.end() && NameOf(*at) == name) {
        // LowerBound returns a const iterator; going through the index gives write access to the
        // same entry.
        m_entries[static_cast<std::size_t>(at - m_entries.begin())].value = value;
        return;
    }
    // The index stays sorted by inserting at the found place, while the text simply goes to the
    // end of the block.
    const Entry e{static_cast<DWORD>(m_text.size()), static_cast<DWORD>(name.size()), value};
    m_entries.insert(at, e);
    m_text.append(name);
}

const WORD* CKVRResFile::NameTable::Find(std::string_view name) const {
    const auto at = LowerBound(name);
    // The pointer leads into the index and is good until the table next changes, so Lookup copies
    // the value while it holds the lock.
    return at != m_entries.end() && NameOf(*at) == name ? &at->value : nullptr;
}

std::vector<std::pair<std::string, WORD>> CKVRResFile::NameTable::Sorted() const {
    std::vector<std::pair<std::string, WORD>> out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries) out.emplace_back(NameOf(e), e.value);
    return out;
}

// ---- resource file ----

CKVRResFile::~CKVRResFile() {
    CloseLocked();
}

// Needs m_lock held, except in the destructor. Resetting m_fd makes a second call harmless.
void CKVRResFile::CloseLocked() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// The directory and the name table stay in memory, so names can still be looked up after closing;
// reading a record cannot.
void CKVRResFile::CloseFile() {
    std::lock_guard lock(m_lock);
    CloseLocked();
}

bool CKVRResFile::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_fd >= 0;
}

BOOL CKVRResFile::OpenResources(const char* path) {
    std::lock_guard lock(m_lock);
    // The previous file is given up first, even if the new one then fails to open.
    CloseLocked();
    m_dir.clear();
    if (!path || !*path) return FALSE;

    int fd = OpenRegular(path);
    if (fd < 0 && errno == ENOENT) {
        const std::string resolved = hv::ResolvePathNoCase(path).string();
        if (resolved != path) fd = OpenRegular(resolved);
    }
    if (fd < 0) return FALSE;
    // Stored before parsing, so a file found damaged below still counts as open until CloseFile,
    // the next open or the destructor.
    m_fd = fd;

    // Everything is read into locals first: a damaged file changes nothing but the
    // directory and the name table, which end up empty.
    m_names.Clear();
    try {
        const std::uint64_t size = FileSize(fd);
        FileSource src(fd, 0, size);
        Archive ar(src);
        CKVRVersionInfo mark(ar, "CObject", KVR_SCHEMA, FALSE);
        // A file without a mark gets schema -1. Its first bytes are then read as the product name,
        // and the fields tied to a schema below take their defaults.
        const int schema = mark.IsMark() ? mark.GetVer() : -1;
        std::string product = ar.ReadString();
        std::string version = ar.ReadString();
        std::string include = ar.ReadString();
        const WORD helpBase = schema >= 5 ? ar.ReadWord() : WORD(0x8000);
        const DWORD nameOffset = schema >= 3 ? ar.ReadDword() : 0;
        const DWORD commentOffset = schema >= 9 ? ar.ReadDword() : 0;
        const DWORD count = ar.ReadDword();
        // The count comes from the file, so it is checked against the 8 bytes of an entry before
        // memory is taken for it.
        ar.CheckItems(count, 8);
        std::vector<DirEntry> dir(count);
        for (auto& e : dir) {
            e.type = ar.ReadByte();
            ar.ReadByte();
            e.id = ar.ReadWord();
            e.offset = ar.ReadDword();
        }
        NameTable names;
        // Offset 0 is the header: a table there cannot be one.
        if (schema >= 3 && nameOffset != 0) {
            if (nameOffset >= size) throw ArchiveError("name table offset beyond the file");
            // A second source starts at the table, leaving the header's archive where it is. Its
            // positions run up to the end of the file.
            FileSource tsrc(fd, nameOffset, size);
            Archive tar(tsrc);
            const DWORD n = tar.ReadCount();
            // The smallest possible entry is one byte of string length plus a WORD.
            tar.CheckItems(n, 1 + 2);
            for (DWORD i = 0; i < n; ++i) {
                const std::string name = tar.ReadString();
                names.Add(name, tar.ReadWord());
            }
            names.Sort();
        }
        // From here on values are just assigned or moved, so the members change together or not at
        // all.
        m_nSchema = schema;
        m_sProductName = std::move(product);
        m_sProductVer = std::move(version);
        m_sInclFileName = std::move(include);
        m_wHelpIdBase = helpBase;
        m_dwNameTblOffset = nameOffset;
        m_dwCommentTblOffset = commentOffset;
        m_dir = std::move(dir);
        m_names = std::move(names);
    } catch (const ArchiveError&) {
        m_dir.clear();
        return FALSE;
    } catch (const std::bad_alloc&) {
        m_dir.clear();
        return FALSE;
    }
    return TRUE;
}

// The directory must be in ascending Key order, which is signed and has the id in the upper half.
// Type 2 with id 3 gives 0x00030002, while ids from 0x8000 up give negative keys and come before
// id 0. An empty directory skips the loop and gives -1.
int CKVRResFile::FindLocked(BYTE type, WORD id) const {
    const std::int32_t key = DirEntry{type, id, 0}.Key();
    int lo = 0, hi = static_cast<int>(m_dir.size()) - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const std::int32_t k = m_dir[mid].Key();
        if (k == key) return mid;
        if (k < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

BOOL CKVRResFile::GetResource(CKVRResource* resource, WORD id, BOOL localDelta) {
    if (!resource) return FALSE;
    if (id != 0) resource->SetId(id);
    const BYTE type = resource->GetType();
    const WORD wanted = resource->GetId();
    // Reading goes into a clone, so a record that fails halfway leaves the caller's object without
    // half of its fields.
    std::unique_ptr<CKVRResource> copy = resource->Clone();
    bool corrupted = false;
    {
        // The lock ends with this block. The message box below can stay open for long and must not
        // hold up other threads using the file.
        std::lock_guard lock(m_lock);
        const int index = FindLocked(type, wanted);
        if (index < 0) return FALSE;
        const DWORD offset = m_dir[index].offset;
        try {
            if (m_fd < 0) throw ArchiveError("resource file is closed");
            const std::uint64_t size = FileSize(m_fd);
            if (offset == 0 || offset >= size) throw ArchiveError("record offset beyond the file");
            FileSource src(m_fd, offset, size);
            Archive ar(src);
            const BYTE stored = ar.ReadByte();
            // The low seven bits are the type, bit 7 says compressed: 0x82 is a compressed record
            // of type 2.
            if ((stored & 0x7F) != type) throw ArchiveError("record has another type");
            // Shared by both storage forms, so packed and plain records pass the same checks. The
            // id is compared for full records; a delta is applied without that test.
            auto read = [&](Archive& body) {
                if (localDelta) {
                    copy->SerializeLocalDelta(body, m_nSchema);
                } else {
                    copy->Serialize(body, m_nSchema);
                    if (copy->GetId() != wanted) throw ArchiveError("record has another id");
                }
            };
            if (stored & 0x80) {
                const std::string body =
                    hv::textres::GzipDecompress(src, hv::textres::kMaxRecordBody);
                MemorySource msrc(body);
                Archive bar(msrc);
                read(bar);
            } else {
                read(ar);
            }
        } catch (const ArchiveError&) {
            corrupted = true;
        } catch (const std::bad_alloc&) {
            corrupted = true;
        }
    }
    if (corrupted) {
        hv::textres::ShowMessage(kCorrupted, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    resource->Assign(*copy);
    return TRUE;
}

WORD CKVRResFile::Lookup(const char* name) const {
    BYTE type;
    return Lookup(name, type);
}

// From schema 9 on the table value is a directory index, which supplies both type and id. Before
// that it is the id itself, and type stays 0 for unknown.
WORD CKVRResFile::Lookup(const char* name, BYTE& type) const {
    type = 0;
    if (!name) return KVR_NO_ID;
    std::lock_guard lock(m_lock);
    const WORD* value = m_names.Find(name);
    if (!value) return KVR_NO_ID;
    if (m_nSchema < 9) return *value;
    // An index outside the directory counts as an unknown name. This also covers a directory
    // emptied by a failed open.
    if (*value >= m_dir.size()) return KVR_NO_ID;
    type = m_dir[*value].type;
    return m_dir[*value].id;
}

void CKVRResFile::ResDirGetAt(int index, BYTE& type, WORD& id, DWORD& offset) const {
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_dir.size())) {
        // An index out of range gives three zeros; offset 0 belongs to the header, so no record
        // can have it.
        type = 0;
        id = 0;
        offset = 0;
        return;
    }
    type = m_dir[index].type;
    id = m_dir[index].id;
    offset = m_dir[index].offset;
}

int CKVRResFile::ResDirGetLength() const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_dir.size());
}

int CKVRResFile::GetSchema() const {
    std::lock_guard lock(m_lock);
    return m_nSchema;
}

DWORD CKVRResFile::GetNameTableOffset() const {
    std::lock_guard lock(m_lock);
    return m_dwNameTblOffset;
}

DWORD CKVRResFile::GetCommentTableOffset() const {
    std::lock_guard lock(m_lock);
    return m_dwCommentTblOffset;
}

std::vector<std::pair<std::string, WORD>> CKVRResFile::GetNameTable() const {
    std::lock_guard lock(m_lock);
    return m_names.Sorted();
}

std::vector<std::pair<WORD, std::string>> CKVRResFile::ReadCommentTable() const {
    std::lock_guard lock(m_lock);
    std::vector<std::pair<WORD, std::string>> out;
    // Offset 0 means there is no comment table, which is an empty result and not an error.
    if (m_dwCommentTblOffset == 0) return out;
    if (m_fd < 0) throw ArchiveError("resource file is closed");
    const std::uint64_t size = FileSize(m_fd);
    if (m_dwCommentTblOffset >= size) throw ArchiveError("comment table offset beyond the file");
    FileSource src(m_fd, m_dwCommentTblOffset, size);
    Archive ar(src);
    for (;;) {
        const WORD index = ar.ReadWord();
        // The end mark needs its own test, since a directory with more than 65535 entries would
        // make 0xFFFF a possible index.
        if (index == 0xFFFF || index >= m_dir.size()) break;
        std::string comment = ar.ReadString();
        out.emplace_back(index, std::move(comment));
    }
    return out;
}

std::string CKVRResFile::GetProductName() const {
    std::lock_guard lock(m_lock);
    return m_sProductName;
}
void CKVRResFile::SetProductName(std::string s) {
    std::lock_guard lock(m_lock);
    m_sProductName = std::move(s);
}
std::string CKVRResFile::GetProductVer() const {
    std::lock_guard lock(m_lock);
    return m_sProductVer;
}
void CKVRResFile::SetProductVer(std::string s) {
    std::lock_guard lock(m_lock);
    m_sProductVer = std::move(s);
}
std::string CKVRResFile::GetInclFileName() const {
    std::lock_guard lock(m_lock);
    return m_sInclFileName;
}
void CKVRResFile::SetInclFileName(std::string s) {
    std::lock_guard lock(m_lock);
    m_sInclFileName = std::move(s);
}
WORD CKVRResFile::GetHelpIdBase() const {
    std::lock_guard lock(m_lock);
    return m_wHelpIdBase;
}
void CKVRResFile::SetHelpIdBase(WORD base) {
    std::lock_guard lock(m_lock);
    m_wHelpIdBase = base;
}

// ---- writer ----

void CKVRResFile::SerializeHeader(Archive& ar, int entries) const {
    std::lock_guard lock(m_lock);
    CKVRVersionInfo mark(ar, "CObject", KVR_SCHEMA, FALSE);
    mark.Mark();
    ar.WriteString(m_sProductName);
    ar.WriteString(m_sProductVer);
    ar.WriteString(m_sInclFileName);
    ar.WriteWord(m_wHelpIdBase);
    ar.WriteDword(m_dwNameTblOffset);
    ar.WriteDword(m_dwCommentTblOffset);
    // The count is the directory's real size, whatever entries says. With an empty directory and
    // entries = 3, a count of 0 and 24 zero bytes are written. The final header fills the same
    // space if the strings are unchanged and the directory then has 3 entries.
    ar.WriteDword(static_cast<DWORD>(m_dir.size()));
    const std::size_t n = entries < 0 ? m_dir.size() : static_cast<std::size_t>(entries);
    for (std::size_t i = 0; i < n; ++i) {
        const DirEntry e = i < m_dir.size() ? m_dir[i] : DirEntry{};
        ar.WriteByte(e.type);
        ar.WriteByte(0);
        ar.WriteWord(e.id);
        ar.WriteDword(e.offset);
    }
}

void CKVRResFile::ResDirAlloc(int n) {
    std::lock_guard lock(m_lock);
    m_dir.clear();
    m_dir.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Appends without ordering; ResDirSort has to run before either ResDirSeach can find entries.
void CKVRResFile::ResDirAdd(BYTE type, WORD id, DWORD offset) {
    std::lock_guard lock(m_lock);
    m_dir.push_back({type, id, offset});
}

void CKVRResFile::ResDirSort() {
    std::lock_guard lock(m_lock);
    // Uses the same signed Key as FindLocked; another order would make the binary search miss
    // records.
    std::stable_sort(m_dir.begin(), m_dir.end(),
                     [](const DirEntry& a, const DirEntry& b) { return a.Key() < b.Key(); });
}

DWORD CKVRResFile::ResDirSeach(BYTE type, WORD id) const {
    std::lock_guard lock(m_lock);
    const int i = FindLocked(type, id);
    return i < 0 ? 0 : m_dir[i].offset;
}

WORD CKVRResFile::ResDirSeach(const CKVRResource& resource) const {
    std::lock_guard lock(m_lock);
    const int i = FindLocked(resource.GetType(), resource.GetId());
    // An index of 0xFFFF or more cannot be told from KVR_NO_ID in a WORD, so it is reported as
    // absent. The index holds until the directory is next changed or sorted.
    return i < 0 || i >= KVR_NO_ID ? KVR_NO_ID : static_cast<WORD>(i);
}

void CKVRResFile::NameTableClear() {
    std::lock_guard lock(m_lock);
    m_names.Clear();
}

void CKVRResFile::NameTableSet(const std::string& name, WORD value) {
    std::lock_guard lock(m_lock);
    // Set keeps the table sorted, so no separate sort is needed before lookups or writing.
    m_names.Set(name, value);
}

void CKVRResFile::SerializeNameTable(Archive& ar) const {
    std::lock_guard lock(m_lock);
    // By name, so that the same set of records always gives the same bytes.
    const std::vector<std::pair<std::string, WORD>> sorted = m_names.Sorted();
    ar.WriteCount(sorted.size());
    for (const auto& [name, value] : sorted) {
        ar.WriteString(name);
        ar.WriteWord(value);
    }
}

void CKVRResFile::SetTableOffsets(DWORD nameTable, DWORD commentTable) {
    std::lock_guard lock(m_lock);
    // The header stores these offsets ahead of the tables, so they must be set before the final
    // SerializeHeader.
    m_dwNameTblOffset = nameTable;
    m_dwCommentTblOffset = commentTable;
}
