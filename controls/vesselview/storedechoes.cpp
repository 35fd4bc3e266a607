#include "controls/vesselview/storedechoes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/win/time.h"

namespace hv::vesselview {

HRESULT BuildStoredEchoList(CTankDataStorage& file, const char* gauge, const char* tags,
                            std::vector<CChooseEchoEntry>& entries) {
    entries.clear();
    const HRESULT opened = file.OpenGauge(gauge, FALSE);
    // Not found with the file open is the gauge; a missing file is an error of its own.
    if (opened == hv::storage::STG_E_FILENOTFOUND && file.IsFileOpen()) return S_OK;
    if (FAILED(opened)) return opened;
    std::string list;
    if (HRESULT hr = file.GetDataSetList(tags, list); FAILED(hr)) return hr;
    std::vector<CChooseEchoEntry> out;
    for (std::size_t start = 0; !list.empty() && start <= list.size();) {
        const std::size_t tab = std::min(list.find('\t', start), list.size());
        CChooseEchoEntry e;
        e.DataSet = LONG(std::strtol(list.substr(start, tab - start).c_str(), nullptr, 10));
        start = tab + 1;
        std::string tag;
        LONG frames = 0;
        if (HRESULT hr = file.OpenDataSet(gauge, e.DataSet, FALSE); FAILED(hr)) return hr;
        if (HRESULT hr = file.ReadIdRecord(tag, e.IdString, e.Comment, frames, e.Time); FAILED(hr))
            return hr;
        SYSTEMTIME st{};
        e.TimeValid = VariantTimeToSystemTime(e.Time, &st) != FALSE;
        out.push_back(std::move(e));
    }
    entries = std::move(out);
    return S_OK;
}

bool StoredEchoNameLess(const CChooseEchoEntry& a, const CChooseEchoEntry& b) {
    return std::lexicographical_compare(a.IdString.begin(), a.IdString.end(), b.IdString.begin(),
                                        b.IdString.end(), [](char x, char y) {
                                            return std::tolower(static_cast<unsigned char>(x)) <
                                                   std::tolower(static_cast<unsigned char>(y));
                                        });
}

bool StoredEchoTimeLess(const CChooseEchoEntry& a, const CChooseEchoEntry& b) {
    // Dates that are not valid go last: an order that depends on which of a pair comes first
    // is no order, and sorting by it is undefined.
    if (!a.TimeValid || !b.TimeValid) return a.TimeValid && !b.TimeValid;
    return a.Time < b.Time;
}

HRESULT DeleteStoredDataSet(CTankDataStorage& file, const char* gauge, LONG dataSet) {
    if (HRESULT hr = file.OpenGauge(gauge, FALSE); FAILED(hr)) return hr;
    return file.RemoveDataSet(dataSet);
}

}  // namespace hv::vesselview
