// Local servers and calls between processes.
//
// A process that links hv_rpc or hv_com (one shared library, libhv_platform.so) takes part by
// itself (its hooks into com install when the library loads; Install() does it again,
// harmlessly):
// - CoCreateInstance/CoGetClassObject with CLSCTX_LOCAL_SERVER reach the server of the class
//   through its socket <root>/run/{CLSID}, or start the LocalServer32 program with
//   "-Embedding" and wait until it has registered the class object;
// - CoRegisterClassObject in a server makes the class reachable from other processes; when
//   CoReleaseServerProcess reaches 0 the process takes no more activations;
// - CoDisconnectObject cuts every outside reference to an object.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/com/com.h"
#include "platform/rpc/connection.h"

namespace hv::rpc {

using ::CO_E_SERVER_STOPPING;

// How long a client waits for a server it started to register the class object, and for
// another client that is starting the same server; then CO_E_SERVER_EXEC_FAILURE.
inline constexpr int kServerStartTimeoutMs = 20000;

HV_RPC_EXPORT void Install();

// How long a server started while the previous process of its class is still ending (its
// last client just left) waits for that one to let go of what only one process may hold.
inline constexpr int kPreviousServerEndMs = 15000;

// Held by a server process from before it takes up what only one process may hold (its serial
// lines) until HandOver or its end; a server started meanwhile waits here, bounded. True when
// this process holds it; false (logged, with the cause) when the previous process did not let
// go in time or the lock file cannot be made.
HV_RPC_EXPORT bool TakeOverFromPrevious(REFCLSID clsid, int boundMs = kPreviousServerEndMs);
// This process let go of its lines: a server started after it goes on at once.
HV_RPC_EXPORT void HandOver();

// <root>/run/{CLSID}: the socket (a link to it) of the process serving the class.
HV_RPC_EXPORT std::string ClassSocketPath(REFCLSID clsid);

// True when another live process of this user serves the class; one that is ending is given
// a few seconds to go first.
HV_RPC_EXPORT bool ServedElsewhere(REFCLSID clsid);

// Connects to a listening socket, checks that its owner is this user and starts the
// connection. Null with *hr set on failure.
HV_RPC_EXPORT std::shared_ptr<Connection> ConnectTo(const std::string& path, HRESULT* hr);

// Accepts connections on a socket and serves them; peers of another user are refused.
class HV_RPC_EXPORT Listener {
public:
    Listener(std::string path, ClassObjectProvider classes);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Makes the socket: connections wait in its queue from then on. False (errno set) when it
    // cannot be made.
    bool Listen();
    // Takes connections (listening first where Listen was not called); false as Listen.
    bool Start();
    // In a process started to serve, as it loads: a thread made now (with the early threads'
    // signal mask) runs then, makes the socket's folder safe and listens unless Listen came
    // first, and takes connections once either listens. Listen waits for a listen under way;
    // where it failed, Listen and Start listen and take connections themselves.
    void StartEarly(std::function<void()> then);
    void Stop();  // stops accepting; connections already made go on
    const std::string& path() const { return path_; }
    int refused() const { return refused_.load(); }

private:
    enum : int {
        kNoEarlyListen,
        kEarlyListenDue,
        kEarlyListenUnderWay,
        kEarlyListening,
        kEarlyListenFailed
    };
    void AcceptLoop();
    // The listen of a StartEarly when it is due, on this thread; false when it was not due.
    bool ListenFirst();
    void AwaitEarlyListen();
    const std::string path_;
    const ClassObjectProvider classes_;
    UniqueFd fd_;  // the early listen's until it is over
    std::thread thread_;
    std::atomic<int> refused_{0};
    std::atomic<int> early_{kNoEarlyListen};
};

}  // namespace hv::rpc
