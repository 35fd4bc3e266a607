// How linkhub's events reach the model: a client of one event interface that copies each
// event and queues it to a QObject on the UI thread, returning to linkhub's thread at once.
// Once detached (or once the receiver is gone) later events are dropped.
#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gdx/core/language.h"
#include "linkhub/linkhub_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/com/object.h"

// Hidden like the com object base that the sinks derive from.
#pragma GCC visibility push(hidden)

namespace gdx {

struct SinkEvent {
    DISPID id = 0;
    std::vector<hv::Variant> args;  // in parameter order
};

class EventSink final : public hv::com::Object<EventSink, IDispatch> {
public:
    using Handler = std::function<void(const SinkEvent&)>;
    EventSink(IID iid, QObject* receiver, Handler handler);

    // Stops delivery; events already queued to a receiver that still lives are still run.
    void Detach();

    HRESULT QueryExtra(REFIID riid, void** ppv);
    HRESULT GetTypeInfoCount(UINT* n) override;
    // Events come by their ids: the sink has no type information and knows no names.
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override;

private:
    const IID iid_;
    std::mutex mu_;  // guards receiver_ and handler_ against Detach from the UI thread
    QObject* receiver_;
    Handler handler_;
};

// An advised connection of an EventSink to a linkhub source object; unadvised and detached
// when it ends.
class SinkConnection {
public:
    SinkConnection() = default;
    SinkConnection(IUnknown* source, IID iid, QObject* receiver, EventSink::Handler handler);
    ~SinkConnection();
    SinkConnection(const SinkConnection&) = delete;
    SinkConnection& operator=(const SinkConnection&) = delete;
    explicit operator bool() const { return cookie_ != 0; }
    HRESULT Result() const { return hr_; }

private:
    hv::ComPtr<IConnectionPoint> point_;
    hv::ComPtr<EventSink> events_;
    DWORD cookie_ = 0;
    HRESULT hr_ = E_FAIL;
};

// How often a wait for what a server sends asks whether the server still lives.
inline constexpr std::chrono::milliseconds kServerLookInterval{500};

// Whether the protocol's server still lives, asked at most every kServerLookInterval by a wait
// for what it sends: a server that died sends nothing, and the wait would end only at its
// bound, as if the device had not answered. A call the server answers from its memory (an
// error text) tells its death at once.
class ServerWatch {
public:
    ServerWatch() = default;  // watches nothing
    ServerWatch(IApplication* app, std::string protocol);
    // True once the server's process ended; Code() tells how a call learnt it.
    bool Ended();
    HRESULT Code() const { return ended_; }

private:
    hv::ComPtr<IApplication> app_;
    std::string protocol_;
    HRESULT ended_ = S_OK;
    std::chrono::steady_clock::time_point looked_ = std::chrono::steady_clock::now();
};

// Longest wait for a device's answer to one asynchronous operation or one-shot read. A
// device that does not answer within it gives kErrCommunicationFailure.
inline constexpr std::chrono::seconds kDeviceAnswerTimeout{60};
// "Communication Failure."
inline constexpr std::int32_t kErrCommunicationFailure = -115;

// One asynchronous device operation: a fresh KVRCallBacks sink, a completion flag set by the
// sink's completion event, a message-pumping wait bounded by kDeviceAnswerTimeout that ends
// at once when the program ends, and the connection dropped at the end.
class KvrOperation {
public:
    // completion: the event that ends the operation.
    KvrOperation(QObject* receiver, DISPID completion);
    ~KvrOperation();
    KvrOperation(const KvrOperation&) = delete;
    KvrOperation& operator=(const KvrOperation&) = delete;

    // S_OK once the sink exists and is advised.
    HRESULT Created() const;
    // The sink to pass as pSink (IDispatch of the KVRCallBacks object).
    IDispatch* Sink() const { return sinkDisp_.Get(); }
    // Called with every event of the sink, the completion included, on the UI thread.
    void OnEvent(EventSink::Handler h) { state_->onEvent = std::move(h); }
    // What is dropped when the operation ends (DropCallback of the device or application).
    void DropWith(std::function<void()> drop) { drop_ = std::move(drop); }
    // The server of the protocol carries out the operation: its death ends the wait with the
    // code of its end, not a silent device's failure at the bound.
    void ServedBy(ServerWatch server) { server_ = std::move(server); }

    // Waits for the completion: S_OK with its arguments, kErrCommunicationFailure when the
    // bound passes, E_ABORT when the program is ending or once *cancel (if given) is set, the
    // code of the server's end when the server (ServedBy) died first.
    HRESULT Wait(std::vector<hv::Variant>* completionArgs,
                 std::chrono::milliseconds bound = kDeviceAnswerTimeout,
                 const bool* cancel = nullptr);

private:
    // Shared with the queued deliveries, which find it gone once the operation has ended.
    struct State {
        DISPID completion = 0;
        EventSink::Handler onEvent;
        bool done = false;
        std::vector<hv::Variant> args;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    hv::ComPtr<IKVRCallBacks> sink_;
    hv::ComPtr<IDispatch> sinkDisp_;
    std::unique_ptr<SinkConnection> connection_;
    std::function<void()> drop_;
    ServerWatch server_;
};

namespace model_detail {
// A failed linkhub call as the model's error.
inline void Check(HRESULT hr) {
    if (FAILED(hr)) throw GdxError(std::int32_t(hr), "");
}
inline hv::Bstr B(const std::string& s) {
    return hv::Bstr(std::string_view(s));
}
// A 0-based VT_BSTR array of the texts.
hv::SafeArray StringArray(const std::vector<std::string>& texts);
// The texts of an array that linkhub filled (empty for none).
std::vector<std::string> ArrayTexts(const hv::SafeArray& a);
}  // namespace model_detail

// VT_BYREF|VT_VARIANT read through.
const VARIANT* Resolved(const VARIANT* v);
// The elements of a one-dimensional array in a variant, as variants (empty for no array).
std::vector<hv::Variant> ArrayElements(const VARIANT& v);
// A 0-based VT_ARRAY|VT_VARIANT of the values.
hv::Variant VariantArray(const std::vector<hv::Variant>& values);

}  // namespace gdx

#pragma GCC visibility pop
