// The high score in the registry: defaults, a round trip, and a machine without write access.
#include "tools/echoburst/highscore.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"

using namespace hv::echoburst;

namespace {

constexpr char kKey[] = "Software\\Orvik\\Gdx\\echoburst";

struct Stored {
    std::string name;
    double score = 0;
};
Stored Read() {
    Stored s;
    ReadHighScore(s.name, s.score);
    return s;
}

bool KeyExists() {
    HKEY k = nullptr;
    // Opens without creating, so that the check cannot bring about the key it looks for.
    const bool exists = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &k) == ERROR_SUCCESS;
    if (exists) RegCloseKey(k);
    return exists;
}

}  // namespace

TEST(EchoburstHighScore, NothingStoredReadsUnknownWith1000AndCreatesTheKey) {
    const Stored s = Read();
    EXPECT_EQ(s.name, "Unknown");
    EXPECT_EQ(s.score, 1000);
    // Reading has a side effect: it creates the missing key, though not the values.
    EXPECT_TRUE(KeyExists());
}

TEST(EchoburstHighScore, AWrittenScoreIsStoredWholeAndReadBack) {
    WriteHighScore("Alice", 1234.5);  // halves to even
    const Stored s = Read();
    EXPECT_EQ(s.name, "Alice");
    EXPECT_EQ(s.score, 1234);

    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &k), ERROR_SUCCESS);
    // size goes in as the buffer's size and comes back as the bytes stored. The raw read shows
    // that the score is a REG_DWORD, since ReadHighScore would convert a text as well.
    DWORD type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(
        RegQueryValueExA(k, "HighScore", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 1234u);
    RegCloseKey(k);
}

TEST(EchoburstHighScore, WithoutWriteAccessAndWithoutTheKeyTheScoreReadsMinusOne) {
    hv::registry::SetMachineReadOnly(true);
    Stored s = Read();
    EXPECT_EQ(s.name, "Unknown");
    EXPECT_EQ(s.score, -1);
    // The error is caught inside WriteHighScore, so the caller learns nothing of the failure.
    WriteHighScore("Bob", 5);  // fails quietly
    hv::registry::SetMachineReadOnly(false);
    EXPECT_FALSE(KeyExists());
}

TEST(EchoburstHighScore, WithoutWriteAccessAnExistingScoreStillReads) {
    WriteHighScore("Carol", 777);
    hv::registry::SetMachineReadOnly(true);
    // The key exists and needs no creating, so the read still works while this write fails; the
    // name is written first, so its failure leaves Carol's score untouched as well.
    WriteHighScore("Dave", 9999);
    const Stored s = Read();
    hv::registry::SetMachineReadOnly(false);
    EXPECT_EQ(s.name, "Carol");
    EXPECT_EQ(s.score, 777);
}
