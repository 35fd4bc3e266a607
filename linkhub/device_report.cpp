// The configuration report of a device, and the report description that the application opens
// from a backup for its analysis.
#include <string>
#include <vector>

#include "linkhub/cfg_file.h"
#include "linkhub/device_work.h"
#include "linkhub/value_conv.h"
#include "platform/win/codepage.h"
#include "platform/win/file_save.h"
#include "platform/win/paths.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

// A text as the report writes it: in the ANSI code page, at most 499 bytes.
std::string ReportText(std::u16string_view text) {
    std::string ansi = FromUtf16(text);
    if (ansi.size() > 499) ansi.resize(499);
    return ansi;
}

}  // namespace

std::vector<std::u16string> ValueTexts(SAFEARRAY* values) {
    std::vector<std::u16string> out;
    LONG lo = 0, hi = -1;
    VARTYPE vt = VT_EMPTY;
    if (!values || SafeArrayGetDim(values) != 1 || FAILED(SafeArrayGetVartype(values, &vt)) ||
        vt != VT_VARIANT)
        return out;
    SafeArrayGetLBound(values, 1, &lo);
    SafeArrayGetUBound(values, 1, &hi);
    for (LONG k = lo; k <= hi; ++k) {
        Variant v;
        SafeArrayGetElement(values, &k, v.Put());
        out.push_back(VariantToText(*v.Get()));
    }
    return out;
}

std::string ConfigurationReportText(std::u16string_view type, std::u16string_view serialNo,
                                    const std::vector<std::u16string>& values, size_t count) {
    auto v = [&](size_t n) { return n < count ? ReportText(values[n]) : std::string(); };
    std::string out = "Configuration Report\r\n\r\n" + ReportText(type) + " Summary\r\n\r\n";
    // The rows of positions 6 to 15, each written once its first position is in range.
    if (count > 6) out += "Operation Time:\t" + v(6) + "\r\n";
    if (count > 7) out += "Software:\r\nBoot:\t" + v(7) + "\tApplication:\t" + v(8) + "\r\n";
    if (count > 9) out += "Status:\r\nError:\t" + v(9) + "\tWarning:\t" + v(10) + "\r\n";
    if (count > 11) out += "Configuration:\r\nHW:\t" + v(11) + "\tSW:\t" + v(12) + "\r\n";
    if (count > 13) out += "\r\nAntena Type:\t" + v(13) + "\r\n";
    if (count > 14) out += "Unit ID:\r\nMB:\t" + v(14) + "\tRSU:\t" + v(15) + "\r\n";
    return out + "\r\n\r\n Serial Number:\t" + ReportText(serialNo);
}

HRESULT WriteConfigurationReport(const std::string& path, std::u16string_view type,
                                 std::u16string_view serialNo, size_t names,
                                 const std::vector<std::u16string>& values) {
    // Every position processed needs its value: a short values array is refused, not read past.
    if (values.size() < names) return E_INVALIDARG;
    const std::string text = ConfigurationReportText(type, serialNo, values, names);
    return SaveFileReplacing(ResolvePathNoCase(path), text).step == FileSaveResult::kNone
               ? S_OK
               : E_SM_LOGFILE_NOACCESS;
}

HRESULT LoadReportDescription(DeviceIniReader* report, const std::string& backupPath,
                              const std::optional<std::u16string>& iniFolder) {
    CBakFile bak;
    if (HRESULT hr = bak.Open(backupPath); FAILED(hr)) return hr;
    std::u16string type, version;
    if (HRESULT hr = bak.GetInfo(u"DeviceType", &type); FAILED(hr)) return hr;
    if (HRESULT hr = bak.GetInfo(u"Version", &version); FAILED(hr)) return hr;
    report->Release();
    // A missing description leaves the report description empty; its lookups then fail.
    report->Load(JoinPath(FromUtf16(iniFolder.value_or(u"")), FromUtf16(type + version + u".ini")));
    return S_OK;
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
