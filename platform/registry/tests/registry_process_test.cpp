// The registry shared by several processes: concurrent writers, a writer killed mid-write, a
// writer that holds the store too long, and change notification across processes.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/store.h"
#include "platform/win/sync.h"
#include "testing/root.h"

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;  // the child's stdout, when asked for
};

// Starts the helper with args; its stdout comes back through a pipe when pipeOut is set.
Child Spawn(const std::vector<std::string>& args, bool pipeOut = false) {
    const std::string path = (hv::testing::BuildDir() / "tests" / "registry_helper").string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (pipeOut && ::pipe2(fds, O_CLOEXEC) != 0) return {};
    Child c;
    c.pid = ::fork();
    if (c.pid == 0) {
        if (pipeOut) ::dup2(fds[1], 1);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    if (pipeOut) {
        ::close(fds[1]);
        c.out = fds[0];
    }
    return c;
}

// The child's exit code; a child still running after the bound is killed and gives -1.
int WaitExit(pid_t pid, std::chrono::seconds bound = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Reads numbers, one a line, from fd until at least min have come (or the pipe ends).
void ReadNumbers(int fd, std::string* pending, std::vector<int>* out, size_t min) {
    char buf[4096];
    while (out->size() < min) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return;
        pending->append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = pending->find('\n')) != std::string::npos) {
            out->push_back(std::stoi(pending->substr(0, nl)));
            pending->erase(0, nl + 1);
        }
    }
}

std::string StoreFile() {
    return (hv::testing::Root() / "registry" / "registry.db").string();
}

HKEY Open(const char* path, REGSAM sam = KEY_READ) {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, sam, &k), ERROR_SUCCESS) << path;
    return k;
}

TEST(RegistryProcesses, TwoWritersAtOnceLoseNothing) {
    constexpr int kEach = 1000;
    Child a = Spawn({"write", "Shared", "A", std::to_string(kEach)});
    Child b = Spawn({"write", "Shared", "B", std::to_string(kEach)});
    // This process reads the key while they write.
    for (int i = 0; i < 50; ++i) {
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Shared", 0, KEY_READ, &k) == ERROR_SUCCESS) {
            DWORD values = 0;
            EXPECT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &values, nullptr, nullptr, nullptr, nullptr),
                      ERROR_SUCCESS);
            RegCloseKey(k);
        }
    }
    ASSERT_EQ(WaitExit(a.pid), 0);
    ASSERT_EQ(WaitExit(b.pid), 0);

    HKEY k = Open("Shared");
    DWORD values = 0, subKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, DWORD(2 * kEach));
    EXPECT_EQ(subKeys, DWORD(2 * kEach / 10));
    for (const char* tag : {"A", "B"}) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = std::string(tag) + "-" + std::to_string(i);
            DWORD v = 0, cb = 4, type = 0;
            ASSERT_EQ(
                RegQueryValueExA(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb),
                ERROR_SUCCESS)
                << name;
            EXPECT_EQ(type, REG_DWORD);
            EXPECT_EQ(v, DWORD(i));
        }
    }
    RegCloseKey(k);
}

TEST(RegistryProcesses, AKilledWriterLeavesEveryFinishedWrite) {
    Child c = Spawn({"spin", "Spin"}, true);
    ASSERT_GT(c.out, 0);
    std::string pending;
    std::vector<int> done;
    ReadNumbers(c.out, &pending, &done, 40);
    ASSERT_GE(done.size(), 40u) << "the writer stopped early";
    ::kill(c.pid, SIGKILL);
    EXPECT_EQ(WaitExit(c.pid), -1);
    ReadNumbers(c.out, &pending, &done, SIZE_MAX);  // what it reported before it died
    ::close(c.out);

    // The file is whole ...
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(StoreFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);

    // ... every reported write is there, whole ...
    HKEY k = Open("Spin");
    std::string data(64 * 1024, '\0');
    for (int i : done) {
        const std::string name = "v" + std::to_string(i);
        DWORD cb = static_cast<DWORD>(data.size());
        ASSERT_EQ(RegQueryValueExA(k, name.c_str(), nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(data.data()), &cb),
                  ERROR_SUCCESS)
            << name;
        ASSERT_EQ(cb, data.size());
        EXPECT_EQ(data, std::string(data.size(), static_cast<char>('a' + i % 26))) << name;
        HKEY sub = nullptr;
        ASSERT_EQ(RegOpenKeyExA(k, ("k" + std::to_string(i)).c_str(), 0, KEY_READ, &sub),
                  ERROR_SUCCESS);
        RegCloseKey(sub);
    }
    RegCloseKey(k);

    // ... and the hive takes writes again.
    HKEY w = Open("Spin", KEY_ALL_ACCESS);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(w, "after", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    RegCloseKey(w);
}

TEST(RegistryProcesses, AWriterHeldUpTooLongFailsWithCantWrite) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Busy", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD v = 7;
    ASSERT_EQ(RegSetValueExA(k, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
              ERROR_SUCCESS);

    // Another connection takes the write lock and keeps it past the writers' bound.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(StoreFile().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    DWORD got = 0, cb = 4;  // readers are not held up
    EXPECT_EQ(RegQueryValueExA(k, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &cb),
              ERROR_SUCCESS);
    EXPECT_EQ(got, 7u);
    const DWORD w = 8;
    EXPECT_EQ(RegSetValueExA(k, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&w), 4),
              ERROR_CANTWRITE);

    ASSERT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(RegSetValueExA(k, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&w), 4),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

TEST(RegistryProcesses, ChangesOfAnotherProcessAreNotified) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Orvik\\Watch", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(ev, nullptr);

    ASSERT_EQ(RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, ev, TRUE),
              ERROR_SUCCESS);
    ASSERT_EQ(WaitExit(Spawn({"set", "Software\\Orvik\\Watch", "Status", "ok"}).pid), 0);
    EXPECT_EQ(WaitForSingleObject(ev, 10000), WAIT_OBJECT_0);
    char buf[8];
    DWORD cb = sizeof buf;
    ASSERT_EQ(RegQueryValueExA(k, "Status", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, "ok");

    // The subtree, with a key that the other process creates one level down.
    HKEY ch = nullptr;
    ASSERT_EQ(RegCreateKeyExA(k, "Ch1", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &ch, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(ch);
    ASSERT_EQ(RegNotifyChangeKeyValue(k, TRUE, REG_NOTIFY_CHANGE_NAME, ev, TRUE), ERROR_SUCCESS);
    ASSERT_EQ(WaitExit(Spawn({"set", "Software\\Orvik\\Watch\\Ch1\\Deep", "x", "y"}).pid), 0);
    EXPECT_EQ(WaitForSingleObject(ev, 10000), WAIT_OBJECT_0);

    CloseHandle(ev);
    RegCloseKey(k);
}

// A value read with the store's version is kept while no process writes, and read again at
// once after any process's write, also one to another key. The kept copy is marked here, so
// that a read that was served from it shows.
TEST(RegistryProcesses, AKeptValueIsReadAgainAfterAnyProcessWrites) {
    const char* kKey = "Software\\Orvik\\Kept";
    ASSERT_EQ(WaitExit(Spawn({"set", kKey, "Cmd", "one"}).pid), 0);
    hv::registry::ValueRead read;
    ASSERT_EQ(hv::registry::ReadValue(HKEY_CURRENT_USER, kKey, "cmd", &read), ERROR_SUCCESS);
    EXPECT_EQ(read.type, REG_SZ);
    EXPECT_EQ(read.data, std::string("one", 4));
    const hv::registry::StoreVersion first = read.version;
    EXPECT_NE(first.store, 0u);

    read.data = "kept";
    ASSERT_EQ(hv::registry::ReadValue(HKEY_CURRENT_USER, kKey, "cmd", &read), ERROR_SUCCESS);
    EXPECT_EQ(read.data, "kept");
    EXPECT_EQ(read.version, first);

    ASSERT_EQ(WaitExit(Spawn({"set", "Software\\Orvik\\Elsewhere", "x", "y"}).pid), 0);
    ASSERT_EQ(hv::registry::ReadValue(HKEY_CURRENT_USER, kKey, "cmd", &read), ERROR_SUCCESS);
    EXPECT_EQ(read.data, std::string("one", 4));
    EXPECT_GT(read.version.writes, first.writes);

    ASSERT_EQ(WaitExit(Spawn({"set", kKey, "Cmd", "two"}).pid), 0);
    ASSERT_EQ(hv::registry::ReadValue(HKEY_CURRENT_USER, kKey, "cmd", &read), ERROR_SUCCESS);
    EXPECT_EQ(read.data, std::string("two", 4));

    // A key deleted is missing for a reader that kept its value, and stays missing.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, kKey), ERROR_SUCCESS);
    EXPECT_EQ(hv::registry::ReadValue(HKEY_CURRENT_USER, kKey, "cmd", &read), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(read.data, "");
    EXPECT_EQ(hv::registry::ReadValue(HKEY_CURRENT_USER, kKey, "cmd", &read), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(WaitExit(Spawn({"set", kKey, "Cmd", "back"}).pid), 0);
    EXPECT_EQ(hv::registry::ReadValue(HKEY_CURRENT_USER, kKey, "cmd", &read), ERROR_SUCCESS);
    EXPECT_EQ(read.data, std::string("back", 5));
}

}  // namespace

// Writes that go on while other processes read all the time: the store's write-ahead log stays
// within its bound instead of growing with every write.
TEST(RegistryProcesses, WriteAheadLogStaysBoundedUnderSustainedWrites) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wal", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    std::string payload(64 * 1024, 'x');
    ASSERT_EQ(
        RegSetValueExA(k, "blob", 0, REG_BINARY, reinterpret_cast<const BYTE*>(payload.data()),
                       static_cast<DWORD>(payload.size())),
        ERROR_SUCCESS);
    std::vector<Child> readers;
    for (int i = 0; i < 3; ++i) readers.push_back(Spawn({"read", "Software\\Wal", "blob"}));
    const std::string wal = StoreFile() + "-wal";
    off_t largest = 0;
    // About 100 MiB of writes in all, over one value: the store itself stays small.
    for (int i = 0; i < 1600; ++i) {
        payload[size_t(i) % payload.size()] = char('a' + i % 26);
        ASSERT_EQ(
            RegSetValueExA(k, "blob", 0, REG_BINARY, reinterpret_cast<const BYTE*>(payload.data()),
                           static_cast<DWORD>(payload.size())),
            ERROR_SUCCESS);
        struct stat st {};
        if (::stat(wal.c_str(), &st) == 0 && st.st_size > largest) largest = st.st_size;
    }
    for (const Child& r : readers) {
        ::kill(r.pid, SIGKILL);
        ::waitpid(r.pid, nullptr, 0);
    }
    RegCloseKey(k);
    EXPECT_LE(largest, 2 * hv::registry::detail::kWalLimitBytes) << "largest log: " << largest;
}
