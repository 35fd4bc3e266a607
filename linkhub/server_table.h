// The module-wide table of the OPC servers that Initialize started: one slot per field
// protocol, found by the server name, which a device's protocol text must equal.
//
// Every object of the module reads the table; Initialize, Terminate and Restart write it.
// One lock guards the slots, the count and the two folder paths; nothing calls out of the
// module while holding it (references are taken under the lock and used after it).
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linkhub/linkhub_interfaces.h"
#include "platform/com/comptr.h"
#include "servers/kvrapi/interfaces.h"

namespace hv::linkhub {

inline constexpr int kServerSlots = 10;

struct ServerSlot {
    ComPtr<IUnknown> server;
    std::optional<CLSID> serverClass;  // what Initialize created it from
    std::optional<std::u16string> name;
    std::optional<std::u16string> channelText;
    ComPtr<IUnknown> channel;
};

class ServerTable {
public:
    static ServerTable& Instance();

    // Slot k's contents (k in 0 to 9): written by Initialize step by step.
    void SetServer(int k, ComPtr<IUnknown> server);
    void SetName(int k, std::u16string name);
    void SetChannelText(int k, std::u16string text);
    void SetChannel(int k, ComPtr<IUnknown> channel);
    void SetServerClass(int k, const CLSID& clsid);
    // The client name Initialize gave the servers; a revived server gets it too.
    void SetClientName(std::u16string name);
    // Replaces the named server while `dead` is still its server (its process ended under its
    // clients): a new server of the same class with the client name and the slot's channel.
    // S_OK when the slot holds another server afterwards, also one a second caller started
    // meanwhile; as CreateLocalServer, or E_SM_INVALID_CHANNEL, when the new one cannot be had.
    HRESULT ReviveServer(std::u16string_view name, IUnknown* dead);
    // Takes slot k's contents out (the caller releases them outside the lock).
    ServerSlot TakeSlot(int k);
    void SetCount(LONG count);
    LONG Count() const;

    // The first slot whose server name equals name exactly; null / nothing when none.
    ComPtr<IUnknown> LookupServer(std::u16string_view name) const;
    ComPtr<IUnknown> LookupServerChannel(std::u16string_view name) const;
    std::optional<std::u16string> LookupChannelText(std::u16string_view name) const;
    // The names of the slots that hold one, in slot order.
    std::vector<std::u16string> Names() const;

    // The channel object the named server gives for the channel number, after the server's
    // settling pause; null on any failure.
    ComPtr<IUnknown> OpenServerChannel(std::u16string_view name, SHORT channelNumber) const;

    // Empties every slot (filled by a counted or an interrupted Initialize) and the count.
    void Clear();

    // The two folder paths; null when never set or cleared.
    std::optional<std::u16string> CfgFilePath() const;
    std::optional<std::u16string> IniFilePath() const;
    void SetCfgFilePath(std::optional<std::u16string> path);
    void SetIniFilePath(std::optional<std::u16string> path);

    // Who started the identification that runs (a CALLBACKCONTEXTS value).
    std::atomic<LONG> callbackMode{0};

    // The pause before a new server's channel is asked for.
    static constexpr int kChannelOpenDelayMs = 1000;

private:
    const ServerSlot* Find(std::u16string_view name) const;  // under lock_
    ServerSlot* Find(std::u16string_view name);              // under lock_

    mutable std::mutex lock_;  // guards slots_, count_ and the paths
    ServerSlot slots_[kServerSlots];
    LONG count_ = 0;
    std::u16string clientName_;
    std::mutex reviveLock_;  // one revival at a time; never held together with lock_
    std::optional<std::u16string> cfgFilePath_;
    std::optional<std::u16string> iniFilePath_;
};

// The channel number of a channel text: its leading decimal digits, 0 without any (or for a
// number no channel can have).
// Creates the server of clsid as a local server. A failure that names its own cause (the
// system's: a read-only or full disk, no access, a server gone or too busy) is returned as it
// came, so that the user is told why; any other is E_SM_INVALID_SERVER.
HRESULT CreateLocalServer(REFCLSID clsid, ComPtr<IUnknown>* server);

SHORT ChannelNumber(std::u16string_view text);

// How a call to the server finds its process: S_OK while it answers (or when no server serves
// the name); the code by which a call tells that its process ended, once it did.
HRESULT ServerEnd(IUnknown* server);
HRESULT ServerEnd(std::u16string_view name);

// A server name passed in by a caller; a null text is the empty name.
inline std::u16string_view ServerName(BSTR name) {
    return name ? std::u16string_view(name) : std::u16string_view();
}

// The channel of the server named name: E_SM_INVALID_PROTOCOL without the server,
// E_SM_INTERNAL_ERROR without its channel or, with disp, without the server's protocol-server
// interface (which it then gives).
HRESULT ServerChannel(std::u16string_view name, ComPtr<IUnknown>* channel,
                      ComPtr<IKVRProtocolServerDisp>* disp = nullptr);

// That channel as the interface iid, `missing` when it has none; with protocolServer the
// server must be a protocol server.
template <class I>
HRESULT ChannelAs(std::u16string_view name, const IID& iid, HRESULT missing, ComPtr<I>* out,
                  bool protocolServer = false) {
    ComPtr<IUnknown> channel;
    ComPtr<IKVRProtocolServerDisp> disp;
    if (HRESULT hr = ServerChannel(name, &channel, protocolServer ? &disp : nullptr); FAILED(hr))
        return hr;
    if (FAILED(channel->QueryInterface(iid, out->PutVoid())) || !*out) return missing;
    return S_OK;
}

}  // namespace hv::linkhub
