// The device database on real SQLite files in the test's root, with the shared folder's
// description files, a description file of the test's own and the built driver modules.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/com/comptr.h"
#include "servers/devcatalog/device_db.h"
#include "testing/root.h"

namespace fs = std::filesystem;
using hv::Variant;

namespace {

// The type number that goes with IDs ending in .bsk here.
constexpr LONG kBsk = 19;
constexpr LONG kVersion3A0 = 0x03410000;  // the test's own description file bsk3A0.ini
// The kind picks the table: holding values lie in DEVICEDATA, input values in DEVICEDATAINP.
constexpr LONG kHold = kDataKindHolding;
constexpr LONG kInp = kDataKindInput;
const std::string kId = "1.5.bsk";

// Holding: 10 WORD 5 [0, 100]; 11 FLOAT 0 (no range); 12 DWORD; 13 WORD 0 [7, 7];
// 14 INT 0 [-10, 10]. Input: 20 INT; 21 FLOAT; 22 WORD.
constexpr const char* kDescription =
    "[VERSION]\nfileversion=bsk3a0\n\n"
    "[IREG]\n"
    "IREG_Entry0=0,Test-Int,20,INT,,\n"
    "IREG_Entry1=0,Test-Float,21,FLOAT,,\n"
    "IREG_Entry2=0,Test-Word,22,WORD,,\n"
    "IReg_Num=3\n\n"
    "[HREG]\n"
    "HREG_Entry0=0,Test-Damping,10,WORD,5,0,100,,\n"
    "HREG_Entry1=0,Test-Factor,11,FLOAT,,,,,\n"
    "HREG_Entry2=0,Test-Mask,12,DWORD,,,,,\n"
    "HREG_Entry3=0,Test-Fixed,13,WORD,0,7,7,,\n"
    "HREG_Entry4=0,Test-Offset,14,INT,0,-10,10,,\n"
    "HReg_Num=5\n";

// These helpers fix the VARTYPE of a value, so that a test can write a register in a type other
// than its own.
Variant I2(SHORT v) {
    return Variant(v);
}
Variant I4(LONG v) {
    return Variant(v);
}
Variant R8(double v) {
    return Variant(v);
}
Variant R4(float f) {
    Variant v;
    v->vt = VT_R4;
    v->fltVal = f;
    return v;
}
Variant UI4(ULONG u) {
    Variant v;
    v->vt = VT_UI4;
    v->ulVal = u;
    return v;
}

// Runs CDeviceDataBase directly, without COM. SetUp prepares a template, a description file and
// the settings, but no database file: that appears in srv/Data with the first call that needs it,
// which lets the file tests change the settings or plant a file of their own first.
class DeviceDb : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        root_ = hv::testing::Root();
        folder_ = root_ / "srv";
        templates_ = root_ / "templates";
        fs::create_directories(folder_ / "Data");
        fs::create_directories(templates_);
        ASSERT_EQ(CDeviceDataBase::CreateDatabaseFile((templates_ / "Devicedb_bg.mdb").string()),
                  S_OK);
        // The temporary stream is closed at the end of the statement, so the description is
        // complete on disk before a device of version 3A0 asks for it.
        std::ofstream(root_ / "shared" / "bsk3A0.ini") << kDescription;
        db_ = MakeDb();
        db_->Initialize("Devicedb_bg.mdb", templates_.string(), "busgate");
    }

    // The folder comes through a callback that captures the fixture and has to end in a slash. The
    // object must therefore not outlive the fixture.
    std::unique_ptr<CDeviceDataBase> MakeDb() {
        return std::make_unique<CDeviceDataBase>([this] { return folder_.string() + "/"; }, types_);
    }
    fs::path DbFile() const { return folder_ / "Data" / "Devicedb_bg.mdb"; }

    // A device in mode 0 whose initial data are out of the way.
    void AddTestDevice(const std::string& id = kId, LONG unit = 0) {
        // Unit 0 matches no existing device, so several test devices can be added with the
        // default. A failing ASSERT leaves just this helper, not the test that called it.
        ASSERT_EQ(db_->AddDeviceId(id, 0, kVersion3A0, unit, kBsk), S_OK);
    }

    HRESULT Write(const std::string& id, LONG kind, LONG address, Variant v) {
        return db_->WriteDeviceDb(id, kind, address, v.Get(), TRUE);
    }
    // The value as the database gives it into a caller's VARIANT of type vt.
    std::pair<HRESULT, Variant> Read(const std::string& id, LONG kind, LONG address,
                                     VARTYPE vt = VT_R8) {
        // The type has to be set before the call, since it selects the form of the answer;
        // VT_EMPTY asks for the register's own type.
        Variant v;
        v->vt = vt;
        const HRESULT hr = db_->ReadDeviceDb(id, kind, address, v.Get(), TRUE);
        return {hr, v};
    }
    double ReadDouble(LONG kind, LONG address) {
        auto [hr, v] = Read(kId, kind, address);
        EXPECT_EQ(hr, S_OK);
        Variant d;
        EXPECT_EQ(VariantChangeType(d.Get(), v.Get(), 0, VT_R8), S_OK);
        return d->dblVal;
    }

    // What the file holds, read past the object under test.
    std::optional<std::string> Stored(const char* table, const std::string& id, LONG address) {
        // An empty result means that no row was found, which the tests must tell apart from a
        // stored "0". A file that can't be opened gives the same empty result.
        sqlite3* db = nullptr;
        std::optional<std::string> result;
        // Opening read-only keeps this helper from creating a missing file, which would spoil the
        // tests that expect none.
        if (sqlite3_open_v2(DbFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            // A table name can't be bound as a parameter, so it is joined into the text; callers
            // pass literals. ID and address are bound.
            const std::string sql = std::string("SELECT DATA_VALUE FROM ") + table +
                                    " WHERE DEVICE_ID = ?1 AND DATA_ADDRESS = ?2";
            sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
            sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, address);
            if (sqlite3_step(st) == SQLITE_ROW)
                result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // Finalizing frees the column text, so result has to own its copy by now. It also has
            // to precede sqlite3_close, which refuses to close while a statement is open.
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return result;
    }
    long long Count(const std::string& sql) {
        sqlite3* db = nullptr;
        // Stays -1 if the file or the statement fails, so an expected count of 0 can't be met by a
        // missing table.
        long long n = -1;
        if (sqlite3_open_v2(DbFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }
    // The -1 defaults expose a field that the lookup left unwritten.
    struct Identity {
        HRESULT hr;
        LONG cfg = -1, ver = -1, unit = -1, type = -1, mode = -1, dirty = -1;
    };
    Identity Lookup(const std::string& id) {
        Identity r{};
        r.hr = db_->ReadDeviceId2(id, &r.cfg, &r.ver, &r.unit, &r.type, &r.mode, &r.dirty, TRUE);
        return r;
    }

    fs::path root_, folder_, templates_;
    // Declared before db_ and so destroyed after it, because db_ is built on it.
    CDeviceTypesDb types_;
    std::unique_ptr<CDeviceDataBase> db_;
};

// ---- identities ----

TEST_F(DeviceDb, AddLookupAndTheCasesOfAnExistingIdOrUnit) {
    // Configuration, version, unit and type all differ, so two swapped out parameters would show.
    ASSERT_EQ(db_->AddDeviceId(kId, 3, kVersion3A0, 1234, kBsk), S_OK);
    Identity r = Lookup(kId);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.cfg, 3);
    EXPECT_EQ(r.ver, kVersion3A0);
    EXPECT_EQ(r.unit, 1234);
    EXPECT_EQ(r.type, kBsk);
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.dirty, 0);
    // The lookup is exact about letter case although the query is not.
    EXPECT_EQ(Lookup("1.5.BSK").hr, E_FAIL);
    EXPECT_EQ(Lookup("1.6.bsk").hr, E_FAIL);

    // The same ID again: nothing changes; with another type it is refused.
    EXPECT_EQ(db_->AddDeviceId(kId, 9, 0, 1234, kBsk), S_OK);
    // The repeated call passed 9 and succeeded, yet the stored 3 stays: S_OK doesn't mean that the
    // new fields were taken.
    EXPECT_EQ(Lookup(kId).cfg, 3);
    EXPECT_EQ(db_->AddDeviceId(kId, 9, 0, 1234, 11), E_FAIL);

    // A new ID whose unit belongs to a device of another type.
    EXPECT_EQ(db_->AddDeviceId("2.5.ysl", 0, 0, 1234, 11), DB_E_UNIT_OF_OTHER_TYPE);
    EXPECT_EQ(Lookup("2.5.ysl").hr, E_FAIL);

    // Unit 0 never matches a unit: always a new device.
    EXPECT_EQ(db_->AddDeviceId("3.5.bsk", 0, 0, 0, kBsk), S_OK);
    EXPECT_EQ(db_->AddDeviceId("4.5.bsk", 0, 0, 0, kBsk), S_OK);
    LONG count = 0;
    Variant ids;
    EXPECT_EQ(db_->GetDeviceIds(&count, ids.Get(), TRUE), S_OK);
    // The first device and the two with unit 0; the refused 2.5.ysl left no row.
    EXPECT_EQ(count, 3);
    ASSERT_EQ(ids->vt, VT_ARRAY | VT_BSTR);
    EXPECT_EQ(ids->parray->rgsabound[0].cElements, 3u);
}

TEST_F(DeviceDb, KnownUnitUnderANewIdRenamesTheDeviceWithItsData) {
    AddTestDevice(kId, 77);
    // Neither value equals its register's default, so both tables hold a row that the rename has
    // to carry along.
    ASSERT_EQ(Write(kId, kHold, 10, I2(42)), S_OK);
    ASSERT_EQ(Write(kId, kInp, 20, I2(-3)), S_OK);

    // Unit 77 is known and has the same type, so the call renames the device instead of adding a
    // second one.
    ASSERT_EQ(db_->AddDeviceId("2.9.bsk", 0, 0, 77, kBsk), S_OK);
    EXPECT_EQ(Lookup(kId).hr, E_FAIL);
    Identity moved = Lookup("2.9.bsk");
    ASSERT_EQ(moved.hr, S_OK);
    EXPECT_EQ(moved.ver, kVersion3A0);  // kept, not the new call's
    EXPECT_EQ(Stored("DEVICEDATA", "2.9.bsk", 10), "42");
    EXPECT_EQ(Stored("DEVICEDATAINP", "2.9.bsk", 20), "-3");
    // The rows were moved, not copied.
    EXPECT_EQ(Count("SELECT count(*) FROM DEVICEDATA WHERE DEVICE_ID = '1.5.bsk'"), 0);

    // Renaming onto an existing ID changes nothing.
    AddTestDevice("3.1.bsk", 78);
    EXPECT_EQ(db_->ChangeDeviceId(78, "2.9.bsk"), E_FAIL);
    // The refused rename left the device under its old ID with its unit.
    EXPECT_EQ(Lookup("3.1.bsk").unit, 78);
    EXPECT_EQ(db_->ChangeDeviceId(999, "4.4.bsk"), E_FAIL);
}

TEST_F(DeviceDb, UnitIdChangeRemoveAndSetDeviceCfg) {
    AddTestDevice(kId, 10);
    AddTestDevice("1.6.bsk", 11);
    EXPECT_EQ(db_->ChangeDeviceUnitId(kId, 10), E_FAIL);  // its own unit is in use too
    EXPECT_EQ(db_->ChangeDeviceUnitId(kId, 11), E_FAIL);
    EXPECT_EQ(db_->ChangeDeviceUnitId("9.9.bsk", 12), E_FAIL);
    EXPECT_EQ(db_->ChangeDeviceUnitId(kId, 12), S_OK);
    EXPECT_EQ(Lookup(kId).unit, 12);

    // The last number is a mask of the fields to take: 1 the configuration, 4 the mode. With 1 | 4
    // the version 0 and the dirty flag 1 passed here are ignored.
    EXPECT_EQ(db_->SetDeviceCfg(kId, 5, 0, 3, 1, 1 | 4, TRUE), S_OK);
    Identity r = Lookup(kId);
    EXPECT_EQ(r.cfg, 5);
    EXPECT_EQ(r.mode, 3);
    EXPECT_EQ(r.dirty, 0);  // not in the mask
    EXPECT_EQ(r.ver, kVersion3A0);
    // An empty mask counts as success for a known device, while an unknown one fails whatever the
    // mask.
    EXPECT_EQ(db_->SetDeviceCfg(kId, 0, 0, 0, 0, 0, TRUE), S_OK);
    EXPECT_EQ(db_->SetDeviceCfg("nope", 0, 0, 0, 0, 15, TRUE), E_FAIL);

    ASSERT_EQ(Write(kId, kHold, 10, I2(42)), S_OK);
    ASSERT_EQ(Write("1.6.bsk", kHold, 10, I2(43)), S_OK);
    EXPECT_EQ(db_->RemoveDeviceId("9.9.bsk", TRUE), E_FAIL);
    EXPECT_EQ(db_->RemoveDeviceId(kId, TRUE), S_OK);
    EXPECT_EQ(Lookup(kId).hr, E_FAIL);
    // Removing a device takes its data too. The row of 1.6.bsk at the same address stays, so the
    // deletion goes by ID.
    EXPECT_EQ(Stored("DEVICEDATA", kId, 10), std::nullopt);
    EXPECT_EQ(Stored("DEVICEDATA", "1.6.bsk", 10), "43");
}

TEST_F(DeviceDb, NewBskDeviceGetsItsInitialDataAndVersionRegisters) {
    // bsk2A0.ini of the shared folder: holding 2 has the range 0..5 (default 3), holding 1
    // 1..247 (default 1), input 1120 is a DWORD.
    ASSERT_EQ(db_->AddDeviceId("1.4.bsk", 0, 0x02410000, 200, kBsk), S_OK);
    // The 4 matches the second field of 1.4.bsk and the 200 the unit. Both lie within their ranges
    // and differ from the defaults 3 and 1; a value equal to its default would leave no row to
    // check.
    EXPECT_EQ(Stored("DEVICEDATA", "1.4.bsk", 2), "4");
    EXPECT_EQ(Stored("DEVICEDATA", "1.4.bsk", 1), "200");
    // The version is stored as a decimal number: 0x02410000 is 37814272.
    EXPECT_EQ(Stored("DEVICEDATAINP", "1.4.bsk", 1120), std::to_string(0x02410000));
    // A version change follows into the version register.
    ASSERT_EQ(db_->SetDeviceCfg("1.4.bsk", 0, 0x02410100, 0, 0, 2, TRUE), S_OK);
    // Mask 2 takes the version alone, and the register follows it to 37814528.
    EXPECT_EQ(Stored("DEVICEDATAINP", "1.4.bsk", 1120), std::to_string(0x02410100));
    // An ID without three fields is stored without data.
    ASSERT_EQ(db_->AddDeviceId("bsk", 0, 0x02410000, 0, kBsk), S_OK);
    EXPECT_EQ(Count("SELECT count(*) FROM DEVICEDATA WHERE DEVICE_ID = 'bsk'"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM DEVICEDATAINP WHERE DEVICE_ID = 'bsk'"), 0);
}

TEST_F(DeviceDb, IdsFromOutsideNeverChangeWhatAStatementDoes) {
    AddTestDevice(kId);
    AddTestDevice("1.6.bsk");
    // Joined into an SQL text, the first of these would turn a condition true for every row and
    // the last would end the statement and start another. Bound as values they are merely IDs that
    // no device has, hence E_FAIL.
    const std::string hostile[] = {"' OR '1'='1", "1.5.bsk' --", "x'); DROP TABLE DEVICEIDS; --"};
    for (const std::string& id : hostile) {
        EXPECT_EQ(Lookup(id).hr, E_FAIL) << id;
        EXPECT_EQ(db_->RemoveDeviceId(id, TRUE), E_FAIL) << id;
        EXPECT_EQ(Write(id, kHold, 10, I2(1)), E_FAIL) << id;
    }
    // Both devices are still there, and so is the table: without it Count would give -1.
    EXPECT_EQ(Count("SELECT count(*) FROM DEVICEIDS"), 2);
    // Too long for the identity table: refused rather than cut into another device's ID.
    EXPECT_EQ(db_->AddDeviceId("12.200.bskbskbskbskbsk", 0, 0, 0, kBsk), E_INVALIDARG);
}

// ---- values ----

TEST_F(DeviceDb, ValuesAreStoredOnlyWhileTheyDifferFromTheirDefault) {
    AddTestDevice();
    // Never written: the default, in the caller's type.
    auto [hr, v] = Read(kId, kHold, 10, VT_I4);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(v->vt, VT_I4);
    // The 5 comes from the description file, as no row exists yet.
    EXPECT_EQ(v->lVal, 5);

    EXPECT_EQ(Write(kId, kHold, 10, I2(5)), S_OK);
    // Writing the default succeeds without leaving a row, so a missing row and a default value
    // mean the same to a reader.
    EXPECT_EQ(Stored("DEVICEDATA", kId, 10), std::nullopt);
    EXPECT_EQ(Write(kId, kHold, 10, I2(12)), S_OK);
    EXPECT_EQ(Stored("DEVICEDATA", kId, 10), "12");
    EXPECT_EQ(ReadDouble(kHold, 10), 12.0);
    // Back to the default: the row goes.
    EXPECT_EQ(Write(kId, kHold, 10, I4(5)), S_OK);
    // The earlier 5 was a SHORT, this one a LONG: the value is compared with the default, not its
    // VARTYPE.
    EXPECT_EQ(Stored("DEVICEDATA", kId, 10), std::nullopt);
    EXPECT_EQ(ReadDouble(kHold, 10), 5.0);

    // Input registers: 0 is not stored, but a stored value is updated to 0.
    EXPECT_EQ(Write(kId, kInp, 20, I2(0)), S_OK);
    EXPECT_EQ(Stored("DEVICEDATAINP", kId, 20), std::nullopt);
    EXPECT_EQ(Write(kId, kInp, 20, I2(7)), S_OK);
    EXPECT_EQ(Write(kId, kInp, 20, I2(0)), S_OK);
    // Unlike a holding register, an input register keeps its row when it returns to 0. The count
    // below shows that the row was updated and not joined by a second.
    EXPECT_EQ(Stored("DEVICEDATAINP", kId, 20), "0");
    EXPECT_EQ(Count("SELECT count(*) FROM DEVICEDATAINP WHERE DATA_ADDRESS = 20"), 1);

    // Any kind but holding and input is a wrong argument. It is refused before the caller's
    // VARIANT is touched, so the 99 survives.
    for (LONG kind : {0L, 3L}) {
        Variant keep = I2(99);
        EXPECT_EQ(db_->ReadDeviceDb(kId, kind, 10, keep.Get(), TRUE), E_INVALIDARG);
        EXPECT_EQ(keep->iVal, 99);
        EXPECT_EQ(Write(kId, kind, 10, I2(1)), E_INVALIDARG);
    }
    EXPECT_EQ(Read("9.9.bsk", kHold, 10).first, E_FAIL);
}

TEST_F(DeviceDb, HoldingRangesRefuseAndStoreNothing) {
    AddTestDevice();
    // The cases run in order and build on each other: address 10 is refused twice while empty,
    // then takes 100, then 0. Both bounds belong to the range, as 100, 0 and -10 are accepted.
    struct Case {
        LONG address;
        double value;
        HRESULT expected;
    } cases[] = {
        {10, 101, DB_E_ABOVE_MAXIMUM},
        {10, -1, DB_E_BELOW_MINIMUM},
        {10, 100, S_OK},
        {10, 0, S_OK},
        {14, -11, DB_E_BELOW_MINIMUM},
        {14, -10, S_OK},
        {13, 5000, S_OK},  // minimum equal to maximum: no limit
    };
    for (const Case& c : cases) {
        // Taken before each write, so a refused one is measured against what was there, be it a
        // text or no row.
        const auto before = Stored("DEVICEDATA", kId, c.address);
        EXPECT_EQ(Write(kId, kHold, c.address, R8(c.value)), c.expected) << c.value;
        if (c.expected != S_OK) {
            EXPECT_EQ(Stored("DEVICEDATA", kId, c.address), before);
        }
    }
    // The 0 has a row because the default is 5.
    EXPECT_EQ(Stored("DEVICEDATA", kId, 10), "0");
    // With the range 7..7 even 5000 passes.
    EXPECT_EQ(Stored("DEVICEDATA", kId, 13), "5000");
}

TEST_F(DeviceDb, ValueTextsUseADecimalPointAndTheRegisterType) {
    AddTestDevice();
    // Floats keep four significant digits, so 123456 becomes 1.235e+05. Whole numbers take the
    // form of the register: -2 in a WORD is 65536 - 2 = 65534, and the largest DWORD is stored as
    // the signed number with the same 32 bits, -1.
    struct Case {
        LONG kind, address;
        Variant value;
        const char* text;
        VARTYPE readType;  // what the read gives back
    } cases[] = {
        {kHold, 11, R4(1.23456789f), "1.235", VT_R4},
        {kHold, 11, R8(123456), "1.235e+05", VT_R4},
        {kHold, 11, R8(-0.5), "-0.5", VT_R4},
        {kHold, 12, UI4(4294967295u), "-1", VT_UI4},
        {kInp, 22, I2(-2), "65534", VT_UI2},
        {kInp, 20, I2(-2), "-2", VT_I2},
        {kInp, 21, R8(2.5), "2.5", VT_R4},
    };
    for (Case& c : cases) {
        ASSERT_EQ(Write(kId, c.kind, c.address, c.value), S_OK) << c.text;
        EXPECT_EQ(Stored(c.kind == kHold ? "DEVICEDATA" : "DEVICEDATAINP", kId, c.address), c.text);
        // VT_EMPTY lets the register decide: FLOAT gives VT_R4, DWORD VT_UI4, WORD VT_UI2 and INT
        // VT_I2.
        auto [hr, back] = Read(kId, c.kind, c.address, VT_EMPTY);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(back->vt, c.readType) << c.text;
    }
    auto [hr, u] = Read(kId, kHold, 12, VT_EMPTY);
    // The stored -1 comes back as the unsigned number that was written.
    EXPECT_EQ(u->ulVal, 4294967295u);
    // A text that loses digits counts as changed on every write; one that does not, never.
    char text[13];
    // The result is true when the text lost digits, as 1.23456 does on its way to 1.235.
    EXPECT_TRUE(CDeviceDataBase::VariantToText(*R8(1.23456).Get(), VT_R8, 1, text, sizeof text));
    EXPECT_STREQ(text, "1.235");
    // A value of a type that has no number form is refused, nothing stored.
    Variant s("12");
    // The string reads like a number, but it is refused by its type and not parsed. The -2 left by
    // the loop above stays in place.
    EXPECT_EQ(Write(kId, kInp, 20, s), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Stored("DEVICEDATAINP", kId, 20), "-2");
}

TEST_F(DeviceDb, RegisterWithoutDefinitionOrDriver) {
    // qef has neither a description file nor a driver module.
    ASSERT_EQ(db_->AddDeviceId("1.2.qef", 0, 0x01410000, 0, 16), S_OK);
    Variant keep = I2(99);
    EXPECT_EQ(db_->ReadDeviceDb("1.2.qef", kHold, 10, keep.Get(), TRUE), DRV_E_UNKNOWN_DEVICE_TYPE);
    // A failed read leaves the caller's VARIANT as it was.
    EXPECT_EQ(keep->iVal, 99);
    EXPECT_EQ(Write("1.2.qef", kHold, 10, I2(3)), DRV_E_UNKNOWN_DEVICE_TYPE);
    // The table is empty as a whole, so adding the device stored no initial data for it either.
    EXPECT_EQ(Count("SELECT count(*) FROM DEVICEDATA"), 0);
    EXPECT_EQ(types_.FindByNumber(16), nullptr);
    EXPECT_EQ(types_.FindByNumber(16), nullptr);  // tried again, still absent
    EXPECT_EQ(types_.FindByNumber(12345), nullptr);
    // The failed searches don't keep a type that has its files from being found.
    EXPECT_NE(types_.FindByNumber(kBsk), nullptr);
}

TEST_F(DeviceDb, ModeTwoStoresNothingAndModeOneMarksConfigurationChanges) {
    AddTestDevice();
    // Written in mode 0 to give the later modes a stored value to compare with.
    ASSERT_EQ(Write(kId, kHold, 10, I2(20)), S_OK);
    ASSERT_EQ(db_->SetDeviceCfg(kId, 0, 0, 2, 0, 4, TRUE), S_OK);
    // In mode 2 the write reports success although nothing is stored, so S_OK alone doesn't prove
    // a change in the file.
    EXPECT_EQ(Write(kId, kHold, 10, I2(30)), S_OK);
    EXPECT_EQ(Stored("DEVICEDATA", kId, 10), "20");

    ASSERT_EQ(db_->SetDeviceCfg(kId, 0, 0, 1, 0, 4, TRUE), S_OK);
    EXPECT_EQ(Write(kId, kInp, 20, I2(4)), S_OK);
    EXPECT_EQ(Lookup(kId).dirty, 0);  // input registers are no configuration
    // This counts as unchanged just because mode 2 dropped the 30 and left 20 in the file.
    EXPECT_EQ(Write(kId, kHold, 10, I2(20)), S_OK);
    EXPECT_EQ(Lookup(kId).dirty, 0);  // unchanged value
    EXPECT_EQ(Write(kId, kHold, 10, I2(30)), S_OK);
    Identity r = Lookup(kId);
    // A holding register that went from 20 to 30 in mode 1 sets the flag; the mode itself stays.
    EXPECT_EQ(r.dirty, 1);
    EXPECT_EQ(r.mode, 1);
    // For type 48 the holding registers 621 and 622 are exceptions that don't count as
    // configuration, while their neighbour 620 does. An input register doesn't count, as the write
    // to input 20 showed above.
    EXPECT_FALSE(CDeviceDataBase::IsConfigurationWrite("", 48, kHold, 621));
    EXPECT_FALSE(CDeviceDataBase::IsConfigurationWrite("", 48, kHold, 622));
    EXPECT_TRUE(CDeviceDataBase::IsConfigurationWrite("", 48, kHold, 620));
    EXPECT_FALSE(CDeviceDataBase::IsConfigurationWrite("", 19, kInp, 620));
}

// ---- the file ----

TEST_F(DeviceDb, MissingFileWithoutTemplatesIsAClearErrorAndNoFile) {
    // Replaces the settings made by SetUp before a call has opened the file, so no template folder
    // is left to copy from.
    db_->Initialize("Devicedb_bg.mdb", "", "busgate");
    EXPECT_EQ(db_->AddDeviceId(kId, 0, 0, 0, kBsk), E_FAIL);
    EXPECT_EQ(Lookup(kId).hr, E_FAIL);
    EXPECT_EQ(db_->RemoveDeviceId(kId, TRUE), E_FAIL);
    LONG count = -1;
    Variant ids;
    // Listing succeeds with a count of 0 even though the database can't be opened. A caller can't
    // tell this from an empty database, unlike with the calls above, which fail.
    EXPECT_EQ(db_->GetDeviceIds(&count, ids.Get(), TRUE), S_OK);
    EXPECT_EQ(count, 0);
    // SQLite's default way of opening would have left a new empty file here.
    EXPECT_FALSE(fs::exists(DbFile()));
}

TEST_F(DeviceDb, MissingFileIsCopiedFromTheFirstTemplateFolderThatHasIt) {
    const fs::path empty = root_ / "empty";
    fs::create_directories(empty);
    // Template folders are separated by semicolons. The first one exists but lacks the file, so
    // the search has to go on to the second.
    db_->Initialize("Devicedb_bg.mdb", empty.string() + ";" + templates_.string(), "busgate");
    AddTestDevice();
    EXPECT_TRUE(fs::exists(DbFile()));
    EXPECT_EQ(db_->GetDatabasePath(), DbFile().string());
    // Closed and reopened by a new object: the device is still there.
    EXPECT_EQ(db_->CloseDb(TRUE), S_OK);
    db_ = MakeDb();
    // No template folder is given, so the device can only come from the file already in Data.
    db_->Initialize("Devicedb_bg.mdb", "", "busgate");
    EXPECT_EQ(Lookup(kId).hr, S_OK);
}

TEST_F(DeviceDb, CorruptFileIsReportedAndNeverReplaced) {
    // One page of bytes without an SQLite header. It has to be in place before the first database
    // call, which would otherwise copy the template.
    const std::string garbage(4096, 'x');
    std::ofstream(DbFile(), std::ios::binary) << garbage;
    const HRESULT hr = db_->AddDeviceId(kId, 0, 0, 0, kBsk);
    EXPECT_EQ(hr, DB_E_FILE_CORRUPT);
    // The second attempt fails alike, though SetUp named a folder with a good template: copying is
    // for a missing file, not for a damaged one.
    EXPECT_EQ(db_->OpenDatabase(TRUE), DB_E_FILE_CORRUPT);
    std::ifstream in(DbFile(), std::ios::binary);
    std::stringstream now;
    now << in.rdbuf();
    EXPECT_EQ(now.str(), garbage);
}

// ---- threads ----

TEST_F(DeviceDb, TwoThreadsShareTheConnection) {
    AddTestDevice(kId);
    AddTestDevice("1.6.bsk");
    // Each thread has its own device and range of values, 1000 to 1049 and 2000 to 2049, so a
    // value that crossed over between threads fails the comparison. The outcome goes out through
    // the pointer and is checked after the join.
    auto work = [this](const std::string& id, LONG base, HRESULT* failure) {
        for (int i = 0; i < 200; ++i) {
            const LONG value = base + i % 50;
            // Plain VARIANTs will do, as numbers own no memory that would need clearing.
            VARIANT v;
            v.vt = VT_I2;
            v.iVal = static_cast<SHORT>(value);
            HRESULT hr = db_->WriteDeviceDb(id, kDataKindInput, 20, &v, TRUE);
            VARIANT back;
            back.vt = VT_I4;
            if (SUCCEEDED(hr)) hr = db_->ReadDeviceDb(id, kDataKindInput, 20, &back, TRUE);
            if (SUCCEEDED(hr) && back.lVal != value) hr = E_UNEXPECTED;
            if (FAILED(hr)) {
                *failure = hr;
                return;
            }
            // Happens at i = 0, 40, 80, 120 and 160, at times between the other thread's write and
            // its read. Each call therefore has to find the connection closed and open it again.
            if (i % 40 == 0) db_->CloseDb(TRUE);  // the other thread reopens it
        }
    };
    HRESULT a = S_OK, b = S_OK;
    std::thread t1(work, kId, 1000, &a);
    std::thread t2(work, "1.6.bsk", 2000, &b);
    // Both joins must come before a and b are read and before the fixture destroys db_, which the
    // threads use.
    t1.join();
    t2.join();
    EXPECT_EQ(a, S_OK);
    EXPECT_EQ(b, S_OK);
    // One row for each device after 400 writes: a repeated write updates its row, also across a
    // reopened connection.
    EXPECT_EQ(Count("SELECT count(*) FROM DEVICEDATAINP WHERE DATA_ADDRESS = 20"), 2);
}

}  // namespace
