/*
 * Carries COM events from the servers to Qt code and lets a caller wait for the completion of an
 * operation. A SinkConnection registers an EventSink at a source; Invoke unpacks the arguments and
 * posts them to the receiver's event loop, where the handler of a KvrOperation records the
 * completion. Wait watches for that record and also ends on a cancel, a lost server, program end
 * or the time limit. The helpers at the end convert between arrays and lists of variants or texts.
 */
#include "gdx/model/sink.h"

#include <QMetaObject>

#include "gdx/core/context.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/forms/wait.h"

namespace gdx {

EventSink::EventSink(IID iid, QObject* receiver, Handler handler)
    : iid_(iid), receiver_(receiver), handler_(std::move(handler)) {}

// Takes the lock that Invoke holds while posting, so nothing new is posted once this returns. An
// event already queued can still run, as it carries its own copy of the handler.
void EventSink::Detach() {
    std::lock_guard lock(mu_);
    receiver_ = nullptr;
    handler_ = nullptr;
}

HRESULT EventSink::QueryExtra(REFIID riid, void** ppv) {
    // The event interface is a dispatch interface, so its calls arrive through IDispatch and that
    // pointer can stand for it.
    if (riid != iid_) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

HRESULT EventSink::GetTypeInfoCount(UINT* n) {
    if (!n) return E_POINTER;
    *n = 0;
    return S_OK;
}

HRESULT EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT EventSink::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (HRESULT hr = hv::com::detail::CheckNamesCall(riid, names, count, ids); FAILED(hr))
        return hr;
    // The sink knows events by number only, so no name is ever resolved.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                          UINT*) {
    SinkEvent e{id, {}};
    // COM passes arguments last first, so they are read backwards. With three arguments rgvarg[2]
    // becomes args[0] and rgvarg[0] becomes args[2].
    if (params)
        for (UINT i = params->cArgs; i > 0; --i)
            e.args.emplace_back(*Resolved(&params->rgvarg[i - 1]));
    std::lock_guard lock(mu_);
    // The queued connection returns to the source at once and runs the handler in the receiver's
    // thread. Qt discards the queued call if the receiver is destroyed first.
    if (receiver_ && handler_)
        QMetaObject::invokeMethod(
            receiver_, [h = handler_, e = std::move(e)] { h(e); }, Qt::QueuedConnection);
    return S_OK;
}

// Stops at the first step that fails and keeps its result in hr_. cookie_ is non-zero only after a
// successful Advise, which is how the destructor knows whether there is something to undo.
SinkConnection::SinkConnection(IUnknown* source, IID iid, QObject* receiver,
                               EventSink::Handler handler) {
    hv::ComPtr<IConnectionPointContainer> cpc;
    if (!source) return;
    hr_ = source->QueryInterface(IID_IConnectionPointContainer, cpc.PutVoid());
    if (FAILED(hr_)) return;
    hr_ = cpc->FindConnectionPoint(iid, point_.Put());
    if (FAILED(hr_)) return;
    events_ = hv::com::MakeObject<EventSink>(iid, receiver, std::move(handler));
    hr_ = point_->Advise(events_->Unknown(), &cookie_);
    if (FAILED(hr_)) cookie_ = 0;
}

SinkConnection::~SinkConnection() {
    // Detached before Unadvise, so an event that arrives in between is no longer passed on.
    if (events_) events_->Detach();
    if (point_ && cookie_) point_->Unadvise(cookie_);
}

KvrOperation::KvrOperation(QObject* receiver, DISPID completion) {
    state_->completion = completion;
    if (FAILED(CoCreateInstance(CLSID_KVRCallBacks, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IKVRCallBacks, sink_.PutVoid())))
        return;
    sink_->QueryInterface(IID_IDispatch, sinkDisp_.PutVoid());
    connection_ =
        std::make_unique<SinkConnection>(sink_.Get(), DIID__IKVRCallBacksEvents, receiver,
                                         [weak = std::weak_ptr<State>(state_)](const SinkEvent& e) {
                                             // The handler holds only a weak reference: an event
                                             // still queued when the operation is gone finds no
                                             // state and is ignored.
                                             const std::shared_ptr<State> s = weak.lock();
                                             if (!s) return;
                                             if (s->onEvent) s->onEvent(e);
                                             // onEvent has already seen the completion as well.
                                             // Only the first one is kept, so a repeated
                                             // completion cannot replace the arguments Wait
                                             // returns.
                                             if (e.id == s->completion && !s->done) {
                                                 s->args = e.args;
                                                 s->done = true;
                                             }
                                         });
}

KvrOperation::~KvrOperation() {
    // The connection goes first, so no further events are posted while drop_ talks to the server.
    connection_.reset();
    if (drop_) drop_();
}

HRESULT KvrOperation::Created() const {
    if (!sink_ || !sinkDisp_) return E_SM_KVRCALLBACK_CREATION_FAILED;
    if (!connection_) return E_SM_KVRCALLBACK_CREATION_FAILED;
    return *connection_ ? S_OK : connection_->Result();
}

ServerWatch::ServerWatch(IApplication* app, std::string protocol)
    : app_(app), protocol_(std::move(protocol)) {}

// Asks the server for an error text merely to see whether it still answers. Questions are at least
// kServerLookInterval apart, because Wait calls this as part of its condition. Only a result that
// ServerGone recognizes counts as the end, and that verdict is kept for good. Without an
// application object there is nothing to ask and the answer is false.
bool ServerWatch::Ended() {
    if (ended_ != S_OK) return true;
    const auto now = std::chrono::steady_clock::now();
    if (!app_ || now - looked_ < kServerLookInterval) return false;
    looked_ = now;
    hv::Bstr text;
    const HRESULT hr = app_->GetErrorString(model_detail::B(protocol_).Get(), 0, text.Put());
    if (hv::com::ServerGone(hr)) ended_ = hr;
    return ended_ != S_OK;
}

HRESULT KvrOperation::Wait(std::vector<hv::Variant>* completionArgs,
                           std::chrono::milliseconds bound, const bool* cancel) {
    const auto cancelled = [cancel] { return cancel && *cancel; };
    switch (hv::forms::WaitFor(
        [s = state_, &cancelled, this] { return s->done || cancelled() || server_.Ended(); }, bound,
        &Ctx().gb_EndProgram)) {
        case hv::forms::WaitResult::Done:
            // Done only says that one of three conditions held. A completion wins even if a cancel
            // came at the same time; then comes the lost server's code, and what remains is a
            // cancel, reported as E_ABORT.
            if (!state_->done && server_.Code() != S_OK) return server_.Code();
            if (!state_->done) return E_ABORT;
            if (completionArgs) *completionArgs = state_->args;
            return S_OK;
        case hv::forms::WaitResult::EndProgram:
            return E_ABORT;
        case hv::forms::WaitResult::TimedOut:
            break;
    }
    return kErrCommunicationFailure;
}

// Follows one level of reference; a null pointer is returned as it is.
const VARIANT* Resolved(const VARIANT* v) {
    if (v && v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
    return v;
}

// Anything but a one-dimensional array gives an empty list. An element type not handled below
// still adds an empty variant, so positions in the result match those in the array.
std::vector<hv::Variant> ArrayElements(const VARIANT& in) {
    std::vector<hv::Variant> out;
    const VARIANT* v = Resolved(&in);
    if (!v || !(v->vt & VT_ARRAY)) return out;
    SAFEARRAY* a = (v->vt & VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
    if (!a || SafeArrayGetDim(a) != 1) return out;
    VARTYPE vt = VARTYPE(v->vt & ~(VT_ARRAY | VT_BYREF));
    // These bounds describe an empty range, so the loop does not run if they cannot be read.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(a, 1, &lo);
    SafeArrayGetUBound(a, 1, &hi);
    for (LONG k = lo; k <= hi; ++k) {
        hv::Variant e;
        if (vt == VT_VARIANT) {
            SafeArrayGetElement(a, &k, e.Put());
        } else if (vt == VT_I4) {
            LONG l = 0;
            SafeArrayGetElement(a, &k, &l);
            e = hv::Variant(l);
        } else if (vt == VT_BSTR) {
            // SafeArrayGetElement returns a copy of the string that the caller has to free; owned
            // takes it over and does so.
            BSTR b = nullptr;
            SafeArrayGetElement(a, &k, &b);
            hv::Bstr owned;
            owned.Attach(b);
            e = hv::Variant(owned.View());
        } else if (vt == VT_R4) {
            FLOAT f = 0;
            SafeArrayGetElement(a, &k, &f);
            e = hv::Variant(DOUBLE(f));
        }
        out.push_back(std::move(e));
    }
    return out;
}

hv::Variant VariantArray(const std::vector<hv::Variant>& values) {
    hv::SafeArray a(VT_VARIANT, ULONG(values.size()));
    // SafeArrayPutElement copies the variant, so the const_cast changes nothing in values.
    for (LONG k = 0; k < LONG(values.size()); ++k)
        SafeArrayPutElement(a.Get(), &k, const_cast<VARIANT*>(values[size_t(k)].Get()));
    hv::Variant v;
    v->vt = VT_ARRAY | VT_VARIANT;
    // Detach passes the array on to v; otherwise a would destroy it on return.
    v->parray = a.Detach();
    return v;
}

}  // namespace gdx

namespace gdx::model_detail {

hv::SafeArray StringArray(const std::vector<std::string>& texts) {
    hv::SafeArray a(VT_BSTR, ULONG(texts.size()));
    for (LONG k = 0; k < LONG(texts.size()); ++k) a.PutAt({k}, B(texts[size_t(k)]).Get());
    return a;
}

// Reads the element type from the array itself, so number arrays can be turned into texts as well
// as string arrays.
std::vector<std::string> ArrayTexts(const hv::SafeArray& a) {
    std::vector<std::string> out;
    if (!a) return out;
    hv::Variant v;
    v->vt = VT_ARRAY | a.ElementType();
    v->parray = a.Get();
    for (const hv::Variant& e : ArrayElements(*v.Get())) out.push_back(e.ToString());
    v->vt = VT_EMPTY;  // the caller keeps the array
    return out;
}

}  // namespace gdx::model_detail
