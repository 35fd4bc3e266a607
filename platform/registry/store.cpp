/*
 * Keeps a tree of registry keys and their values in one SQLite file that several processes use at
 * once. Store::Open connects, brings the schema up and finds the two key ids it keeps, and must
 * succeed before other calls. Statements run through Query, a short-lived user of a prepared
 * statement that the Store caches and owns. Writers work inside a Txn, which rolls back on an
 * early return, while lookups share a snapshot through ReadScope. A successful write also takes a
 * number from the counter in meta and stamps it on the changed key and its ancestors, so readers
 * can tell from numbers alone whether anything changed.
 */
#include "platform/registry/store.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/win/time.h"

namespace hv::registry::detail {

namespace {

// Compared with the file's user_version: 0 is a new file, a higher number is refused. The last
// statement of kSchema writes the same number as a literal, so the two change together.
constexpr int kSchemaVersion = 1;

// SQLite gives each connection, at its first read, 20 page buffers at once and writes into each
// of them: some 85 KB of fresh memory, a page fault for every 4 KB, where a registry store reads
// a few pages. Each buffer is now taken when a page is read. This must come before SQLite's
// first use in the process, so it is set while the library loads.
const int g_pageBuffersWhenRead = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);

// Extended result codes are on, so the mask brings a code down to its primary one:
// SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY. ROW and DONE count as success, so
// a caller for whom one of them is a failure must test for it before calling. The flag matters
// just for a busy or locked store.
LONG MapError(int rc, bool writing) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return ERROR_SUCCESS;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return ERROR_REGISTRY_CORRUPT;
        case SQLITE_NOMEM:
            return ERROR_OUTOFMEMORY;
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

// Every call retries a store that could not be opened; the reason is told once.
void ReportOnce(const std::string& file, const char* what, const char* why) {
    // One flag serves the whole process, so a second file or a different failure stays silent
    // after the first report. The exchange lets a single thread win when several fail together.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        std::fprintf(stderr, "registry: %s %s: %s\n", file.c_str(), what, why);
}

// Counts 100 ns ticks on the FILETIME scale: one second after the Unix epoch gives
// kFileTimeUnixEpoch + 10,000,000.
std::uint64_t NowFileTime() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return hv::kFileTimeUnixEpoch +
           static_cast<std::uint64_t>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
}

// Upper-cases one byte as Windows-1252 text, whatever the process locale. Folded names are stored
// and indexed in the file, so changing a mapping here would make existing names with that byte
// unfindable.
unsigned char FoldChar(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    // Accented letters sit 0x20 above their capitals, so 0xE9 becomes 0xC9. 0xF7 is the division
    // sign, and folding it would make it equal to the multiplication sign at 0xD7.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    switch (c) {
        case 0x9A:  // s caron
        case 0x9C:  // oe
        case 0x9E:  // z caron
            return static_cast<unsigned char>(c - 0x10);
        case 0xFF:  // y diaeresis
            return 0x9F;
        default:
            return c;
    }
}

// SQLite's own checkpoint after each commit (its default of 1000 pages) copies only what no
// reader still needs and never empties the log while other processes read all the time: past
// the bound the whole log is checkpointed and emptied, readers waited for only briefly (a
// later commit tries again).
int CheckpointAfterCommit(void* pageSize, sqlite3* db, const char* name, int pages) {
    // The hook's context pointer carries the page size as a plain number and is not dereferenced.
    // With 4096-byte pages, a log of 1000 pages is 4,096,000 bytes.
    if (std::int64_t(pages) * reinterpret_cast<std::intptr_t>(pageSize) >= kWalLimitBytes) {
        // The time-out belongs to the whole connection, so it is shortened for this checkpoint and
        // put back afterwards. Without the second call, later writers would give up too early.
        sqlite3_busy_timeout(db, kWalCheckpointWaitMs);
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
    } else if (pages >= 1000) {
        // Installing a WAL hook replaces SQLite's automatic checkpoint, so this branch does that
        // work for logs below the bound.
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    // The commit is already done when the hook runs. An error returned from here would be reported
    // by the committing statement, so a failed checkpoint is left for a later commit.
    return SQLITE_OK;
}

}  // namespace

// The result has the same length as the name, byte for byte. It is the lookup key in both tables
// and the sort key for subkeys, so names that differ in case alone are one name.
std::string FoldName(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(FoldChar(static_cast<unsigned char>(c)));
    return out;
}

// ---- Query ----

Query::~Query() {
    if (stmt_) {
        // The statement goes back to the Store's cache and is not finalized. The reset ends its
        // read, which would otherwise hold a snapshot open, and clearing the bindings frees the
        // copied blobs.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

// The first error sticks: later binds do nothing and Step returns it, so a chain needs one check
// at its end. A Query from a failed prepare has a null statement and relies on this too.
Query& Query::Bind(int index, std::int64_t v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, index, v);
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so callers may pass a temporary
// such as the result of FoldName.
Query& Query::BindBlob(int index, std::string_view bytes) {
    if (rc_ != SQLITE_OK) return *this;
    // A zero-length blob bound from a null pointer would be NULL, which the schema refuses.
    rc_ = bytes.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                        : sqlite3_bind_blob(stmt_, index, bytes.data(),
                                            static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

// ROW and DONE are not stored, so the call can be repeated to walk through rows. A failure is
// kept, and later calls return it without touching the statement.
int Query::Step() {
    if (rc_ != SQLITE_OK) return rc_;
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) rc_ = rc;
    return rc;
}

std::int64_t Query::Int(int col) const {
    return sqlite3_column_int64(stmt_, col);
}

// Copies the bytes, because SQLite's pointer is good only until the next step or reset. An empty
// blob comes back as a null pointer and gives an empty string.
std::string Query::Blob(int col) const {
    const void* p = sqlite3_column_blob(stmt_, col);
    const int n = sqlite3_column_bytes(stmt_, col);
    return p && n > 0 ? std::string(static_cast<const char*>(p), static_cast<size_t>(n))
                      : std::string();
}

// ---- transactions ----

// Rolls back unless committed.
class Store::Txn {
public:
    // Transactions do not nest, since SQLite refuses BEGIN inside one. A method that opens a Txn
    // must therefore not be called from another that has one open.
    explicit Txn(Store& s) : s_(s) {}
    ~Txn() {
        if (open_) s_.Rollback();
    }
    Txn(const Txn&) = delete;
    Txn& operator=(const Txn&) = delete;
    LONG Begin(bool write) {
        const LONG e = s_.Begin(write);
        open_ = e == ERROR_SUCCESS;
        return e;
    }
    LONG Commit() {
        // Cleared first, because Store::Commit rolls back by itself when it fails and the
        // destructor then has nothing left to do.
        open_ = false;
        return s_.Commit();
    }

private:
    Store& s_;
    bool open_ = false;
};

// Holds one read snapshot over several statements, so that a lookup takes the store's locks
// once; does nothing inside a running transaction.
class Store::ReadScope {
public:
    explicit ReadScope(Store& s) : s_(s) {
        // Autocommit is off inside a transaction, so an inner scope, such as Find's within
        // ReadValueSince, leaves the outer one in charge. If BEGIN fails, the statements still
        // run, each with its own snapshot.
        if (sqlite3_get_autocommit(s_.db_)) mine_ = s_.Q("BEGIN").Step() == SQLITE_DONE;
    }
    ~ReadScope() {
        if (mine_ && s_.Q("COMMIT").Step() != SQLITE_DONE) s_.Rollback();
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    Store& s_;
    bool mine_ = false;
};

Store::~Store() {
    // Statements go before the connection, because sqlite3_close refuses to close one that still
    // has prepared statements.
    for (auto& [sql, stmt] : stmts_) sqlite3_finalize(stmt);
    if (db_) sqlite3_close(db_);
}

// Gives out the cached statement for this text, preparing it at first use. Two live Queries with
// the same text would share one statement and disturb each other's rows, so one must end before
// the next begins. A failed prepare is not cached and reaches the caller through Step.
Query Store::Q(const char* sql) {
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) return Query(it->second, SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return Query(nullptr, rc);
    }
    stmts_.emplace(sql, stmt);
    return Query(stmt, SQLITE_OK);
}

// Reports a busy store as ERROR_CANTWRITE even for a statement that writes nothing. Open's retry
// loop accepts that code as well as ERROR_CANTREAD.
LONG Store::Exec(const char* sql) {
    return MapError(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), true);
}

LONG Store::Begin(bool write) {
    // Zero means that this transaction has not taken a sequence number yet.
    txnSeq_ = 0;
    // A writer takes the write lock at once, so that it waits in the busy handler instead of
    // failing when it upgrades a read snapshot that another process has made stale.
    const int rc =
        sqlite3_exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
    return MapError(rc, write);
}

LONG Store::Commit() {
    txnSeq_ = 0;
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // A COMMIT that fails as busy leaves the transaction open, and the next BEGIN on this
        // connection would then fail.
        Rollback();
        return MapError(rc, true);
    }
    return ERROR_SUCCESS;
}

void Store::Rollback() {
    txnSeq_ = 0;
    // After some errors, such as a full disk, SQLite has already rolled back by itself, and a
    // second ROLLBACK would be an error.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Gives the transaction's one sequence number, raising the counter at the first call. A new store
// starts at 1, and creating SOFTWARE and Classes in the same transaction stamps both with 2. A
// rollback takes the raise back too.
LONG Store::WriteSequence(std::int64_t* seq) {
    if (txnSeq_ == 0) {
        Query q = Q("UPDATE meta SET value = value + 1 WHERE name = 'seq' RETURNING value");
        int rc = q.Step();
        if (rc != SQLITE_ROW)
            return rc == SQLITE_DONE ? ERROR_REGISTRY_CORRUPT : MapError(rc, true);
        txnSeq_ = q.Int(0);
        // The row from RETURNING is not the end of the statement: it is stepped on to DONE, so
        // that it completes and a late error is seen.
        while ((rc = q.Step()) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) return MapError(rc, true);
    }
    *seq = txnSeq_;
    return ERROR_SUCCESS;
}

// The statement must take the key as ?1 and the sequence number as ?2.
LONG Store::MarkUp(const char* sql, KeyId key, std::int64_t seq) {
    Query q = Q(sql);
    const int rc = q.Bind(1, key).Bind(2, seq).Step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : MapError(rc, true);
}

// Records that the set of subkeys of this key changed. A new key under HKLM\SOFTWARE sets name_seq
// on SOFTWARE, and tree_names on both SOFTWARE and HKLM, so a subtree watcher needs to read just
// its own key's row. Must run inside the write transaction that made the change.
LONG Store::MarkNames(KeyId key, std::int64_t seq) {
    {
        Query q = Q("UPDATE keys SET name_seq = ?2, written = ?3 WHERE id = ?1");
        const int rc = q.Bind(1, key).Bind(2, seq).Bind(3, NowFileTime()).Step();
        if (rc != SQLITE_DONE) return MapError(rc, true);
    }
    // The walk starts with the key itself and climbs until it meets a hive root, whose parent is
    // null.
    return MarkUp(
        "WITH RECURSIVE up(id) AS (SELECT ?1 UNION ALL SELECT k.parent FROM keys k, up "
        "WHERE k.id = up.id AND k.parent IS NOT NULL) "
        "UPDATE keys SET tree_names = ?2 WHERE id IN up",
        key, seq);
}

// The counterpart of MarkNames for a key's values. Separate columns let a watcher tell a changed
// value from a created or deleted key.
LONG Store::MarkValues(KeyId key, std::int64_t seq) {
    {
        Query q = Q("UPDATE keys SET value_seq = ?2, written = ?3 WHERE id = ?1");
        const int rc = q.Bind(1, key).Bind(2, seq).Bind(3, NowFileTime()).Step();
        if (rc != SQLITE_DONE) return MapError(rc, true);
    }
    return MarkUp(
        "WITH RECURSIVE up(id) AS (SELECT ?1 UNION ALL SELECT k.parent FROM keys k, up "
        "WHERE k.id = up.id AND k.parent IS NOT NULL) "
        "UPDATE keys SET tree_values = ?2 WHERE id IN up",
        key, seq);
}

// ---- opening ----

LONG Store::Open(const std::filesystem::path& file, std::unique_ptr<Store>* out) {
    // Owned here until the end, so each early return closes the connection and leaves *out as it
    // was.
    std::unique_ptr<Store> s(new Store());
    s->file_ = file.string();
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use one
    // Store at the same time.
    const int rc =
        sqlite3_open_v2(s->file_.c_str(), &s->db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when the open fails, and that connection
        // holds the more exact message.
        ReportOnce(s->file_, "cannot be opened",
                   s->db_ ? sqlite3_errmsg(s->db_) : sqlite3_errstr(rc));
        return MapError(rc, true);
    }
    sqlite3_busy_timeout(s->db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(s->db_, 1);
    // While another process switches a new file to WAL or makes its schema, SQLite can answer
    // BUSY at once instead of waiting in the busy handler: the step is tried again within the
    // busy time-out.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    // InitSchema can be run again after a failure: its schema work is one transaction, so a failed
    // try leaves no half-made tables. Errors other than busy end the loop at once.
    LONG e = s->InitSchema();
    while ((e == ERROR_CANTWRITE || e == ERROR_CANTREAD) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        e = s->InitSchema();
    }
    if (e != ERROR_SUCCESS) {
        ReportOnce(s->file_, "cannot be used",
                   e == ERROR_REGISTRY_CORRUPT ? "not a registry store (left as it is)"
                                               : sqlite3_errmsg(s->db_));
        return e;
    }
    std::intptr_t pageSize = 4096;
    if (Query q = s->Q("PRAGMA page_size"); q.Step() == SQLITE_ROW) pageSize = q.Int(0);
    // Set after the schema is in place, so commits made by InitSchema still run under SQLite's own
    // checkpointing. The 4096 above stands in if the page size cannot be read.
    sqlite3_wal_hook(s->db_, &CheckpointAfterCommit, reinterpret_cast<void*>(pageSize));
    *out = std::move(s);
    return ERROR_SUCCESS;
}

LONG Store::InitSchema() {
    // journal_mode is kept in the file: only the first opener switches it.
    {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &st, nullptr);
        std::string mode;
        if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW)
            mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // Finalized before the switch below, which SQLite refuses while another statement on the
        // connection is active.
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW) return MapError(rc, false);
        if (mode != "wal") {
            st = nullptr;
            rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
            if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW)
                mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
            if (rc != SQLITE_ROW) return MapError(rc, true);
            if (mode != "wal") return ERROR_REGISTRY_IO_FAILED;
        }
    }
    // A process that dies loses nothing committed in WAL mode with NORMAL; only a power cut
    // can lose the last commits, never the file's consistency.
    if (LONG e = Exec("PRAGMA synchronous=NORMAL"); e != ERROR_SUCCESS) return e;
    // Makes SQLite cut the log file back to this size when it starts the log afresh; otherwise the
    // file would stay as large as it ever grew.
    const std::string limit = "PRAGMA journal_size_limit=" + std::to_string(kWalLimitBytes);
    if (LONG e = Exec(limit.c_str()); e != ERROR_SUCCESS) return e;

    auto version = [this](std::int64_t* v) {
        Query q = Q("PRAGMA user_version");
        const int rc = q.Step();
        if (rc != SQLITE_ROW) return MapError(rc, false);
        *v = q.Int(0);
        return ERROR_SUCCESS;
    };
    std::int64_t v = 0;
    if (LONG e = version(&v); e != ERROR_SUCCESS) return e;
    if (v > kSchemaVersion) return ERROR_REGISTRY_CORRUPT;  // written by a newer build

    const std::vector<std::string> classesPath{"SOFTWARE", "Classes"};
    // If the Classes key is missing although the version fits, control falls through to the write
    // path, which creates it again.
    if (v == kSchemaVersion) {
        KeyId id = 0;
        if (FindIn(kMachineRoot, classesPath, &id, false, nullptr) == ERROR_SUCCESS) {
            classes_ = id;
            return Find(kMachineRoot, {"SOFTWARE"}, &software_);
        }
    }

    Txn txn(*this);
    if (LONG e = txn.Begin(true); e != ERROR_SUCCESS) return e;
    // The first reading was made without the lock. If another process built the schema in between,
    // this one gives 1 and the CREATE statements are skipped.
    if (LONG e = version(&v); e != ERROR_SUCCESS) return e;  // another process may have won
    if (v > kSchemaVersion) return ERROR_REGISTRY_CORRUPT;
    if (v == 0) {
        // AUTOINCREMENT keeps ids from being reused, so the id of a deleted key can't come to mean
        // a newer key, and value ids grow in the order of first setting. Names are blobs, so
        // SQLite compares them byte by byte and LENGTH counts bytes.
        static const char* const kSchema[] = {
            "CREATE TABLE meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL)",
            "INSERT INTO meta VALUES('seq', 1)",
            // parent is null for the hive roots. The stamps are sequence numbers of meta.seq.
            "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER,"
            " name BLOB NOT NULL, fold BLOB NOT NULL, written INTEGER NOT NULL DEFAULT 0,"
            " name_seq INTEGER NOT NULL DEFAULT 0, value_seq INTEGER NOT NULL DEFAULT 0,"
            " tree_names INTEGER NOT NULL DEFAULT 0, tree_values INTEGER NOT NULL DEFAULT 0)",
            "CREATE UNIQUE INDEX keys_by_name ON keys(parent, fold)",
            "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
            " name BLOB NOT NULL, fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL)",
            "CREATE UNIQUE INDEX vals_by_name ON vals(key, fold)",
            "INSERT INTO keys(id, parent, name, fold) VALUES"
            " (1, NULL, CAST('HKEY_LOCAL_MACHINE' AS BLOB), CAST('HKEY_LOCAL_MACHINE' AS BLOB)),"
            " (2, NULL, CAST('HKEY_CURRENT_USER' AS BLOB), CAST('HKEY_CURRENT_USER' AS BLOB)),"
            " (3, NULL, CAST('HKEY_USERS' AS BLOB), CAST('HKEY_USERS' AS BLOB))",
            "PRAGMA user_version = 1",
        };
        // user_version is set in the same transaction as the tables, so another process sees
        // either an empty file or a finished schema.
        for (const char* sql : kSchema)
            if (LONG e = Exec(sql); e != ERROR_SUCCESS) return e;
    }
    bool created = false;
    // Creates SOFTWARE as well when it is missing, which is why the next lookup does not need to
    // create anything.
    if (LONG e = FindIn(kMachineRoot, classesPath, &classes_, true, &created); e != ERROR_SUCCESS)
        return e;
    if (LONG e = FindIn(kMachineRoot, {"SOFTWARE"}, &software_, false, nullptr); e != ERROR_SUCCESS)
        return e;
    return txn.Commit();
}

// Keys that must not be deleted: the hive roots and the two whose ids this Store caches. Losing
// one of the latter would leave other processes with a dead id.
bool Store::IsProtected(KeyId id) const {
    return id == kMachineRoot || id == kUserRoot || id == kUsersRoot || id == software_ ||
           id == classes_;
}

// ---- keys ----

LONG Store::Exists(KeyId id) {
    // A missing row is reported as deleted, not as never found, because callers pass an id that
    // they got from an earlier lookup.
    Query q = Q("SELECT 1 FROM keys WHERE id = ?1");
    const int rc = q.Bind(1, id).Step();
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
    return MapError(rc, false);
}

// Goes down one level per path element, comparing folded names. An empty path gives the parent
// itself without checking that it exists, so Find and Create do that check. With create set, the
// caller must hold a write transaction; *id is written on success alone.
LONG Store::FindIn(KeyId parent, const std::vector<std::string>& path, KeyId* id, bool create,
                   bool* created) {
    if (created) *created = false;
    KeyId cur = parent;
    for (size_t i = 0; i < path.size(); ++i) {
        const std::string fold = FoldName(path[i]);
        Query q = Q("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
        const int rc = q.Bind(1, cur).BindBlob(2, fold).Step();
        if (rc == SQLITE_ROW) {
            cur = q.Int(0);
            continue;
        }
        if (rc != SQLITE_DONE) return MapError(rc, create);
        if (!create) return ERROR_FILE_NOT_FOUND;
        std::int64_t seq = 0;
        if (LONG e = WriteSequence(&seq); e != ERROR_SUCCESS) return e;
        // A new key starts with all four stamps at the current number, so its stamps are never
        // older than its creation.
        Query ins =
            Q("INSERT INTO keys(parent, name, fold, written, name_seq, value_seq, tree_names,"
              " tree_values) VALUES(?1, ?2, ?3, ?4, ?5, ?5, ?5, ?5)");
        const int irc = ins.Bind(1, cur)
                            .BindBlob(2, path[i])
                            .BindBlob(3, fold)
                            .Bind(4, NowFileTime())
                            .Bind(5, seq)
                            .Step();
        if (irc != SQLITE_DONE) return MapError(irc, true);
        const KeyId parentOfNew = cur;
        // Read before any other insert on this connection can replace it. MarkNames still needs
        // the old id, which parentOfNew keeps.
        cur = sqlite3_last_insert_rowid(db_);
        if (LONG e = MarkNames(parentOfNew, seq); e != ERROR_SUCCESS) return e;
        // Below a newly created level nothing can exist yet, so the last level is new whenever any
        // level was. For A\B with A present and B missing, the flag is set at B.
        if (created && i + 1 == path.size()) *created = true;
    }
    *id = cur;
    return ERROR_SUCCESS;
}

// Tells a missing path from a dead parent: looking up X under a deleted key finds no row, and
// Exists turns ERROR_FILE_NOT_FOUND into ERROR_KEY_DELETED.
LONG Store::Find(KeyId parent, const std::vector<std::string>& path, KeyId* id) {
    ReadScope scope(*this);
    const LONG e = FindIn(parent, path, id, false, nullptr);
    // A missing first level may mean that the parent itself went.
    if (e == ERROR_FILE_NOT_FOUND || path.empty()) {
        if (LONG x = Exists(parent); x != ERROR_SUCCESS) return x;
    }
    return e;
}

LONG Store::Create(KeyId parent, const std::vector<std::string>& path, KeyId* id, bool* created) {
    *created = false;
    // Most creates open what is there; those need no write lock.
    const LONG found = Find(parent, path, id);
    if (found != ERROR_FILE_NOT_FOUND) return found;
    // Between the lookup above and this lock another process may delete the parent or create the
    // path. Both are therefore checked again under the lock, and a path found there leaves
    // *created false.
    Txn txn(*this);
    if (LONG e = txn.Begin(true); e != ERROR_SUCCESS) return e;
    if (LONG e = Exists(parent); e != ERROR_SUCCESS) return e;
    if (LONG e = FindIn(parent, path, id, true, created); e != ERROR_SUCCESS) return e;
    return txn.Commit();
}

// Appends the key's own id first and its descendants after it; DeleteContents relies on that first
// place.
LONG Store::Subtree(KeyId key, std::vector<KeyId>* ids) {
    Query q =
        Q("WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k, t "
          "WHERE k.parent = t.id) SELECT id FROM t");
    q.Bind(1, key);
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) ids->push_back(q.Int(0));
    return rc == SQLITE_DONE ? ERROR_SUCCESS : MapError(rc, true);
}

LONG Store::RemoveKeys(const std::vector<KeyId>& ids) {
    // The whole list is checked before the first delete. Emptying HKLM is refused because SOFTWARE
    // is in its list, and nothing is removed.
    for (KeyId id : ids) {
        if (IsProtected(id)) return ERROR_ACCESS_DENIED;
    }
    // The tables have no foreign keys, so a key's values are deleted explicitly or they would stay
    // behind. No stamps are set here: the callers mark the key that survives.
    for (KeyId id : ids) {
        {
            Query q = Q("DELETE FROM vals WHERE key = ?1");
            const int rc = q.Bind(1, id).Step();
            if (rc != SQLITE_DONE) return MapError(rc, true);
        }
        Query q = Q("DELETE FROM keys WHERE id = ?1");
        const int rc = q.Bind(1, id).Step();
        if (rc != SQLITE_DONE) return MapError(rc, true);
    }
    return ERROR_SUCCESS;
}

// Finds, checks and deletes under one write lock, so no other process can add a subkey between the
// check and the delete. An empty path deletes the base key itself.
LONG Store::DeleteKey(KeyId base, const std::vector<std::string>& path, bool leafOnly) {
    Txn txn(*this);
    if (LONG e = txn.Begin(true); e != ERROR_SUCCESS) return e;
    KeyId target = 0;
    if (LONG e = Find(base, path, &target); e != ERROR_SUCCESS) return e;
    // This also turns away the hive roots, so the parent read below is a real key and not null.
    if (IsProtected(target)) return ERROR_ACCESS_DENIED;
    KeyId parent = 0;
    {
        Query q = Q("SELECT parent FROM keys WHERE id = ?1");
        const int rc = q.Bind(1, target).Step();
        if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? ERROR_KEY_DELETED : MapError(rc, true);
        parent = q.Int(0);
    }
    if (leafOnly) {
        Query q = Q("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        const int rc = q.Bind(1, target).Step();
        if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;  // as Windows for a key with subkeys
        if (rc != SQLITE_DONE) return MapError(rc, true);
    }
    std::vector<KeyId> ids;
    if (LONG e = Subtree(target, &ids); e != ERROR_SUCCESS) return e;
    if (LONG e = RemoveKeys(ids); e != ERROR_SUCCESS) return e;
    std::int64_t seq = 0;
    if (LONG e = WriteSequence(&seq); e != ERROR_SUCCESS) return e;
    // The deleted row can carry no stamp, so the change is marked on its parent. Whoever asks for
    // the stamps of the deleted key gets ERROR_KEY_DELETED.
    if (LONG e = MarkNames(parent, seq); e != ERROR_SUCCESS) return e;
    return txn.Commit();
}

// Empties a key but keeps its row, so ids held by others stay valid. It marks both names and
// values with one number, even when the key was already empty.
LONG Store::DeleteContents(KeyId key) {
    Txn txn(*this);
    if (LONG e = txn.Begin(true); e != ERROR_SUCCESS) return e;
    if (LONG e = Exists(key); e != ERROR_SUCCESS) return e;
    std::vector<KeyId> ids;
    if (LONG e = Subtree(key, &ids); e != ERROR_SUCCESS) return e;
    ids.erase(ids.begin());  // the key itself stays
    if (LONG e = RemoveKeys(ids); e != ERROR_SUCCESS) return e;
    {
        Query q = Q("DELETE FROM vals WHERE key = ?1");
        const int rc = q.Bind(1, key).Step();
        if (rc != SQLITE_DONE) return MapError(rc, true);
    }
    std::int64_t seq = 0;
    if (LONG e = WriteSequence(&seq); e != ERROR_SUCCESS) return e;
    if (LONG e = MarkNames(key, seq); e != ERROR_SUCCESS) return e;
    if (LONG e = MarkValues(key, seq); e != ERROR_SUCCESS) return e;
    return txn.Commit();
}

// The index is a position in the order of folded names at the time of the call. If the key at
// index 0 is deleted between calls, the one that was at 1 is now at 0, so a loop that deletes as
// it goes would skip keys.
LONG Store::EnumKey(KeyId key, DWORD index, std::string* name, std::uint64_t* written) {
    ReadScope scope(*this);
    {
        Query q =
            Q("SELECT name, written FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
        const int rc = q.Bind(1, key).Bind(2, index).Step();
        if (rc == SQLITE_ROW) {
            *name = q.Blob(0);
            if (written) *written = static_cast<std::uint64_t>(q.Int(1));
            return ERROR_SUCCESS;
        }
        if (rc != SQLITE_DONE) return MapError(rc, false);
    }
    // No row can mean either the end of the list or a key that is gone, and the two need different
    // answers.
    const LONG e = Exists(key);
    return e == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : e;
}

// Uses one read transaction for the three queries, so the counts and the longest lengths describe
// the same moment.
LONG Store::Info(KeyId key, KeyInfo* out) {
    Txn txn(*this);
    if (LONG e = txn.Begin(false); e != ERROR_SUCCESS) return e;
    {
        Query q = Q("SELECT written FROM keys WHERE id = ?1");
        const int rc = q.Bind(1, key).Step();
        if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? ERROR_KEY_DELETED : MapError(rc, false);
        out->written = static_cast<std::uint64_t>(q.Int(0));
    }
    {
        // MAX over no rows is NULL, which IFNULL turns into 0 for a key without subkeys. The
        // length is in bytes and counts no terminator.
        Query q = Q("SELECT COUNT(*), IFNULL(MAX(LENGTH(name)), 0) FROM keys WHERE parent = ?1");
        const int rc = q.Bind(1, key).Step();
        if (rc != SQLITE_ROW) return MapError(rc, false);
        out->subKeys = static_cast<DWORD>(q.Int(0));
        out->maxSubKeyLen = static_cast<DWORD>(q.Int(1));
    }
    {
        Query q =
            Q("SELECT COUNT(*), IFNULL(MAX(LENGTH(name)), 0), IFNULL(MAX(LENGTH(data)), 0) "
              "FROM vals WHERE key = ?1");
        const int rc = q.Bind(1, key).Step();
        if (rc != SQLITE_ROW) return MapError(rc, false);
        out->values = static_cast<DWORD>(q.Int(0));
        out->maxValueNameLen = static_cast<DWORD>(q.Int(1));
        out->maxValueLen = static_cast<DWORD>(q.Int(2));
    }
    return txn.Commit();
}

// ---- values ----

LONG Store::GetValue(KeyId key, std::string_view name, Value* out) {
    ReadScope scope(*this);
    {
        Query q = Q("SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2");
        const int rc = q.Bind(1, key).BindBlob(2, FoldName(name)).Step();
        if (rc == SQLITE_ROW) {
            // The name comes back in the case it was created with, which may differ from the one
            // asked for.
            out->name = q.Blob(0);
            out->type = static_cast<DWORD>(q.Int(1));
            out->data = q.Blob(2);
            return ERROR_SUCCESS;
        }
        if (rc != SQLITE_DONE) return MapError(rc, false);
    }
    const LONG e = Exists(key);
    return e == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : e;
}

// Orders by id, so overwriting a value keeps its position, while deleting it and setting it again
// moves it to the end.
LONG Store::EnumValue(KeyId key, DWORD index, Value* out) {
    ReadScope scope(*this);
    {
        Query q =
            Q("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
        const int rc = q.Bind(1, key).Bind(2, index).Step();
        if (rc == SQLITE_ROW) {
            out->name = q.Blob(0);
            out->type = static_cast<DWORD>(q.Int(1));
            out->data = q.Blob(2);
            return ERROR_SUCCESS;
        }
        if (rc != SQLITE_DONE) return MapError(rc, false);
    }
    const LONG e = Exists(key);
    return e == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : e;
}

LONG Store::SetValue(KeyId key, std::string_view name, DWORD type, std::string_view data) {
    Txn txn(*this);
    if (LONG e = txn.Begin(true); e != ERROR_SUCCESS) return e;
    if (LONG e = Exists(key); e != ERROR_SUCCESS) return e;
    std::int64_t seq = 0;
    if (LONG e = WriteSequence(&seq); e != ERROR_SUCCESS) return e;
    {
        // An existing value keeps its place in the enumeration and the case of its name.
        Query q =
            Q("INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
              "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
        const int rc = q.Bind(1, key)
                           .BindBlob(2, name)
                           .BindBlob(3, FoldName(name))
                           .Bind(4, type)
                           .BindBlob(5, data)
                           .Step();
        if (rc != SQLITE_DONE) return MapError(rc, true);
    }
    // Done even when the new data equals the old, so such a write still counts as a change for
    // watchers and cached reads.
    if (LONG e = MarkValues(key, seq); e != ERROR_SUCCESS) return e;
    return txn.Commit();
}

LONG Store::DeleteValue(KeyId key, std::string_view name) {
    Txn txn(*this);
    if (LONG e = txn.Begin(true); e != ERROR_SUCCESS) return e;
    if (LONG e = Exists(key); e != ERROR_SUCCESS) return e;
    {
        Query q = Q("DELETE FROM vals WHERE key = ?1 AND fold = ?2");
        const int rc = q.Bind(1, key).BindBlob(2, FoldName(name)).Step();
        if (rc != SQLITE_DONE) return MapError(rc, true);
    }
    // Must come before WriteSequence, whose UPDATE would replace the count. Returning here rolls
    // back, so deleting a missing value leaves the sequence number as it was.
    if (sqlite3_changes(db_) == 0) return ERROR_FILE_NOT_FOUND;
    std::int64_t seq = 0;
    if (LONG e = WriteSequence(&seq); e != ERROR_SUCCESS) return e;
    if (LONG e = MarkValues(key, seq); e != ERROR_SUCCESS) return e;
    return txn.Commit();
}

LONG Store::ReadValueSince(std::int64_t known, KeyId parent, const std::vector<std::string>& path,
                           std::string_view name, std::int64_t* writes, LONG* found, Value* out) {
    ReadScope scope(*this);
    // The count comes first: a value read later than it (a snapshot that could not be held)
    // only makes the next reader see a newer count and read again.
    if (LONG e = LastSequence(writes); e != ERROR_SUCCESS) return e;
    // With known at 7 and the store at 7, *found and *out stay untouched and the caller keeps what
    // it had. With the store at 9, the value is looked up and *writes is 9.
    if (*writes == known) return ERROR_SUCCESS;
    KeyId id = 0;
    LONG e = Find(parent, path, &id);
    if (e == ERROR_SUCCESS) e = GetValue(id, name, out);
    // A missing key or value is an answer and goes into *found; other errors are the return value.
    // *writes is already set by then, so it counts just when the call succeeds.
    if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND && e != ERROR_KEY_DELETED) return e;
    *found = e;
    return ERROR_SUCCESS;
}

// ---- change stamps ----

LONG Store::GetStamps(KeyId key, Stamps* out) {
    // The columns are in the order of the fields of Stamps, which is filled by position below.
    Query q = Q("SELECT name_seq, value_seq, tree_names, tree_values FROM keys WHERE id = ?1");
    const int rc = q.Bind(1, key).Step();
    if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
    if (rc != SQLITE_ROW) return MapError(rc, false);
    *out = Stamps{q.Int(0), q.Int(1), q.Int(2), q.Int(3)};
    return ERROR_SUCCESS;
}

// Each committed write raises this number, so an unchanged one means that the content is
// unchanged. A missing row means a damaged store, not a count of zero.
LONG Store::LastSequence(std::int64_t* out) {
    Query q = Q("SELECT value FROM meta WHERE name = 'seq'");
    const int rc = q.Step();
    if (rc == SQLITE_DONE) return ERROR_REGISTRY_CORRUPT;
    if (rc != SQLITE_ROW) return MapError(rc, false);
    *out = q.Int(0);
    return ERROR_SUCCESS;
}

// With synchronous=NORMAL a commit does not sync the log, but a checkpoint does, which protects
// finished writes from a power cut. The passive form does not wait for readers or writers.
LONG Store::Flush() {
    const int rc =
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // BUSY only means that another connection is checkpointing: the WAL is synced anyway.
    return (rc == SQLITE_OK || rc == SQLITE_BUSY) ? ERROR_SUCCESS : MapError(rc, true);
}

}  // namespace hv::registry::detail
