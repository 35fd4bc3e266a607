// What the stored-echoes dialog rests on in the echo data file: the list of a gauge's data
// sets, the order of its columns and the deletion of one data set.
#pragma once

#include <string>
#include <vector>

#include "controls/vesselview/echofile.h"

namespace hv::vesselview {

struct CChooseEchoEntry {
    LONG DataSet = 0;
    std::string IdString;
    double Time = 0;
    bool TimeValid = false;  // a date the calendar can show
    std::string Comment;
};

// The entries of the data sets of gauge whose Tag is one of tags (TAB-separated; empty: all),
// in the file's order. A gauge that does not exist gives no entries; any other failure is
// returned and entries is left empty.
HRESULT BuildStoredEchoList(CTankDataStorage& file, const char* gauge, const char* tags,
                            std::vector<CChooseEchoEntry>& entries);

// The dialog's column orders, always ascending: true when a sorts before b. By name the
// IdStrings compare without regard to case; by time the earlier date first, dates that are
// not valid after all valid ones.
bool StoredEchoNameLess(const CChooseEchoEntry& a, const CChooseEchoEntry& b);
bool StoredEchoTimeLess(const CChooseEchoEntry& a, const CChooseEchoEntry& b);

// Deletes data set dataSet of gauge at once (and the gauge with its last data set).
HRESULT DeleteStoredDataSet(CTankDataStorage& file, const char* gauge, LONG dataSet);

}  // namespace hv::vesselview
