// One .csr resource file: its header, its directory sorted by type and id, its name table,
// and reading records from it.
//
// Layout (schema 11): DWORD version mark 0xBACDCD0B; product name, product version and include
// file name as archive strings; WORD help-id base; DWORD name table offset; DWORD comment table
// offset; DWORD directory count; the directory (8 bytes an entry: BYTE type, BYTE 0, WORD id,
// DWORD offset); the records (a type byte, bit 7 for a gzip member, then the body); the name
// table (archive count, then archive string name and WORD directory index); the comment table
// (WORD directory index and archive string, ended by 0xFFFF).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win/types.h"
#include "textres/archive.h"
#include "textres/records.h"

// Writes and recognises the version mark that opens a resource file.
class HV_TEXTRES_EXPORT CKVRVersionInfo {
public:
    // The key is HashKey of the runtime class name of the object the mark belongs to; the
    // resource file's is "CObject".
    CKVRVersionInfo(hv::textres::Archive& ar, const char* runtimeClassName, int version,
                    BOOL acceptAny);

    void Mark();
    BOOL IsMark();
    void GotoMark();
    int GetVer() const { return m_nVersionRead; }
    DWORD GetKey() const { return m_dwKey; }

    static DWORD HashKey(const char* name);

private:
    hv::textres::Archive& m_ar;
    int m_nVersion;
    BOOL m_bAcceptAny;
    int m_nVersionRead = -2;
    DWORD m_dwKey;
};

inline constexpr DWORD KVR_VERSION_MARK = 0xBACDCD00;
inline constexpr int KVR_SCHEMA = 11;  // the schema this library writes
inline constexpr WORD KVR_NO_ID = 0xFFFF;

class HV_TEXTRES_EXPORT CKVRResFile {
public:
    struct DirEntry {
        BYTE type = 0;
        WORD id = 0;
        DWORD offset = 0;
        std::int32_t Key() const { return static_cast<std::int32_t>(type | (DWORD(id) << 16)); }
    };

    CKVRResFile() = default;
    ~CKVRResFile();
    CKVRResFile(const CKVRResFile&) = delete;
    CKVRResFile& operator=(const CKVRResFile&) = delete;

    // Opens the file (its name found without regard to case when the exact one is missing)
    // and reads header, directory and name table. False when the file cannot be opened or its
    // header, directory or name table is damaged; the directory is then empty.
    BOOL OpenResources(const char* path);
    void CloseFile();
    bool IsOpen() const;

    // Reads one record into resource: id 0 reads the id the object carries, another id is
    // stored into it first. An absent record gives false silently; a damaged one gives the
    // message "Resource file is corrupted!" and false, and leaves the object as it was.
    BOOL GetResource(CKVRResource* resource, WORD id, BOOL localDelta);

    // The id of the record with that symbolic name, KVR_NO_ID when there is none.
    WORD Lookup(const char* name) const;
    // The same, with the record's type; 0 when the file's name table does not say it (before
    // schema 9).
    WORD Lookup(const char* name, BYTE& type) const;

    void ResDirGetAt(int index, BYTE& type, WORD& id, DWORD& offset) const;
    int ResDirGetLength() const;

    int GetSchema() const;
    DWORD GetNameTableOffset() const;
    DWORD GetCommentTableOffset() const;
    // The name table as read: (name, value) pairs; the value is a directory index from
    // schema 9 on, a record id before.
    std::vector<std::pair<std::string, WORD>> GetNameTable() const;
    // Reads the comment table: (directory index, comment) pairs up to the end mark or an index
    // beyond the directory. Throws ArchiveError when the table is damaged or the file closed.
    std::vector<std::pair<WORD, std::string>> ReadCommentTable() const;

    std::string GetProductName() const;
    void SetProductName(std::string s);
    std::string GetProductVer() const;
    void SetProductVer(std::string s);
    std::string GetInclFileName() const;
    void SetInclFileName(std::string s);
    WORD GetHelpIdBase() const;
    void SetHelpIdBase(WORD base);

    // ---- used by the writer ----
    // Header at the archive's position: mark, strings, help-id base, table offsets, the
    // directory count, then `entries` directory entries (all when negative); entries beyond
    // the directory are written as zeros (the placeholder before the records are known).
    void SerializeHeader(hv::textres::Archive& ar, int entries) const;
    void ResDirAlloc(int n);
    void ResDirAdd(BYTE type, WORD id, DWORD offset);
    void ResDirSort();
    DWORD ResDirSeach(BYTE type, WORD id) const;           // offset, 0 when absent
    WORD ResDirSeach(const CKVRResource& resource) const;  // index, KVR_NO_ID when absent
    void NameTableClear();
    void NameTableSet(const std::string& name, WORD value);
    // Writes the name table (archive count, then name and value pairs, by name).
    void SerializeNameTable(hv::textres::Archive& ar) const;
    void SetTableOffsets(DWORD nameTable, DWORD commentTable);

private:
    void CloseLocked();
    int FindLocked(BYTE type, WORD id) const;  // directory index or -1

    // The name table as one block of names and an index into it sorted by name: 12 bytes a
    // name besides its text, where a map of strings took some 100 (a language file has
    // thousands of names, and gdx keeps its files open for as long as it runs).
    class NameTable {
    public:
        void Clear();
        // Appends in the file's order; Sort then makes the table searchable, the last value
        // of a name winning.
        void Add(std::string_view name, WORD value);
        void Sort();
        // Replaces the value of a name or adds it in its place.
        void Set(std::string_view name, WORD value);
        const WORD* Find(std::string_view name) const;
        std::vector<std::pair<std::string, WORD>> Sorted() const;

    private:
        struct Entry {
            DWORD at = 0, length = 0;
            WORD value = 0;
        };
        std::string_view NameOf(const Entry& e) const { return {m_text.data() + e.at, e.length}; }
        std::vector<Entry>::const_iterator LowerBound(std::string_view name) const;
        std::string m_text;
        std::vector<Entry> m_entries;
    };

    mutable std::mutex m_lock;  // guards every member below
    int m_fd = -1;
    std::vector<DirEntry> m_dir;
    int m_nSchema = 0;
    DWORD m_dwNameTblOffset = 0;
    DWORD m_dwCommentTblOffset = 0;
    NameTable m_names;
    std::string m_sProductName, m_sProductVer, m_sInclFileName;
    WORD m_wHelpIdBase = 0x8000;
};
