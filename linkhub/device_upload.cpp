// The device's configuration file: its identity written, and its values, another
// configuration file's or a backup's, written into the device.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "linkhub/cfg_file.h"
#include "linkhub/device_work.h"
#include "linkhub/ini_reader.h"
#include "linkhub/register_defs.h"
#include "linkhub/texts.h"
#include "linkhub/upload_check.h"
#include "linkhub/value_conv.h"
#include "platform/win/codepage.h"
#include "platform/win/sync.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

VARTYPE WriteType(std::string_view type) {
    if (type == "FLOAT") return VT_R4;
    // The signed 16-bit types are whole numbers as well: without a type their value would
    // go to the device as nothing.
    for (std::string_view t : {"Bitfield", "DWORD", "WORD", "ENUM", "SBT", "SENUM", "SWORD", "INT"})
        if (type == t) return VT_I4;
    for (std::string_view t : {"PCKSTR6", "PCKSTR12", "PCKSTR24", "STR32"})
        if (type == t) return VT_BSTR;
    if (type == "HARTDATE") return VT_DATE;
    return VT_EMPTY;
}

// The value to write of a text, by the register's data type; nothing for a type that does
// not convert.
Variant WriteValue(std::u16string_view text, std::string_view type) {
    const VARTYPE vt = WriteType(type);
    if (vt == VT_EMPTY) return Variant();
    return TextToVariant(text, vt);
}

// One group's write of values by identifier, with the identifiers the device refused.
struct WriteBatch {
    std::vector<std::u16string> ids;
    std::vector<Variant> values;
    std::vector<std::u16string> refused;
    HRESULT lastError = S_OK;

    HRESULT Write(IGroup* group) {
        SafeArray array(VT_VARIANT, ULONG(values.size()));
        for (LONG k = 0; k < LONG(values.size()); ++k)
            SafeArrayPutElement(array.Get(), &k, values[size_t(k)].Get());
        Variant arg;
        arg->vt = VT_ARRAY | VT_VARIANT;
        arg->parray = array.Detach();
        SAFEARRAY* errors = nullptr;
        const HRESULT hr = group->SyncWrite(*arg.Get(), &errors);
        SafeArray codes;
        codes.Attach(errors);
        if (FAILED(hr)) return hr;
        for (LONG k = 0; errors && k < LONG(ids.size()); ++k) {
            LONG code = 0;
            if (FAILED(SafeArrayGetElement(errors, &k, &code)) || code == 0) continue;
            refused.push_back(ids[size_t(k)]);
            lastError = HRESULT(code);
        }
        return hr;
    }
};

std::string CfgPath(IDevice* device) {
    return FromUtf16(DeviceText(device, &IDevice::get_CfgFilePath));
}

// The whole file checked before anything of it is written: a line the device could not take
// as it stands is named in the batch's refusals and nothing is written.
HRESULT CheckBeforeWriting(const std::string& path, UploadSource source, IDevice* device,
                           UploadCheck* check, WriteBatch* batch) {
    if (HRESULT hr = CheckUploadFile(path, source, DeviceText(device, &IDevice::get_Type),
                                     LoadedDeviceDescription(), check);
        FAILED(hr))
        return hr;
    if (check->refused.empty()) return S_OK;
    for (const RefusedLine& r : check->refused) batch->refused.push_back(RefusalEntry(r));
    return E_SM_NO_ITEMS_TO_UPLOAD;
}

}  // namespace

HRESULT DeviceConfigure(IDevice* device) {
    CCfgFile::Identity id;
    id.protocol = DeviceText(device, &IDevice::get_Protocol);
    id.address = DeviceText(device, &IDevice::get_Address);
    id.tag = DeviceText(device, &IDevice::get_Tag);
    id.type = DeviceText(device, &IDevice::get_Type);
    id.version = DeviceText(device, &IDevice::get_Version);
    LONG sensorBus = 0;
    device->get_SensorBusConnected(&sensorBus);
    id.sensorBus = sensorBus != 0;
    device->get_UnitID(&id.unitId);
    CCfgFile::WriteIdentity(CfgPath(device), id);
    return S_OK;
}

HRESULT DeviceUpload(IDevice* device, IKVRCallBacks* sink) {
    if (!sink) return E_POINTER;
    WriteBatch batch;
    auto complete = [&](HRESULT hr) {
        sink->OnUploadComplete(LONG(hr), StringArray(batch.refused).Get());
        return hr;
    };
    const std::string path = CfgPath(device);
    CCfgFile cfg;
    if (HRESULT hr = cfg.Open(path); FAILED(hr)) return complete(hr);
    // A change that the device could not take as it stands is written by none of them.
    UploadCheck check;
    if (HRESULT hr = CheckBeforeWriting(path, UploadSource::New, device, &check, &batch);
        hr != S_OK)
        return complete(hr);
    const DeviceIniReader& description = LoadedDeviceDescription();
    std::vector<std::u16string> texts;  // the written values' texts, by batch position
    ComPtr<IGroup> group;
    if (HRESULT hr = AddTempGroup(device, u"Upload", 100, 9, &group); FAILED(hr))
        return complete(hr);
    auto fail = [&](HRESULT hr) {
        device->RemoveGroup(group.Get());
        return complete(hr);
    };
    sink->OnUploadEvent(20);
    for (const UploadLine& line : check.lines) {
        if (StopRequested()) return device->RemoveGroup(group.Get()), S_OK;
        std::string type;
        if (HRESULT hr = description.EntryDataType(u"[HREG]", line.identifier, &type); FAILED(hr))
            return fail(hr);
        // A register the device lacks, or one no upload writes, stays a change to make.
        Variant value = WriteValue(line.value, type);
        if (line.use != LineUse::Write || value->vt == VT_EMPTY) {
            batch.refused.push_back(line.identifier);
            continue;
        }
        Bstr id{std::u16string_view(line.identifier)};
        if (HRESULT hr = group->AddItem3(1, id.Get(), LONG(batch.ids.size())); FAILED(hr))
            return fail(hr);
        batch.ids.push_back(line.identifier);
        batch.values.push_back(std::move(value));
        texts.push_back(line.value);
    }
    const size_t leftOut = batch.refused.size();
    if (!batch.ids.empty())
        if (HRESULT hr = group->RegisterItems(); FAILED(hr)) return fail(hr);
    sink->OnUploadEvent(20);
    if (StopRequested()) return device->RemoveGroup(group.Get()), S_OK;
    const HRESULT written = batch.ids.empty() ? S_OK : batch.Write(group.Get());
    sink->OnUploadEvent(70);
    device->RemoveGroup(group.Get());
    HRESULT result = FAILED(written) ? written : batch.lastError;
    if (SUCCEEDED(written)) {
        // Exactly the changes the device took become uploaded; the rest stay in [NEW].
        const std::vector<std::u16string> refusedByDevice(batch.refused.begin() + leftOut,
                                                          batch.refused.end());
        for (size_t k = 0; k < batch.ids.size(); ++k) {
            if (std::find(refusedByDevice.begin(), refusedByDevice.end(), batch.ids[k]) !=
                refusedByDevice.end())
                continue;
            cfg.SetUploaded(batch.ids[k], texts[k]);
            cfg.RemoveExact(u"[NEW]", batch.ids[k]);
        }
        if (HRESULT hr = cfg.Save(path); FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    cfg.Close();
    sink->OnUploadEvent(99);
    return complete(result);
}

HRESULT DeviceUploadCfgFile(IDevice* device, IKVRCallBacks* sink, const std::u16string& file,
                            const CurveState& curve) {
    if (!sink) return E_POINTER;
    WriteBatch batch;
    auto complete = [&](HRESULT hr) {
        sink->OnUploadCfgComplete(LONG(hr), StringArray(batch.refused).Get());
        return hr;
    };
    const bool backup = file.size() >= 3 && file.substr(file.size() - 3) == u"bak";
    const std::string path = FromUtf16(file);
    // The whole file is checked before anything of it is written: a value that the device
    // could not take as it stands, or a backup cut short or of another family, leaves the
    // device as it is, and each such line is named. A configuration file's values are its
    // [UPLOADED] with its [NEW] over them.
    {
        CCfgFile source;
        if (HRESULT hr = source.Open(path); FAILED(hr)) return complete(hr);
    }
    UploadCheck check;
    if (HRESULT hr = CheckBeforeWriting(path, backup ? UploadSource::Backup : UploadSource::Config,
                                        device, &check, &batch);
        hr != S_OK)
        return complete(hr);
    const DeviceIniReader& description = LoadedDeviceDescription();

    const std::u16string groupName = u"Dovikan" + ToUtf16(std::to_string(NextTempGroupNumber()));
    ComPtr<IGroup> group;
    if (HRESULT hr = AddTempGroup(device, groupName, 100, 9, &group); FAILED(hr))
        return complete(hr);
    auto fail = [&](HRESULT hr) {
        device->RemoveGroup(group.Get());
        return complete(hr);
    };
    std::vector<std::u16string> texts;
    for (const UploadLine& line : check.lines) {
        if (StopRequested()) return device->RemoveGroup(group.Get()), S_OK;
        if (line.use == LineUse::Unknown) {
            batch.refused.push_back(line.identifier);
            continue;
        }
        if (line.use == LineUse::Skip) continue;
        std::string type;
        description.EntryDataType(u"[HREG]", line.identifier, &type);
        Bstr id{std::u16string_view(line.identifier)};
        if (FAILED(group->AddItem3(1, id.Get(), LONG(batch.ids.size())))) continue;
        batch.ids.push_back(line.identifier);
        batch.values.push_back(WriteValue(line.value, type));
        texts.push_back(line.value);
    }
    if (batch.ids.empty()) return fail(E_SM_NO_ITEMS_TO_UPLOAD);
    if (HRESULT hr = group->RegisterItems(); FAILED(hr)) return fail(hr);
    sink->OnUploadCfgEvent(20);
    if (StopRequested()) return device->RemoveGroup(group.Get()), S_OK;
    if (HRESULT hr = batch.Write(group.Get()); FAILED(hr)) return fail(hr);
    if (!batch.refused.empty() && FAILED(batch.lastError)) return fail(batch.lastError);
    sink->OnUploadCfgEvent(70);
    device->RemoveGroup(group.Get());

    // What was written goes into the device's own file.
    const std::string cfgPath = CfgPath(device);
    CCfgFile cfg;
    if (HRESULT hr = cfg.Open(cfgPath); FAILED(hr)) return complete(hr);
    cfg.ClearNew();
    if (backup) {
        cfg.ClearUploaded();
        if (HRESULT hr = cfg.ImportHregFromBackup(path); FAILED(hr)) return complete(hr);
        cfg.RemoveFromUploaded(batch.refused);
    } else {
        for (size_t k = 0; k < batch.ids.size(); ++k) cfg.SetUploaded(batch.ids[k], texts[k]);
    }
    if (HRESULT hr = cfg.Save(cfgPath); FAILED(hr)) return complete(hr);
    cfg.Close();
    const std::u16string type = UpperAscii(DeviceText(device, &IDevice::get_Type));
    if (backup && (type == u"KLT" || type == u"VRN")) {
        Bstr name{std::u16string_view(file)};
        if (FAILED(device->UploadATC(name.Get()))) return complete(E_SM_UPLOAD_ATC_FAILED);
        // The device takes the written points into use only on SetATC.
        if (curve.Uploaded() && FAILED(SendNamedCommand(device, u"SetATC")))
            return complete(E_SM_UPLOAD_ATC_FAILED);
    }
    sink->OnUploadCfgEvent(99);
    return complete(S_OK);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
