#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/com/activation.h"
#include "platform/com/guid.h"
#include "platform/rpc/pool.h"
#include "platform/rpc/rpc.h"
#include "platform/win/root.h"

extern char** environ;

namespace hv::rpc {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Folders of the root found safe in this process (by path): a client that starts servers
// again looks at them once. A folder removed since is made again where a file in it cannot be
// opened.
std::mutex g_dirsMu;  // guards DirsFound()
std::set<std::string>& DirsFound() {
    static auto* s = new std::set<std::string>;  // used until the process ends
    return *s;
}

// EnsurePrivateDir(dir), unless this process found dir safe before and again is false.
bool EnsureDir(const std::filesystem::path& dir, bool again = false) {
    if (!again) {
        std::lock_guard g(g_dirsMu);
        if (DirsFound().count(dir.native())) return true;
    }
    const bool ok = EnsurePrivateDir(dir);
    std::lock_guard g(g_dirsMu);
    if (ok)
        DirsFound().insert(dir.native());
    else
        DirsFound().erase(dir.native());
    return ok;
}

// Opens the file at path in dir; when dir went since it was found, makes it again first.
int OpenIn(const std::filesystem::path& dir, const std::string& path, int flags, mode_t mode) {
    int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0 && errno == ENOENT && EnsureDir(dir, true)) fd = ::open(path.c_str(), flags, mode);
    return fd;
}

bool RunDirSafe() {
    return EnsureDir(RunDir());
}

// ---- the server side: one socket per process, one link per class it serves ----

struct ServerState {
    std::mutex mu;  // guards everything below
    std::unique_ptr<Listener> listener;
    // The listener was made as the process loaded and no class has used it yet. Read without
    // mu as the process ends.
    std::atomic<bool> earlyListener{false};
    std::set<std::string> links;  // run/{CLSID} links that point at our socket
    int readyFd = -2;             // -2: not read yet; -1: none or taken
    // Written under mu; read without it, so that the starting client's first call is not
    // held while the class's offer still makes its threads and greets that client.
    std::atomic<bool> stopping{false};
};

ServerState& Server() {
    static auto* s = new ServerState;  // lives until the process ends
    return *s;
}

HRESULT ProvideClassObject(REFCLSID clsid, REFIID iid, IUnknown** pp) {
    *pp = nullptr;
    if (hv::com::ServerProcessEnding() || Server().stopping.load()) return CO_E_SERVER_STOPPING;
    return hv::com::GetRegisteredClassObject(clsid, iid, reinterpret_cast<void**>(pp));
}

std::string OwnSocketPath() {
    return (RunDir() / ("srv-" + std::to_string(::getpid()) + ".sock")).string();
}

// A lock file in run/, held while a link is looked at and changed (so that a process never
// replaces or removes a link another one just published), or around starting a server (so
// that two clients get one process). Acquire gives up after boundMs.
class RunLock {
public:
    explicit RunLock(const std::string& path)
        : path_(path),
          fd_(OpenIn(RunDir(), path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (!fd_) openErrno_ = errno;
    }
    // The errno of the lock file's creation; 0 when it opened.
    int OpenError() const { return openErrno_; }
    const std::string& path() const { return path_; }
    bool Acquire(int boundMs) {
        if (!fd_) return false;
        const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
        for (;;) {
            if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return true;
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
            if (MsLeft(deadline) == 0) return false;
            ::usleep(10000);
        }
    }

private:
    std::string path_;
    UniqueFd fd_;  // closing it releases the lock
    int openErrno_ = 0;
};

// What a lock file that cannot be made means to a client.
HRESULT LockFileError(int e) {
    switch (e) {
        case EROFS:
            return HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT);
        case ENOSPC:
        case EDQUOT:
            return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        default:
            return E_ACCESSDENIED;
    }
}

// Holders of a link lock only look at a link and rename or remove it.
constexpr int kLinkLockBoundMs = 5000;
// How long a server started for a client waits for a link of a process that is ending to go.
constexpr int kLiveLinkWaitMs = 5000;
// Starts of one activation whose server found its class still held by one that was ending.
constexpr int kStartsWhileEnding = 3;

std::string LinkLockPath(const std::string& link) {
    return link + ".link";
}

// True when a process of this user listens at the link's socket.
bool LinkIsLive(const std::string& link) {
    UniqueFd fd = ConnectUnix(link);
    return fd && PeerIsSameUser(fd.get());
}

enum class Published { kDone, kLive, kFailed };

// Points run/{CLSID} at our socket; a stale link is replaced atomically, the link of a live
// server never.
Published PublishLink(const std::string& link, const std::string& target) {
    // Where there is no link, ours is made in one step that fails if another process made one
    // first. A link that is there is looked at under the lock: its holders alone remove or
    // replace links, so while we hold it no other process makes one in its place.
    if (::symlink(target.c_str(), link.c_str()) == 0) return Published::kDone;
    if (errno != EEXIST) return Published::kFailed;
    RunLock lock(LinkLockPath(link));
    if (!lock.Acquire(kLinkLockBoundMs)) return Published::kFailed;
    char buf[512];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof(buf) - 1);
    if (n > 0 && std::string(buf, size_t(n)) == target) return Published::kDone;
    if (n < 0 && errno == ENOENT) {
        // Removed before we held the lock: made again, unless another process was quicker.
        if (::symlink(target.c_str(), link.c_str()) == 0) return Published::kDone;
        return errno == EEXIST ? Published::kLive : Published::kFailed;
    }
    if (LinkIsLive(link)) return Published::kLive;
    const std::string tmp = link + ".tmp" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    if (::symlink(target.c_str(), tmp.c_str()) != 0) return Published::kFailed;
    if (::rename(tmp.c_str(), link.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return Published::kFailed;
    }
    return Published::kDone;
}

void UnpublishLink(const std::string& link) {
    RunLock lock(LinkLockPath(link));
    // Without the lock the link is still removed if it is ours: a dead link misleads clients.
    (void)lock.Acquire(kLinkLockBoundMs);
    char buf[512];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof(buf) - 1);
    if (n <= 0) return;
    buf[n] = 0;
    if (OwnSocketPath() == buf) ::unlink(link.c_str());
}

// The open descriptor HV_RPC_READY_FD names, the starting client's socket; -1 when there is
// none.
int ReadyFdGiven() {
    const char* v = std::getenv("HV_RPC_READY_FD");
    if (!v) return -1;
    char* end = nullptr;
    const long fd = std::strtol(v, &end, 10);
    return end && *end == 0 && fd > 2 && fd < 1024 && ::fcntl(int(fd), F_GETFD) >= 0 ? int(fd) : -1;
}

void OnClassObject(REFCLSID clsid, bool registered) {
    auto& s = Server();
    std::lock_guard lock(s.mu);
    const std::string link = ClassSocketPath(clsid);
    if (!registered) {
        UnpublishLink(link);
        s.links.erase(link);
        return;
    }
    s.stopping = false;
    // The threads that serve this class would have been made here, with this thread's mask.
    DispatchPool::Instance().TakeSignalMask();
    if (!RunDirSafe()) {
        Log("the run folder %s is not safe to use; class %s is not offered", RunDir().c_str(),
            hv::com::GuidToString(clsid).c_str());
        return;
    }
    // The socket listened on since the process loaded is ours unless the program moved the
    // root meanwhile.
    if (s.earlyListener.exchange(false) && s.listener->path() != OwnSocketPath())
        s.listener.reset();
    if (!s.listener) s.listener = std::make_unique<Listener>(OwnSocketPath(), &ProvideClassObject);
    if (!s.listener->Listen()) {
        Log("cannot listen at %s: %s", s.listener->path().c_str(), std::strerror(errno));
        s.listener.reset();
        return;
    }
    if (s.readyFd == -2) {
        s.readyFd = -1;
        if (std::getenv("HV_RPC_READY_FD")) {
            const int fd = ReadyFdGiven();
            if (fd >= 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0) s.readyFd = fd;
            ::unsetenv("HV_RPC_READY_FD");
        }
    }
    // A server started for a client may meet the link of one that is ending: it goes soon.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(s.readyFd >= 0 ? kLiveLinkWaitMs : 0);
    Published done = PublishLink(link, s.listener->path());
    while (done == Published::kLive && MsLeft(deadline) > 0) {
        ::usleep(20000);
        done = PublishLink(link, s.listener->path());
    }
    const int publishErrno = errno;
    if (done == Published::kDone) {
        s.links.insert(link);
        // The client that started this process is served on the socket it passed, whose
        // greeting tells it that the class is offered: it neither connects nor waits for the
        // accept thread. A client that is gone raises no SIGPIPE, and the connection ends.
        if (s.readyFd >= 0) {
            SetSendTimeout(s.readyFd);
            UniqueFd fd(std::exchange(s.readyFd, -1));
            uid_t uid = 0;
            pid_t pid = 0;
            // Served like a connection the listener takes: only this user's.
            if (PeerCredentials(fd.get(), &uid, &pid) && uid == ::geteuid())
                Connection::Start(std::move(fd), "client " + std::to_string(pid),
                                  &ProvideClassObject, pid);
            else
                Log("the starting client is uid %u (pid %d), not this user; not served",
                    unsigned(uid), int(pid));
        }
    }
    // Until now connections wait in the socket's queue (unless the early thread takes them):
    // the threads that take and serve them are made while the client that started this
    // process connects.
    s.listener->Start();
    if (done == Published::kLive)
        Log("class %s is served by another running process: not offered here",
            hv::com::GuidToString(clsid).c_str());
    else if (done == Published::kFailed)
        Log("cannot publish %s: %s", link.c_str(), std::strerror(publishErrno));
}

// The last object and lock went: no new activation reaches this process; clients start a new
// one while this one ends.
void OnServerProcessReleased() {
    auto& s = Server();
    std::lock_guard lock(s.mu);
    s.stopping = true;
    for (const auto& link : s.links) UnpublishLink(link);
    s.links.clear();
    // Connections already made go on; the socket itself goes.
    if (s.listener) {
        s.listener->Stop();
        s.listener.reset();
    }
}

HRESULT OnDisconnect(IUnknown* object) {
    if (!object) return E_INVALIDARG;
    IUnknown* identity = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        return S_OK;
    for (auto& c : Connection::All()) c->DisconnectObject(identity);
    identity->Release();
    return S_OK;
}

// ---- the client side ----

std::mutex g_clientMu;  // guards Clients()
std::map<std::string, std::weak_ptr<Connection>>& Clients() {
    static auto* m = new std::map<std::string, std::weak_ptr<Connection>>;
    return *m;
}

// The connection to whatever process serves at link, made when needed.
std::shared_ptr<Connection> ServerConnection(const std::string& link, HRESULT* hr) {
    char buf[512];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof(buf) - 1);
    if (n < 0 && errno == ENOENT) {  // no process offers the class: nothing to connect to
        *hr = kPeerGone;
        return nullptr;
    }
    const std::string key = n > 0 ? std::string(buf, size_t(n)) : link;
    std::lock_guard lock(g_clientMu);
    if (auto it = Clients().find(key); it != Clients().end()) {
        if (auto c = it->second.lock(); c && c->alive()) return c;
        Clients().erase(it);
    }
    auto c = ConnectTo(link, hr);
    if (c) Clients()[key] = c;
    return c;
}

bool NotRunning(HRESULT hr) {
    return hr == kPeerGone || hr == CO_E_SERVER_STOPPING || hr == RPC_E_DISCONNECTED;
}

using hv::com::LocalServerAsk;

// What an activation asks of a running server, in one exchange.
HRESULT AskServer(Connection& conn, LocalServerAsk ask, REFCLSID clsid, REFIID riid, void** ppv) {
    return ask == LocalServerAsk::kInstance ? conn.CreateInstance(clsid, riid, ppv)
                                            : conn.GetClassObject(clsid, riid, ppv);
}

// S_OK, a failure of the server, or kPeerGone when nothing serves the class (at its link) now.
HRESULT TryRunning(const std::string& link, REFCLSID clsid, LocalServerAsk ask, REFIID riid,
                   void** ppv) {
    HRESULT hr = S_OK;
    auto conn = ServerConnection(link, &hr);
    // A server at its connection cap is running: starting another would not help.
    if (!conn) return hr == RPC_S_SERVER_TOO_BUSY ? hr : kPeerGone;
    hr = AskServer(*conn, ask, clsid, riid, ppv);
    if (NotRunning(hr)) return kPeerGone;
    return hr;
}

// A descriptor to place at 0-3 in the server: fd itself where placing those cannot overwrite
// it, else a copy at 10 or above (close-on-exec), whatever numbers the client's descriptors
// have.
class Placeable {
public:
    explicit Placeable(int fd) : fd_(fd) {
        if (fd >= 0 && fd < 4) {
            copy_.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, 10));
            fd_ = copy_.get();
        }
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    UniqueFd copy_;
    int fd_;
};

// /dev/null, opened once: every server started reads from it.
int DevNull() {
    static const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    return fd;
}

// Ends the started server's process entry when it ends: the server is our child until we end.
void ReapWhenEnded(pid_t pid) {
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Starts the program in a session of its own (it outlives this process), with one end of a
// socket pair as HV_RPC_READY_FD and no other descriptor of this process. Returns our end and
// the server's process in *pid; none with errno set when it could not be started. posix_spawn
// copies no page of this process, so a large client starts a server as fast as a small one.
UniqueFd StartServer(const std::string& path, const std::vector<std::string>& args, pid_t* pid) {
    int p[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, p) != 0) return {};
    UniqueFd readEnd(p[0]), writeEnd(p[1]);
    // Our greeting waits in the socket for the server's first read: it then reads it with the
    // first call, and is not woken for it alone.
    if (!Connection::SendHello(readEnd.get())) return {};
    // A server has no terminal: what it prints goes to <root>/logs/<program>.log.
    const std::filesystem::path logs = LogsDir();
    (void)EnsureDir(logs);
    const std::string logPath =
        (logs / (std::filesystem::path(path).filename().string() + ".log")).string();
    UniqueFd log(OpenIn(logs, logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    const Placeable ready(writeEnd.get());
    const Placeable in(DevNull());
    const Placeable out(log ? log.get() : DevNull());
    if (!ready) return {};
    std::vector<std::string> argStore;
    argStore.push_back(path);
    for (const auto& a : args) argStore.push_back(a);
    argStore.push_back("-Embedding");
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The client's environment as it is (posix_spawn copies it), with our ready descriptor.
    static char readyVar[] = "HV_RPC_READY_FD=3";
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "HV_RPC_READY_FD=", 16) != 0) envp.push_back(*e);
    envp.push_back(readyVar);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (int e = posix_spawn_file_actions_init(&actions); e != 0) {
        errno = e;
        return {};
    }
    if (int e = posix_spawnattr_init(&attr); e != 0) {
        posix_spawn_file_actions_destroy(&actions);
        errno = e;
        return {};
    }
    int e = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    if (e == 0 && in) e = posix_spawn_file_actions_adddup2(&actions, in.get(), 0);
    if (e == 0 && out) e = posix_spawn_file_actions_adddup2(&actions, out.get(), 1);
    if (e == 0 && out) e = posix_spawn_file_actions_adddup2(&actions, out.get(), 2);
    if (e == 0) e = posix_spawn_file_actions_adddup2(&actions, ready.get(), 3);
    // The client's files, sockets and pipes are not the server's.
    if (e == 0) e = posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    pid_t child = -1;
    if (e == 0) e = ::posix_spawn(&child, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0) {
        errno = e;
        return {};
    }
    ReapWhenEnded(child);
    *pid = child;
    return readEnd;
}

// What a started server said first on the socket it was given.
enum class ReadySays { kNothingYet, kGreeting, kReadyBytes, kEnded };

// A server greets on the socket once its first class is offered; a server that wrote a ready
// byte per class instead is served through its link.
ReadySays PeekReady(int fd) {
    BYTE head[5] = {};
    const ssize_t n = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return ReadySays::kEnded;
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? ReadySays::kNothingYet : ReadySays::kEnded;
    constexpr BYTE kHelloHead[5] = {kHelloLength, 0, 0, 0, BYTE(FrameKind::kHello)};
    if (std::memcmp(head, kHelloHead, size_t(n)) != 0) return ReadySays::kReadyBytes;
    return n == ssize_t(sizeof head) ? ReadySays::kGreeting : ReadySays::kNothingYet;
}

// The connection to a started server over the socket it greeted on, shared like one made
// through the class's link.
std::shared_ptr<Connection> AdoptStarted(UniqueFd fd, pid_t pid, const std::string& link) {
    SetSendTimeout(fd.get());
    auto c = Connection::Start(std::move(fd), "server " + std::to_string(pid), nullptr, pid,
                               /*greeted=*/true);
    // The link points at the server's own socket, where lanes connect.
    char buf[512];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof(buf) - 1);
    if (n <= 0) return c;
    std::string socketPath(buf, size_t(n));
    {
        std::lock_guard lock(g_clientMu);
        Clients()[socketPath] = c;
    }
    c->SetLanePath(std::move(socketPath));
    return c;
}

// Logs why an activation failed and keeps the line as this thread's last activation failure,
// which the caller that reports it shows beside the code.
void ActivationFailed(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void ActivationFailed(const char* fmt, ...) {
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    Log("%s", line);
    hv::com::SetLastActivationFailure(line);
}

HRESULT ActivateLocalServer(REFCLSID clsid, const std::string& localServer32, LocalServerAsk ask,
                            REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::string path;
    std::vector<std::string> args;
    if (!hv::com::ParseLocalServer32(localServer32, &path, &args)) return REGDB_E_CLASSNOTREG;
    if (!RunDirSafe()) {
        ActivationFailed("the run folder %s is not safe to use", RunDir().c_str());
        return E_ACCESSDENIED;
    }
    const std::string link = ClassSocketPath(clsid);
    HRESULT hr = TryRunning(link, clsid, ask, riid, ppv);
    if (hr != kPeerGone) return hr;

    // The other client's start cannot take longer than kServerStartTimeoutMs.
    RunLock lock(link + ".lock");
    if (lock.OpenError() != 0) {
        ActivationFailed("cannot start %s: the lock file %s cannot be made: %s", path.c_str(),
                         lock.path().c_str(), std::strerror(lock.OpenError()));
        return LockFileError(lock.OpenError());
    }
    if (!lock.Acquire(kServerStartTimeoutMs)) {
        ActivationFailed("another start of %s did not end in time",
                         hv::com::GuidToString(clsid).c_str());
        return CO_E_SERVER_EXEC_FAILURE;
    }
    hr = TryRunning(link, clsid, ask, riid, ppv);  // the other client may have started it meanwhile
    if (hr != kPeerGone) return hr;

    // The server greets on the socket once it offers its first class, and that socket is the
    // connection to it; its end closes the socket. A server that wrote a byte per class it
    // offered instead is reached through the class's link. Bounded by kServerStartTimeoutMs.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kServerStartTimeoutMs);
    bool ended = false;
    for (int starts = 1;; ++starts) {
        pid_t pid = 0;
        UniqueFd ready = StartServer(path, args, &pid);
        if (!ready) {
            ActivationFailed("cannot start %s: %s", path.c_str(), std::strerror(errno));
            return CO_E_SERVER_EXEC_FAILURE;
        }
        std::shared_ptr<Connection> started;
        for (;;) {
            if (started) {
                // Its other classes may still be on their way: asked again through the link.
                ended = !started->alive();
                if (!ended) ::usleep(2000);
            } else {
                pollfd pfd{ready.get(), POLLIN, 0};
                const int r = ::poll(&pfd, 1, ended ? 0 : MsLeft(deadline));
                const ReadySays says = r > 0 ? PeekReady(ready.get()) : ReadySays::kNothingYet;
                if (says == ReadySays::kGreeting) {
                    started = AdoptStarted(std::move(ready), pid, link);
                    hr = AskServer(*started, ask, clsid, riid, ppv);
                    if (!NotRunning(hr) && hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
                    continue;
                }
                if (says == ReadySays::kEnded) ended = true;
                if (says == ReadySays::kReadyBytes) {
                    char buf[64];
                    if (::read(ready.get(), buf, sizeof(buf)) == 0) ended = true;
                }
                if (says == ReadySays::kNothingYet && !ended && r > 0 && MsLeft(deadline) > 0) {
                    // Half a greeting: the rest comes at once.
                    ::usleep(100);
                    continue;
                }
            }
            hr = TryRunning(link, clsid, ask, riid, ppv);
            if (hr != kPeerGone) return hr;
            if (ended || MsLeft(deadline) == 0) break;
        }
        // A server that is ending still holds its class for a while: the one started meanwhile
        // finds the class served and ends without a word. It is started again once the other
        // has gone, within the same bound. A program that ends at once with nothing holding its
        // class is not started again.
        if (!ended || started || starts >= kStartsWhileEnding || MsLeft(deadline) == 0 ||
            !LinkIsLive(link))
            break;
        while (LinkIsLive(link) && MsLeft(deadline) > 0) ::usleep(20000);
        if (MsLeft(deadline) == 0) break;
        ended = false;
    }
    ActivationFailed("%s %s without offering class %s", path.c_str(),
                     ended ? "ended" : "did not answer in time",
                     hv::com::GuidToString(clsid).c_str());
    return CO_E_SERVER_EXEC_FAILURE;
}

// A process started by a client's activation: the descriptor it was given is open (a program
// that the server starts in turn inherits the variable, not the descriptor).
bool StartedToServe() {
    return ReadyFdGiven() >= 0;
}

// Written once as the library loads, before any thread of the process runs.
bool g_threadsMadeEarly = false;

struct Installer {
    Installer() {
        Install();
        if (!StartedToServe()) return;
        // The socket is made and listened on while the program loads and runs up to its offer,
        // by one thread made now, which then takes its connections: the offer only publishes
        // the class and greets. That thread makes the rest: the starting client's first calls
        // (the instance, its first call) take pool threads, readers and the ones they hand
        // the waiting on to, and the watcher that finds them; a thread
        // made at the offer waits behind every busy process's turn before it first runs, a
        // woken one does not. The paths are taken here, before any other thread may change
        // the environment.
        auto& s = Server();
        std::lock_guard lock(s.mu);
        s.listener = std::make_unique<Listener>(OwnSocketPath(), &ProvideClassObject);
        earlySocket_ = s.listener->path();
        earlyPid_ = ::getpid();
        s.earlyListener = true;
        s.listener->StartEarly([] {
            DispatchPool::Instance().MakeThreadsEarly(3);
            (void)ReadWatcher::Instance();
        });
        g_threadsMadeEarly = true;
    }
    // A started process that ends without offering a class leaves no socket behind (a forked
    // child that ends leaves its parent's).
    ~Installer() {
        if (Server().earlyListener.load() && earlyPid_ == ::getpid())
            ::unlink(earlySocket_.c_str());
    }
    std::string earlySocket_;
    pid_t earlyPid_ = 0;
} g_installer;

}  // namespace

void Install() {
    hv::com::SetLocalServerActivator(&ActivateLocalServer);
    hv::com::SetClassObjectListener(&OnClassObject);
    hv::com::SetServerProcessReleasedHook(&OnServerProcessReleased);
    hv::com::SetDisconnectHook(&OnDisconnect);
}

std::string ClassSocketPath(REFCLSID clsid) {
    return (RunDir() / hv::com::GuidToString(clsid)).string();
}

namespace {
std::mutex g_instanceMu;              // guards g_instance
std::unique_ptr<RunLock> g_instance;  // held from TakeOverFromPrevious to HandOver
}  // namespace

bool TakeOverFromPrevious(REFCLSID clsid, int boundMs) {
    if (!RunDirSafe()) {
        Log("the run folder %s is not safe to use", RunDir().c_str());
        return false;
    }
    auto lock = std::make_unique<RunLock>(ClassSocketPath(clsid) + ".instance");
    if (lock->OpenError() != 0) {
        Log("the lock file %s cannot be made: %s", lock->path().c_str(),
            std::strerror(lock->OpenError()));
        return false;
    }
    if (!lock->Acquire(boundMs)) {
        Log("the previous server of class %s did not end within %d ms; going on without it",
            hv::com::GuidToString(clsid).c_str(), boundMs);
        return false;
    }
    std::lock_guard guard(g_instanceMu);
    g_instance = std::move(lock);
    return true;
}

void HandOver() {
    std::lock_guard guard(g_instanceMu);
    g_instance.reset();
}

bool ServedElsewhere(REFCLSID clsid) {
    const std::string link = ClassSocketPath(clsid);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kLiveLinkWaitMs);
    for (;;) {
        char buf[512];
        const ssize_t n = ::readlink(link.c_str(), buf, sizeof(buf) - 1);
        if (n <= 0) return false;
        if (std::string(buf, size_t(n)) == OwnSocketPath()) return false;
        if (!LinkIsLive(link)) return false;
        if (MsLeft(deadline) == 0) return true;
        ::usleep(20000);
    }
}

std::shared_ptr<Connection> ConnectTo(const std::string& path, HRESULT* hr) {
    UniqueFd fd = ConnectUnix(path);
    if (!fd) {
        *hr = kPeerGone;
        return nullptr;
    }
    uid_t uid = 0;
    pid_t pid = 0;
    if (!PeerCredentials(fd.get(), &uid, &pid) || uid != ::geteuid()) {
        Log("%s is served by uid %u, not this user; refused", path.c_str(), unsigned(uid));
        *hr = E_ACCESSDENIED;
        return nullptr;
    }
    // The server greets first: a full one says so in place of the greeting and closes; a
    // server that says nothing in time is left to the calls' own bounds.
    switch (PeekGreeting(fd.get(), kHelloTimeoutMs)) {
        case Greeting::kBusy:
            Log("%s has no room for another connection", path.c_str());
            *hr = RPC_S_SERVER_TOO_BUSY;
            return nullptr;
        case Greeting::kClosed:
            *hr = kPeerGone;
            return nullptr;
        default:
            break;
    }
    *hr = S_OK;
    // Lanes go to the socket this connection reached, not to whatever the link leads to later.
    std::string lanePath = PeerSocketPath(fd.get());
    auto c = Connection::Start(std::move(fd), "server " + std::to_string(pid));
    if (!lanePath.empty()) c->SetLanePath(std::move(lanePath));
    return c;
}

// ---- Listener ----

Listener::Listener(std::string path, ClassObjectProvider classes)
    : path_(std::move(path)), classes_(std::move(classes)) {}

Listener::~Listener() {
    Stop();
}

bool Listener::ListenFirst() {
    int e = kEarlyListenDue;
    if (!early_.compare_exchange_strong(e, kEarlyListenUnderWay, std::memory_order_acquire))
        return false;
    UniqueFd fd;
    if (EnsureDir(std::filesystem::path(path_).parent_path())) fd = ListenUnix(path_);
    const bool listening = bool(fd);
    fd_ = std::move(fd);
    early_.store(listening ? kEarlyListening : kEarlyListenFailed, std::memory_order_release);
    early_.notify_all();
    return true;
}

void Listener::AwaitEarlyListen() {
    // Whoever comes first listens; the other waits, first without sleeping: a listen takes
    // less than waking a sleeping thread.
    if (ListenFirst()) return;
    const auto spinUntil = Clock::now() + std::chrono::microseconds(300);
    for (int e = early_.load(std::memory_order_acquire); e == kEarlyListenUnderWay;
         e = early_.load(std::memory_order_acquire)) {
        if (Clock::now() < spinUntil)
            std::this_thread::yield();
        else
            early_.wait(e, std::memory_order_acquire);
    }
}

bool Listener::Listen() {
    AwaitEarlyListen();
    if (!fd_) fd_ = ListenUnix(path_);
    return bool(fd_);
}

// A thread's first allocation makes its heap (an arena of the C library: a map of 128 MiB, two
// unmaps and a protect): made when the thread starts, it is not made on the way to an answer.
void MakeThreadHeap() {
    void* volatile p = std::malloc(1);
    std::free(p);
}

void Listener::StartEarly(std::function<void()> then) {
    early_.store(kEarlyListenDue, std::memory_order_relaxed);
    thread_ = DispatchPool::Instance().MakeEarlyThread([this, then] {
        MakeThreadHeap();
        then();
        AwaitEarlyListen();
        if (early_.load(std::memory_order_acquire) == kEarlyListening) AcceptLoop();
    });
    if (thread_.joinable()) return;
    early_.store(kNoEarlyListen, std::memory_order_release);
    then();
}

bool Listener::Start() {
    if (!Listen()) return false;
    if (thread_.joinable()) {
        if (early_.load(std::memory_order_acquire) != kEarlyListenFailed) return true;
        thread_.join();  // the early thread, which did not listen, takes no connections
        early_.store(kNoEarlyListen, std::memory_order_relaxed);
    }
    thread_ = std::thread([this] {
        MakeThreadHeap();
        AcceptLoop();
    });
    // The first call that comes takes two pool threads (its reader and the one the reader
    // hands the waiting on to), and the watcher that finds it: made now, while its client is
    // on its way, they are not made between the call and its answer. Made early, tasks posted
    // now would take them from that call.
    if (!g_threadsMadeEarly) {
        for (int i = 0; i < 2; ++i) DispatchPool::Instance().Post(&MakeThreadHeap);
        (void)ReadWatcher::Instance();
    }
    return true;
}

void Listener::Stop() {
    // An early listen not begun is not made.
    if (int e = kEarlyListenDue; !early_.compare_exchange_strong(e, kEarlyListenFailed))
        AwaitEarlyListen();
    if (fd_) ::shutdown(fd_.get(), SHUT_RDWR);  // wakes accept
    if (thread_.joinable()) thread_.join();
    if (fd_) {
        ::unlink(path_.c_str());
        fd_.Reset();
    }
}

void Listener::AcceptLoop() {
    // Idle connections are looked for between connections, and at least this often.
    constexpr int kIdleLookMs = kIdleConnectionMs / 6;
    auto nextLook = Clock::now() + std::chrono::milliseconds(kIdleLookMs);
    for (;;) {
        pollfd p{fd_.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, int(MsLeft(nextLook)));
        if (Clock::now() >= nextLook) {
            Connection::CloseIdle();
            nextLook = Clock::now() + std::chrono::milliseconds(kIdleLookMs);
        }
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        UniqueFd c = AcceptUnix(fd_.get());
        if (!c) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                ::usleep(50000);
                continue;
            }
            return;  // the socket was shut down
        }
        uid_t uid = 0;
        pid_t pid = 0;
        if (!PeerCredentials(c.get(), &uid, &pid) || uid != ::geteuid()) {
            refused_.fetch_add(1);
            LogLimited("refused a connection from uid %u (pid %d)", unsigned(uid), int(pid));
            continue;  // closing c ends it
        }
        Connection::Start(std::move(c), "client " + std::to_string(pid), classes_, pid);
    }
}

}  // namespace hv::rpc
