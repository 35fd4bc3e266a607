// The fieldbus requests of a device (tag, block modes, node address, parameters), and the
// device's logical name kept to its tag.
#include <QVariant>

#include <algorithm>
#include <string>
#include <vector>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/model/boundregister.h"
#include "gdx/model/lookup.h"
#include "gdx/model/rename.h"
#include "gdx/model/versions.h"
#include "gdx/model/videvice.h"
#include "platform/forms/vb.h"

namespace gdx {

namespace {

using hv::forms::LCase;
using hv::forms::Trim;
using hv::forms::UCase;
using model_detail::B;
using model_detail::Check;

const char* const kObject = "cls_VIDevice";
const char* const kGlobal = "bas_GlobalProcedures";
// Also the block part of the parameter names that gs_ReadFFDDVersion asks for.
const char* const kResourceBlock = "RESOURCE 1000";
constexpr size_t kMaxFFTag = 32;

// The completion events carry the device's status as their last argument; without arguments it
// counts as 0.
std::int32_t Status(const std::vector<hv::Variant>& args) {
    return args.empty() ? 0 : std::int32_t(args.back().ToLong());
}

}  // namespace

// Common path of the fieldbus requests: checks, start, wait for the completion event, then the
// status. The caller does its own validation beforehand and passes the outcome as check, so that a
// wrong protocol is reported first and a bad value reaches the same error report. start runs only
// after the checks, which keeps NoteWrite in the callers' lambdas from marking a write that was
// refused. Errors are reported here and returned as numbers, and args keeps what arrived even if
// the status is bad.
std::int32_t cls_VIDevice::FFRequest(const char* procedure, DISPID completion, std::int32_t check,
                                     const std::function<HRESULT(IUnknown*, LONG*)>& start,
                                     std::vector<hv::Variant>& args) {
    try {
        if (LCase(m_protocol) != "ff")
            throw GdxError(kErrFFNotSupported, "Function only supported for FF devices");
        if (check != 0) throw GdxError(check, "");
        if (!m_smDevice) throw GdxError(std::int32_t(E_POINTER), "");
        // The operation owns the sink that start hands to the server, so it must exist before the
        // request goes out.
        KvrOperation op(this, completion);
        Check(op.Created());
        LONG connection = 0;
        Check(start(op.Sink(), &connection));
        // The server needs the connection number to drop the callback, and that is known only
        // after the start. The lambda carries its own copies of the device pointer and the number.
        op.DropWith([device = m_smDevice, connection] { device->DropCallback(connection); });
        op.ServedBy(WatchServer());
        Check(op.Wait(&args));
        // The wait can succeed although the device refused the request; that refusal shows only in
        // the status.
        if (const std::int32_t status = Status(args); status != 0) throw GdxError(status, "");
        return 0;
    } catch (const GdxError& e) {
        std::string description = e.what();
        gs_ReportError(e.Number(), description, kObject, procedure, true);
        return e.Number();
    }
}

std::int32_t cls_VIDevice::fl_GetFFTag(std::string& c_Tag) {
    std::vector<hv::Variant> args;
    const std::int32_t r = FFRequest(
        "fl_GetFFTag", DISPID_KVREV_GETDEVICETAGCOMPLETE, 0,
        [&](IUnknown* sink, LONG* c) { return m_smDevice->GetDeviceTag(sink, c); }, args);
    // With three arguments the middle one is the tag. It is taken over even with a bad status, so
    // callers must go by the return value.
    if (args.size() == 3) c_Tag = args[1].ToString();
    return r;
}

// Trims the tag and cuts it to 32 characters in the caller's string, so the caller sees what was
// sent: 40 characters come back as 32. For another protocol the string stays as it was and
// FFRequest reports the protocol error.
std::int32_t cls_VIDevice::fl_SetFFTag(std::string& c_NewTag) {
    std::int32_t check = 0;
    if (LCase(m_protocol) == "ff") {
        c_NewTag = Trim(c_NewTag);
        if (c_NewTag.empty()) check = kErrFFZeroLengthTag;
        if (c_NewTag.size() > kMaxFFTag) c_NewTag.resize(kMaxFFTag);
    }
    std::vector<hv::Variant> args;
    return FFRequest(
        "fl_SetFFTag", DISPID_KVREV_SETDEVICETAGCOMPLETE, check,
        [&](IUnknown* sink, LONG* c) {
            NoteWrite();
            return m_smDevice->SetDeviceTag(sink, B(c_NewTag).Get(), c);
        },
        args);
}

std::int32_t cls_VIDevice::fl_GetFFBlockMode(std::int32_t& l_BlockMode,
                                             const std::string& c_Block) {
    // Block names are sent trimmed and in capitals: " resource 1000" becomes "RESOURCE 1000".
    const std::string block = UCase(Trim(c_Block));
    std::vector<hv::Variant> args;
    const std::int32_t r = FFRequest(
        "fl_GetFFBlockMode", DISPID_KVREV_GETBLOCKMODECOMPLETE, 0,
        [&](IUnknown* sink, LONG* c) { return m_smDevice->GetBlockMode(sink, B(block).Get(), c); },
        args);
    if (args.size() == 3) l_BlockMode = std::int32_t(args[1].ToLong());
    return r;
}

// Accepts modes 0 and 1 only: 2 or -1 gives kErrFFInvalidBlockMode and nothing is sent.
// l_BlockMode is left unchanged.
std::int32_t cls_VIDevice::fl_SetFFBlockMode(std::int32_t& l_BlockMode,
                                             const std::string& c_Block) {
    const std::string block = UCase(Trim(c_Block));
    const std::int32_t mode = l_BlockMode;
    std::vector<hv::Variant> args;
    return FFRequest(
        "fl_SetFFBlockMode", DISPID_KVREV_SETBLOCKMODECOMPLETE,
        mode < 0 || mode > 1 ? kErrFFInvalidBlockMode : 0,
        [&](IUnknown* sink, LONG* c) {
            NoteWrite();
            return m_smDevice->SetBlockMode(sink, B(block).Get(), mode, c);
        },
        args);
}

// Moves the device to another address and then brings the program's own records into line: first
// the member, then the server's device object. l_NewAddress ends up as the address in the
// completion event.
std::int32_t cls_VIDevice::fl_SetFFDeviceAddress(std::int32_t& l_NewAddress) {
    const std::int32_t requested = l_NewAddress;
    std::vector<hv::Variant> args;
    std::int32_t r = FFRequest(
        "fl_SetFFDeviceAddress", DISPID_KVREV_CHANGEDEVICEADDRESSFFCOMPLETE,
        ValidFFAddress(requested) ? 0 : kErrFFInvalidAddress,
        [&](IUnknown* sink, LONG* c) {
            NoteWrite();
            return m_smDevice->ChangeDeviceAddressFF(sink, requested, c);
        },
        args);
    // A request refused by the checks leaves args empty, so the caller's address stays as it was.
    if (args.size() != 3) return r;
    l_NewAddress = std::int32_t(args[1].ToLong());
    if (r != 0) return r;
    m_deviceAddress = std::int16_t(l_NewAddress);
    // The server's object still has the old address; it gets the new one before Configure, so that
    // it is configured with that. Errors of these two calls are returned without a report.
    if (HRESULT hr = m_smDevice->put_Address(B(std::to_string(l_NewAddress)).Get()); FAILED(hr))
        return std::int32_t(hr);
    if (HRESULT hr = m_smDevice->Configure(); FAILED(hr)) return std::int32_t(hr);
    return 0;
}

std::int32_t cls_VIDevice::fl_ReadFFParameter(const std::string& c_FFParameter,
                                              hv::Variant& v_Val) {
    const std::string parameter = UCase(Trim(c_FFParameter));
    std::vector<hv::Variant> args;
    const std::int32_t r = FFRequest(
        "fl_ReadFFParameter", DISPID_KVREV_READPARAMETERCOMPLETE, 0,
        [&](IUnknown* sink, LONG* c) {
            return m_smDevice->ReadParameter(sink, B(parameter).Get(), c);
        },
        args);
    // The value is replaced only on full success; after an error v_Val still holds what the caller
    // put in.
    if (r == 0 && args.size() == 3) v_Val = args[1];
    return r;
}

// The same address change for a device known only by protocol and device ID, so it goes through
// the application object and updates no device record. Wrong protocol and invalid address both
// return -1; the report's text tells them apart.
std::int32_t cls_User::fl_ChangeDeviceAddressFF(const std::string& c_Protocol,
                                                std::string c_DeviceID,
                                                std::int32_t& l_NewAddress) {
    try {
        if (LCase(c_Protocol) != "ff") throw GdxError(-1, "Function only supported for FF devices");
        if (!ValidFFAddress(l_NewAddress)) throw GdxError(-1, "Invalid address passed");
        c_DeviceID = UCase(Trim(c_DeviceID));
        IApplication* app = SMApp();
        if (!app) throw GdxError(std::int32_t(E_POINTER), "");
        KvrOperation op(this, DISPID_KVREV_CHANGEDEVICEADDRESSFFCOMPLETE);
        Check(op.Created());
        LONG connection = 0;
        Check(app->ChangeDeviceAddressFF(op.Sink(), B(c_Protocol).Get(), B(c_DeviceID).Get(),
                                         l_NewAddress, &connection));
        // Holds a reference of its own to the application, so the object is still there when the
        // callback is dropped.
        op.DropWith([app = hv::ComPtr<IApplication>(app), protocol = c_Protocol, connection] {
            app->DropCallback(B(protocol).Get(), connection);
        });
        op.ServedBy(ServerWatch(app, c_Protocol));
        std::vector<hv::Variant> args;
        Check(op.Wait(&args));
        // Taken over before the status test, so l_NewAddress may change although an error is
        // returned.
        if (args.size() == 3) l_NewAddress = std::int32_t(args[1].ToLong());
        if (const std::int32_t status = Status(args); status != 0) throw GdxError(status, "");
        return 0;
    } catch (const GdxError& e) {
        std::string description = e.what();
        gs_ReportError(e.Number(), description, "cls_User", "fl_ChangeDeviceAddressFF", true);
        return e.Number();
    }
}

// ---- the logical name kept to the tag ----

std::string fc_NameFromTag(cls_User& user, const std::string& tag, const std::string& oldName) {
    std::string base = tag;
    // Packed ASCII pads a tag with "@" (code 0): a tag of padding alone was never set.
    while (!base.empty() && (base.back() == '@' || base.back() == ' ')) base.pop_back();
    base = Trim(base);
    // Inner blanks become underscores: "Tank 1@@" loses its padding and gives "Tank_1".
    std::replace(base.begin(), base.end(), ' ', '_');
    // An empty result tells the caller to keep the present name. Names that differ only in case
    // count as equal.
    if (base.empty() || LCase(base) == LCase(oldName)) return {};
    std::string candidate = base;
    // Numbers are tried from 0 until a name is free: with "Tank_1" taken come "Tank_1_0", then
    // "Tank_1_1". The search also stops at the device's own name. A device already called
    // "Tank_1_0" therefore keeps it, instead of getting a new number at each call.
    for (int n = 0; gfi_FindDeviceByName(user, candidate) > 0 && LCase(candidate) != LCase(oldName);
         ++n)
        candidate = base + "_" + std::to_string(n);
    if (gfv_ContainsNoLetters(candidate) && candidate[0] != '_') candidate = "_" + candidate;
    if (LCase(candidate) == LCase(oldName)) return {};
    // The tag comes from the device and becomes a file name: nothing that leaves the folder.
    if (!gfb_IsValidDeviceName(candidate)) return {};
    // The cast matters where char is signed: a byte such as 0xE4 would be negative there and pass
    // for a control character, which would reject names with non-ASCII letters.
    if (std::any_of(candidate.begin(), candidate.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return {};
    return candidate;
}

// Gives a device on line the name derived from its tag. 0 means renamed or nothing to do; the
// skipped cases and an unusable tag end quietly, while failures are reported and returned.
std::int32_t gfl_RenameDeviceToTag(std::int16_t index) {
    try {
        std::shared_ptr<cls_VIDevice> d = o_User().fo_GetDeviceFromList(index);
        if (!d) throw GdxError(Ctx().gl_LastError, "");
        if (!d->DeviceState() || d->SensorBusConnection) return 0;
        const std::string family = LCase(d->DeviceType());
        if (family == "prn") return 0;
        // These two families are left alone when their version compares lower than "2b0".
        if ((family == "ysl" || family == "bsk") &&
            gfl_VersionComp(LCase(d->DeviceVersion()), "2b0") <= -1)
            return 0;
        const std::string oldName = d->LogicalDeviceName();
        const std::string protocol = LCase(d->Protocol());
        std::string tag;
        if (protocol == "hart" || protocol == "modbus") {
            // The read below returns values only and leaves its error in this global, so an old
            // error must be cleared first or it would be taken for a failure of this read.
            Ctx().gl_LastError = 0;
            const auto values = d->fva_ReadSmartControlValues({"", "HART-Tag"}, 1, {0, 0});
            if (Ctx().gl_LastError != 0) throw GdxError(Ctx().gl_LastError, "");
            if (!values.empty()) tag = values[0].ToString();
        } else if (protocol == "ff") {
            if (const std::int32_t r = d->fl_GetFFTag(tag); r != 0) throw GdxError(r, "");
        }
        // For other protocols, or a read without values, the tag is still empty here, which yields
        // an empty name and ends the call.
        const std::string newName = fc_NameFromTag(o_User(), tag, oldName);
        if (newName.empty()) return 0;
        // The server renames the file first. If that fails, the throw comes before the path and
        // the name change, so the device still matches its old file. Configure follows once both
        // are set.
        Check(d->SMDevice()->RenameCfgFile(B(oldName).Get(), B(newName).Get()));
        d->s_ChangeCfgFilePath(newName);
        d->SetLogicalDeviceName(newName);
        Check(d->SMDevice()->Configure());
        gs_AddInfoMessage(cls_Language::fc_SubstituteValuesInString(AppText("APPID_MSG_RENAMEDTO"),
                                                                    {oldName, newName}));
        gs_RefreshDeviceTree(5, oldName, d->DeviceType(), d->DeviceState(), index);
        gs_UpdateMainCaption();
        return 0;
    } catch (const GdxError& e) {
        std::string description = e.what();
        gs_ReportError(e.Number(), description, kGlobal, "gfl_RenameDeviceToTag", true);
        return e.Number();
    }
}

// ---- fieldbus tag and revisions on a text box control ----

std::int32_t gfl_ChangeFFTag(const std::string& tag, bool& success, BoundRegister* reg,
                             cls_VIDevice& device) {
    // Returns 0, an error number, or -1 if the user does not agree. success tells only whether the
    // tag was written: it can be true beside an error when setting the block mode back fails
    // afterwards.
    success = false;
    bool setBack = false;
    std::int32_t result = 0;
    try {
        std::int32_t mode = 0;
        // The mode decides two things: whether the question carries the caution, and whether the
        // block must be switched for the write.
        if (const std::int32_t r = device.fl_GetFFBlockMode(mode, kResourceBlock); r != 0)
            throw GdxError(r, "");
        std::string question = AppText("APPID_MSG_CHANGETAG_QUESTION1") + "\r\n\r\n";
        if (mode == 0) question += AppText("APPID_MSG_FF_CAUTION") + "\r\n\r\n";
        question += AppText("APPID_MSG_COMMON_AREYOUSURE");
        // Yes, No and Cancel with the exclamation icon.
        const std::int32_t answer = gfl_ShellMsgBox(question, 51, AppText("APPID_MSG_CHANGETAG"));
        // 6 is the Yes button; after No or Cancel the call ends with nothing written.
        if (answer != 6) return -1;
        // The block modes go to the device whose tag changes, not to whichever is active.
        if (mode == 0) {
            std::int32_t one = 1;
            if (const std::int32_t r = device.fl_SetFFBlockMode(one, kResourceBlock); r != 0)
                throw GdxError(r, "");
            // Set only after the switch succeeded, so a block whose mode was not changed is not
            // set back.
            setBack = true;
        }
        gs_ProgressBarShow(120, AppText("APPID_MSG_CHANGINGTAG"));
        // fl_SetFFTag edits its argument, and tag is const, so it works on a copy.
        std::string sent = tag;
        // The result is kept rather than thrown, so a failed write still passes through the step
        // that sets the block mode back.
        const std::int32_t written = device.fl_SetFFTag(sent);
        SleepDoEvents(3000);
        gs_ProgressBarHide();
        if (written != 0) {
            result = written;
            std::string description = "Failed to store FF tag";
            gs_ReportError(written, description, kGlobal, "gfl_ChangeFFTag", true);
            if (reg) reg->SetFailed(gfc_GetErrorText(written));
        } else {
            if (reg) {
                reg->SetFailed(false);
                // The device holds the written tag now.
                reg->ShowDeviceValue(QString::fromStdString(tag));
                reg->ClearModified();
            }
            success = true;
        }
        if (setBack) {
            // Cleared before the attempt: if this request fails, the handler below does not try it
            // a second time.
            setBack = false;
            std::int32_t zero = 0;
            if (const std::int32_t r = device.fl_SetFFBlockMode(zero, kResourceBlock); r != 0)
                throw GdxError(r, "");
        }
    } catch (const GdxError& e) {
        result = e.Number();
        std::string description = e.what();
        gs_ReportError(e.Number(), description, kGlobal, "gfl_ChangeFFTag", false);
        if (setBack) {
            std::int32_t zero = 0;
            // The result is ignored here, since result already holds the error that led to this
            // point.
            device.fl_SetFFBlockMode(zero, kResourceBlock);
        }
    }
    // Covers the way through the handler, where the progress bar may still be showing.
    gs_ProgressBarHide();
    return result;
}

// Shows device revision and DD revision as one text, each padded to two characters: "3" and "12"
// appear as "03 12".
void gs_ReadFFDDVersion(BoundRegister& reg, cls_VIDevice& device) {
    reg.SetFailed(false);
    // A device off line is not asked: the box is emptied and marked as having no data, which is
    // kept apart from a failed read.
    if (!device.DeviceState()) {
        reg.ShowDeviceValue(QString());
        reg.SetDataNotAvailable(true);
        return;
    }
    reg.SetDataNotAvailable(false);
    // Throws on a failed read, so the second request is not sent after the first one failed.
    auto revision = [&](const char* parameter) {
        hv::Variant v;
        if (const std::int32_t r = device.fl_ReadFFParameter(parameter, v); r != 0)
            throw GdxError(r, "");
        std::string text = Trim(v.ToString());
        if (text.size() == 1) text = "0" + text;
        return text;
    };
    // Declared outside the try so that the handler can still show the first revision when only the
    // second read fails; it is empty if the first failed.
    std::string shown;
    try {
        shown = revision("RESOURCE 1000.DEV_REV");
        const std::string dd = revision("RESOURCE 1000.DD_REV");
        reg.ShowDeviceValue(QString::fromStdString(shown + " " + dd));
    } catch (const GdxError& e) {
        reg.ShowDeviceValue(QString::fromStdString(shown));
        reg.SetFailed(true);
        std::string description = e.what();
        gs_ReportError(e.Number(), description, kGlobal, "gs_ReadFFDDVersion", true);
    }
}

}  // namespace gdx
