#include "platform/rpc/connection.h"

#include <poll.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>

#include "platform/rpc/pool.h"
#include "platform/rpc/proxy.h"
#include "platform/win/process.h"

namespace hv::rpc {

void Log(const char* fmt, ...) {
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "rpc[%d]: %s\n", static_cast<int>(::getpid()), line);
}

namespace {
struct LogWindow {
    std::mutex mu;  // guards the fields below
    std::chrono::steady_clock::time_point start;
    int lines = 0;
    unsigned long left = 0;  // lines left out since the last written
};
LogWindow& TheLogWindow() {
    static auto* w = new LogWindow;
    return *w;
}
}  // namespace

void LogLimited(const char* fmt, ...) {
    LogWindow& w = TheLogWindow();
    unsigned long left = 0;
    {
        std::lock_guard lock(w.mu);
        const auto now = std::chrono::steady_clock::now();
        if (w.lines == 0 || now - w.start >= std::chrono::milliseconds(kLogWindowMs)) {
            w.start = now;
            w.lines = 0;
        }
        if (w.lines >= kLogLinesPerWindow) {
            ++w.left;
            return;
        }
        ++w.lines;
        left = std::exchange(w.left, 0);
    }
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    if (left)
        Log("%s (%lu lines like it left out before)", line, left);
    else
        Log("%s", line);
}

struct Connection::PeerShare {
    std::atomic<int> connections{0};
    std::mutex mu;  // guards running and waiting
    int running = 0;
    std::deque<std::pair<std::shared_ptr<Connection>, Frame>> waiting;
};

namespace {
// The shares of the peers with a connection now, by process (under g_peersMu).
std::mutex g_peersMu;
std::unordered_map<pid_t, std::weak_ptr<Connection::PeerShare>>& Peers() {
    static auto* m = new std::unordered_map<pid_t, std::weak_ptr<Connection::PeerShare>>;
    return *m;
}
std::shared_ptr<Connection::PeerShare> ShareOf(pid_t pid) {
    std::lock_guard lock(g_peersMu);
    auto& peers = Peers();
    if (auto it = peers.find(pid); it != peers.end()) {
        if (auto share = it->second.lock()) return share;
    }
    std::erase_if(peers, [](const auto& e) { return e.second.expired(); });
    auto share = std::make_shared<Connection::PeerShare>();
    peers[pid] = share;
    return share;
}
// CloseIdle's lock over the connections' idle fields.
std::mutex g_idleMu;

std::mutex g_connsMu;  // guards g_conns
std::vector<std::weak_ptr<Connection>>& Conns() {
    static auto* v = new std::vector<std::weak_ptr<Connection>>;
    return *v;
}

// Clients' serving connections alive now (kMaxConnections), joined lanes (kMaxServingLanes)
// and bytes held by read buffers (kMaxBufferedBytes), over the whole process.
std::atomic<int> g_serving{0};
std::atomic<int> g_servingLanes{0};
// Of g_serving, the connections whose first call has not come yet.
std::atomic<int> g_servingNew{0};
// Threads of this process waiting for a frame now (callers for their replies, lanes for their
// next calls), counted up to kFewWaiting: those a wait blocks in recv for. A wait that finds
// the count full neither counts nor blocks, so that while many wait, a wait at most reads the
// count's line instead of every wait writing it twice. A line of its own.
struct alignas(64) WaitingCount {
    std::atomic<int> n{0};
} g_waiting;
constexpr int kFewWaiting = 2;
// A connection whose wait found many waiting takes the next kWaitsUnlooked waits for many too,
// without a look at the count.
constexpr unsigned kWaitsUnlooked = 15;
struct Waiting {
    explicit Waiting(bool look) : counted(look && Count()) {}
    ~Waiting() {
        if (counted) g_waiting.n.fetch_sub(1, std::memory_order_relaxed);
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    bool few() const { return counted; }
    static bool Count() {
        if (g_waiting.n.load(std::memory_order_relaxed) >= kFewWaiting) return false;
        if (g_waiting.n.fetch_add(1, std::memory_order_relaxed) < kFewWaiting) return true;
        g_waiting.n.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    const bool counted;
};
// How long a connection that meets a full server waits for a new one to turn out a lane.
constexpr int kRoomWaitMs = 500;
std::atomic<size_t> g_buffered{0};

// The live lane tables of every connection (under g_laneTablesMu), for a thread that ends
// while a connection at whose gate it had a turn may be gone.
std::mutex g_laneTablesMu;
std::unordered_set<const void*>& LaneTables() {
    static auto* tables = new std::unordered_set<const void*>;
    return *tables;
}
// Thread-locals read at every call take the initial-exec model: a fixed offset from the thread
// pointer instead of a look-up through the thread's module table, a cold miss or two after
// each wake-up. This library is never loaded late (the loader of modules is in it).
#define HV_RPC_HOT_TLS [[gnu::tls_model("initial-exec")]]
HV_RPC_HOT_TLS thread_local bool t_turnsGone = false;

// Room for another lane: the server is not crowded with clients, and its lanes are not all
// taken.
bool LaneRoom() {
    return g_serving.load() <= kMaxServingForLanes && g_servingLanes.load() < kMaxServingLanes;
}

// A client's room. A lane's socket counts as a client until it joined, so clients that connect
// while lanes are being opened would be turned away for lanes that give their room back a
// moment later: while connections that have not called yet hold room, the wait is bounded
// for one of them to join as a lane.
bool TakeClientRoom() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoomWaitMs);
    for (;;) {
        if (g_serving.fetch_add(1) < kMaxConnections) return true;
        g_serving.fetch_sub(1);
        if (g_servingNew.load() == 0 || std::chrono::steady_clock::now() >= until) return false;
        ::usleep(2000);
    }
}

// A read buffer starts this small and grows as bytes come; an idle one above kKeepBytes goes.
// A frame up to kSizedAtOnce bytes gets its whole buffer when its length came, and a frame
// that fills the buffer alone leaves in it, so large frames are read in place, not copied.
constexpr size_t kFirstRead = 4096;
constexpr size_t kKeepBytes = 256 * 1024;
constexpr size_t kSizedAtOnce = 1024 * 1024;

// Frame buffers a thread keeps for its next frames: a call's arguments become the buffer of
// its reply, a served call's frame and reply come back here, so a steady stream of calls
// allocates no frame buffers. A kept buffer keeps its size: the bytes it had need no filling
// when it is sized for the next large frame.
constexpr size_t kSpareBuffers = 2;
// The spares sit in blocks of a process-wide list, not in the thread's own storage: pool
// threads still parked at exit keep theirs, and a leak check (which does not search a shared
// library's thread storage) must find them reachable. A thread that ends empties its block
// for the next thread; the list never shrinks and needs no lock (fork-safe).
struct SpareSet {
    std::vector<BYTE> buffers[kSpareBuffers];
    std::atomic<bool> inUse{true};
    SpareSet* next = nullptr;
};
std::atomic<SpareSet*> g_spareSets{nullptr};
SpareSet* ClaimSpareSet() {
    for (SpareSet* s = g_spareSets.load(std::memory_order_acquire); s; s = s->next) {
        bool free = false;
        if (s->inUse.compare_exchange_strong(free, true, std::memory_order_acquire)) return s;
    }
    auto* s = new SpareSet;
    s->next = g_spareSets.load(std::memory_order_relaxed);
    while (!g_spareSets.compare_exchange_weak(s->next, s, std::memory_order_release,
                                              std::memory_order_relaxed)) {
    }
    return s;
}
// A thread's claim on its block, given back when the thread ends. A key rather than a
// thread_local with a destructor: that would register the destructor in an allocation of
// its own, which threads still parked at exit would leave behind.
void ReleaseSpareSet(void* p) {
    auto* set = static_cast<SpareSet*>(p);
    for (std::vector<BYTE>& b : set->buffers) std::vector<BYTE>().swap(b);
    set->inUse.store(false, std::memory_order_release);
}
pthread_key_t SpareKey() {
    static const pthread_key_t key = [] {
        pthread_key_t k{};
        ::pthread_key_create(&k, ReleaseSpareSet);
        return k;
    }();
    return key;
}
std::vector<BYTE>* SpareBuffers() {
    HV_RPC_HOT_TLS thread_local SpareSet* set = nullptr;
    if (!set) {
        set = ClaimSpareSet();
        ::pthread_setspecific(SpareKey(), set);
    }
    return set->buffers;
}
// An empty buffer, with room where a spare has it.
std::vector<BYTE> TakeBuffer() {
    std::vector<BYTE>* spare = SpareBuffers();
    for (size_t i = 0; i < kSpareBuffers; ++i) {
        if (spare[i].capacity()) {
            std::vector<BYTE> b = std::move(spare[i]);
            b.clear();
            return b;
        }
    }
    return {};
}
// A buffer of n bytes (their values are whatever the buffer held): the smallest spare that
// has room.
std::vector<BYTE> TakeSized(size_t n) {
    std::vector<BYTE>* spare = SpareBuffers();
    std::vector<BYTE>* best = nullptr;
    for (size_t i = 0; i < kSpareBuffers; ++i)
        if (spare[i].capacity() >= n && (!best || spare[i].capacity() < best->capacity()))
            best = &spare[i];
    if (!best) return std::vector<BYTE>(n);
    std::vector<BYTE> b = std::move(*best);
    b.resize(n);
    return b;
}
// The larger buffers stay: one displaced moves on to the next spare, so that a served call's
// frame and reply both come back rather than one of them going at every call.
void KeepBuffer(std::vector<BYTE>&& b) {
    if (b.capacity() == 0 || b.capacity() > kKeepBytes) return;
    std::vector<BYTE>* spare = SpareBuffers();
    for (size_t i = 0; i < kSpareBuffers && b.capacity(); ++i)
        if (spare[i].capacity() < b.capacity()) spare[i].swap(b);
}

constexpr size_t kCallIdAt = 5;  // in a call frame, after its length and kind
constexpr BYTE kStatusRan = 0;
constexpr BYTE kStatusRefused = 1;

}  // namespace

struct Connection::Pending {
    std::mutex m;  // guards done and frame
    std::condition_variable cv;
    bool done = false;
    std::vector<BYTE> frame;  // the reply, its status byte at `at`
    size_t at = 0;
    // The caller read its own reply: done was set by its own thread, no other touches it.
    bool readByCaller = false;
};

void Connection::AddPending(DWORD id, Pending* p) {
    if (!sole_.call)
        sole_ = {id, p};
    else
        pending_[id] = p;
}

Connection::Pending* Connection::TakePending(DWORD id, const Pending* p) {
    if (sole_.call && sole_.id == id) {
        Pending* got = sole_.call;
        if (p && got != p) return nullptr;
        sole_ = {};
        return got;
    }
    auto it = pending_.find(id);
    if (it == pending_.end() || (p && it->second != p)) return nullptr;
    Pending* got = it->second;
    pending_.erase(it);
    return got;
}

Connection::Connection(UniqueFd fd, std::string name, ClassObjectProvider classes, pid_t peer)
    : fd_(std::move(fd)),
      name_(std::move(name)),
      classes_(std::move(classes)),
      peerPid_(peer),
      ownerPid_(hv::ThisProcessId()),
      helloDeadline_(Clock::now() + std::chrono::milliseconds(kHelloTimeoutMs)) {
    uid_t uid = 0;
    if (peer == 0) PeerCredentials(fd_.get(), &uid, &peerPid_);
}

Connection::~Connection() {
    g_buffered.fetch_sub(rbuf_.size());
    // Put back by a call that ended after the lane did (a forked child's copy is not its own).
    if (IUnknown* p = keptItf_.exchange(nullptr, std::memory_order_acquire);
        p && ownerPid_ == hv::ThisProcessId())
        p->Release();
    if (laneTable_) {
        std::lock_guard lock(g_laneTablesMu);
        LaneTables().erase(laneTable_.get());
    }
}

namespace {
void EncodeHello(Encoder& hello) {
    hello.U32(0);
    hello.U8(static_cast<BYTE>(FrameKind::kHello));
    hello.U32(kHelloMagic);
    hello.U16(kProtocolVersion);
    hello.U32(static_cast<DWORD>(::getpid()));
}
}  // namespace

bool Connection::SendHello(int fd) {
    Encoder hello;
    EncodeHello(hello);
    hello.Patch32(0, DWORD(hello.size() - 4));
    return SendAll(fd, hello.buffer().data(), hello.size());
}

std::shared_ptr<Connection> Connection::Start(UniqueFd fd, std::string name,
                                              ClassObjectProvider classes, pid_t peer,
                                              bool greeted) {
    std::shared_ptr<Connection> c(
        new Connection(std::move(fd), std::move(name), std::move(classes), peer));
    {
        std::lock_guard lock(g_connsMu);
        auto& all = Conns();
        std::erase_if(all, [](const auto& w) { return w.expired(); });
        all.push_back(c);
    }
    if (c->classes_) {
        // Said before the close, so that the client tells a full server from a gone one.
        const auto refuse = [&c](const char* why) {
            Encoder busy;
            busy.U32(0);
            busy.U8(static_cast<BYTE>(FrameKind::kBusy));
            c->SendFrame(busy);
            c->Die(why);
            return c;
        };
        if (c->peerPid_ > 0 && c->peerPid_ != ::getpid()) {
            c->peer_ = ShareOf(c->peerPid_);
            c->peer_->connections.fetch_add(1);
        }
        if (!TakeClientRoom() && !(EvictForNewClient() && TakeClientRoom())) {
            c->LeavePeer();
            return refuse("too many connections");
        }
        g_servingNew.fetch_add(1);
        c->counted_ = kCountedNewClient;
    }
    if (!greeted) {
        Encoder hello;
        EncodeHello(hello);
        if (!c->SendFrame(hello)) {
            c->Die("cannot greet the peer");
            return c;
        }
    }
    // A serving end reads all the time (calls may come at any moment); a calling end reads
    // while it waits for a reply or holds objects the other end may call.
    if (c->classes_) {
        std::lock_guard lock(c->mu_);
        c->reading_ = true;
        c->ArmWatcher();
    }
    return c;
}

std::vector<std::shared_ptr<Connection>> Connection::All() {
    std::lock_guard lock(g_connsMu);
    std::vector<std::shared_ptr<Connection>> out;
    for (auto& w : Conns())
        if (auto c = w.lock()) out.push_back(std::move(c));
    return out;
}

bool Connection::alive() const {
    return !dead_.load(std::memory_order_acquire) && ownerPid_ == hv::ThisProcessId();
}

void Connection::Close() {
    Die(nullptr);
}

void Connection::Die(const char* why) {
    if (dead_.exchange(true, std::memory_order_acq_rel)) return;
    ReadWatcher::Instance().HandOnWaiting();  // releasing what the peer held may take long
    switch (counted_.exchange(kNotCounted)) {
        case kCountedNewClient:
            g_servingNew.fetch_sub(1);
            g_serving.fetch_sub(1);
            LeavePeer();
            break;
        case kCountedClient:
            g_serving.fetch_sub(1);
            LeavePeer();
            break;
        case kCountedLane:
            g_servingLanes.fetch_sub(1);
            break;
        default:
            break;
    }
    if (ownerPid_ != hv::ThisProcessId()) return;  // a forked child leaves the parent's socket be
    if (why) LogLimited("%s: %s; connection closed", name_.c_str(), why);
    ::shutdown(fd_.get(), SHUT_RDWR);  // wakes the reader; the fd closes with the object
    std::unordered_map<DWORD, Pending*> pending;
    std::unordered_map<ULONGLONG, Export> exports;
    {
        std::lock_guard lock(mu_);
        pending.swap(pending_);
        if (sole_.call) pending.emplace(sole_.id, sole_.call);
        sole_ = {};
        exports.swap(exports_);
        byIdentity_.clear();
    }
    ExportsGone();
    if (IUnknown* p = keptItf_.exchange(nullptr, std::memory_order_acquire)) p->Release();
    // A lane and its connection end together: the objects of one cross the other.
    std::vector<std::shared_ptr<Connection>> linked;
    {
        std::lock_guard lock(mu_);
        if (auto m = laneOf_.lock()) linked.push_back(std::move(m));
    }
    {
        std::lock_guard lock(laneMu_);
        for (auto& w : lanes_)
            if (auto l = w.lock()) linked.push_back(std::move(l));
        lanes_.clear();
    }
    // Idle lanes go now; a busy one goes when its caller gives it back to a dead connection.
    if (lanesReady_.exchange(false, std::memory_order_acq_rel)) {
        laneTable_->gate.Close();  // its waiters find the connection gone
        for (int i = 0; i < kMaxLanes; ++i) {
            LaneSlot& slot = laneTable_->entries[size_t(i)];
            int idle = kSlotIdle;
            if (!slot.state.compare_exchange_strong(idle, kSlotBusy, std::memory_order_acquire))
                continue;
            if (slot.lane) linked.push_back(std::move(slot.lane));
            slot.state.store(kSlotEmpty, std::memory_order_release);
        }
    }
    for (auto& c : linked) c->Die(nullptr);
    for (auto& [id, p] : pending) {
        std::lock_guard lock(p->m);
        p->frame.clear();
        Encoder e;
        e.U8(kStatusRefused);
        e.I32(kPeerGone);
        p->frame = std::move(e.buffer());
        p->at = 0;
        p->done = true;
        p->cv.notify_one();
    }
    // The other end's references go with it (outside every lock: this may end objects).
    for (auto& [oid, e] : exports) FreeExport(e);
}

void Connection::FreeExport(Export& e) {
    for (auto& [iid, p] : e.itfs) p->Release();
    e.itfs.clear();
    if (e.identity) e.identity->Release();
    e.identity = nullptr;
}

bool Connection::SendFrame(Encoder& enc) {
    const size_t size = enc.size();
    if (size < 5 || size - 4 > kMaxFrameBytes) return false;
    enc.Patch32(0, static_cast<DWORD>(size - 4));
    if (!enc.borrows()) {
        std::lock_guard lock(sendMu_);
        if (!alive()) return false;
        return SendAll(fd_.get(), enc.buffer().data(), enc.buffer().size());
    }
    // The head, the spans where they lie and what follows them, in one send.
    std::array<iovec, 2 * Encoder::kMaxBorrowed + 1> iov;
    size_t n = 0;
    enc.ForEachPiece([&](const BYTE* p, size_t len) {
        iov[n++] = iovec{const_cast<BYTE*>(p), len};
    });
    std::lock_guard lock(sendMu_);
    if (!alive()) return false;
    return SendAllGathered(fd_.get(), iov.data(), n);
}

Connection::Clock::time_point Connection::ReadDeadline() const {
    auto d = Clock::time_point::max();
    if (rhave_ > 0) d = frameStart_ + std::chrono::milliseconds(kFrameCompletionMs);
    // Only a serving end bounds the greeting: idle strangers must not pile up there, while a
    // client waits for a busy server's greeting like for its reply.
    if (!helloSeen_ && classes_) d = std::min(d, helloDeadline_);
    return d;
}

void Connection::ArmWatcher() {
    ReadWatcher::Instance().Arm(
        fd_.get(), ReadDeadline(), [self = shared_from_this()](bool expired) {
            if (!expired) return self->ReaderLoop();
            const bool greeted = self->helloSeen_ || !self->classes_;
            self->Die(greeted ? "incomplete frame timed out" : "no greeting in time");
        });
}

bool Connection::GrowBuffer() {
    const size_t old = rbuf_.size();
    if (rhave_ < old) return true;
    size_t want = kFirstRead;
    if (old > 0) {
        // Full with the start of one frame: double, but never past what that frame needs.
        DWORD len = 0;
        std::memcpy(&len, rbuf_.data(), 4);
        const size_t whole = 4 + size_t(len);
        want = whole <= std::max(old * 2, kSizedAtOnce) ? whole : old * 2;
    }
    if (g_buffered.fetch_add(want - old) + (want - old) > kMaxBufferedBytes) {
        g_buffered.fetch_sub(want - old);
        return false;
    }
    if (old == 0) {
        rbuf_.resize(want);
        return true;
    }
    std::vector<BYTE> b = TakeSized(want);
    std::memcpy(b.data(), rbuf_.data(), rhave_);
    KeepBuffer(std::move(rbuf_));
    rbuf_.swap(b);
    return true;
}

// Reading moves from thread to thread: a reader that finds calls hands the reading on and
// serves them, the last one itself, so a call costs no extra thread switch.
void Connection::ReaderLoop(Pending* mine) {
    readingFor_ = mine;
    std::vector<Frame> calls;
    // The last recv left room: the socket had no more then. A caller has just sent its call,
    // whose reply is not there yet.
    bool drained = mine != nullptr;
    bool lingering = false;  // a serving lane's thread waits for the lane's next call
    bool started = false;    // the last recv brought the first bytes of a frame
    const auto trim = [this] {
        if (rhave_ == 0 && rbuf_.size() > kKeepBytes) {
            g_buffered.fetch_sub(rbuf_.size());
            std::vector<BYTE>().swap(rbuf_);
        }
    };
    for (;;) {
        if (dead_.load(std::memory_order_acquire)) return;
        size_t off = 0;
        while (rhave_ - off >= 4) {
            DWORD len = 0;
            std::memcpy(&len, rbuf_.data() + off, 4);
            if (len == 0 || len > (helloSeen_ ? kMaxFrameBytes : kMaxFrameBeforeHello)) {
                Die(helloSeen_ ? "frame size out of bounds"
                               : "oversized frame before the greeting");
                return;
            }
            if (rhave_ - off - 4 < len) break;
            const BYTE* const frame = rbuf_.data() + off + 4;
            if (!mine && classes_ && helloSeen_ && frame[0] == BYTE(FrameKind::kCall) &&
                is_lane()) {
                // A lane carries one call at a time, its room's holder's: this thread serves
                // it where it lies and keeps reading, so the next call costs no hand-off.
                // Nothing reads the lane meanwhile: the call's own calls out go on its
                // connection. Once lingering it has handed the watcher's waiting on already.
                if (!lingering) ReadWatcher::Instance().HandOnWaiting();
                lingering = true;
                ServeCallAt(frame, len);
                if (dead_.load(std::memory_order_acquire)) return;
                off += 4 + size_t(len);
                continue;
            }
            const size_t held = rbuf_.size();
            const bool alone = off == 0 && rhave_ == held && held == 4 + size_t(len);
            const bool good =
                HandleFrame(frame, len, &calls, alone && held > kFirstRead ? &rbuf_ : nullptr);
            if (!good) {
                Die("malformed frame");
                return;
            }
            if (rbuf_.empty()) {  // the frame took the buffer with it
                g_buffered.fetch_sub(held);
                rhave_ = 0;
                break;
            }
            off += 4 + size_t(len);
        }
        if (off) {
            std::memmove(rbuf_.data(), rbuf_.data() + off, rhave_ - off);
            rhave_ -= off;
            started = rhave_ > 0;
        }
        // The clock is read only for a frame left unfinished, which the last recv started.
        if (started && rhave_) frameStart_ = Clock::now();
        started = false;
        if (mine) {
            // A waiting caller does not serve calls: it may hold what they need.
            for (auto& f : calls) RunCall(std::move(f), false);
            calls.clear();
            // Only this thread's reading completes its call, or an end, which the top of
            // the loop sees (it shuts the socket, so no wait outlasts it).
            if (mine->readByCaller) {
                trim();
                ReleaseReading();
                return;
            }
        } else if (!calls.empty()) {
            trim();
            ReleaseReading();
            ReadWatcher::Instance().HandOnWaiting();
            for (size_t i = 0; i + 1 < calls.size(); ++i) RunCall(std::move(calls[i]), false);
            RunCall(std::move(calls.back()), true);
            return;
        }
        if (!mine && !lingering && drained && rhave_ == 0) {
            // Between frames the watcher finds anything that came since; recv would only say
            // EAGAIN. The rest of a started frame is likely on its way: recv asks for it.
            trim();
            ReleaseReading();
            return;
        }
        // A thread asleep in recv also wakes each time the peer takes in what this end sent
        // (the socket tells of room to write on the queue recv sleeps on), and sleeps again.
        // When few threads wait here, the peer has mostly taken it in before this one sleeps,
        // and recv waits with one system call; while many do, a caller whose reply is not
        // there yet and a lane between calls wait in poll, which wakes only for data or the
        // end, then read without blocking. A lane waits kLaneLingerMs, a caller for ever but
        // within a started frame's bound.
        bool block = false;
        std::optional<Waiting> waiting;
        if (drained && (mine || lingering)) {
            int timeout = mine ? -1 : kLaneLingerMs;
            if (const auto deadline = ReadDeadline(); deadline != Clock::time_point::max()) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) {
                    Die("incomplete frame timed out");
                    return;
                }
                timeout = int(timeout < 0 ? left : std::min<long long>(timeout, left));
            }
            const bool look = waitsUnlooked_ == 0;
            waitsUnlooked_ = look ? 0 : waitsUnlooked_ - 1;
            waiting.emplace(look);
            if (look && !waiting->few()) waitsUnlooked_ = kWaitsUnlooked;
            block = waiting->few() && (mine ? timeout < 0
                                            : timeout == kLaneLingerMs &&
                                                  lingerInRecv_.load(std::memory_order_relaxed));
            if (!block) {
                pollfd pfd{fd_.get(), POLLIN, 0};
                const int n = ::poll(&pfd, 1, timeout);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    Die("cannot wait for the socket");
                    return;
                }
                if (n == 0) {
                    if (mine) {
                        Die("incomplete frame timed out");
                        return;
                    }
                    // The lane's caller went quiet: the watcher waits, holding no thread.
                    trim();
                    ReleaseReading();
                    return;
                }
                waiting.reset();
            }
        }
        if (!GrowBuffer()) {
            Die("the process's read buffers are full");
            return;
        }
        const ssize_t r = ::recv(fd_.get(), rbuf_.data() + rhave_, rbuf_.size() - rhave_,
                                 block ? 0 : MSG_DONTWAIT);
        waiting.reset();
        if (r > 0) {
            reads_.store(reads_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            drained = size_t(r) < rbuf_.size() - rhave_;
            started = started || rhave_ == 0;
            rhave_ += size_t(r);
            continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && block && !mine) {
            // The lane's receive time-out, its linger, passed: the watcher waits.
            trim();
            ReleaseReading();
            return;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            Die(rhave_ > 0 && alive() ? "connection ended inside a frame" : nullptr);
            return;
        }
        drained = true;
        if (!mine && !lingering) {
            // Nothing more now: the watcher waits, holding no thread.
            trim();
            ReleaseReading();
            return;
        }
    }
}

void Connection::ReleaseReading() {
    std::lock_guard lock(mu_);
    if (!alive()) {
        reading_ = false;
        return;
    }
    // While other callers wait the watcher reads their replies: a reader woken by the socket
    // serves them sooner than a caller woken to take over the reading.
    if (rhave_ > 0 || classes_ || !exports_.empty() || !NonePending()) {
        ArmWatcher();
        return;
    }
    reading_ = false;  // nothing can arrive now; the next caller reads
}

bool Connection::HandleFrame(const BYTE* p, size_t n, std::vector<Frame>* calls,
                             std::vector<BYTE>* own) {
    Decoder d(p, n);
    const auto kind = static_cast<FrameKind>(d.U8());
    if (!helloSeen_) {
        if (kind != FrameKind::kHello || d.U32() != kHelloMagic || d.U16() != kProtocolVersion)
            return false;
        d.U32();
        helloSeen_ = true;
        return d.ok() && d.AtEnd();
    }
    switch (kind) {
        case FrameKind::kReply: {
            const DWORD id = d.U32();
            if (!d.ok() || d.remaining() < 5) return false;
            Pending* pend = nullptr;
            {
                std::lock_guard lock(mu_);
                pend = TakePending(id);
                if (!pend) return abandoned_.erase(id) > 0;  // else unasked for
            }
            // Taken out, the call is this thread's to complete; its caller waits for it unless
            // it is the reader.
            const bool waits = pend != readingFor_;
            if (!waits) pend->readByCaller = true;
            std::unique_lock lock(pend->m, std::defer_lock);
            if (waits) lock.lock();
            if (own) {
                pend->at = size_t(p - own->data()) + 5;
                pend->frame = std::exchange(*own, {});
            } else {
                pend->frame.assign(p + 5, p + n);
                pend->at = 0;
            }
            pend->done = true;
            if (waits) pend->cv.notify_one();
            return true;
        }
        case FrameKind::kCall: {
            const DWORD id = d.U32();
            if (!d.ok()) return false;
            if (incoming_.fetch_add(1) >= kMaxIncomingCalls) {
                incoming_.fetch_sub(1);
                ReadWatcher::Instance().HandOnWaiting();  // the send may wait for the peer
                Encoder e;
                e.U32(0);
                e.U8(static_cast<BYTE>(FrameKind::kReply));
                e.U32(id);
                e.U8(kStatusRefused);
                e.I32(RPC_E_CALL_REJECTED);
                return SendFrame(e);
            }
            if (own) {
                const size_t at = size_t(p - own->data());
                calls->push_back({std::exchange(*own, {}), at});
            } else {
                calls->push_back({TakeBuffer(), 0});
                calls->back().bytes.assign(p, p + n);
            }
            return true;
        }
        case FrameKind::kRelease: {
            std::vector<BYTE> frame(p, p + n);
            DispatchPool::Instance().Post(
                [self = shared_from_this(), f = std::move(frame)]() mutable {
                    self->ServeRelease(std::move(f));
                });
            return true;
        }
        default:
            return false;
    }
}

IUnknown* Connection::FindExported(ULONGLONG oid, REFIID iid, HRESULT* hr) {
    IUnknown* identity = nullptr;
    {
        // Every call of every lane looks here: they share the lock.
        std::shared_lock lock(mu_);
        auto it = exports_.find(oid);
        if (it == exports_.end()) {
            *hr = RPC_E_DISCONNECTED;
            return nullptr;
        }
        for (auto& [i, p] : it->second.itfs) {
            if (i == iid) {
                p->AddRef();
                *hr = S_OK;
                return p;
            }
        }
        identity = it->second.identity;
        identity->AddRef();
    }
    // Asking the object happens outside the lock.
    IUnknown* itf = nullptr;
    *hr = identity->QueryInterface(iid, reinterpret_cast<void**>(&itf));
    identity->Release();
    if (FAILED(*hr) || !itf) {
        if (SUCCEEDED(*hr)) *hr = E_NOINTERFACE;
        return nullptr;
    }
    {
        std::lock_guard lock(mu_);
        auto it = exports_.find(oid);
        if (it != exports_.end()) {
            bool cached = false;
            for (auto& [i, p] : it->second.itfs) cached = cached || i == iid;
            if (!cached) {
                itf->AddRef();
                it->second.itfs.emplace_back(iid, itf);
            }
        }
    }
    return itf;
}

void Connection::ServeCall(Frame frame) {
    ServeCallAt(frame.bytes.data() + frame.at, frame.bytes.size() - frame.at);
    KeepBuffer(std::move(frame.bytes));
}

void Connection::RunCall(Frame frame, bool here) {
    if (peer_) {
        std::lock_guard lock(peer_->mu);
        if (peer_->running >= kMaxRunningCallsPerPeer) {
            peer_->waiting.emplace_back(shared_from_this(), std::move(frame));
            return;
        }
        ++peer_->running;
    }
    if (here) return ServeCounted(std::move(frame));
    DispatchPool::Instance().Post([self = shared_from_this(), f = std::move(frame)]() mutable {
        self->ServeCounted(std::move(f));
    });
}

void Connection::ServeCounted(Frame frame) {
    ServeCall(std::move(frame));
    incoming_.fetch_sub(1);
    if (!peer_) return;
    // The room goes on to the peer's next waiting call, on this thread.
    for (;;) {
        std::pair<std::shared_ptr<Connection>, Frame> next;
        {
            std::lock_guard lock(peer_->mu);
            if (peer_->waiting.empty()) {
                --peer_->running;
                return;
            }
            next = std::move(peer_->waiting.front());
            peer_->waiting.pop_front();
        }
        if (next.first->alive()) next.first->ServeCall(std::move(next.second));
        next.first->incoming_.fetch_sub(1);
    }
}

void Connection::LeavePeer() {
    if (peer_) peer_->connections.fetch_sub(1);
}

int Connection::CloseIdle() {
    const auto now = Clock::now();
    std::vector<std::shared_ptr<Connection>> idle;
    {
        std::lock_guard lock(g_idleMu);
        for (auto& c : All()) {
            if (!c->classes_ || c->is_lane() || !c->alive()) continue;
            const unsigned reads = c->reads_.load(std::memory_order_relaxed);
            if (reads != c->idleReads_ || c->idleSince_ == Clock::time_point{}) {
                c->idleReads_ = reads;
                c->idleSince_ = now;
                continue;
            }
            if (now - c->idleSince_ < std::chrono::milliseconds(kIdleConnectionMs) ||
                c->incoming_.load() > 0)
                continue;
            std::shared_lock held(c->mu_);
            if (c->exports_.empty() && c->imports_.empty() && c->NonePending()) idle.push_back(c);
        }
    }
    for (auto& c : idle) c->Die("idle, holding nothing");
    return int(idle.size());
}

bool Connection::EvictForNewClient() {
    const auto now = Clock::now();
    const auto quiet = std::chrono::milliseconds(kQuietBeforeEvictMs);
    std::shared_ptr<Connection> victim;
    int most = 0;
    {
        std::lock_guard lock(g_idleMu);
        for (auto& c : All()) {
            if (!c->peer_ || !c->classes_ || c->is_lane() || !c->alive() || c->incoming_.load() > 0)
                continue;
            const unsigned reads = c->reads_.load(std::memory_order_relaxed);
            const bool neverCalled =
                reads <= 1 && c->counted_.load() == kCountedNewClient &&
                now - (c->helloDeadline_ - std::chrono::milliseconds(kHelloTimeoutMs)) >= quiet;
            // Nothing read since the look that last saw reads: quiet since that look at least.
            const bool quietSinceLook = c->idleSince_ != Clock::time_point{} &&
                                        reads == c->idleReads_ && now - c->idleSince_ >= quiet;
            if (!neverCalled && !quietSinceLook) continue;
            const int held = c->peer_->connections.load();
            if (held <= most) continue;
            std::shared_lock state(c->mu_);
            if (!c->exports_.empty() || !c->imports_.empty() || !c->NonePending()) continue;
            victim = c;
            most = held;
        }
    }
    if (!victim) return false;
    victim->Die("given up for a new client, holding nothing");
    return true;
}

void Connection::ServeCallAt(const BYTE* body, size_t n) {
    // A serving lane holds its connection for its whole life; a calling end's lane holds it
    // weakly (its connection holds the lane), and a call back over it takes a reference.
    std::shared_ptr<Connection> held;
    Connection* owner = this;
    if (is_lane()) {
        if (servedFor_) {
            owner = servedFor_.get();
        } else {
            held = ObjectOwner();
            owner = held.get();
        }
    }
    if (!owner) {
        Die("lane without its connection");
        return;
    }
    Decoder d(body + 1, n - 1, owner);
    const DWORD id = d.U32();
    const ULONGLONG oid = d.U64();
    const GUID iid = d.Guid();
    const WORD method = d.U16();
    if (!d.ok()) {
        Die("malformed call");
        return;
    }
    // Any call but a lane's joining shows a client's connection (the join decides itself).
    if (oid != kRootObject || method != kRootJoinLane) Resolve(kCountedClient);
    Encoder out(owner);
    out.buffer() = TakeBuffer();
    // The length slot, the kind, the call's id and the status, in one piece.
    BYTE head[10] = {0, 0, 0, 0, static_cast<BYTE>(FrameKind::kReply)};
    std::memcpy(head + 5, &id, 4);
    head[9] = kStatusRan;
    out.Raw(head, sizeof head);
    const size_t statusAt = 9;
    const auto refuse = [&](HRESULT why) {
        out.Truncate(statusAt);
        out.U8(kStatusRefused);
        DWORD v = static_cast<DWORD>(why);
        out.Raw(&v, 4);
    };
    bool sent = false;
    const auto reply = [&](HRESULT hr) {
        if (FAILED(hr)) {
            // Refused, or the outputs could not be written: no output crosses.
            owner->ReleaseExportRefs(out.marshaled);
            out.marshaled.clear();
            refuse(hr);
        } else if (out.size() - 4 > kMaxFrameBytes) {
            owner->ReleaseExportRefs(out.marshaled);
            refuse(E_OUTOFMEMORY);
        }
        if (!SendFrame(out)) Die(alive() ? "cannot send a reply" : nullptr);
        sent = true;
    };
    // A reply pointing at the outputs goes out while the stub still holds them.
    out.OnSettle([&](Encoder& e) { reply(e.status()); });
    HRESULT hr = S_OK;
    if (oid == kRootObject) {
        bool malformed = false;
        ServeRoot(*owner, method, d, out, &malformed);
        if (malformed) {
            owner->ReleaseExportRefs(out.marshaled);
            Die("malformed call");
            return;
        }
        hr = out.status();
    } else {
        // The generation before the look-up: an export that goes after it makes the kept
        // interface stale.
        const std::uint64_t gen = owner->exportsGen_.load(std::memory_order_seq_cst);
        const InterfaceInfo* info = nullptr;
        IUnknown* itf = servedFor_ ? TakeKeptInterface(*owner, oid, iid, &info) : nullptr;
        if (!itf) itf = owner->FindExported(oid, iid, &hr);
        if (itf) {
            if (!info) info = FindInterface(iid);
            if (!info)
                hr = E_NOINTERFACE;
            else if (method >= info->methods)
                hr = RPC_E_INVALID_DATA;
            else
                hr = info->stubs[method](itf, d, out);
            if (servedFor_ && info)
                KeepInterface(*owner, itf, info, oid, iid, gen);
            else
                itf->Release();
            if (hr == RPC_E_INVALID_DATA && !sent) {
                owner->ReleaseExportRefs(out.marshaled);
                Die("malformed call arguments");
                return;
            }
            if (SUCCEEDED(hr)) hr = out.status();
        }
    }
    if (!sent) reply(hr);
    KeepBuffer(std::move(out.buffer()));
}

IUnknown* Connection::TakeKeptInterface(Connection& owner, ULONGLONG oid, REFIID iid,
                                        const InterfaceInfo** info) {
    IUnknown* p = keptItf_.exchange(nullptr, std::memory_order_acquire);
    if (!p) return nullptr;
    // The GUIDs as their bytes: two compares, where a field-by-field one takes a dozen.
    if (keptOid_ == oid && std::memcmp(&keptIid_, &iid, sizeof iid) == 0 &&
        owner.exportsGen_.load(std::memory_order_seq_cst) == keptGen_) {
        *info = keptInfo_;
        return p;
    }
    p->Release();
    return nullptr;
}

void Connection::KeepInterface(Connection& owner, IUnknown* itf, const InterfaceInfo* info,
                               ULONGLONG oid, REFIID iid, std::uint64_t gen) {
    keptOid_ = oid;
    keptIid_ = iid;
    keptInfo_ = info;
    keptGen_ = gen;
    if (IUnknown* was = keptItf_.exchange(itf, std::memory_order_seq_cst)) was->Release();
    // An export that went meanwhile may have found nothing to drop: this lane drops it.
    if (owner.exportsGen_.load(std::memory_order_seq_cst) != gen)
        if (IUnknown* p = keptItf_.exchange(nullptr, std::memory_order_acquire)) p->Release();
}

void Connection::ExportsGone() {
    exportsGen_.fetch_add(1, std::memory_order_seq_cst);
    std::vector<std::shared_ptr<Connection>> lanes;
    {
        std::lock_guard lock(laneMu_);
        for (auto& w : lanes_)
            if (auto l = w.lock()) lanes.push_back(std::move(l));
    }
    for (auto& l : lanes)
        if (IUnknown* p = l->keptItf_.exchange(nullptr, std::memory_order_acquire)) p->Release();
}

void Connection::ServeRoot(Connection& owner, WORD method, Decoder& in, Encoder& out,
                           bool* malformed) {
    if (method == kRootGetClassObject || method == kRootCreateInstance) {
        const GUID clsid = in.Guid();
        const GUID iid = in.Guid();
        if (!in.ok() || !in.AtEnd()) {
            *malformed = true;
            return;
        }
        IUnknown* p = nullptr;
        const HRESULT hr = ServeClass(method, clsid, iid, &p);
        out.I32(hr);
        out.Interface(SUCCEEDED(hr) ? p : nullptr, iid);
        if (p) p->Release();
        return;
    }
    if (method == kRootQueryInterface) {
        const ULONGLONG oid = in.U64();
        const GUID iid = in.Guid();
        if (!in.ok() || !in.AtEnd()) {
            *malformed = true;
            return;
        }
        HRESULT hr = S_OK;
        IUnknown* p = owner.FindExported(oid, iid, &hr);
        out.I32(hr);
        out.Interface(p, iid);
        if (p) p->Release();
        return;
    }
    if (method == kRootLaneKey) {
        if (!in.AtEnd()) {
            *malformed = true;
            return;
        }
        HRESULT hr = E_ACCESSDENIED;
        std::array<BYTE, 16> key{};
        // No key while a lane would be refused: a lane's socket counts as a client until it
        // joined, so lanes opened only to be refused would take the room of clients that
        // connect at the same time.
        if (classes_ && !is_lane() && LaneRoom()) {
            std::lock_guard lock(laneMu_);
            if (!haveLaneKey_)
                haveLaneKey_ =
                    ::getrandom(laneKey_.data(), laneKey_.size(), 0) == ssize_t(laneKey_.size());
            if (haveLaneKey_) {
                key = laneKey_;
                hr = S_OK;
            }
        }
        out.I32(hr);
        out.Raw(key.data(), key.size());
        return;
    }
    if (method == kRootJoinLane) return JoinLane(in, out, malformed);
    *malformed = true;
}

HRESULT Connection::ServeClass(WORD method, REFCLSID clsid, REFIID iid, IUnknown** pp) {
    *pp = nullptr;
    if (!classes_) return CLASS_E_CLASSNOTAVAILABLE;
    if (method == kRootGetClassObject) return classes_(clsid, iid, pp);
    IUnknown* factory = nullptr;
    HRESULT hr = classes_(clsid, IID_IClassFactory, &factory);
    if (FAILED(hr)) {
        if (factory) factory->Release();
        return hr;
    }
    if (!factory) return E_NOINTERFACE;
    // The class object goes here, as the client's release of it would have taken it.
    hr = static_cast<IClassFactory*>(factory)->CreateInstance(nullptr, iid,
                                                              reinterpret_cast<void**>(pp));
    factory->Release();
    if (FAILED(hr) && *pp) {
        (*pp)->Release();
        *pp = nullptr;
    }
    return hr;
}

void Connection::JoinLane(Decoder& in, Encoder& out, bool* malformed) {
    std::array<BYTE, 16> key{};
    if (!in.Raw(key.data(), key.size()) || !in.AtEnd()) {
        *malformed = true;
        return;
    }
    HRESULT hr = E_ACCESSDENIED;
    if (classes_ && !is_lane() && ExportCount() == 0 && LaneRoom()) {
        for (auto& c : All()) {
            if (c.get() == this || !c->classes_ || c->is_lane() || c->peerPid_ != peerPid_)
                continue;
            std::lock_guard lock(c->laneMu_);
            if (!c->haveLaneKey_ || c->laneKey_ != key) continue;
            std::erase_if(c->lanes_, [](const auto& w) { return w.expired(); });
            // Alive under its lane lock: its end, which takes that lock, will find this lane.
            if (!c->alive() || c->lanes_.size() >= size_t(kMaxLanes)) break;
            c->lanes_.push_back(weak_from_this());
            {
                std::lock_guard own(mu_);
                laneOf_ = c;
            }
            servedFor_ = c;  // before lane_, after which it never changes
            const timeval linger{0, kLaneLingerMs * 1000};
            lingerInRecv_.store(
                ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &linger, sizeof linger) == 0,
                std::memory_order_relaxed);
            lane_.store(true, std::memory_order_release);
            // From now on it is the client's lane, not a client: its room goes back to clients.
            if (Resolve(kCountedLane)) {
                g_servingLanes.fetch_add(1);
                g_serving.fetch_sub(1);
                LeavePeer();
            }
            hr = S_OK;
            break;
        }
    }
    // A refused lane stays new: its client closes it, and until then a connection that meets
    // a full server may wait for its room.
    out.I32(hr);
}

bool Connection::Resolve(int counted) {
    // Every served call asks: an exchange only where a look finds one due, as a failed
    // exchange writes the line all the same. A failed exchange leaves the count in was.
    int was = counted_.load(std::memory_order_relaxed);
    if (was == kCountedNewClient && counted_.compare_exchange_strong(was, counted)) {
        g_servingNew.fetch_sub(1);
        return true;
    }
    return counted == kCountedLane && was == kCountedClient &&
           counted_.compare_exchange_strong(was, kCountedLane);
}

void Connection::ServeRelease(std::vector<BYTE> frame) {
    Decoder d(frame.data() + 1, frame.size() - 1);
    DWORD n = 0;
    if (!d.Count(&n, 12)) {
        Die("malformed release");
        return;
    }
    std::vector<Export> gone;
    bool bad = false;
    {
        std::lock_guard lock(mu_);
        for (DWORD i = 0; i < n; ++i) {
            const ULONGLONG oid = d.U64();
            const DWORD refs = d.U32();
            auto it = exports_.find(oid);
            if (it == exports_.end()) continue;  // disconnected meanwhile
            if (refs == 0 || refs > it->second.refs) {
                bad = true;
                break;
            }
            it->second.refs -= refs;
            if (it->second.refs == 0) {
                byIdentity_.erase(it->second.identity);
                gone.push_back(std::move(it->second));
                exports_.erase(it);
            }
        }
    }
    if (!gone.empty()) ExportsGone();
    for (auto& e : gone) FreeExport(e);
    if (bad || !d.ok() || !d.AtEnd()) Die("malformed release");
}

void Connection::ReleaseExportRefs(const std::vector<ULONGLONG>& oids) {
    if (oids.empty()) return;
    std::vector<Export> gone;
    {
        std::lock_guard lock(mu_);
        for (ULONGLONG oid : oids) {
            auto it = exports_.find(oid);
            if (it == exports_.end()) continue;
            if (--it->second.refs == 0) {
                byIdentity_.erase(it->second.identity);
                gone.push_back(std::move(it->second));
                exports_.erase(it);
            }
        }
    }
    if (!gone.empty()) ExportsGone();
    for (auto& e : gone) FreeExport(e);
}

HRESULT Connection::Call(ULONGLONG oid, REFIID iid, WORD method,
                         const std::function<void(Encoder&)>& encode,
                         const std::function<bool(Decoder&)>& decode, HRESULT* methodResult) {
    *methodResult = S_OK;
    if (!alive()) return kPeerGone;
    Encoder enc(this);
    enc.buffer() = TakeBuffer();
    enc.buffer().reserve(128);
    // The head in one piece: the length slot, the kind, the call id (given by the socket the
    // call takes, at kCallIdAt), the object, the interface and the method.
    BYTE head[35] = {0, 0, 0, 0, static_cast<BYTE>(FrameKind::kCall)};
    std::memcpy(head + 9, &oid, 8);
    std::memcpy(head + 17, &iid, 16);
    std::memcpy(head + 33, &method, 2);
    enc.Raw(head, sizeof head);
    if (encode) encode(enc);
    if (!enc.ok() || enc.size() - 4 > kMaxFrameBytes) {
        ReleaseExportRefs(enc.marshaled);
        return enc.ok() ? E_OUTOFMEMORY : enc.status();
    }
    // A lane's server reads and serves on one thread, which a lone caller gains from as well
    // as several. A call that hands out an object of ours stays here: that object's calls and
    // release come over this connection, which the call keeps read.
    if (oid != kRootObject && enc.marshaled.empty() &&
        lanesReady_.load(std::memory_order_acquire) && LanesDue()) {
        struct Turn {
            CallGate& gate;
            CallGate::Ticket* ticket;
            ~Turn() {
                if (ticket) gate.Leave(*ticket);
            }
        } turn{laneTable_->gate, MyTicket(*laneTable_)};
        if (turn.ticket) turn.gate.Enter(*turn.ticket);
        if (TakenLane taken = TakeLane(turn.ticket ? turn.ticket->room : -1); taken.lane) {
            const HRESULT hr = taken.lane->Exchange(enc, this, decode, methodResult);
            GiveBackLane(std::move(taken));
            return hr;
        }
        return Exchange(enc, this, decode, methodResult);
    }
    return Exchange(enc, this, decode, methodResult);
}

HRESULT Connection::Exchange(Encoder& enc, Connection* owner,
                             const std::function<bool(Decoder&)>& decode, HRESULT* methodResult) {
    DWORD id = nextCallId_.fetch_add(1, std::memory_order_relaxed);
    if (id == 0) id = nextCallId_.fetch_add(1, std::memory_order_relaxed);
    enc.Patch32(kCallIdAt, id);
    Pending pend;
    struct KeepReply {
        Pending& p;
        ~KeepReply() { KeepBuffer(std::move(p.frame)); }
    } keepReply{pend};
    bool reader = false;
    {
        std::lock_guard lock(mu_);
        if (!alive()) return kPeerGone;
        AddPending(id, &pend);
        if (!reading_) reading_ = reader = true;  // nobody reads: this caller does
    }
    if (!SendFrame(enc)) {
        Die(alive() ? "cannot send a call" : nullptr);
    }
    {
        std::lock_guard g(pend.m);  // the reply takes over the arguments' buffer
        if (!pend.done) pend.frame = std::move(enc.buffer());
    }
    // Ends with the reply, or when the connection dies (Die completes every pending call), or
    // on a serving end at the call-out bound.
    const auto deadline = classes_ ? Clock::now() + std::chrono::milliseconds(kCallOutTimeoutMs)
                                   : Clock::time_point::max();
    if (reader) {
        // Only an end completes the call before its reader reads: it says so in alive().
        if (alive())
            ReaderLoop(&pend);
        else
            ReleaseReading();
    }
    // A reply the caller read itself is complete: no other thread touches the call.
    if (!pend.readByCaller) {
        std::unique_lock lock(pend.m);
        const auto done = [&] { return pend.done; };
        if (classes_ && !pend.cv.wait_until(lock, deadline, done)) {
            lock.unlock();
            {
                std::lock_guard g(mu_);
                if (TakePending(id, &pend)) {
                    abandoned_.insert(id);
                    return RPC_E_TIMEOUT;
                }
            }
            lock.lock();  // the reply is being handed over right now
        }
        pend.cv.wait(lock, done);
    }
    const BYTE* const reply = pend.frame.data() + pend.at;
    const size_t replyBytes = pend.frame.size() - pend.at;
    Decoder head(reply, replyBytes);
    const BYTE status = head.U8();
    const HRESULT hr = head.I32();
    if (!head.ok()) return RPC_E_INVALID_DATA;
    if (status == kStatusRefused) return hr;
    if (status != kStatusRan) {
        Die("malformed reply");
        return RPC_E_INVALID_DATA;
    }
    *methodResult = hr;
    Decoder d(reply + 5, replyBytes - 5, owner);
    if (!decode) {
        if (d.AtEnd()) return S_OK;
        Die("malformed reply");
        return RPC_E_INVALID_DATA;
    }
    if (!decode(d)) {
        if (d.status() == RPC_E_INVALID_DATA || d.ok()) {
            Die("malformed reply");
            return RPC_E_INVALID_DATA;
        }
        return d.status();
    }
    return S_OK;
}

void Connection::SetLanePath(std::string path) {
    std::lock_guard lock(laneMu_);
    lanePath_ = std::move(path);
    if (!laneTable_) {
        laneTable_ = std::make_unique<LaneTable>();
        std::lock_guard tables(g_laneTablesMu);
        LaneTables().insert(laneTable_.get());
    }
    lanesReady_.store(!lanePath_.empty() && alive(), std::memory_order_release);
}

std::shared_ptr<Connection> Connection::ObjectOwner() {
    if (!is_lane()) return shared_from_this();
    std::lock_guard lock(mu_);
    return laneOf_.lock();
}

// A thread's turns at the lane tables' gates. A table may go with its connection while a
// thread still names it, so a thread touches a table only while it is in the set of live ones.
struct Connection::ThreadTurns {
    // An entry stays where it is while its table is live (a call holds its ticket).
    struct Turn {
        const LaneTable* table;
        CallGate::Ticket ticket;
        pid_t pid = hv::ThisProcessId();  // a forked child leaves the parent's gates be
    };
    std::vector<std::unique_ptr<Turn>> turns;

    CallGate::Ticket& TicketIn(const LaneTable* table) {
        for (auto& t : turns)
            if (t->table == table) return t->ticket;
        std::lock_guard lock(g_laneTablesMu);
        std::erase_if(turns, [](const auto& t) { return !LaneTables().contains(t->table); });
        turns.push_back(std::make_unique<Turn>(Turn{table, {}}));
        return turns.back()->ticket;
    }
    // The thread ends: its rooms go to the threads waiting for one.
    ~ThreadTurns() {
        t_turnsGone = true;
        std::lock_guard lock(g_laneTablesMu);
        for (auto& t : turns)
            if (t->pid == hv::ThisProcessId() && LaneTables().contains(t->table))
                const_cast<LaneTable*>(t->table)->gate.Drop(t->ticket);
    }
};

CallGate::Ticket* Connection::MyTicket(const LaneTable& table) {
    // Calls from the thread's last destructors go without a room.
    if (t_turnsGone) return nullptr;
    HV_RPC_HOT_TLS thread_local ThreadTurns turns;
    return &turns.TicketIn(&table);
}

bool Connection::TakeIdle(LaneSlot& slot) {
    int idle = kSlotIdle;
    return slot.state.load(std::memory_order_relaxed) == kSlotIdle &&
           slot.state.compare_exchange_strong(idle, kSlotBusy, std::memory_order_acquire);
}

int Connection::IdleLane(LaneTable& table, int from, int to) {
    for (int i = from; i < to; ++i)
        if (TakeIdle(table.entries[size_t(i)])) return i;
    return -1;
}

bool Connection::LanesDue() {
    if (callsBeforeLanes_.load(std::memory_order_relaxed) >= kCallsBeforeLanes) return true;
    if (!lanesReady_.load(std::memory_order_acquire)) return false;
    // Callers that come at once may each take one of the first turns, or find them gone.
    return callsBeforeLanes_.fetch_add(1, std::memory_order_relaxed) >= kCallsBeforeLanes;
}

std::shared_ptr<Connection> Connection::NewLane() {
    if (laneCount_.load(std::memory_order_relaxed) >= kMaxLanes) return nullptr;
    {
        std::lock_guard lock(laneMu_);
        if (lanesOff_ || laneCount_ >= kMaxLanes || lanesOpening_ >= kMaxLanesOpening)
            return nullptr;
        ++laneCount_;
        ++lanesOpening_;
    }
    auto lane = OpenLane();
    std::lock_guard lock(laneMu_);
    --lanesOpening_;
    if (!lane) {
        --laneCount_;
        // Callers keep to this connection and the lanes open, which stay: the server ends a
        // connection whose lane ended.
        lanesOff_ = true;
    }
    return lane;
}

Connection::TakenLane Connection::TakeLane(int room) {
    if (!lanesReady_.load(std::memory_order_acquire) || !alive()) return {};
    LaneTable& table = *laneTable_;
    if (room >= 0) {
        LaneSlot& slot = table.entries[size_t(room)];
        if (TakeIdle(slot)) return {slot.lane, room};
        // The room's first call opens its lane, into its slot; while others are being opened
        // it goes on this connection, so that spares open only for what needs them.
        int empty = kSlotEmpty;
        if (slot.state.load(std::memory_order_relaxed) == kSlotEmpty &&
            slot.state.compare_exchange_strong(empty, kSlotBusy, std::memory_order_acquire)) {
            if (auto lane = NewLane()) {
                slot.lane = lane;
                return {std::move(lane), room};
            }
            slot.state.store(kSlotEmpty, std::memory_order_release);
            offRoomLane_.fetch_add(1, std::memory_order_relaxed);
            return {};
        }
        // Else its lane is out with a call that outstayed the room, or lent to a call
        // without one.
    }
    offRoomLane_.fetch_add(1, std::memory_order_relaxed);
    if (const int i = IdleLane(table, kMaxBusyLanes, kMaxLanes); i >= 0)
        return {table.entries[size_t(i)].lane, i};
    if (auto lane = NewLane()) return {std::move(lane), -1};
    // Another room's idle lane: its holder is between calls, or has none yet.
    if (const int i = IdleLane(table, 0, kMaxBusyLanes); i >= 0)
        return {table.entries[size_t(i)].lane, i};
    return {};
}

void Connection::GiveBackLane(TakenLane taken) {
    // A lane ends only with its connection: the server ends a connection whose lane ended.
    // The call that took the lane found the connection alive in this process, which a fork
    // since cannot have changed for this thread: only an end can.
    const bool keep = !taken.lane->dead_.load(std::memory_order_acquire) &&
                      !dead_.load(std::memory_order_acquire);
    LaneTable& table = *laneTable_;
    if (taken.slot >= 0) {
        LaneSlot& slot = table.entries[size_t(taken.slot)];
        if (keep) {
            slot.state.store(kSlotIdle, std::memory_order_release);
            return;
        }
        slot.lane.reset();
        slot.state.store(kSlotEmpty, std::memory_order_release);
    } else if (keep) {
        // A new spare takes an empty spare slot, else the slot of a room that has no lane
        // yet; there is one, as lanes never outnumber the slots.
        for (int k = 0; k < kMaxLanes; ++k) {
            LaneSlot& slot = table.entries[size_t((kMaxBusyLanes + k) % kMaxLanes)];
            int empty = kSlotEmpty;
            if (!slot.state.compare_exchange_strong(empty, kSlotBusy, std::memory_order_acquire))
                continue;
            slot.lane = std::move(taken.lane);
            slot.state.store(kSlotIdle, std::memory_order_release);
            return;
        }
    }
    std::lock_guard lock(laneMu_);
    --laneCount_;
}

Greeting PeekGreeting(int fd, int timeoutMs) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, timeoutMs) <= 0) return Greeting::kNone;
    BYTE head[5] = {};
    const ssize_t got = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    if (got <= 0) return Greeting::kClosed;
    if (got == ssize_t(sizeof head) && head[4] == BYTE(FrameKind::kBusy)) return Greeting::kBusy;
    return Greeting::kHello;
}

std::shared_ptr<Connection> Connection::OpenLane() {
    std::array<BYTE, 16> key{};
    bool haveKey = false;
    std::string path;
    {
        std::lock_guard lock(laneMu_);
        haveKey = haveLaneKey_;
        key = laneKey_;
        path = lanePath_;
    }
    HRESULT mr = S_OK;
    if (!haveKey) {
        const HRESULT hr = Call(
            kRootObject, IID_NULL, kRootLaneKey, nullptr,
            [&](Decoder& d) { return d.Raw(key.data(), key.size()) && d.AtEnd(); }, &mr);
        if (FAILED(hr) || FAILED(mr)) return nullptr;
        std::lock_guard lock(laneMu_);
        laneKey_ = key;
        haveLaneKey_ = true;
    }
    // The same process, or none: the path may lead to another server by now.
    UniqueFd fd = ConnectUnix(path);
    uid_t uid = 0;
    pid_t pid = 0;
    if (!fd || !PeerCredentials(fd.get(), &uid, &pid) || uid != ::geteuid() || pid != peerPid_)
        return nullptr;
    // A server without room for the lane says so in place of its greeting: the callers keep
    // to this connection.
    if (PeekGreeting(fd.get(), kHelloTimeoutMs) != Greeting::kHello) return nullptr;
    auto lane = Start(std::move(fd), name_ + " lane");
    const HRESULT hr = lane->Call(
        kRootObject, IID_NULL, kRootJoinLane, [&](Encoder& e) { e.Raw(key.data(), key.size()); },
        nullptr, &mr);
    if (FAILED(hr) || FAILED(mr)) {
        lane->Close();
        return nullptr;
    }
    {
        std::lock_guard lock(lane->mu_);
        lane->laneOf_ = weak_from_this();
    }
    lane->lane_.store(true, std::memory_order_release);
    {
        // Alive under the lane lock: an end that comes later finds the lane.
        std::lock_guard lock(laneMu_);
        if (alive()) {
            lanes_.push_back(lane);
            return lane;
        }
    }
    lane->Close();
    return nullptr;
}

HRESULT Connection::GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
    return AskClass(kRootGetClassObject, clsid, iid, ppv);
}

HRESULT Connection::CreateInstance(REFCLSID clsid, REFIID iid, void** ppv) {
    return AskClass(kRootCreateInstance, clsid, iid, ppv);
}

HRESULT Connection::AskClass(WORD method, REFCLSID clsid, REFIID iid, void** ppv) {
    *ppv = nullptr;
    HRESULT mr = S_OK;
    const HRESULT hr = Call(
        kRootObject, IID_NULL, method,
        [&](Encoder& e) {
            e.Guid(clsid);
            e.Guid(iid);
        },
        [&](Decoder& d) { return d.Interface(iid, ppv) && d.AtEnd(); }, &mr);
    if (FAILED(hr)) return hr;
    if (FAILED(mr) && *ppv) {
        static_cast<IUnknown*>(*ppv)->Release();
        *ppv = nullptr;
    }
    if (SUCCEEDED(mr) && !*ppv) return E_NOINTERFACE;
    return mr;
}

bool Connection::DisconnectObject(IUnknown* identity) {
    Export e;
    {
        std::lock_guard lock(mu_);
        auto it = byIdentity_.find(identity);
        if (it == byIdentity_.end()) return false;
        auto ex = exports_.find(it->second);
        byIdentity_.erase(it);
        if (ex == exports_.end()) return false;
        e = std::move(ex->second);
        exports_.erase(ex);
    }
    ExportsGone();
    FreeExport(e);
    return true;
}

HRESULT Connection::MarshalInterface(Encoder& enc, IUnknown* p, REFIID) {
    // A proxy of this very connection goes back as the other end's own object.
    ProxyManager* pm = nullptr;
    if (SUCCEEDED(p->QueryInterface(IID_IHvRpcProxy, reinterpret_cast<void**>(&pm))) && pm) {
        const bool mine = pm->connection() == this;
        const ULONGLONG oid = pm->oid();
        pm->Release();
        if (mine) {
            enc.U8(2);
            enc.U64(oid);
            return S_OK;
        }
    }
    IUnknown* identity = nullptr;
    if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
        return E_NOINTERFACE;
    ULONGLONG oid = 0;
    {
        std::lock_guard lock(mu_);
        if (!alive()) {
            identity->Release();
            return kPeerGone;
        }
        auto it = byIdentity_.find(identity);
        if (it != byIdentity_.end()) {
            oid = it->second;
            ++exports_[oid].refs;
        } else {
            oid = nextOid_++;
            Export e;
            e.identity = identity;
            e.refs = 1;
            identity = nullptr;  // the entry keeps this reference
            exports_.emplace(oid, std::move(e));
            byIdentity_.emplace(exports_[oid].identity, oid);
        }
    }
    if (identity) identity->Release();
    enc.marshaled.push_back(oid);
    enc.U8(1);
    enc.U64(oid);
    return S_OK;
}

HRESULT Connection::UnmarshalInterface(Decoder& dec, BYTE kind, REFIID iid, void** ppv) {
    *ppv = nullptr;
    const ULONGLONG oid = dec.U64();
    if (!dec.ok() || oid == kRootObject) return RPC_E_INVALID_DATA;
    if (kind == 2) {
        HRESULT hr = S_OK;
        *ppv = FindExported(oid, iid, &hr);
        return hr;
    }
    if (kind != 1) return RPC_E_INVALID_DATA;
    ProxyManager* pm = nullptr;
    {
        std::lock_guard lock(mu_);
        auto it = imports_.find(oid);
        if (it != imports_.end() && it->second->TryAddRef()) {
            pm = it->second;
            pm->AddRemoteRef();
        } else {
            pm = new ProxyManager(shared_from_this(), oid);
            imports_[oid] = pm;
        }
    }
    const HRESULT hr = pm->LocalInterface(iid, ppv);
    pm->Release();
    return hr;
}

void Connection::ProxyGone(ProxyManager* pm, ULONGLONG oid, DWORD remoteRefs) {
    {
        std::lock_guard lock(mu_);
        auto it = imports_.find(oid);
        if (it != imports_.end() && it->second == pm) imports_.erase(it);
    }
    if (!alive() || remoteRefs == 0) return;
    Encoder e;
    e.U32(0);
    e.U8(static_cast<BYTE>(FrameKind::kRelease));
    e.U32(1);
    e.U64(oid);
    e.U32(remoteRefs);
    if (!SendFrame(e)) Die(alive() ? "cannot send a release" : nullptr);
}

int Connection::LaneRoomsHeld() const {
    return lanesReady_.load(std::memory_order_acquire) ? laneTable_->gate.Held() : 0;
}

size_t Connection::CallsWithoutRoom() const {
    return lanesReady_.load(std::memory_order_acquire) ? laneTable_->gate.WentWithoutRoom() : 0;
}

size_t Connection::ExportCount() {
    std::lock_guard lock(mu_);
    return exports_.size();
}

size_t Connection::ImportCount() {
    std::lock_guard lock(mu_);
    return imports_.size();
}

// ---- ProxyManager ----

ProxyManager::ProxyManager(std::shared_ptr<Connection> conn, ULONGLONG oid)
    : conn_(std::move(conn)), oid_(oid) {}

ProxyManager::~ProxyManager() {
    for (auto& [iid, p] : itfs_) delete p;
}

ULONG ProxyManager::AddRef() {
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG ProxyManager::Release() {
    const ULONG r = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (r == 0) {
        conn_->ProxyGone(this, oid_, remoteRefs_.load());
        delete this;
    }
    return r;
}

bool ProxyManager::TryAddRef() {
    ULONG r = refs_.load(std::memory_order_relaxed);
    while (r != 0)
        if (refs_.compare_exchange_weak(r, r + 1, std::memory_order_acq_rel)) return true;
    return false;
}

HRESULT ProxyManager::LocalInterface(REFIID iid, void** ppv) {
    if (iid == IID_IUnknown) {
        AddRef();
        *ppv = static_cast<IUnknown*>(this);
        return S_OK;
    }
    std::lock_guard lock(mu_);
    for (auto& [i, p] : itfs_) {
        if (i == iid) {
            AddRef();
            *ppv = p->Pointer();
            return S_OK;
        }
    }
    const InterfaceInfo* info = FindInterface(iid);
    if (!info) return E_NOINTERFACE;
    ProxyObject* p = info->make(this, iid);
    itfs_.emplace_back(iid, p);
    AddRef();
    *ppv = p->Pointer();
    return S_OK;
}

HRESULT ProxyManager::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IHvRpcProxy) {
        AddRef();
        *ppv = static_cast<IUnknown*>(this);
        return S_OK;
    }
    {
        std::lock_guard lock(mu_);
        for (auto& [i, p] : itfs_) {
            if (i == riid) {
                AddRef();
                *ppv = p->Pointer();
                return S_OK;
            }
        }
    }
    if (!FindInterface(riid)) return E_NOINTERFACE;  // no proxy could stand for it here
    HRESULT mr = S_OK;
    const HRESULT hr = conn_->Call(
        kRootObject, IID_NULL, kRootQueryInterface,
        [&](Encoder& e) {
            e.U64(oid_);
            e.Guid(riid);
        },
        [&](Decoder& d) { return d.Interface(riid, ppv) && d.AtEnd(); }, &mr);
    if (FAILED(hr)) return hr;
    if (FAILED(mr)) {
        if (*ppv) static_cast<IUnknown*>(*ppv)->Release();
        *ppv = nullptr;
        return mr;
    }
    return *ppv ? S_OK : E_NOINTERFACE;
}

// ---- interface registry ----

namespace {
std::mutex g_regMu;                      // guards the registry's writes
std::deque<InterfaceInfo>& Registry() {  // a deque: entries never move
    static auto* v = new std::deque<InterfaceInfo>;
    return *v;
}
// Every served call looks its interface up: an open-addressed table that readers probe
// without the lock (a slot, once set, never changes), over the deque that owns the entries.
constexpr size_t kIndexSlots = 1024;  // a power of two, well above the interfaces there are
std::array<std::atomic<const InterfaceInfo*>, kIndexSlots> g_index{};
std::atomic<bool> g_indexFull{false};  // an entry found no slot: misses scan the deque
size_t Slot(REFIID iid) {
    return (iid.Data1 ^ (DWORD(iid.Data2) << 16) ^ iid.Data3) & (kIndexSlots - 1);
}
}  // namespace

void RegisterInterface(const InterfaceInfo& info) {
    std::lock_guard lock(g_regMu);
    for (auto& i : Registry())
        if (*i.iid == *info.iid) return;
    Registry().push_back(info);
    const InterfaceInfo* entry = &Registry().back();
    for (size_t k = 0, at = Slot(*info.iid); k < kIndexSlots; ++k, at = (at + 1) % kIndexSlots) {
        if (!g_index[at].load(std::memory_order_relaxed)) {
            g_index[at].store(entry, std::memory_order_release);
            return;
        }
    }
    g_indexFull.store(true, std::memory_order_release);
}

const InterfaceInfo* FindInterface(REFIID iid) {
    for (size_t k = 0, at = Slot(iid); k < kIndexSlots; ++k, at = (at + 1) % kIndexSlots) {
        const InterfaceInfo* entry = g_index[at].load(std::memory_order_acquire);
        if (!entry) break;
        if (*entry->iid == iid) return entry;
    }
    if (!g_indexFull.load(std::memory_order_acquire)) return nullptr;
    std::lock_guard lock(g_regMu);
    for (auto& i : Registry())
        if (*i.iid == iid) return &i;
    return nullptr;
}

}  // namespace hv::rpc
