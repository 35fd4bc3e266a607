// The register log of a device: at a fixed interval its chosen registers are read and one
// line per sample is appended to a text file, a new file every 64000 samples.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "linkhub/device_work.h"
#include "linkhub/log_files.h"
#include "linkhub/register_defs.h"
#include "linkhub/server_table.h"
#include "linkhub/texts.h"
#include "linkhub/value_conv.h"
#include "platform/com/activation.h"
#include "platform/opcda/opcda.h"
#include "platform/win/codepage.h"
#include "platform/win/file_save.h"
#include "platform/win/paths.h"

#pragma GCC visibility push(hidden)

namespace hv::linkhub {

namespace {

namespace fs = std::filesystem;

constexpr LONG kSamplesPerFile = kLogSamplesPerFile;
constexpr int kLoopMs = 50;
// How long a start waits for its first sample to reach the file: 31 looks, 200 ms apart.
constexpr int kFirstSampleLooks = 31;
constexpr int kFirstSampleLookMs = 200;

std::atomic<LONG> logGroupCounter{0};

std::u16string Tabbed(const std::vector<std::u16string>& texts) {
    std::u16string out;
    for (size_t k = 0; k < texts.size(); ++k) out += (k ? u"\t" : u"") + texts[k];
    return out;
}

// A number text with "." as its point, the whole text.
std::optional<double> PlainNumber(std::u16string_view text) {
    const std::string narrow = FromUtf16(std::u16string(text));
    double value = 0;
    const auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (ec != std::errc{} || end != narrow.data() + narrow.size()) return std::nullopt;
    return value;
}

// A value as its column is written: scaled, with its decimals and the decimal sign; a text
// that is no number (or a column without decimals) as it came.
std::u16string ColumnText(const RegisterLog::Column& column, char16_t decimalSign,
                          const std::u16string& raw) {
    if (column.decimals < 0) return raw;
    const std::optional<double> value = PlainNumber(raw);
    if (!value) return raw;
    double scaled = *value * column.factor + column.offset;
    // No "-0,0" for a value that rounds to nothing.
    if (std::abs(scaled) < 0.5 * std::pow(10.0, -column.decimals)) scaled = 0;
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, scaled,
                                         std::chars_format::fixed, column.decimals);
    if (ec != std::errc{}) return raw;
    std::u16string out = ToUtf16(std::string(buffer, end));
    for (char16_t& c : out)
        if (c == u'.') c = decimalSign;
    return out;
}

HRESULT RemoveNamedGroup(IDevice* device, const std::u16string& name) {
    Bstr text{std::u16string_view(name)};
    ComPtr<IGroup> group;
    if (FAILED(device->GetGroupByName(text.Get(), group.Put())) || !group) return S_OK;
    return device->RemoveGroup(group.Get());
}

// The identifier's register kind (1 holding, 0 input) and unit from the loaded description.
HRESULT KindAndUnit(std::u16string_view id, LONG* kind, std::u16string* unit) {
    const DeviceIniReader& d = LoadedDeviceDescription();
    if (HRESULT hr = d.RegisterKind(id, kind); FAILED(hr)) return hr;
    std::string text;
    if (HRESULT hr = d.EntryUnit(RegisterSection(*kind != 0), id, &text); FAILED(hr)) return hr;
    *unit = ToUtf16(text);
    return S_OK;
}

// After a read that failed because the device's server process ended: a new server, and the
// log's group made again on it. False when the server lives (the read failed for another
// reason) or no new one could be had.
bool RestartLogServer(IDevice* device, RegisterLog& log, const std::u16string& groupName) {
    const auto protocol = ReadText(device, &IDevice::get_Protocol);
    if (!protocol) return false;
    ComPtr<IUnknown> server = ServerTable::Instance().LookupServer(*protocol);
    if (!server || ServerEnd(server.Get()) == S_OK) return false;
    if (FAILED(ServerTable::Instance().ReviveServer(*protocol, server.Get()))) return false;
    // The old group's server side went with its process. It forgets its server first, so
    // that neither the device's removal nor its end reaches a group of the new one that got
    // the same handle.
    {
        Bstr text{std::u16string_view(groupName)};
        ComPtr<IGroup> old;
        if (SUCCEEDED(device->GetGroupByName(text.Get(), old.Put())) && old) {
            old->Detach();
            device->RemoveGroup(old.Get());
        }
    }
    ComPtr<IGroup> group;
    if (FAILED(AddTempGroup(device, groupName, 100, 9, &group))) return false;
    for (size_t k = 0; k < log.ids.size() && k < log.kinds.size(); ++k) {
        Bstr id{std::u16string_view(log.ids[k])};
        if (FAILED(group->AddItem3(log.kinds[k], id.Get(), LONG(k)))) return false;
    }
    return SUCCEEDED(group->RegisterItems());
}

}  // namespace

RegisterLog::~RegisterLog() {
    logging = false;
    if (!thread.joinable()) return;
    // The log thread may hold the device's last reference and end here itself.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

void RegisterLog::SetLast(std::u16string number, std::u16string data) {
    std::lock_guard hold(lock);
    lastNumber = std::move(number);
    lastData = std::move(data);
}

void RegisterLog::Last(std::u16string* number, std::u16string* data) {
    std::lock_guard hold(lock);
    *number = lastNumber;
    *data = lastData;
}

HRESULT LogSample(IDevice* device, RegisterLog& log, const std::u16string& base,
                  const std::u16string& groupName, LONG sample, const std::u16string& header,
                  const std::u16string& units, LONG interval) {
    const LONG fileNumber = (sample - 1) / kSamplesPerFile;
    const fs::path path = ResolvePathNoCase(FromUtf16(base) + std::to_string(fileNumber) + ".log");
    // A file whose header was lost to a full disk gets it before its first line that fits.
    if (sample % kSamplesPerFile == 1 || log.headerDue == fileNumber) {
        // An existing file of the name is kept: the new log's lines follow it.
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%d-%d-%d %d-%d-%d", t.tm_year + 1900, t.tm_mon + 1,
                      t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        const std::string head = "[LOG_INFO]\r\nTime_Interval\t" + std::to_string(interval) +
                                 "\tsecond(s)\r\nTime Stamp\t" + stamp + "\r\n\r\nSample No\t" +
                                 FromUtf16(header) + "\r\n#\t" + FromUtf16(units) + "\r\n";
        if (AppendWhole(path, head) != 0) {
            log.headerDue = fileNumber;
            return S_FALSE;
        }
        log.headerDue = -1;
    }
    if (!log.logging) return S_OK;
    Bstr name{std::u16string_view(groupName)};
    ComPtr<IGroup> group;
    if (FAILED(device->GetGroupByName(name.Get(), group.Put())) || !group) return S_OK;
    SAFEARRAY* raw = nullptr;
    HRESULT hr = group->SyncRead(1, &raw);
    if (FAILED(hr) && RestartLogServer(device, log, groupName)) {
        group = nullptr;
        if (SUCCEEDED(device->GetGroupByName(name.Get(), group.Put())) && group)
            hr = group->SyncRead(1, &raw);
    }
    SafeArray values;
    values.Attach(raw);
    std::u16string data = u"CFAIL", line;
    if (SUCCEEDED(hr) && raw) {
        std::vector<std::u16string> texts;
        LONG hi = -1;
        SafeArrayGetUBound(raw, 1, &hi);
        for (LONG k = 0; k <= hi; ++k) {
            Variant v;
            SafeArrayGetElement(raw, &k, v.Put());
            texts.push_back(VariantToText(*v.Get()));
        }
        data = Tabbed(texts);
        // The file is for a reader; the last sample stays raw for the caller's own scaling.
        if (log.columns.size() == texts.size()) {
            for (size_t k = 0; k < texts.size(); ++k)
                texts[k] = ColumnText(log.columns[k], log.decimalSign, texts[k]);
            line = Tabbed(texts);
        }
    }
    if (line.empty()) line = data;
    const std::u16string number = ToUtf16(std::to_string(sample));
    // The line goes in one piece or not at all, and only a written sample is shown.
    if (AppendWhole(path, FromUtf16(number) + '\t' + FromUtf16(line) + "\r\n") != 0) return S_FALSE;
    log.SetLast(number, data);
    return S_OK;
}

HRESULT LogStop(RegisterLog& log) {
    if (!log.logging) {
        log.SetLast({}, {});
        return E_SM_NO_LOGGING_IN_PROGRESS;
    }
    log.logging = false;
    log.SetLast({}, {});
    // The thread looks at the flag every 50 ms; a sample in progress is one read.
    if (log.thread.joinable()) log.thread.join();
    // A log that lost its last samples does not end as a success.
    return log.writeError.exchange(S_OK);
}

HRESULT LogColumns(RegisterLog& log, const std::vector<std::u16string>& heads,
                   const std::vector<std::u16string>& units,
                   const std::vector<std::u16string>& factors,
                   const std::vector<std::u16string>& offsets,
                   const std::vector<std::u16string>& decimals, std::u16string_view decimalSign) {
    if (log.logging) return E_SM_LOGGING_IN_PROGRESS;
    const size_t n = heads.size();
    if (units.size() != n || factors.size() != n || offsets.size() != n || decimals.size() != n ||
        decimalSign.size() != 1 || decimalSign[0] == u'\t' ||
        (decimalSign[0] >= u'0' && decimalSign[0] <= u'9'))
        return E_INVALIDARG;
    std::vector<RegisterLog::Column> columns(n);
    for (size_t k = 0; k < n; ++k) {
        const auto factor = PlainNumber(factors[k]), offset = PlainNumber(offsets[k]),
                   places = PlainNumber(decimals[k]);
        if (!factor || !offset || !places || *places != std::floor(*places) || *places > 15)
            return E_INVALIDARG;
        // A head or unit with a tab or a line end would shift the columns.
        for (const std::u16string* text : {&heads[k], &units[k]})
            if (text->find_first_of(u"\t\r\n") != std::u16string::npos) return E_INVALIDARG;
        columns[k] = {heads[k], units[k], *factor, *offset, int(*places)};
    }
    log.nextColumns = std::move(columns);
    log.nextDecimalSign = decimalSign[0];
    return S_OK;
}

HRESULT LogStart(IDevice* device, RegisterLog& log, LONG interval, const std::u16string& base,
                 const std::vector<std::u16string>& ids) {
    if (log.logging) return E_SM_LOGGING_IN_PROGRESS;
    if (log.thread.joinable()) log.thread.join();  // ended after a failed sample
    log.logging = true;
    // Columns set for this start name and scale what it logs, whether it starts or not; a
    // start without them writes ids.
    std::vector<RegisterLog::Column> columns = std::move(log.nextColumns);
    log.nextColumns.clear();
    if (columns.size() != ids.size()) columns.clear();
    const std::u16string groupName =
        u"LogRegisters" + ToUtf16(std::to_string(logGroupCounter.fetch_add(1) + 1));
    ComPtr<IGroup> group;
    if (FAILED(AddTempGroup(device, groupName, 100, 9, &group))) {
        log.logging = false;
        return E_SM_SERVER_ADD_GROUP_FAILED;
    }
    auto undo = [&](HRESULT hr) {
        device->RemoveGroup(group.Get());
        log.logging = false;
        return hr;
    };
    std::vector<std::u16string> units;
    log.ids = ids;
    log.kinds.clear();
    for (size_t k = 0; k < ids.size(); ++k) {
        LONG kind = 0;
        std::u16string unit;
        if (HRESULT hr = KindAndUnit(ids[k], &kind, &unit); FAILED(hr)) return undo(hr);
        log.kinds.push_back(kind);
        Bstr id{std::u16string_view(ids[k])};
        if (HRESULT hr = group->AddItem3(kind, id.Get(), LONG(k)); FAILED(hr)) return undo(hr);
        units.push_back(unit);
    }
    if (HRESULT hr = group->RegisterItems(); FAILED(hr)) return undo(hr);
    // The thread's first sample comes only after one interval, often after the wait below: a
    // file that cannot be written is refused here, whatever the interval.
    {
        const fs::path first = ResolvePathNoCase(FromUtf16(base) + "0.log");
        std::error_code ec;
        const bool existed = fs::exists(first, ec);
        const bool writable = std::ofstream(first, std::ios::binary | std::ios::app).good();
        if (!existed && writable) fs::remove(first, ec);
        if (!writable) return undo(E_SM_LOGFILE_NOACCESS);
    }
    log.status = 0;
    log.writeError = S_OK;
    log.headerDue = -1;
    ComPtr<IDevice> keep(device);
    log.columns = std::move(columns);
    log.decimalSign = log.nextDecimalSign;
    std::vector<std::u16string> heads = ids;
    for (size_t k = 0; k < log.columns.size(); ++k) {
        heads[k] = log.columns[k].head;
        units[k] = log.columns[k].unit;
    }
    const std::u16string header = Tabbed(heads), unitText = Tabbed(units);
    try {
        log.thread = std::thread([keep, &log, base, groupName, header, unitText, interval] {
            const auto period = std::chrono::seconds(std::max<LONG>(interval, 0));
            auto next = std::chrono::steady_clock::now() + period;
            LONG sample = 0;
            while (log.logging) {
                if (std::chrono::steady_clock::now() >= next) {
                    // A slow sample delays the next one rather than causing a burst.
                    next = std::max(next + period, std::chrono::steady_clock::now());
                    // A sample that cannot be written is lost, the log is not: the next one
                    // may find room again.
                    const bool written =
                        keep->LogFunction(Bstr(std::u16string_view(base)).Get(),
                                          Bstr(std::u16string_view(groupName)).Get(), ++sample,
                                          Bstr(std::u16string_view(header)).Get(),
                                          Bstr(std::u16string_view(unitText)).Get(),
                                          interval) == S_OK;
                    log.writeError = written ? S_OK : E_SM_LOGFILE_NOACCESS;
                    log.status = written ? 2 : 1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(kLoopMs));
            }
            RemoveNamedGroup(keep.Get(), groupName);
        });
    } catch (const std::system_error&) {
        return undo(E_SM_INTERNAL_ERROR);
    }
    for (int k = 0; k < kFirstSampleLooks && log.status == 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(kFirstSampleLookMs));
    if (log.status == 1) {
        log.logging = false;
        log.thread.join();
        log.writeError = S_OK;
        return E_SM_LOGFILE_NOACCESS;
    }
    return S_OK;
}

HRESULT LogAreaRegisters(std::u16string_view section, SAFEARRAY** ids, SAFEARRAY** units) {
    if (!ids || !units) return E_POINTER;
    std::vector<std::u16string> names, values;
    if (HRESULT hr = LoadedDeviceDescription().SectionEntries(section, &names, &values); FAILED(hr))
        return hr;
    std::vector<std::u16string> outIds, outUnits;
    for (const std::u16string& value : values) {
        std::string id;
        if (HRESULT hr = DeviceIniReader::EntryField(value, 3, &id); FAILED(hr)) return hr;
        LONG kind = 0;
        std::u16string unit;
        if (HRESULT hr = KindAndUnit(ToUtf16(id), &kind, &unit); FAILED(hr)) return hr;
        outIds.push_back(ToUtf16(id));
        outUnits.push_back(unit);
    }
    if (HRESULT hr = OutStrings(outIds, ids); FAILED(hr)) return hr;
    return OutStrings(outUnits, units);
}

}  // namespace hv::linkhub

#pragma GCC visibility pop
