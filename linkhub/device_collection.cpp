// The DeviceCollection: the application's device list, counted from 1.
#include <span>
#include <vector>

#include "linkhub/late_binding.h"
#include "linkhub/linkhub_interfaces.h"
#include "linkhub/object_support.h"
#include "linkhub/objects.h"
#include "linkhub/texts.h"
#include "platform/com/dispatch.h"
#include "platform/com/enumerator.h"
#include "platform/com/object.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

// No lock: linkhub's client calls it one call at a time.
class DeviceCollection final
    : public com::DispatchObject<DeviceCollection, IDeviceCollection, ISupportErrorInfo> {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID_IDeviceCollection ? S_OK : S_FALSE;
    }

    HRESULT Add(IDevice* pDevice) override {
        if (!pDevice) return E_POINTER;
        devices_.emplace_back(pDevice);
        return S_OK;
    }
    HRESULT Remove(LONG n, IDevice**) override {
        if (n >= 1 && size_t(n) <= devices_.size()) {
            ComPtr<IDevice> gone = std::move(devices_[size_t(n - 1)]);
            devices_.erase(devices_.begin() + (n - 1));
        }
        return S_OK;
    }
    HRESULT GetDeviceByID(BSTR szDeviceID, IDevice** ppDevice) override {
        const std::u16string wanted = TextOf(szDeviceID);
        return First(ppDevice, [&](IDevice* d) {
            auto id = ReadText(d, &IDevice::get_ID);
            return id && *id == wanted;
        });
    }
    HRESULT GetDeviceByUnitID(LONG lUnitID, IDevice** ppIDevice) override {
        return First(ppIDevice, [&](IDevice* d) {
            LONG unit = 0;
            return SUCCEEDED(d->get_UnitID(&unit)) && unit == lUnitID;
        });
    }
    HRESULT Remove2(IDevice* pDevice) override {
        ComPtr<IUnknown> id = Identity(pDevice);
        for (auto it = devices_.begin(); it != devices_.end(); ++it) {
            if (Identity(it->Get()) == id) {
                ComPtr<IDevice> gone = std::move(*it);
                devices_.erase(it);
                break;
            }
        }
        return S_OK;
    }
    HRESULT get_Count(LONG* v) override {
        if (!v) return E_POINTER;
        *v = LONG(devices_.size());
        return S_OK;
    }
    HRESULT get_Item(LONG n, IDevice** v) override {
        if (!v) return E_POINTER;
        *v = nullptr;
        const size_t k = n <= 1 ? 0 : size_t(n - 1);
        if (k >= devices_.size()) return E_FAIL;
        *v = devices_[k].Get();
        (*v)->AddRef();
        return S_OK;
    }
    HRESULT get__NewEnum(IUnknown** v) override {
        if (!v) return E_POINTER;
        std::vector<Variant> items;
        for (const ComPtr<IDevice>& d : devices_) {
            Variant e;
            e->vt = VT_DISPATCH;
            e->pdispVal = d.Get();
            d->AddRef();
            items.push_back(std::move(e));
        }
        IEnumVARIANT* e = nullptr;
        if (HRESULT hr = com::EnumVariant::Create(std::move(items), &e); FAILED(hr)) return hr;
        *v = e;
        return S_OK;
    }

    static std::span<const com::Member<DeviceCollection>> DispatchTable();

private:
    static ComPtr<IUnknown> Identity(IUnknown* p) {
        ComPtr<IUnknown> id;
        if (p) p->QueryInterface(IID_IUnknown, id.PutVoid());
        return id;
    }
    template <class Pred>
    HRESULT First(IDevice** out, Pred pred) {
        if (!out) return E_POINTER;
        *out = nullptr;
        for (const ComPtr<IDevice>& d : devices_) {
            if (pred(d.Get())) {
                *out = d.Get();
                d->AddRef();
                break;
            }
        }
        return S_OK;
    }

    std::vector<ComPtr<IDevice>> devices_;
};

namespace {

using C = DeviceCollection;
const com::Member<C> kTable[] = {
    LB_METHOD(C, Add, 0x1),
    LB_METHOD(C, Remove, 0x2),
    LB_METHOD(C, GetDeviceByID, 0x3),
    LB_METHOD(C, GetDeviceByUnitID, 0x4),
    LB_METHOD(C, Remove2, 0x5),
    LB_GET(C, Count, 0x60020005),
    LB_GET(C, Item, DISPID_VALUE),
    {"_NewEnum", DISPID_NEWENUM, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
     &lb::CallProperty<C, &C::get__NewEnum, nullptr>},
};

}  // namespace

std::span<const com::Member<DeviceCollection>> DeviceCollection::DispatchTable() {
    return kTable;
}

HRESULT CreateDeviceCollection(IDeviceCollection** out) {
    return MakeInto<DeviceCollection>(out, E_SM_DEVICECOLLECTION_CREATION_FAILED);
}

HRESULT GetDeviceCollectionClassObject(REFIID riid, void** ppv) {
    return com::GetClassFactory<DeviceCollection>(riid, ppv);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
