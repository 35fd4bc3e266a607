// Internal to hv_registry: the SQLite store behind the registry calls. One Store is one
// connection; it is not thread-safe, its owner serialises the calls.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/win/types.h"

namespace hv::registry::detail {

using KeyId = std::int64_t;

// Fixed ids of the hive roots.
inline constexpr KeyId kMachineRoot = 1;
inline constexpr KeyId kUserRoot = 2;
inline constexpr KeyId kUsersRoot = 3;

// A writer waits this long for another process's write to finish, then the call fails with
// ERROR_CANTWRITE (a reader with ERROR_CANTREAD).
inline constexpr int kBusyTimeoutMs = 10000;

// The write-ahead log's bound: past it a commit checkpoints the whole log back into the store
// and empties it (waiting at most kWalCheckpointWaitMs for readers of older data), and a log
// that was reset is cut back to this size.
inline constexpr std::int64_t kWalLimitBytes = 4 * 1024 * 1024;
inline constexpr int kWalCheckpointWaitMs = 500;

// The Windows case rule for names: upper case, here for Windows-1252 text.
std::string FoldName(std::string_view name);

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;  // the bytes as stored
};

struct KeyInfo {
    DWORD subKeys = 0;
    DWORD maxSubKeyLen = 0;
    DWORD values = 0;
    DWORD maxValueNameLen = 0;
    DWORD maxValueLen = 0;
    std::uint64_t written = 0;  // FILETIME
};

// Change stamps of a key: a global sequence number of the last write that renamed (added or
// removed a subkey) or set a value, of the key itself and of its whole subtree.
struct Stamps {
    std::int64_t names = 0;
    std::int64_t values = 0;
    std::int64_t treeNames = 0;
    std::int64_t treeValues = 0;
};

// A prepared statement in use; resets itself when it goes.
class Query {
public:
    Query(sqlite3_stmt* stmt, int prepareRc) : stmt_(stmt), rc_(prepareRc) {}
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query();

    Query& Bind(int index, std::int64_t v);
    Query& BindBlob(int index, std::string_view bytes);
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step();
    std::int64_t Int(int col) const;
    std::string Blob(int col) const;

private:
    sqlite3_stmt* stmt_;
    int rc_;
};

class Store {
public:
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens (creating when missing) the store file and its schema.
    static LONG Open(const std::filesystem::path& file, std::unique_ptr<Store>* out);

    KeyId ClassesRoot() const { return classes_; }
    bool IsProtected(KeyId id) const;

    // ERROR_SUCCESS or ERROR_KEY_DELETED.
    LONG Exists(KeyId id);
    // Walks path below parent; ERROR_FILE_NOT_FOUND when a level is missing.
    LONG Find(KeyId parent, const std::vector<std::string>& path, KeyId* id);
    // Opens or creates each level in one transaction; *created tells whether the last level
    // was new.
    LONG Create(KeyId parent, const std::vector<std::string>& path, KeyId* id, bool* created);

    // Deletes the key at path below base (an empty path: base itself) with everything below
    // it; leafOnly refuses a key with subkeys (ERROR_ACCESS_DENIED). The hive roots and the
    // keys that hold HKEY_CLASSES_ROOT cannot be deleted (ERROR_ACCESS_DENIED).
    LONG DeleteKey(KeyId base, const std::vector<std::string>& path, bool leafOnly);
    // Deletes every subkey and value of key; the key stays.
    LONG DeleteContents(KeyId key);

    LONG GetValue(KeyId key, std::string_view name, Value* out);
    LONG SetValue(KeyId key, std::string_view name, DWORD type, std::string_view data);
    LONG DeleteValue(KeyId key, std::string_view name);

    // ERROR_NO_MORE_ITEMS past the end. Subkeys come sorted by their folded name, values in
    // the order they were first set.
    LONG EnumKey(KeyId key, DWORD index, std::string* name, std::uint64_t* written);
    LONG EnumValue(KeyId key, DWORD index, Value* out);
    LONG Info(KeyId key, KeyInfo* out);

    // From one read snapshot: the store's count of writes and, unless it is `known`, the value
    // `name` of the key at path below parent, whose answer goes to *found (ERROR_FILE_NOT_FOUND
    // for a missing key or value, ERROR_KEY_DELETED for a parent gone). Returns the error of a
    // store that could not be read.
    LONG ReadValueSince(std::int64_t known, KeyId parent, const std::vector<std::string>& path,
                        std::string_view name, std::int64_t* writes, LONG* found, Value* out);

    LONG GetStamps(KeyId key, Stamps* out);
    // The sequence number of the last write of any process.
    LONG LastSequence(std::int64_t* out);
    LONG Flush();

private:
    class Txn;
    class ReadScope;
    friend class Txn;
    friend class ReadScope;

    Store() = default;
    Query Q(const char* sql);
    LONG Exec(const char* sql);
    LONG Begin(bool write);
    LONG Commit();
    void Rollback();
    // The sequence number of the running write transaction (taken once per transaction).
    LONG WriteSequence(std::int64_t* seq);
    LONG MarkNames(KeyId key, std::int64_t seq);
    LONG MarkValues(KeyId key, std::int64_t seq);
    LONG MarkUp(const char* sql, KeyId key, std::int64_t seq);
    LONG Subtree(KeyId key, std::vector<KeyId>* ids);
    LONG RemoveKeys(const std::vector<KeyId>& ids);
    LONG FindIn(KeyId parent, const std::vector<std::string>& path, KeyId* id, bool create,
                bool* created);
    LONG InitSchema();

    sqlite3* db_ = nullptr;
    std::string file_;
    std::unordered_map<const char*, sqlite3_stmt*> stmts_;
    KeyId software_ = 0;
    KeyId classes_ = 0;
    std::int64_t txnSeq_ = 0;  // 0 outside a write transaction
};

}  // namespace hv::registry::detail
