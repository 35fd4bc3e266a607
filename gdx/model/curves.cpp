// The device object's echo-curve and threshold-curve reads, whose results linkhub's worker
// reports through a sink of the read's own, and the store of a threshold curve.
#include <algorithm>

#include "gdx/core/errors.h"
#include "gdx/model/videvice.h"

namespace gdx {

namespace {

// Converts each element through double to float, so the server may send the array in another
// numeric type.
std::vector<float> Amplitudes(const hv::Variant& v) {
    std::vector<float> out;
    for (const hv::Variant& e : ArrayElements(*v.Get())) out.push_back(float(e.ToDouble()));
    return out;
}

float F(const hv::Variant& v) {
    return float(v.ToDouble());
}

}  // namespace

// Starts one read with a callback object and event connection of its own, so several reads can run
// side by side. The read joins m_curveReads only once the server has accepted it; each earlier
// return destroys it along with its connection and sink. A return of 0 means started: the curve
// itself arrives later through CurveEvent.
std::int32_t cls_VIDevice::StartCurveRead(bool echo, float start, float end) {
    if (!m_smDevice) return std::int32_t(E_POINTER);
    auto read = std::make_unique<CurveRead>();
    read->echo = echo;
    HRESULT hr = CoCreateInstance(CLSID_KVRCallBacks, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IKVRCallBacks, read->sink.PutVoid());
    // A failed creation is reported under one error number of the program; the HRESULT itself is
    // not passed on.
    if (FAILED(hr) || !read->sink) return std::int32_t(E_SM_KVRCALLBACK_CREATION_FAILED);
    // The event handler keeps this raw pointer. Moving the unique_ptr into the vector leaves the
    // CurveRead at the same address, so the pointer still identifies the read afterwards.
    CurveRead* const self = read.get();
    // The connection has to stand before the start call, or the server would have nobody to report
    // to.
    read->events =
        std::make_unique<SinkConnection>(read->sink.Get(), DIID__IKVRCallBacksEvents, this,
                                         [this, self](const SinkEvent& e) { CurveEvent(self, e); });
    if (!*read->events) return std::int32_t(read->events->Result());
    hr = echo ? m_smDevice->StartSpectrumRead(read->sink.Get(), start, end)
              : m_smDevice->StartATPCurveRead(read->sink.Get(), start, end);
    if (FAILED(hr)) return std::int32_t(hr);
    m_curveReads.push_back(std::move(read));
    return 0;
}

// Turns the server's events for one read into signals. Progress events leave the read in the list;
// a completion with the expected arguments removes it after its signal.
void cls_VIDevice::CurveEvent(CurveRead* read, const SinkEvent& e) {
    // The pointer is only compared here, not followed, so an event for a read already removed ends
    // at the next test without touching freed memory.
    const auto it = std::find_if(m_curveReads.begin(), m_curveReads.end(),
                                 [read](const auto& r) { return r.get() == read; });
    if (it == m_curveReads.end()) return;
    const auto& a = e.args;
    switch (e.id) {
        case DISPID_KVREV_SPECTRAEVENT:
            // Both the kind of read and the argument count must fit before a[0] is used; other
            // events are ignored and the read stays listed.
            if (read->echo && a.size() == 1) emit SpectraEvent(a[0].ToLong());
            return;
        case DISPID_KVREV_ATPEVENT:
            if (!read->echo && a.size() == 1) emit ATPEvent(a[0].ToLong());
            return;
        case DISPID_KVREV_READSPECTRUMCOMPLETE:
            if (!read->echo || a.size() != 8) return;
            {
                std::vector<float> amplitudes = Amplitudes(a[0]);
                emit ReadSpectrumComplete(amplitudes, F(a[1]), F(a[2]), F(a[3]), a[4].ToLong(),
                                          F(a[5]), a[6].ToLong(), a[7].ToLong());
                amplitudes.clear();
            }
            break;
        case DISPID_KVREV_READATPCURVECOMPLETE:
            if (read->echo || a.size() != 7) return;
            {
                std::vector<float> amplitudes = Amplitudes(a[0]);
                emit ReadATPCurveComplete(amplitudes, F(a[1]), F(a[2]), F(a[3]), a[4].ToLong(),
                                          F(a[5]), a[6].ToLong());
                amplitudes.clear();
            }
            break;
        default:
            return;
    }
    // A listener may have started another read meanwhile: find this one again.
    std::erase_if(m_curveReads, [read](const auto& r) { return r.get() == read; });
}

std::int32_t cls_VIDevice::fl_StartSpectrumRead(float sn_StartUllage, float sn_EndUllage) {
    const std::int32_t error = StartCurveRead(true, sn_StartUllage, sn_EndUllage);
    if (error != 0) gs_ReportError(error, "cls_VIDevice", "fl_StartSpectrumRead", true);
    return error;
}

// Unlike fl_StartSpectrumRead, this returns a start error without reporting it, so the caller has
// to do so.
std::int32_t cls_VIDevice::fl_StartATPRead(float sn_StartUllage, float sn_EndUllage) {
    return StartCurveRead(false, sn_StartUllage, sn_EndUllage);
}

// Sends the curve in one blocking call and returns the call's own result; la_ErrorCodes receives
// the separate codes the server hands back. It is emptied first, so codes of an earlier store
// cannot remain.
std::int32_t cls_VIDevice::fl_StoreATPCurve(const std::vector<float>& sna_Amplitudes,
                                            const std::vector<std::int32_t>& la_Index,
                                            std::vector<std::int32_t>& la_ErrorCodes) {
    la_ErrorCodes.clear();
    if (!m_smDevice) return std::int32_t(E_POINTER);
    NoteWrite();
    // The amplitudes travel as an array of variants, each holding a float, while the indexes below
    // are plain 32-bit integers. SafeArrayPutElement copies the element, so the local variant may
    // go at the end of each turn.
    hv::SafeArray values(VT_VARIANT, ULONG(sna_Amplitudes.size()));
    for (LONG k = 0; k < LONG(sna_Amplitudes.size()); ++k) {
        hv::Variant v;
        v->vt = VT_R4;
        v->fltVal = sna_Amplitudes[size_t(k)];
        SafeArrayPutElement(values.Get(), &k, v.Get());
    }
    hv::SafeArray indexes(VT_I4, ULONG(la_Index.size()));
    for (LONG k = 0; k < LONG(la_Index.size()); ++k) {
        LONG i = la_Index[size_t(k)];
        SafeArrayPutElement(indexes.Get(), &k, &i);
    }
    SAFEARRAY* pv = values.Get();
    SAFEARRAY* pi = indexes.Get();
    hv::SafeArray errors;
    const HRESULT hr = m_smDevice->StoreATPCurve(&pv, &pi, errors.Put());
    // Codes are collected even when the call failed. Both bounds are inclusive: bounds 0 and 2
    // give three codes.
    if (errors) {
        const LONG lo = errors.LowerBound(), hi = errors.UpperBound();
        for (LONG k = lo; k <= hi; ++k) {
            LONG code = 0;
            SafeArrayGetElement(errors.Get(), &k, &code);
            la_ErrorCodes.push_back(code);
        }
    }
    // Success codes other than S_OK also become 0, so callers can test for nonzero.
    return FAILED(hr) ? std::int32_t(hr) : 0;
}

}  // namespace gdx
