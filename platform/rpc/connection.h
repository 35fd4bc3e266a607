// One connection between two processes. Both ends call: each end exports objects (its own
// objects whose interface pointers it sent) and imports objects (proxies of the other end's
// objects). One thread at a time reads the socket. An end that serves (or holds objects the
// other end may call) leaves its idle socket to the process's ReadWatcher, which holds no
// thread for it; the thread that reads call frames gives the reading back to the watcher and
// runs the calls, the last one itself, so incoming calls run side by side and a call that
// waits for its reply never stops the other end from calling back. A calling end with nothing
// to serve lets a lone caller read its own reply; while several wait, the watcher reads.
//
// A client's calls go over lanes: further connections to the same server process, one per
// room of the client's bound on calls out (CallGate), opened on demand and kept while the
// connection lives, each read by the one caller on it and, at the server, by the thread that
// serves it. A lane is its room's, not a thread's: whoever holds the room calls on it, so the
// lane and its server thread stay busy, and warm, as the room changes hands. Objects stay the main
// connection's: a lane's frames marshal through it, calls that hand out an interface of ours
// and every release take the main connection, and a lane and its connection die together.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/com/com.h"
#include "platform/rpc/pool.h"
#include "platform/rpc/socket.h"
#include "platform/rpc/wire.h"

namespace hv::rpc {

// Frame layout: UINT32 length of the rest, then one kind byte and the kind's fields.
enum class FrameKind : BYTE {
    kHello = 1,    // UINT32 magic, UINT16 version, UINT32 pid
    kCall = 2,     // UINT32 call id, UINT64 object id, GUID iid, UINT16 method, arguments
    kReply = 3,    // UINT32 call id, BYTE status (0 ran, 1 refused), INT32 result, outputs
    kRelease = 4,  // UINT32 count, count x (UINT64 object id, UINT32 references)
    kBusy = 5,     // in place of HELLO: the serving end has no room for the connection
};
inline constexpr DWORD kHelloMagic = 0x50525648;  // "HVRP"
inline constexpr BYTE kHelloLength = 11;          // what follows a HELLO's length field
inline constexpr WORD kProtocolVersion = 1;

// Object id 0 is the connection itself; its methods:
inline constexpr ULONGLONG kRootObject = 0;
inline constexpr WORD kRootGetClassObject = 0;  // CLSID, IID -> interface
inline constexpr WORD kRootQueryInterface = 1;  // object id, IID -> interface
inline constexpr WORD kRootLaneKey = 2;         // -> the 16-byte key that joins lanes to it
inline constexpr WORD kRootJoinLane = 3;        // key: this connection becomes a lane of it
// CLSID, IID -> interface of an instance made with the class object, which the server lets go
inline constexpr WORD kRootCreateInstance = 4;

// A started frame must be complete within this time from its first byte, else the connection
// is closed (a peer that sends half a frame, or one byte now and then, would otherwise hold
// the reader for ever).
inline constexpr int kFrameCompletionMs = 10000;
// On a serving end the client's HELLO must arrive within this time of connecting, else the
// connection is closed; before it, frames may be no longer than kMaxFrameBeforeHello.
inline constexpr int kHelloTimeoutMs = 5000;
inline constexpr size_t kMaxFrameBeforeHello = 64;
// Clients' connections a process serves at once; beyond, a new one is told it is busy and
// closed. Lanes that joined a client's connection do not count here (kMaxServingLanes).
inline constexpr int kMaxConnections = 256;
// Bytes all connections of a process may hold in their read buffers; a connection whose frame
// would take more is closed.
inline constexpr size_t kMaxBufferedBytes = 256u * 1024u * 1024u;
// A serving end's call out to its peer (a client's sink) answers RPC_E_TIMEOUT when no reply
// came within this time, so one client that never answers holds up no one else; a reply that
// comes later is dropped.
inline constexpr int kCallOutTimeoutMs = 10000;
// Incoming calls that may run at once per connection; more are refused with
// RPC_E_CALL_REJECTED.
inline constexpr int kMaxIncomingCalls = 4096;
// A full server makes room for a new client by closing a connection of another process that
// holds nothing, runs no call and has been quiet for kQuietBeforeEvictMs (greeted and never
// called since, or nothing read since a look of CloseIdle that long ago), of the process with
// the most connections: one process's idle connections never keep others out. (No cap per process
// below kMaxConnections: a soak that is 256 clients in one process is a client of the suite.)
inline constexpr int kQuietBeforeEvictMs = 1000;
// Calls of one peer that run at once, over all its connections (a lane's call runs on the
// lane's own thread and counts there only); more wait for one of them to end, holding no
// thread. A client's calls out are as many as its lanes (kMaxLanes) at most, one per thread.
inline constexpr int kMaxRunningCallsPerPeer = 256;
// A serving end closes a client's connection that brought nothing for this long while it
// holds nothing (no object either way, no call): a client lets its connection go with its
// last object, so only a peer that holds room for nothing keeps one so long.
inline constexpr int kIdleConnectionMs = 30000;
// Lines about serving connections that were closed or refused (malformed, idle, over a bound),
// at most so many in kLogWindowMs; the rest are counted in the next line that is written.
inline constexpr int kLogLinesPerWindow = 20;
inline constexpr int kLogWindowMs = 60000;
// Lanes a client's connection opens at most (beyond, callers share the sockets it has): one
// for each room of kMaxBusyLanes, and spares for calls whose room's lane is still out with a
// call that outstayed its room, or that go without a room.
inline constexpr int kMaxLanes = 256;
// Lanes a client's connection opens at once; callers beyond go on the connection or an idle
// lane meanwhile. A lane counts as a client at the server until it joined, so that many
// threads opening at once would crowd the server past kMaxServingForLanes, which then refuses
// lanes for good.
inline constexpr int kMaxLanesOpening = 8;
// A server takes no lane while it serves more clients' connections than this, nor more lanes
// than kMaxServingLanes in all, so that lanes never cost the room of clients.
inline constexpr int kMaxServingForLanes = kMaxConnections / 2;
inline constexpr int kMaxServingLanes = 2 * kMaxConnections;
// Calls a client's connection has out on its lanes at once (CallGate): more threads calling
// than this wait their turn, as more calls at once than a machine's CPUs can run only lower
// the total rate.
inline constexpr int kMaxBusyLanes = 64;
// After serving a call a lane's thread waits this long for the lane's next call before it
// leaves the socket to the watcher, so a steady caller costs no thread hand-off per call, nor
// one that waited for its turn at a busy client's bound on calls out.
inline constexpr int kLaneLingerMs = 250;
// A client's connection carries its first calls itself: a lane costs a connect and two round
// trips, which a client that makes a call or two after an activation would pay before its
// first answer. Calls after these take lanes.
inline constexpr unsigned kCallsBeforeLanes = 2;

// The result of a call that could not reach the other end: the peer went away.
inline constexpr HRESULT kPeerGone = RPC_S_SERVER_UNAVAILABLE;

class Connection;
class ProxyManager;
struct InterfaceInfo;

// Serves the root object's GetClassObject on the server side of a connection.
using ClassObjectProvider = std::function<HRESULT(REFCLSID, REFIID, IUnknown**)>;

class HV_RPC_EXPORT Connection final : public std::enable_shared_from_this<Connection>,
                                       public ObjectMarshaler {
public:
    // Takes over a connected socket whose peer was already checked and starts its reader.
    // Sends the HELLO frame unless greeted (SendHello sent it already); name is used in log
    // lines. peer: the other end's process where the socket cannot tell it (one of a pair made
    // before that process); 0: the socket's.
    static std::shared_ptr<Connection> Start(UniqueFd fd, std::string name,
                                             ClassObjectProvider classes = nullptr, pid_t peer = 0,
                                             bool greeted = false);
    // Sends this end's HELLO on a socket whose connection starts later: a client that starts
    // a server greets it before the server runs, so that the server finds the greeting beside
    // the first call and is not woken for it alone.
    static bool SendHello(int fd);
    ~Connection();

    // Makes a call on object oid of the other end. encode writes the arguments, decode reads
    // the outputs after a reply of status 0; *methodResult is the method's INT32 result.
    // Returns S_OK when the method ran, else why not (peer gone: kPeerGone; object gone:
    // RPC_E_DISCONNECTED; malformed reply: RPC_E_INVALID_DATA). Waits until the reply comes or
    // the connection dies; on a serving end at most kCallOutTimeoutMs (then RPC_E_TIMEOUT).
    HRESULT Call(ULONGLONG oid, REFIID iid, WORD method,
                 const std::function<void(Encoder&)>& encode,
                 const std::function<bool(Decoder&)>& decode, HRESULT* methodResult);

    // Asks the other end for a class object (the root's GetClassObject).
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv);
    // Has the other end make an instance of the class with its class object (CreateInstance
    // without an outer object) and let go of the class object: one exchange, no release.
    HRESULT CreateInstance(REFCLSID clsid, REFIID iid, void** ppv);

    // False once the connection died, and in a child forked from this process (the socket
    // belongs to the parent).
    bool alive() const;
    // Closes the socket; pending calls fail, every exported reference is released.
    void Close();
    pid_t peer_pid() const { return peerPid_; }
    // Where lanes to the same server process connect (a client's connection; none: no lanes).
    void SetLanePath(std::string path);
    // True for a lane, at either end, once joined to its connection.
    bool is_lane() const { return lane_.load(std::memory_order_acquire); }
    const std::string& name() const { return name_; }

    // Cuts every reference the other end holds on the object with this identity.
    // Returns true when there was one.
    bool DisconnectObject(IUnknown* identity);

    // ObjectMarshaler
    HRESULT MarshalInterface(Encoder& enc, IUnknown* p, REFIID iid) override;
    HRESULT UnmarshalInterface(Decoder& dec, BYTE kind, REFIID iid, void** ppv) override;

    // Number of objects exported and imported (for tests).
    size_t ExportCount();
    size_t ImportCount();
    // Calls that asked for a lane and went on a spare or another room's lane, or on this
    // connection, their room's lane being out or their thread having no room (for tests).
    size_t CallsOffRoomLane() const { return offRoomLane_.load(std::memory_order_relaxed); }
    // Calls that asked for a lane and went without a room, past the gate's wait bound (for
    // tests).
    size_t CallsWithoutRoom() const;
    // Calls out on lanes now and threads keeping their room for the next (for tests).
    int LaneRoomsHeld() const;

    // Called by a proxy manager whose last local reference went.
    void ProxyGone(ProxyManager* pm, ULONGLONG oid, DWORD remoteRefs);

    // Every live connection of this process.
    static std::vector<std::shared_ptr<Connection>> All();
    // Closes the serving connections idle for kIdleConnectionMs that hold nothing; called by
    // a listener every few seconds. Returns how many were closed.
    static int CloseIdle();
    // Closes the connection a full server gives up for a new client (see kQuietBeforeEvictMs);
    // false when there is none.
    static bool EvictForNewClient();

    struct Pending;    // an outgoing call waiting for its reply
    struct PeerShare;  // what one peer process holds of this serving process

private:
    struct Export {
        IUnknown* identity = nullptr;                 // one reference while the entry lives
        DWORD refs = 0;                               // references the other end holds
        std::vector<std::pair<IID, IUnknown*>> itfs;  // interfaces asked for, one ref each
    };

    Connection(UniqueFd fd, std::string name, ClassObjectProvider classes, pid_t peer);
    using Clock = std::chrono::steady_clock;
    // Reads frames while this thread holds the reading. mine: a caller reading until its own
    // reply came (incoming calls then go to the pool); null: a reader woken by the watcher,
    // which serves the incoming calls it read after handing the reading on, and stops when
    // nothing can arrive (no class objects, no exports, no call waiting).
    void ReaderLoop(Pending* mine = nullptr);
    // Gives up the reading: to the watcher when something may still arrive. The buffer may
    // hold the start of a frame, never a whole one (the watcher waits for the socket).
    void ReleaseReading();
    // Leaves the socket to the watcher until it can be read or the pending bound passes.
    void ArmWatcher();
    // When the reading must give up: the started frame's bound, the HELLO's; max() for none.
    Clock::time_point ReadDeadline() const;
    // Makes room in the read buffer for the next recv, growing it only as far as bytes came.
    bool GrowBuffer();
    // Handles one frame; a call to serve is added to *calls instead. False when the frame is
    // malformed.
    // A frame kept in a buffer of its own, which it starts at.
    struct Frame {
        std::vector<BYTE> bytes;
        size_t at = 0;
    };
    // own: the read buffer when it holds this frame alone, which it may take over instead of
    // copying the frame out.
    bool HandleFrame(const BYTE* p, size_t n, std::vector<Frame>* calls,
                     std::vector<BYTE>* own = nullptr);
    void ServeCall(Frame frame);
    // Runs an incoming call within its peer's bound of calls running (here: on this thread,
    // else on a pool thread); beyond the bound it waits for a running one to end.
    void RunCall(Frame frame, bool here);
    // Serves a counted call, then the calls of the peer that waited for room.
    void ServeCounted(Frame frame);
    // A client's connection of the peer goes (or became a lane).
    void LeavePeer();
    // Serves the call frame (its kind byte first) where it lies, which stays put meanwhile.
    void ServeCallAt(const BYTE* body, size_t n);
    void ServeRelease(std::vector<BYTE> frame);
    // owner: the connection whose objects the call refers to.
    void ServeRoot(Connection& owner, WORD method, Decoder& in, Encoder& out, bool* malformed);
    // The root's GetClassObject or CreateInstance: the class object, or an instance made with it.
    HRESULT ServeClass(WORD method, REFCLSID clsid, REFIID iid, IUnknown** pp);
    // Asks the other end's root for a class object or an instance (method), as iid.
    HRESULT AskClass(WORD method, REFCLSID clsid, REFIID iid, void** ppv);
    bool SendFrame(Encoder& enc);  // enc's buffer starts with the 4-byte length slot
    void Die(const char* why);
    void ReleaseExportRefs(const std::vector<ULONGLONG>& oids);
    // Sends a call frame made by Call (its id slot still 0) on this socket and waits for the
    // reply; owner marshals the interfaces of the outputs.
    HRESULT Exchange(Encoder& enc, Connection* owner, const std::function<bool(Decoder&)>& decode,
                     HRESULT* methodResult);
    // A lane a call has to itself: taken from its slot of laneSlots_, or new (slot -1).
    struct TakenLane {
        std::shared_ptr<Connection> lane;
        int slot = -1;
    };
    // The lane of the caller's room (opened for it when it has none yet, kMaxLanesOpening at
    // once); else an idle spare, a new spare (kMaxLanes in all), or another room's idle lane;
    // none: use this one.
    TakenLane TakeLane(int room);
    // A new lane, counted (kMaxLanesOpening at once, kMaxLanes in all); null when none may
    // open now or it could not be opened.
    std::shared_ptr<Connection> NewLane();
    // False for the connection's first kCallsBeforeLanes calls that could take a lane.
    bool LanesDue();
    void GiveBackLane(TakenLane taken);
    std::shared_ptr<Connection> OpenLane();
    // The connection whose objects this one's frames refer to: a lane's main connection, else
    // this one; null when a lane's connection is gone.
    std::shared_ptr<Connection> ObjectOwner();
    void JoinLane(Decoder& in, Encoder& out, bool* malformed);
    // Counts a serving connection, new or a client, as `counted` once it showed what it is
    // (a lane joined, or a client called); true when the count moved.
    bool Resolve(int counted);
    // The interface iid of the exported object oid, AddRef'ed; null when there is none.
    IUnknown* FindExported(ULONGLONG oid, REFIID iid, HRESULT* hr);
    // A serving lane's kept interface when it is oid's iid and still exported by owner
    // (AddRef'ed, taken out of the lane, its stubs in *info); else null.
    IUnknown* TakeKeptInterface(Connection& owner, ULONGLONG oid, REFIID iid,
                                const InterfaceInfo** info);
    // Keeps a served call's interface, and iid's stubs, in the lane for its next call, found
    // by owner's exports at gen.
    void KeepInterface(Connection& owner, IUnknown* itf, const InterfaceInfo* info, ULONGLONG oid,
                       REFIID iid, std::uint64_t gen);
    // After an export went: the lanes' kept interfaces go too (outside every lock).
    void ExportsGone();
    static void FreeExport(Export& e);

    UniqueFd fd_;
    const std::string name_;
    const ClassObjectProvider classes_;
    pid_t peerPid_ = 0;
    const pid_t ownerPid_;
    std::atomic<bool> dead_{false};
    std::atomic<DWORD> nextCallId_{1};
    std::atomic<int> incoming_{0};
    // What a serving end counts against until it dies: a client's connection
    // (kMaxConnections) from its start, a lane (kMaxServingLanes) once it joined. Until its
    // first call a client's connection is new: it may still be a lane that joins.
    enum Counted : int { kNotCounted, kCountedNewClient, kCountedClient, kCountedLane };
    std::atomic<int> counted_{kNotCounted};
    const Clock::time_point helloDeadline_;
    // The peer's share of this serving process; null for a calling end and for this process's
    // own connections.
    std::shared_ptr<PeerShare> peer_;
    // Counted by the reader at every read, looked at by CloseIdle, whose fields the others are
    // (under its lock).
    std::atomic<unsigned> reads_{0};
    unsigned idleReads_ = 0;
    Clock::time_point idleSince_;
    // The reader's state: owned by whichever thread holds the reading (reading_, under mu_).
    bool reading_ = false;
    bool helloSeen_ = false;
    std::vector<BYTE> rbuf_;
    size_t rhave_ = 0;
    Clock::time_point frameStart_;   // when the first byte of the unfinished frame came
    unsigned waitsUnlooked_ = 0;     // waits left that take many threads for waiting
    Pending* readingFor_ = nullptr;  // the reading caller's call, whose reply wakes no one

    std::mutex sendMu_;  // one frame at a time on the socket

    // Guards sole_, pending_, exports_, byIdentity_, imports_, nextOid_, reading_; shared by
    // lookups.
    std::shared_mutex mu_;
    // Calls out waiting for their replies. The first goes in sole_, which is all a lane ever
    // needs: a call then costs no map node, and its reply no look-up in a table elsewhere.
    struct SolePending {
        DWORD id = 0;
        Pending* call = nullptr;
    } sole_;
    std::unordered_map<DWORD, Pending*> pending_;
    void AddPending(DWORD id, Pending* p);
    // Takes the call out of the calls waiting; null when it is not there (or not p, when given).
    Pending* TakePending(DWORD id, const Pending* p = nullptr);
    bool NonePending() const { return !sole_.call && pending_.empty(); }
    std::unordered_map<ULONGLONG, Export> exports_;
    std::unordered_map<IUnknown*, ULONGLONG> byIdentity_;
    std::unordered_map<ULONGLONG, ProxyManager*> imports_;
    std::unordered_set<DWORD> abandoned_;  // calls out that timed out; their replies are dropped
    ULONGLONG nextOid_ = 1;
    std::weak_ptr<Connection> laneOf_;  // a lane's main connection (under mu_)
    // A serving lane's main connection, held while the lane lives: set before lane_.
    std::shared_ptr<Connection> servedFor_;

    // Bumped whenever an export goes, before the lanes' kept interfaces are dropped.
    std::atomic<std::uint64_t> exportsGen_{0};
    // A serving lane's interface of its last call, with a reference: most calls of a lane go
    // to the same object, which it then finds without the shared lock of the connection's
    // exports, that every lane takes. Taken out for a call by the lane's thread and put back
    // after it; ExportsGone takes it away. The fields are the lane thread's.
    std::atomic<IUnknown*> keptItf_{nullptr};
    ULONGLONG keptOid_ = 0;
    GUID keptIid_{};
    const InterfaceInfo* keptInfo_ = nullptr;  // registered interfaces never go
    std::uint64_t keptGen_ = 0;

    std::atomic<bool> lane_{false};
    // A serving lane whose socket's receive time-out is the linger (set before lane_).
    std::atomic<bool> lingerInRecv_{false};
    std::mutex laneMu_;  // guards everything below
    std::string lanePath_;
    bool lanesOff_ = false;  // a lane could not be opened: callers share this connection
    bool haveLaneKey_ = false;
    std::array<BYTE, 16> laneKey_{};
    // Lanes open or being opened: written under laneMu_, read without it by callers that
    // look whether one may open.
    std::atomic<int> laneCount_{0};
    int lanesOpening_ = 0;                          // lanes being opened
    std::vector<std::weak_ptr<Connection>> lanes_;  // every lane, to end with this one

    // A client's open lanes, taken and given back by its callers without a lock (many
    // threads call at once). A slot's lane is touched only by whoever moved the slot to kBusy.
    // The first kMaxBusyLanes slots are the gate's rooms' lanes, the rest spares.
    enum LaneState : int { kSlotEmpty, kSlotIdle, kSlotBusy };
    // A line of its own each: callers on other slots write theirs at every call.
    struct alignas(64) LaneSlot {
        std::atomic<int> state{kSlotEmpty};
        std::shared_ptr<Connection> lane;
    };
    struct LaneTable {
        std::array<LaneSlot, kMaxLanes> entries;  // not "slots": a word Qt takes
        CallGate gate{kMaxBusyLanes};
    };
    // A thread's turns at the gates of the connections it calls; given up when it ends.
    struct ThreadTurns;
    // This thread's turn at the table's gate; null once the thread is ending.
    static CallGate::Ticket* MyTicket(const LaneTable& table);
    static bool TakeIdle(LaneSlot& slot);
    // An idle lane of the table in slots [from, to); -1 when there is none.
    static int IdleLane(LaneTable& table, int from, int to);
    // Made before lanesReady_ is set (by SetLanePath), then kept while the connection lives.
    std::unique_ptr<LaneTable> laneTable_;
    std::atomic<bool> lanesReady_{false};        // a lane path is set: lanes may be taken
    std::atomic<unsigned> callsBeforeLanes_{0};  // calls counted towards kCallsBeforeLanes
    // Counted at every call off its room's lane, while every call reads the fields above: a
    // line of its own.
    alignas(64) std::atomic<size_t> offRoomLane_{0};
};

// A private interface every proxy answers locally: which connection and object it stands for.
inline constexpr IID IID_IHvRpcProxy = {
    0x6d1f3a70, 0x2b4c, 0x4e0a, {0x9b, 0x51, 0x3c, 0x7e, 0x15, 0xa2, 0x88, 0x01}};

// The identity of one imported object: its IUnknown, its reference count, and the interface
// proxies made for it.
class HV_RPC_EXPORT ProxyManager final : public IUnknown {
public:
    static constexpr const IID& iid() { return IID_IHvRpcProxy; }
    ProxyManager(std::shared_ptr<Connection> conn, ULONGLONG oid);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Takes a reference unless the count already reached zero (the manager is going).
    bool TryAddRef();
    void AddRemoteRef() { remoteRefs_.fetch_add(1, std::memory_order_relaxed); }
    // The proxy for iid, made when first asked; the other end is not asked. AddRef'ed.
    HRESULT LocalInterface(REFIID iid, void** ppv);

    HRESULT Call(REFIID iid, WORD method, const std::function<void(Encoder&)>& encode,
                 const std::function<bool(Decoder&)>& decode, HRESULT* methodResult) {
        return conn_->Call(oid_, iid, method, encode, decode, methodResult);
    }
    Connection* connection() const { return conn_.get(); }
    ULONGLONG oid() const { return oid_; }

private:
    ~ProxyManager();
    std::shared_ptr<Connection> conn_;
    const ULONGLONG oid_;
    std::atomic<ULONG> refs_{1};
    std::atomic<DWORD> remoteRefs_{1};
    std::mutex mu_;  // guards itfs_
    std::vector<std::pair<IID, class ProxyObject*>> itfs_;
};

// What a serving end says first on a new connection, waited for up to timeoutMs: its
// greeting, that it has no room (kBusy, then it closes), that it closed, or nothing in time.
enum class Greeting { kHello, kBusy, kClosed, kNone };
HV_RPC_EXPORT Greeting PeekGreeting(int fd, int timeoutMs);

// Logs one line about the connection layer to stderr.
HV_RPC_EXPORT void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// As Log, for what peers may cause at any rate (connections refused or closed): at most
// kLogLinesPerWindow lines per kLogWindowMs.
HV_RPC_EXPORT void LogLimited(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hv::rpc
