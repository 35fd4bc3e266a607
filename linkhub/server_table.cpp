#include "linkhub/server_table.h"

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/activation.h"
#include "platform/opcda/opcda.h"
#include "servers/kvrapi/interfaces.h"

namespace hv::linkhub {

ServerTable& ServerTable::Instance() {
    // Never destroyed: the module may be unloaded while a server reference is still held.
    static ServerTable* table = new ServerTable;
    return *table;
}

void ServerTable::SetServer(int k, ComPtr<IUnknown> server) {
    std::lock_guard guard(lock_);
    slots_[k].server.Swap(server);
}

void ServerTable::SetName(int k, std::u16string name) {
    std::lock_guard guard(lock_);
    slots_[k].name = std::move(name);
}

void ServerTable::SetChannelText(int k, std::u16string text) {
    std::lock_guard guard(lock_);
    slots_[k].channelText = std::move(text);
}

void ServerTable::SetChannel(int k, ComPtr<IUnknown> channel) {
    std::lock_guard guard(lock_);
    slots_[k].channel.Swap(channel);
}

ServerSlot ServerTable::TakeSlot(int k) {
    std::lock_guard guard(lock_);
    return std::exchange(slots_[k], ServerSlot{});
}

void ServerTable::SetCount(LONG count) {
    std::lock_guard guard(lock_);
    count_ = count;
}

LONG ServerTable::Count() const {
    std::lock_guard guard(lock_);
    return count_;
}

void ServerTable::SetServerClass(int k, const CLSID& clsid) {
    std::lock_guard guard(lock_);
    slots_[k].serverClass = clsid;
}

void ServerTable::SetClientName(std::u16string name) {
    std::lock_guard guard(lock_);
    clientName_ = std::move(name);
}

ServerSlot* ServerTable::Find(std::u16string_view name) {
    return const_cast<ServerSlot*>(std::as_const(*this).Find(name));
}

const ServerSlot* ServerTable::Find(std::u16string_view name) const {
    // Every slot is examined, not only the counted ones: an interrupted Initialize leaves
    // usable servers in front of the failing entry.
    for (const ServerSlot& s : slots_)
        if (s.name && *s.name == name) return &s;
    return nullptr;
}

ComPtr<IUnknown> ServerTable::LookupServer(std::u16string_view name) const {
    std::lock_guard guard(lock_);
    const ServerSlot* s = Find(name);
    return s ? s->server : nullptr;
}

ComPtr<IUnknown> ServerTable::LookupServerChannel(std::u16string_view name) const {
    std::lock_guard guard(lock_);
    const ServerSlot* s = Find(name);
    return s ? s->channel : nullptr;
}

HRESULT ServerChannel(std::u16string_view name, ComPtr<IUnknown>* channel,
                      ComPtr<IKVRProtocolServerDisp>* disp) {
    ServerTable& table = ServerTable::Instance();
    ComPtr<IUnknown> server = table.LookupServer(name);
    if (!server) return E_SM_INVALID_PROTOCOL;
    if (disp &&
        (FAILED(server->QueryInterface(IID_IKVRProtocolServerDisp, disp->PutVoid())) || !*disp))
        return E_SM_INTERNAL_ERROR;
    *channel = table.LookupServerChannel(name);
    return *channel ? S_OK : E_SM_INTERNAL_ERROR;
}

std::optional<std::u16string> ServerTable::LookupChannelText(std::u16string_view name) const {
    std::lock_guard guard(lock_);
    const ServerSlot* s = Find(name);
    if (!s) return std::nullopt;
    return s->channelText;
}

std::vector<std::u16string> ServerTable::Names() const {
    std::lock_guard guard(lock_);
    std::vector<std::u16string> names;
    for (const ServerSlot& s : slots_)
        if (s.name) names.push_back(*s.name);
    return names;
}

namespace {

ComPtr<IUnknown> ChannelOf(const ComPtr<IUnknown>& server, SHORT channelNumber) {
    if (!server) return nullptr;
    ComPtr<IKVRProtocolServerDisp> disp;
    if (FAILED(server->QueryInterface(IID_IKVRProtocolServerDisp, disp.PutVoid())) || !disp)
        return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(ServerTable::kChannelOpenDelayMs));
    ComPtr<IUnknown> channel;
    const HRESULT hr = disp->GetChannel(channelNumber, channel.Put());
    if (FAILED(hr)) return nullptr;
    return channel;
}

}  // namespace

ComPtr<IUnknown> ServerTable::OpenServerChannel(std::u16string_view name,
                                                SHORT channelNumber) const {
    return ChannelOf(LookupServer(name), channelNumber);
}

HRESULT ServerTable::ReviveServer(std::u16string_view name, IUnknown* dead) {
    // One start at a time: the callers that met the same dead server find the new one.
    std::lock_guard revive(reviveLock_);
    CLSID clsid{};
    std::u16string channelText, client;
    {
        std::lock_guard guard(lock_);
        const ServerSlot* s = Find(name);
        if (!s || !s->serverClass) return E_SM_INVALID_SERVER;
        if (s->server.Get() != dead) return S_OK;
        clsid = *s->serverClass;
        channelText = s->channelText.value_or(u"");
        client = clientName_;
    }
    ComPtr<IUnknown> server;
    if (HRESULT hr = CreateLocalServer(clsid, &server); FAILED(hr)) return hr;
    ComPtr<IOPCCommon> common;
    if (SUCCEEDED(server->QueryInterface(IID_IOPCCommon, common.PutVoid())) && common)
        common->SetClientName(client.c_str());
    ComPtr<IUnknown> channel = ChannelOf(server, ChannelNumber(channelText));
    if (!channel) return E_SM_INVALID_CHANNEL;
    {
        std::lock_guard guard(lock_);
        ServerSlot* s = Find(name);
        if (!s || s->server.Get() != dead) return S_OK;
        // The dead ones are released after the lock, with the new ones' old places.
        s->server.Swap(server);
        s->channel.Swap(channel);
    }
    return S_OK;
}

void ServerTable::Clear() {
    std::vector<ServerSlot> taken;
    {
        std::lock_guard guard(lock_);
        for (ServerSlot& s : slots_) taken.push_back(std::exchange(s, ServerSlot{}));
        count_ = 0;
    }
    // The releases reach the server processes; done without the lock.
    taken.clear();
}

std::optional<std::u16string> ServerTable::CfgFilePath() const {
    std::lock_guard guard(lock_);
    return cfgFilePath_;
}

std::optional<std::u16string> ServerTable::IniFilePath() const {
    std::lock_guard guard(lock_);
    return iniFilePath_;
}

void ServerTable::SetCfgFilePath(std::optional<std::u16string> path) {
    std::lock_guard guard(lock_);
    cfgFilePath_.swap(path);
}

void ServerTable::SetIniFilePath(std::optional<std::u16string> path) {
    std::lock_guard guard(lock_);
    iniFilePath_.swap(path);
}

HRESULT CreateLocalServer(REFCLSID clsid, ComPtr<IUnknown>* server) {
    *server = nullptr;
    const HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, server->PutVoid());
    if (SUCCEEDED(hr) && *server) return S_OK;
    *server = nullptr;
    return FAILED(hr) && HRESULT_FACILITY(hr) == FACILITY_WIN32 ? hr : E_SM_INVALID_SERVER;
}

HRESULT ServerEnd(IUnknown* server) {
    if (!server) return S_OK;
    ComPtr<IOPCServer> opc;
    HRESULT hr = server->QueryInterface(IID_IOPCServer, opc.PutVoid());
    if (SUCCEEDED(hr) && opc) {
        // Answered from the server's memory, whatever its lines are doing.
        OPCSERVERSTATUS* status = nullptr;
        hr = opc->GetStatus(&status);
        if (status) {
            CoTaskMemFree(status->szVendorInfo);
            CoTaskMemFree(status);
        }
    }
    return com::ServerGone(hr) ? hr : S_OK;
}

HRESULT ServerEnd(std::u16string_view name) {
    return ServerEnd(ServerTable::Instance().LookupServer(name).Get());
}

SHORT ChannelNumber(std::u16string_view text) {
    LONG n = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') break;
        n = n * 10 + (c - u'0');
        if (n > 0x7FFF) return 0;
    }
    return SHORT(n);
}

}  // namespace hv::linkhub
