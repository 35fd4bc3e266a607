// The device's backup: its configuration registers read from the device into a backup file.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "linkhub/cfg_file.h"
#include "linkhub/described_floats.h"
#include "linkhub/device_work.h"
#include "linkhub/ini_reader.h"
#include "linkhub/objects.h"
#include "linkhub/over_signal.h"
#include "linkhub/server_lookup.h"
#include "linkhub/texts.h"
#include "linkhub/upload_check.h"
#include "linkhub/value_conv.h"
#include "platform/opcda/opcda.h"
#include "platform/win/codepage.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

constexpr LONG kLeaveOutOfBackup = 16;
// How long the backup waits for the first good values of its group (the group polls every
// 10 s; a HART line needs a while for all registers), and how often it looks. A register
// that has not come while no other came for kStallMs will not come: the backup keeps the
// others and names it rather than waiting out the whole bound.
constexpr int kReadBoundMs = 600000;
constexpr int kStallMs = 60000;
constexpr int kReadRetryMs = 100;

struct RegisterEntry {
    std::u16string identifier;
    bool date = false;
};

// The registers of a section that go into a backup, in description order; the section's
// last entry is its count, not a register.
HRESULT BackupRegisters(bool holding, std::vector<RegisterEntry>* out) {
    std::vector<std::u16string> names, values;
    const std::u16string section = holding ? u"[HREG]" : u"[IREG]";
    if (HRESULT hr = LoadedDeviceDescription().SectionEntries(section, &names, &values); FAILED(hr))
        return hr;
    for (size_t k = 0; k + 1 < values.size(); ++k) {
        std::string flags, identifier, type;
        if (FAILED(DeviceIniReader::EntryField(values[k], 1, &flags)) ||
            FAILED(DeviceIniReader::EntryField(values[k], 2, &identifier)))
            return E_SM_ITEM_NOT_FOUND;
        if (std::strtol(flags.c_str(), nullptr, 10) & kLeaveOutOfBackup) continue;
        DeviceIniReader::EntryField(values[k], 4, &type);
        out->push_back({ToUtf16(identifier), type == "HARTDATE"});
    }
    return S_OK;
}

std::u16string LocalTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return TimeStampText(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

bool HasCurve(IDevice* device) {
    const std::u16string type = UpperAscii(DeviceText(device, &IDevice::get_Type));
    return type == u"KLT" || type == u"VRN";
}

class BackupRun {
public:
    BackupRun(IDevice* device, IKVRCallBacks* sink) : device_(device), sink_(sink) {}

    HRESULT Run(const std::u16string& path, bool inputRegisters) {
        const std::string cfg = FromUtf16(DeviceText(device_, &IDevice::get_CfgFilePath));
        // The new backup stays in memory until it is complete, so a failed or stopped backup
        // leaves an earlier file of the name whole.
        if (HRESULT hr = bak_.NewFromConfig(cfg); FAILED(hr)) return Fail(hr);
        if (HRESULT hr = bak_.AddInfo(u"Time_Stamp", LocalTimeStamp()); FAILED(hr)) return Fail(hr);
        const bool curve = HasCurve(device_);
        HRESULT atc = S_OK;
        if (curve) {
            Bstr name{std::u16string_view(u"GetATC")};
            SAFEARRAY* data = nullptr;
            SAFEARRAY* types = nullptr;
            const HRESULT found = device_->GetDeviceCommand(name.Get(), &data, &types);
            SafeArrayDestroy(data);
            SafeArrayDestroy(types);
            if (FAILED(found)) return Fail(found);
            atc = SendNamedCommand(device_, u"GetATC");
        }
        const LONG number = NextTempGroupNumber();
        groupName_ = u"Backup" + ToUtf16(std::to_string(number));
        if (HRESULT hr = Pass(true); FAILED(hr)) return Fail(hr);
        if (inputRegisters && !StopRequested())
            if (HRESULT hr = Pass(false); FAILED(hr)) return Fail(hr);
        // The file lacks the registers that did not come and names them, so that the caller
        // can say which.
        HRESULT ending = notRead_.empty() ? S_OK : E_SM_ITEM_NOT_FOUND;
        if (!notRead_.empty())
            if (HRESULT hr = bak_.AddInfo(u"Registers_Not_Read", notRead_); FAILED(hr))
                return Fail(hr);
        if (!outside_.empty()) {
            if (HRESULT hr = bak_.AddInfo(u"Registers_Outside_Description", outside_); FAILED(hr))
                return Fail(hr);
            if (SUCCEEDED(ending)) ending = E_SM_BAD_VALUES;
        }
        sink_->OnBackupEvent(70);
        if (StopRequested()) return S_OK;
        if (HRESULT hr = bak_.MarkComplete(); FAILED(hr)) return Fail(hr);
        if (HRESULT hr = bak_.Save(FromUtf16(path)); FAILED(hr)) return Fail(hr);
        bak_.Close();
        if (curve) {
            if (FAILED(atc)) return Complete(FAILED(ending) ? ending : E_SM_PARTIAL_BAK_FAIL);
            Bstr file{std::u16string_view(path)};
            if (HRESULT hr = device_->BackupATCCurve(file.Get()); hr != S_OK) return Complete(hr);
        }
        return Complete(ending);
    }

private:
    // One group of registers: added, read from the device and written into the backup.
    HRESULT Pass(bool holding) {
        std::vector<RegisterEntry> registers;
        if (HRESULT hr = BackupRegisters(holding, &registers); FAILED(hr)) return hr;
        if (HRESULT hr = AddTempGroup(device_, groupName_, 10000, holding ? 10 : 9, &group_);
            FAILED(hr))
            return hr;
        size_t added = 0;
        for (; added < registers.size() && !StopRequested(); ++added) {
            Bstr id{std::u16string_view(registers[added].identifier)};
            if (HRESULT hr = group_->AddItem3(holding ? 1 : 0, id.Get(), handle_++); FAILED(hr))
                return hr;
        }
        if (HRESULT hr = group_->RegisterItems(); FAILED(hr)) return hr;
        if (holding) sink_->OnBackupEvent(20);
        if (!StopRequested()) {
            std::vector<Arrived> arrived(added);
            HRESULT hr = ReadValues(&arrived);
            if (FAILED(hr)) return hr;
            for (LONG k = 0; k < LONG(added) && !StopRequested(); ++k) {
                if (!arrived[size_t(k)].good) {
                    notRead_ += (notRead_.empty() ? u"" : u", ") + registers[size_t(k)].identifier;
                    continue;
                }
                const Variant& v = arrived[size_t(k)].value;
                // A date the device never set is kept as no date: an upload leaves it alone.
                const bool unset = registers[size_t(k)].date && IsUnsetDateReading(*v.Get());
                const std::u16string text = unset ? u"" : VariantToText(*v.Get());
                const std::u16string& id = registers[size_t(k)].identifier;
                hr = holding ? bak_.AddHreg(id, text) : bak_.AddIreg(id, text);
                if (FAILED(hr)) return hr;
                // A value the description does not allow (out of its range, say) is kept as
                // the device holds it, but an upload will refuse it: the backup says so now.
                if (holding && !unset && CheckRegisterValue(LoadedDeviceDescription(), id, text))
                    outside_ += (outside_.empty() ? u"" : u", ") + id + u" (" + text + u")";
            }
        }
        return RemoveGroup();
    }

    struct Arrived {
        Variant value;
        bool good = false;
        WORD quality = 0;  // the last one seen of a register not yet good
    };

    // The group's values once the server's poll has brought every one with good quality,
    // within kReadBoundMs; the stop is checked between the tries. The next try comes when
    // the server reports a change of the group's values, at the latest after kReadRetryMs.
    // When some registers stay bad while no other turned good for kStallMs, the answer is
    // the good values the server holds; the others stay not good. A register the device did
    // not answer for is no value it lacks: then the read fails.
    HRESULT ReadValues(std::vector<Arrived>* arrived) {
        using Clock = std::chrono::steady_clock;
        const auto until = Clock::now() + std::chrono::milliseconds(kReadBoundMs);
        auto progress = Clock::now();
        auto probed = Clock::now();
        ComPtr<IOPCCallBacks> changes;
        if (SUCCEEDED(CreateOPCCallBacks(changes.Put())) && changes) {
            changes->put_CallBackAction(1);
            if (FAILED(group_->AdviseGroup(changes.Get()))) changes = nullptr;
        }
        HRESULT hr = S_OK;
        for (;;) {
            if (changes) changes->put_Over(0);
            SAFEARRAY* read = nullptr;
            hr = group_->SyncRead(0, &read);
            SafeArray values;
            values.Attach(read);
            if (hr == S_OK) {
                for (LONG k = 0; k < LONG(arrived->size()); ++k) {
                    Arrived& a = (*arrived)[size_t(k)];
                    SafeArrayGetElement(values.Get(), &k, a.value.Put());
                    a.good = true;
                }
                break;
            }
            if (hr != E_SM_BAD_VALUES || StopRequested()) break;
            const auto now = Clock::now();
            if (now - probed >= std::chrono::seconds(1)) {
                probed = now;
                if (ProbeCache(arrived)) progress = now;
            }
            const bool someCame = std::any_of(arrived->begin(), arrived->end(),
                                              [](const Arrived& a) { return a.good; });
            // A device that has answered for none of them in that time is not answering: the
            // backup fails now rather than at the whole bound.
            if (!someCame && now - progress >= std::chrono::milliseconds(kStallMs)) {
                hr = E_SM_SERVER_ASYNCREAD_FAILED;
                break;
            }
            if (someCame && now - progress >= std::chrono::milliseconds(kStallMs)) {
                // Only a value the server read and could not take (a configuration error) is
                // one the device lacks; any other means the device did not answer for it.
                const bool lacking =
                    std::all_of(arrived->begin(), arrived->end(), [](const Arrived& a) {
                        return a.good || a.quality == OPC_QUALITY_CONFIG_ERROR;
                    });
                hr = lacking ? S_OK : E_SM_SERVER_ASYNCREAD_FAILED;
                break;
            }
            if (now >= until) {
                hr = E_SM_SERVER_ASYNCREAD_FAILED;
                break;
            }
            if (changes)
                WaitForOver(changes.Get(), std::chrono::milliseconds(kReadRetryMs));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(kReadRetryMs));
        }
        if (changes) group_->UnAdviseGroup(changes.Get());
        return hr;
    }

    // Each item's state in the server's cache: the good ones are taken. True when one came
    // good that was not before.
    bool ProbeCache(std::vector<Arrived>* arrived) {
        const size_t n = arrived->size();
        std::vector<OPCHANDLE> servers(n);
        for (size_t k = 0; k < n; ++k) {
            ComPtr<IItem> item;
            LONG handle = 0;
            if (FAILED(group_->GetItemByIndex(LONG(k + 1), item.Put())) || !item ||
                FAILED(item->get_ServerHandle(&handle)))
                return false;
            servers[k] = OPCHANDLE(handle);
        }
        ComPtr<IOPCServer> server;
        ComPtr<IOPCItemMgt> mgt;
        ComPtr<IOPCSyncIO> io;
        if (FAILED(FindServerGroup(DeviceText(device_, &IDevice::get_Protocol), groupName_, &server,
                                   &mgt)) ||
            FAILED(mgt->QueryInterface(IID_IOPCSyncIO, io.PutVoid())) || !io)
            return false;
        OPCITEMSTATE* states = nullptr;
        HRESULT* errors = nullptr;
        const HRESULT hr = io->Read(OPC_DS_CACHE, DWORD(n), servers.data(), &states, &errors);
        bool came = false;
        // The server's cache holds the values as the server types them.
        const std::shared_ptr<DescribedFloats> floats = DescribedFloatsOf(group_.Get());
        if (SUCCEEDED(hr) && states) {
            for (size_t k = 0; k < n; ++k) {
                Arrived& a = (*arrived)[k];
                // A value once good is the device's reading; a later failure does not undo it.
                if (a.good || (errors && errors[k] != S_OK)) continue;
                a.quality = states[k].wQuality;
                if (a.quality != OPC_QUALITY_GOOD) continue;
                a.value = floats ? floats->ReadByServer(servers[k], states[k].vDataValue)
                                 : Variant(states[k].vDataValue);
                came = a.good = true;
            }
        }
        if (states)
            for (size_t k = 0; k < n; ++k) VariantClear(&states[k].vDataValue);
        CoTaskMemFree(states);
        CoTaskMemFree(errors);
        return came;
    }

    HRESULT RemoveGroup() {
        if (!group_) return S_OK;
        ComPtr<IGroup> group = std::move(group_);
        return device_->RemoveGroup(group.Get());
    }

    HRESULT Fail(HRESULT hr) {
        RemoveGroup();
        bak_.Close();
        // A stopped backup winds down without a completion.
        if (StopRequested()) return S_OK;
        sink_->OnBackupComplete(LONG(hr));
        return hr;
    }

    HRESULT Complete(HRESULT hr) {
        sink_->OnBackupEvent(99);
        sink_->OnBackupComplete(LONG(hr));
        return hr;
    }

    IDevice* device_;
    IKVRCallBacks* sink_;
    CBakFile bak_;
    std::u16string groupName_;
    ComPtr<IGroup> group_;
    LONG handle_ = 0;
    std::u16string notRead_;
    std::u16string outside_;  // the registers whose values an upload will refuse, with them
};

}  // namespace

HRESULT SendNamedCommand(IDevice* device, std::u16string_view command) {
    Bstr name{command};
    SAFEARRAY* data = nullptr;
    SAFEARRAY* types = nullptr;
    HRESULT hr = device->GetDeviceCommand(name.Get(), &data, &types);
    SafeArray dataArray, typeArray;
    dataArray.Attach(data);
    typeArray.Attach(types);
    if (FAILED(hr)) return hr;
    SafeArray values(VT_VARIANT, 3);
    for (LONG k = 0; k < 3; ++k) {
        Bstr text, type;
        SafeArrayGetElement(data, &k, text.Put());
        SafeArrayGetElement(types, &k, type.Put());
        const bool dword = std::u16string_view(type.View()) == u"DWORD";
        Variant v = TextToVariant(text.View(), dword ? VT_I4 : VT_R4);
        SafeArrayPutElement(values.Get(), &k, v.Get());
    }
    Variant arg;
    arg->vt = VT_ARRAY | VT_VARIANT;
    arg->parray = values.Detach();
    return device->SendDeviceCommand(*arg.Get());
}

HRESULT DeviceBackup(IDevice* device, IKVRCallBacks* sink, const std::u16string& path,
                     bool inputRegisters) {
    if (!sink) return E_POINTER;
    return BackupRun(device, sink).Run(path, inputRegisters);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
