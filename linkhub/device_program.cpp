// Device commands written to the command registers, the bus address written to its register,
// and the upload of a device program file.
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "linkhub/device_ops.h"
#include "linkhub/server_lookup.h"
#include "linkhub/texts.h"
#include "platform/win/codepage.h"
#include "platform/win/paths.h"
#include "servers/common/program_file.h"
#include "servers/kvrapi/interfaces.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

constexpr LONG kCommandRegisters[] = {65000, 65002, 65004};
constexpr LONG kAddressRegister = 2;
constexpr OPCHANDLE kAddressClient = 23;

// The item identifier of holding register reg of the device: channel, address text, type.
HRESULT RegisterItemId(IDevice* self, LONG reg, std::u16string* id) {
    HRESULT hr = S_OK;
    const std::u16string channel = DeviceText(self, &IDevice::get_Channel, &hr);
    if (FAILED(hr)) return hr;
    const std::u16string type = DeviceText(self, &IDevice::get_Type, &hr);
    if (FAILED(hr)) return hr;
    // The device ID is the address text under which the server knows it, ".", the type.
    const std::u16string deviceId = DeviceText(self, &IDevice::get_ID, &hr);
    if (FAILED(hr)) return hr;
    const std::u16string address = deviceId.substr(0, deviceId.size() - type.size() - 1);
    *id = channel + u"." + address + u"." + type + u".DB." + ToUtf16(std::to_string(reg));
    return S_OK;
}

// One address change at a time in the process: the write goes through a shared group name.
std::mutex addressWriteLock;

}  // namespace

HRESULT StoreCryFile(IDevice* self, IUnknown* pSink, BSTR szFilePath, LONG lMaxRetries,
                     LONG lMaxTime, LONG* lBlocks, LONG* lConnection) {
    if (!lBlocks) return E_POINTER;
    DeviceRequest r;
    if (HRESULT hr = PrepareRequest(self, pSink, lConnection, &r); FAILED(hr)) return hr;
    std::ifstream in(ResolvePathNoCase(FromUtf16(TextOf(szFilePath))), std::ios::binary);
    if (!in) return E_SM_INVALID_HANDLE;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::vector<uint8_t>> blocks;
    // A file beyond what a device program can hold is refused before anything is sent.
    if (!SplitProgramBlocks(text, &blocks)) return E_SM_INVALID_HANDLE;
    *lBlocks = LONG(blocks.size());

    size_t total = 0;
    for (const auto& b : blocks) total += b.size();
    SafeArray lengths(VT_I4, ULONG(blocks.size())), numbers(VT_I4, ULONG(blocks.size())),
        bytes(VT_UI1, ULONG(total));
    if (!lengths || !numbers || !bytes) return E_SM_OUT_OF_MEMORY;
    LONG at = 0;
    for (LONG k = 0; k < LONG(blocks.size()); ++k) {
        LONG length = LONG(blocks[size_t(k)].size()), number = k + 1;
        SafeArrayPutElement(lengths.Get(), &k, &length);
        SafeArrayPutElement(numbers.Get(), &k, &number);
        for (uint8_t b : blocks[size_t(k)]) {
            SafeArrayPutElement(bytes.Get(), &at, &b);
            ++at;
        }
    }
    auto arrayOf = [](VARTYPE vt, SafeArray& a) {
        VARIANT v;
        v.vt = VT_ARRAY | vt;
        v.parray = a.Get();
        return v;
    };
    LONG error = 0;
    if (FAILED(r.io->AddCallback(CTX_WriteDeviceProgramBlock, r.sink.Get(), lConnection, &error)) ||
        error)
        return E_SM_ADD_CALLBACK_REF_FAILED;
    LONG transaction = 0;
    error = 0;
    if (FAILED(r.io->WriteDeviceProgramBlock(r.id.Get(), lMaxRetries, lMaxTime, *lBlocks,
                                             arrayOf(VT_I4, lengths), arrayOf(VT_I4, numbers),
                                             arrayOf(VT_UI1, bytes), &transaction, &error)) ||
        error)
        return E_SM_WRITE_DEVICE_PROGRAM_BLOCK_FAILED;
    return S_OK;
}

HRESULT SendDeviceCommand(IDevice* self, VARIANT vCommandData) {
    if (vCommandData.vt != (VT_ARRAY | VT_VARIANT) || !vCommandData.parray ||
        SafeArrayGetDim(vCommandData.parray) != 1)
        return E_INVALIDARG;
    SAFEARRAY* data = vCommandData.parray;
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(data, 1, &lo);
    SafeArrayGetUBound(data, 1, &hi);
    if (hi - lo + 1 < 3) return E_INVALIDARG;
    HRESULT hr = S_OK;
    const std::u16string protocol = DeviceText(self, &IDevice::get_Protocol, &hr);
    if (FAILED(hr)) return hr;
    ComPtr<IOPCServer> server;
    if (hr = FindOpcServer(protocol, &server); FAILED(hr)) return hr;
    std::u16string ids[3];
    for (int k = 0; k < 3; ++k)
        if (hr = RegisterItemId(self, kCommandRegisters[k], &ids[k]); FAILED(hr)) return hr;

    Bstr name{std::u16string_view(u"Dovik")};
    ComPtr<IGroup> group;
    if (hr = self->AddGroup2(name.Get(), 1, 1500, 9, 0, 0.1f, 0, group.Put()); FAILED(hr))
        return hr;
    SafeArray clients(VT_I4, 3), items(VT_BSTR, 3), handles;
    for (LONG k = 0; k < 3; ++k) {
        LONG zero = 0;
        Bstr id{std::u16string_view(ids[k])};
        SafeArrayPutElement(clients.Get(), &k, &zero);
        SafeArrayPutElement(items.Get(), &k, id.Get());
    }
    SAFEARRAY* pc = clients.Get();
    SAFEARRAY* pi = items.Get();
    hr = AddItemsToServer(self, 3, name.Get(), &pc, &pi, handles.Put());
    if (FAILED(hr)) {
        self->RemoveGroup(group.Get());
        return E_SM_SERVER_ADD_ITEM_FAILED;
    }
    // A float first argument goes to the device as its bit pattern, and stays so in the
    // caller's array.
    LONG first = lo + 1;
    Variant arg;
    SafeArrayGetElement(data, &first, arg.Put());
    if (arg->vt == VT_R4) {
        LONG bits = 0;
        std::memcpy(&bits, &arg->fltVal, sizeof bits);
        Variant retyped{bits};
        SafeArrayPutElement(data, &first, retyped.Get());
    }
    ULONG server3[3];
    for (LONG k = 0; k < 3; ++k) {
        LONG h = 0;
        SafeArrayGetElement(handles.Get(), &k, &h);
        server3[k] = ULONG(h);
    }
    SafeArray errors;
    const HRESULT written = WriteToDevice(self, 3, server3, name.Get(), vCommandData, errors.Put());
    self->RemoveGroup(group.Get());
    if (errors) {
        for (LONG k = 0; k < 3; ++k) {
            LONG code = 0;
            SafeArrayGetElement(errors.Get(), &k, &code);
            if (code) return HRESULT(code);
        }
    }
    return FAILED(written) ? written : S_OK;
}

HRESULT SetDeviceAddress(IDevice* self, BSTR szProtocolName, BSTR szNewAddress) {
    std::u16string id;
    if (HRESULT hr = RegisterItemId(self, kAddressRegister, &id); FAILED(hr)) return hr;
    ComPtr<IOPCServer> server;
    if (HRESULT hr = FindOpcServer(TextOf(szProtocolName), &server); FAILED(hr)) return hr;
    Bstr name{std::u16string_view(u"Dovikan")};
    ComPtr<IGroup> group;
    if (HRESULT hr = self->AddGroup2(name.Get(), 1, 1500, 9, 0, 0.1f, 0, group.Put()); FAILED(hr))
        return hr;
    const std::u16string address = TextOf(szNewAddress);
    HRESULT result = E_SM_SERVER_SYNCWRITE_FAILED;
    ComPtr<IUnknown> unk;
    ComPtr<IOPCItemMgt> mgt;
    ComPtr<IOPCSyncIO> io;
    if (SUCCEEDED(server->GetGroupByName(u"Dovikan", IID_IOPCItemMgt, unk.Put())) && unk &&
        SUCCEEDED(unk->QueryInterface(IID_IOPCItemMgt, mgt.PutVoid())) && mgt &&
        SUCCEEDED(mgt->QueryInterface(IID_IOPCSyncIO, io.PutVoid())) && io) {
        Bstr item{std::u16string_view(id)};
        OPCITEMDEF def{};
        def.szItemID = item.Get();
        def.bActive = TRUE;
        def.hClient = kAddressClient;
        def.vtRequestedDataType = VT_EMPTY;
        OPCITEMRESULT* added = nullptr;
        HRESULT* addErrors = nullptr;
        if (SUCCEEDED(mgt->AddItems(1, &def, &added, &addErrors)) && added && addErrors &&
            addErrors[0] == S_OK) {
            OPCHANDLE handle = added[0].hServer;
            Variant value{SHORT(LeadingNumber(address))};
            HRESULT* writeErrors = nullptr;
            std::lock_guard lock(addressWriteLock);
            const HRESULT hr = io->Write(1, &handle, value.Get(), &writeErrors);
            if (hr == S_OK && writeErrors && writeErrors[0] == S_OK) result = S_OK;
            CoTaskMemFree(writeErrors);
        } else {
            result = E_SM_SERVER_ADD_ITEM_FAILED;
        }
        CoTaskMemFree(added);
        CoTaskMemFree(addErrors);
    }
    // The device keeps its address unless the device took the new one.
    if (result == S_OK) {
        Bstr text{std::u16string_view(address)};
        self->put_Address(text.Get());
    }
    self->RemoveGroup(group.Get());
    return result;
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
