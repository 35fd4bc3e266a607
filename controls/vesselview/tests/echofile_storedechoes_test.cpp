#include <gtest/gtest.h>

#include <algorithm>

#include "controls/vesselview/storedechoes.h"
#include "controls/vesselview/tests/echofile_fixture.h"

namespace fs = std::filesystem;
using namespace hv::vesselview;

namespace {

fs::path Dir() {
    return echofile_test::Folder("stored");
}

void AddDataSet(CTankDataStorage& file, const char* gauge, const char* tag, const char* name,
                const char* comment, double time) {
    ASSERT_EQ(file.OpenGauge(gauge, TRUE), S_OK);
    LONG id = -1;
    ASSERT_EQ(file.WriteIdRecord(tag, name, comment, &id, time), S_OK);
}

}  // namespace

TEST(StoredEchoes, TheListHoldsTheTaggedDataSetsInFileOrder) {
    CTankDataStorage file(Dir().string());
    file.SetFileName((Dir() / "list.dat").c_str());
    AddDataSet(file, "G", "SNAPSHOT", "b-snap", "first comment", 45010);
    AddDataSet(file, "G", "MOVIE", "movie", "", 45000);
    AddDataSet(file, "G", "snapshot", "A-snap", "third", 45005);
    std::vector<CChooseEchoEntry> entries;
    ASSERT_EQ(BuildStoredEchoList(file, "G", "SNAPSHOT", entries), S_OK);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].DataSet, 0);
    EXPECT_EQ(entries[0].IdString, "b-snap");
    EXPECT_EQ(entries[0].Comment, "first comment");
    EXPECT_EQ(entries[0].Time, 45010);
    EXPECT_TRUE(entries[0].TimeValid);
    EXPECT_EQ(entries[1].DataSet, 2);
    ASSERT_EQ(BuildStoredEchoList(file, "G", "", entries), S_OK);
    EXPECT_EQ(entries.size(), 3u);

    // A missing gauge or tags that match nothing give an empty list, not an error.
    ASSERT_EQ(BuildStoredEchoList(file, "Nowhere", "", entries), S_OK);
    EXPECT_TRUE(entries.empty());
    ASSERT_EQ(BuildStoredEchoList(file, "G", "OTHER", entries), S_OK);
    EXPECT_TRUE(entries.empty());
    // A file that cannot be opened gives its error.
    CTankDataStorage missing(Dir().string());
    missing.SetReadOnly(true);
    missing.SetFileName((Dir() / "none.dat").c_str());
    EXPECT_EQ(BuildStoredEchoList(missing, "G", "", entries), hv::storage::STG_E_FILENOTFOUND);
}

TEST(StoredEchoes, ColumnsSortAscendingWithInvalidDatesLast) {
    std::vector<CChooseEchoEntry> e(4);
    e[0] = {0, "beta", 45003, true, ""};
    e[1] = {1, "Alpha", 1e12, false, ""};
    e[2] = {2, "gamma", 45001, true, ""};
    e[3] = {3, "ALPHA2", 45002, true, ""};
    auto order = [&](auto less) {
        std::vector<CChooseEchoEntry> v = e;
        std::stable_sort(v.begin(), v.end(), less);
        std::vector<LONG> ids;
        for (const auto& x : v) ids.push_back(x.DataSet);
        return ids;
    };
    EXPECT_EQ(order(StoredEchoNameLess), (std::vector<LONG>{1, 3, 0, 2}));
    EXPECT_EQ(order(StoredEchoTimeLess), (std::vector<LONG>{2, 3, 0, 1}));
}

TEST(StoredEchoes, DeletingTakesEffectAtOnceAndTheLastTakesTheGauge) {
    const fs::path path = Dir() / "delete.dat";
    {
        CTankDataStorage file(Dir().string());
        file.SetFileName(path.c_str());
        AddDataSet(file, "G", "SNAPSHOT", "one", "", 45000);
        AddDataSet(file, "G", "SNAPSHOT", "two", "", 45001);
        AddDataSet(file, "H", "SNAPSHOT", "three", "", 45001);
        ASSERT_EQ(DeleteStoredDataSet(file, "G", 0), S_OK);
        ASSERT_EQ(DeleteStoredDataSet(file, "G", 1), S_OK);
    }
    CTankDataStorage file(Dir().string());
    file.SetFileName(path.c_str());
    std::string gauges;
    ASSERT_EQ(file.GetGaugeList(gauges), S_OK);
    EXPECT_EQ(gauges, "H");
    EXPECT_EQ(DeleteStoredDataSet(file, "G", 0), hv::storage::STG_E_FILENOTFOUND);
}
