#include "linkhub/described_floats.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "linkhub/ini_reader.h"
#include "linkhub/register_defs.h"
#include "linkhub/server_lookup.h"
#include "platform/com/object.h"
#include "platform/win/codepage.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

bool IntegerOf32Bits(VARTYPE vt) {
    return vt == VT_I4 || vt == VT_UI4;
}

void MakeFloat(VARIANT* v) {
    const uint32_t bits = v->vt == VT_I4 ? uint32_t(v->lVal) : v->ulVal;
    v->vt = VT_R4;
    v->fltVal = std::bit_cast<float>(bits);
}

class Sink final : public com::Object<Sink, IOPCDataCallback> {
public:
    Sink(std::shared_ptr<const DescribedFloats> table, ComPtr<IOPCDataCallback> target)
        : table_(std::move(table)), target_(std::move(target)) {}

    HRESULT OnDataChange(DWORD transaction, OPCHANDLE group, HRESULT quality, HRESULT error,
                         DWORD count, OPCHANDLE* clients, VARIANT* values, WORD* qualities,
                         FILETIME* times, HRESULT* errors) override {
        Convert(count, clients, values);
        return target_->OnDataChange(transaction, group, quality, error, count, clients, values,
                                     qualities, times, errors);
    }
    HRESULT OnReadComplete(DWORD transaction, OPCHANDLE group, HRESULT quality, HRESULT error,
                           DWORD count, OPCHANDLE* clients, VARIANT* values, WORD* qualities,
                           FILETIME* times, HRESULT* errors) override {
        Convert(count, clients, values);
        return target_->OnReadComplete(transaction, group, quality, error, count, clients, values,
                                       qualities, times, errors);
    }
    HRESULT OnWriteComplete(DWORD transaction, OPCHANDLE group, HRESULT error, DWORD count,
                            OPCHANDLE* clients, HRESULT* errors) override {
        return target_->OnWriteComplete(transaction, group, error, count, clients, errors);
    }
    HRESULT OnCancelComplete(DWORD transaction, OPCHANDLE group) override {
        return target_->OnCancelComplete(transaction, group);
    }

private:
    void Convert(DWORD count, const OPCHANDLE* clients, VARIANT* values) const {
        if (!clients || !values) return;
        for (DWORD k = 0; k < count; ++k) table_->ToDescribed(clients[k], &values[k]);
    }

    std::shared_ptr<const DescribedFloats> table_;
    ComPtr<IOPCDataCallback> target_;
};

}  // namespace

void DescribedFloats::Note(OPCHANDLE server, OPCHANDLE client, std::u16string_view identifier,
                           bool holding, VARTYPE canonical) {
    std::string type;
    const bool floatBits = IntegerOf32Bits(canonical) &&
                           SUCCEEDED(LoadedDeviceDescription().EntryDataType(
                               holding ? u"[HREG]" : u"[IREG]", identifier, &type)) &&
                           type == "FLOAT";
    std::lock_guard hold(lock_);
    if (floatBits)
        entries_[server] = Entry{client, canonical};
    else
        entries_.erase(server);
}

void DescribedFloats::NoteItemId(OPCHANDLE server, OPCHANDLE client, std::u16string_view itemId,
                                 VARTYPE canonical) {
    const std::u16string id = UpperAscii(itemId);
    bool holding = true;
    size_t at = id.rfind(u".DB.");
    if (at == std::u16string::npos) {
        holding = false;
        at = id.rfind(u".INP.");
    }
    if (!IntegerOf32Bits(canonical) || at == std::u16string::npos) {
        Note(server, client, u"", holding, VT_EMPTY);
        return;
    }
    const std::u16string number = id.substr(at + (holding ? 4 : 5));
    RegisterRows rows;
    if (FAILED(RegistersByAddress(LoadedDeviceDescription(), holding, number, 1, &rows)) ||
        rows.name.empty())
        return Note(server, client, u"", holding, VT_EMPTY);
    Note(server, client, rows.name[0], holding, canonical);
}

void DescribedFloats::Clear() {
    std::lock_guard hold(lock_);
    entries_.clear();
}

void DescribedFloats::ToDescribed(OPCHANDLE client, VARIANT* value) const {
    if (!value || !IntegerOf32Bits(value->vt)) return;
    std::lock_guard hold(lock_);
    for (const auto& [server, e] : entries_)
        if (e.client == client) return MakeFloat(value);
}

Variant DescribedFloats::ReadByServer(OPCHANDLE server, const VARIANT& value) const {
    Variant v(value);
    if (!IntegerOf32Bits(value.vt)) return v;
    std::lock_guard hold(lock_);
    if (entries_.count(server)) MakeFloat(v.Get());
    return v;
}

Variant DescribedFloats::ForServer(OPCHANDLE server, const VARIANT& value) const {
    VARTYPE serverType = VT_EMPTY;
    {
        std::lock_guard hold(lock_);
        const auto at = entries_.find(server);
        if (at == entries_.end()) return Variant(value);
        serverType = at->second.serverType;
    }
    if (value.vt == VT_EMPTY || value.vt == VT_BSTR) return Variant(value);
    Variant f;
    if (FAILED(VariantChangeType(f.Get(), &value, 0, VT_R4))) return Variant(value);
    const uint32_t bits = std::bit_cast<uint32_t>(f->fltVal);
    Variant out;
    out->vt = serverType;
    if (serverType == VT_I4)
        out->lVal = LONG(int32_t(bits));
    else
        out->ulVal = bits;
    return out;
}

ComPtr<IUnknown> DescribedSink(std::shared_ptr<const DescribedFloats> table, IUnknown* sink) {
    ComPtr<IOPCDataCallback> target;
    if (!sink || FAILED(sink->QueryInterface(IID_IOPCDataCallback, target.PutVoid())) || !target)
        return ComPtr<IUnknown>(sink);
    ComPtr<Sink> wrapped = com::MakeObject<Sink>(std::move(table), std::move(target));
    if (!wrapped) return ComPtr<IUnknown>(sink);
    return ComPtr<IUnknown>(wrapped->Unknown());
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
