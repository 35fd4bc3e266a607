// The session's communication log, handed to the log window, and the configuration report's
// queries of a backup file and its description, passed to linkhub's Application.
#include <string>
#include <vector>

#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"

namespace gdx {

namespace {

using model_detail::ArrayTexts;
using model_detail::B;

// Success codes other than S_OK, such as S_FALSE (1), become 0 as well, so a caller may take any
// non-zero result as an error. A failure keeps its bits: E_POINTER (0x80004003) is returned as
// -2147467261.
std::int32_t Failed(HRESULT hr) {
    return FAILED(hr) ? std::int32_t(hr) : 0;
}

}  // namespace

std::int32_t cls_User::fl_LogCommunication(const std::string& c_Protocol, bool b_Option) {
    IApplication* app = SMApp();
    if (!app) return std::int32_t(E_POINTER);
    // The member keeps the operation alive after this method returns, since the log lines come
    // later as events. Each call that gets here, a stop too, puts a new operation in place of the
    // last one.
    m_commLogOp = std::make_unique<KvrOperation>(this, DISPID_KVREV_COMMEVENT);
    if (HRESULT hr = m_commLogOp->Created(); FAILED(hr)) return std::int32_t(hr);
    // The handler is set before LogCommunication is called, so that an event sent during that call
    // already finds it.
    m_commLogOp->OnEvent([](const SinkEvent& e) {
        if (e.id != DISPID_KVREV_COMMEVENT || e.args.size() < 2) return;
        // The first argument is the number of lines and the second the array of them; a negative
        // number counts as 0. The shorter of the two decides: a count of 3 with 5 elements gives 3
        // lines, a count of 5 with 2 elements gives 2.
        const auto count = size_t(std::max<LONG>(0, LONG(e.args[0].ToLong())));
        std::vector<std::string> lines;
        for (const hv::Variant& line : ArrayElements(*e.args[1].Get())) {
            if (lines.size() == count) break;
            lines.push_back(line.ToString());
        }
        // The shell's hook is optional. Without one the lines are dropped, while the logging
        // itself goes on.
        if (Ctx().Shell.WriteCommLog) Ctx().Shell.WriteCommLog(lines);
    });
    return Failed(
        app->LogCommunication(m_commLogOp->Sink(), B(c_Protocol).Get(), b_Option ? 1 : 0));
}

std::int32_t cls_User::fl_GetDeviceInformation(const std::string& c_BackUpCfgReport,
                                               std::vector<std::string>& saInfoNames,
                                               std::vector<std::string>& saInfoValues) {
    // Both lists are emptied before anything can fail, so after an error the caller finds them
    // empty and not filled from an earlier report.
    saInfoNames.clear();
    saInfoValues.clear();
    IApplication* app = SMApp();
    if (!app) return std::int32_t(E_POINTER);
    hv::SafeArray names, values;
    const HRESULT hr =
        app->GetDeviceInformation(B(c_BackUpCfgReport).Get(), names.Put(), values.Put());
    if (FAILED(hr)) return std::int32_t(hr);
    saInfoNames = ArrayTexts(names);
    saInfoValues = ArrayTexts(values);
    return 0;
}

std::int32_t cls_User::fl_CompareBackupnIni(const std::string& c_BackUpCfgReport,
                                            std::vector<std::string>& saPreFixes,
                                            std::vector<std::string>& saRegisterNames,
                                            std::vector<std::string>& saRegisterValues,
                                            std::vector<std::string>& saRegisterDataType,
                                            std::vector<std::string>& saRegisterUnit) {
    // The order here must match the order of the arrays in the CompareBackupnIni call, because
    // a[k] is copied to out[k]. Swapping two entries on one side only would, for example, put
    // units under data types without any error.
    std::vector<std::string>* out[] = {&saPreFixes, &saRegisterNames, &saRegisterValues,
                                       &saRegisterDataType, &saRegisterUnit};
    for (auto* o : out) o->clear();
    IApplication* app = SMApp();
    if (!app) return std::int32_t(E_POINTER);
    hv::SafeArray a[5];
    const HRESULT hr = app->CompareBackupnIni(B(c_BackUpCfgReport).Get(), a[0].Put(), a[1].Put(),
                                              a[2].Put(), a[3].Put(), a[4].Put());
    // The caller's lists are filled only after the whole call has succeeded, so a failure leaves
    // all five empty.
    if (FAILED(hr)) return std::int32_t(hr);
    for (size_t k = 0; k < 5; ++k) *out[k] = ArrayTexts(a[k]);
    return 0;
}

std::int32_t cls_User::fl_LoadFilesForConfigRpt(const std::string& c_BakFilePath) {
    IApplication* app = SMApp();
    if (!app) return std::int32_t(E_POINTER);
    return Failed(app->LoadFileForConfigReport(B(c_BakFilePath).Get()));
}

void cls_User::s_UnLoadFileForConfigRpt() {
    if (IApplication* app = SMApp()) app->UnLoadFileForConfigReport();
}

// For callers that need no reason for a failure: a missing Application and a refusal by linkhub
// both give false. Any success code gives true.
bool cls_User::fb_GetChannelProperty(const std::string& protocol, const std::string& property,
                                     hv::Variant& value) {
    return SUCCEEDED(fl_GetChannelProperty(protocol, property, value));
}

HRESULT cls_User::fl_GetChannelProperty(const std::string& protocol, const std::string& property,
                                        hv::Variant& value) {
    IApplication* app = SMApp();
    if (!app) return E_POINTER;
    // The result is handed on as it is, without Failed, so a success code such as S_FALSE reaches
    // the caller too.
    return app->GetChannelProperty(B(protocol).Get(), B(property).Get(), value.Put());
}

HRESULT cls_User::fl_SetChannelProperty(const std::string& protocol, const std::string& property,
                                        const hv::Variant& value) {
    IApplication* app = SMApp();
    if (!app) return E_POINTER;
    return app->SetChannelProperty(B(protocol).Get(), B(property).Get(), *value.Get());
}

std::int32_t cls_User::fl_GetEnumEntriesCfgRpt(std::int32_t b_RegType, const std::string& c_ItemTag,
                                               std::vector<std::string>& ca_EnumTags,
                                               std::vector<std::string>& ca_EnumValues) {
    ca_EnumTags.clear();
    ca_EnumValues.clear();
    IApplication* app = SMApp();
    if (!app) return std::int32_t(E_POINTER);
    hv::SafeArray tags, values;
    // RegTypeFlag turns this method's register type (1 input, else holding) into the flag that
    // linkhub expects. fc_GetDefaultValuesCfgRpt takes linkhub's own numbering instead, so the
    // same argument must not be given to both.
    const HRESULT hr =
        app->GetEnumEntries(RegTypeFlag(b_RegType), B(c_ItemTag).Get(), tags.Put(), values.Put());
    if (FAILED(hr)) return std::int32_t(hr);
    ca_EnumTags = ArrayTexts(tags);
    ca_EnumValues = ArrayTexts(values);
    return 0;
}

std::int32_t cls_User::fl_GetBitFieldEntriesCfgRpt(std::int32_t b_RegType,
                                                   const std::string& c_DeviceTag,
                                                   std::vector<std::string>& ca_BitFieldEntries,
                                                   std::vector<std::string>& ca_BitFieldValues) {
    ca_BitFieldEntries.clear();
    ca_BitFieldValues.clear();
    IApplication* app = SMApp();
    if (!app) return std::int32_t(E_POINTER);
    hv::SafeArray entries, values;
    const HRESULT hr = app->GetBitFieldEntries(RegTypeFlag(b_RegType), B(c_DeviceTag).Get(),
                                               entries.Put(), values.Put());
    if (FAILED(hr)) return std::int32_t(hr);
    ca_BitFieldEntries = ArrayTexts(entries);
    ca_BitFieldValues = ArrayTexts(values);
    return 0;
}

// The list is the return value, so errors leave as GdxError and callers need a handler, unlike
// with the queries above that return a number. The register type goes to linkhub unconverted: 1
// means holding here, but input in fl_GetEnumEntriesCfgRpt.
std::vector<std::string> cls_User::fc_GetDefaultValuesCfgRpt(std::int32_t l_RegType,
                                                             const std::string& c_ItemTag) {
    IApplication* app = SMApp();
    if (!app) throw GdxError(std::int32_t(E_POINTER), "");
    hv::SafeArray values;
    model_detail::Check(app->GetDefaultValues(l_RegType, B(c_ItemTag).Get(), values.Put()));
    return ArrayTexts(values);
}

// linkhub tests the bit, and the index is passed on unchanged. A bool has no room for an error
// number, so a missing Application or a failed call throws GdxError and is never reported as a
// clear bit.
bool cls_User::fb_CheckBit(std::int32_t l_Value, std::int16_t i_Index) {
    IApplication* app = SMApp();
    if (!app) throw GdxError(std::int32_t(E_POINTER), "");
    LONG set = 0;
    model_detail::Check(app->CheckBit(l_Value, i_Index, &set));
    return set != 0;
}

}  // namespace gdx
