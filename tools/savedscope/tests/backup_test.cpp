// savedscope's reading without windows: a backup written by the communication client read
// into grid rows against the installed device description, values formatted by data type,
// the lookup tables and the pop-up texts, the compare values, malformed files, and the export
// read back with the client's own configuration-file reader.
#include <gtest/gtest.h>

#include <map>

#include "tools/savedscope/backup.h"
#include "tools/savedscope/regop.h"
#include "tools/savedscope/tests/fixture.h"

namespace {

using namespace savedscope;
using namespace savedscope_test;

const Report kFail = [](const char* procedure, const RunTimeError& e) {
    ADD_FAILURE() << procedure << ": " << e.description;
};

TEST(SavedscopeFormat, ValuesAreShownByDataTypeAndUnit) {
    struct Case {
        const char *value, *type, *unit, *shown;
    } cases[] = {
        {"4.000000", "FLOAT", "mA", "4.00"},
        {"0.1", "float", "m/s", "0.1000"},
        {"1500.000000", "FLOAT", "mm", "1500"},
        {"1500.250000", "FLOAT", "MM", "1500.25"},
        {"812.6", "FLOAT", "mV", "813"},
        {"2.0005", "FLOAT", "", "2.001"},
        {"abc", "FLOAT", "m", "0.000"},
        {"-1", "Bitfield", "", "-1 / 0xFFFFFFFF"},
        {"5", "SBT", "", "5 / 0x5"},
        {"3", "SENUM", "", "3"},
        {"text", "STRING", "", "text"},
        {"", "FLOAT", "mA", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FormatValue(c.value, c.type, c.unit), QString(c.shown));
    }
    for (const char* bad : {"4294967296", "x1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(FormatValue(bad, "bitfield", ""), RunTimeError);
    }
}

TEST(SavedscopeTables, EntriesRowsAndPopups) {
    RegOp t;
    t.SetCurrentSection(kRowHolding, kSubBitField, "Tank-Flags");
    t.AddTableEntry("Invert", 0);
    t.AddTableEntry("Alarm", 2);
    t.AddTableEntry("Invert", 5);  // a repeated text keeps the first entry
    t.SetCurrentSection(kRowHolding, kSubEnum, "Tank-Mode");
    t.AddTableEntry("Level", 2);
    EXPECT_EQ(t.Entries().size(), 3u);
    EXPECT_EQ(t.GetBitText(kRowHolding, "TANK-FLAGS", 5), "(Not defined)");
    EXPECT_EQ(t.GetBitText(kRowInput, "tank-flags", 0), "(Not defined)");
    EXPECT_EQ(t.GetEnumText(kRowHolding, "tank-mode", 2), "Level");
    EXPECT_EQ(t.GetEnumText(kRowHolding, "tank-mode", 1), "");

    struct Case {
        const char *type, *cell;
        bool shown;
        const char* text;
        int lines;
    } cases[] = {
        {"BITFIELD", "5 / 0x5", true, "Bit field, Flags:\r\nBit 0: Invert\r\nBit 2: Alarm\r\n", 3},
        {"SBT", "0 / 0x0", true, "Bit field, Flags:\r\n(No Bit set)", 2},
        {"bitfield", "-2147483647 / 0x80000001", true,
         "Bit field, Flags:\r\nBit 0: Invert\r\nBit 31: (Not defined)\r\n", 3},
        {"ENUM", "2", true, "List, Flags:\r\nLevel", 2},
        {"SENUM", "1", true, "List, Flags:\r\n(Not defined)", 2},
        {"ENUM", "two", false, "", 0},
        {"WORD", "5", false, "", 0},
        {"BITFIELD", "", false, "", 0},
        {"", "5", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.cell);
        const QString id = QString(c.type).toLower().contains("enum") ? "tank-mode" : "tank-flags";
        PopupText p;
        ASSERT_EQ(BuildPopup(t, c.type, c.cell, kRowHolding, id, "Flags", p), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(p.text, QString(c.text));
        EXPECT_EQ(p.lines, c.lines);
    }

    t.AddRowInfo(kRowInfo, "Device Type", 2);
    t.AddRowInfo(kRowHolding, "Tank-Mode", 5);
    t.AddRowInfo(kRowHolding, "Tank-Flags", 6);
    QString name;
    std::int16_t kind = 0;
    t.GetRowInfo(5, name, kind);
    EXPECT_EQ(name, "tank-mode");
    EXPECT_EQ(kind, kRowHolding);
    t.GetRowInfo(4, name, kind);
    EXPECT_EQ(name, "");
    EXPECT_EQ(kind, -1);
    // Forward from the last match, then from the top: another order still finds every row.
    t.ResetRowSearch();
    EXPECT_EQ(t.FindRow(kRowHolding, "TANK-FLAGS"), 6);
    EXPECT_EQ(t.FindRow(kRowHolding, "tank-mode"), 5);
    EXPECT_EQ(t.FindRow(kRowInfo, "tank-mode"), -1);
}

class SavedscopeRead : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StageClient());
        folder = hv::testing::Root() / "backups";
        fs::create_directories(folder);
    }
    void TearDown() override { CoUninitialize(); }

    QString Write(const char* name, const BackupContent& c) {
        const fs::path p = folder / name;
        EXPECT_TRUE(WriteBackup(p, c));
        return QString::fromStdString(p.string());
    }
    QString File(const char* name, const std::string& text) {
        const fs::path p = folder / name;
        std::ofstream(p, std::ios::binary) << text;
        return QString::fromStdString(p.string());
    }
    static QString Shared() { return QString::fromStdString(SharedFolder().string()); }

    fs::path folder;
};

std::vector<std::string> Column(const BackupGrid& g, int column) {
    std::vector<std::string> out;
    for (const GridRow& r : g.rows) out.push_back(r[size_t(column)].text.toStdString());
    return out;
}

TEST_F(SavedscopeRead, ABackupOfTheClientIsDescribedByItsDeviceFile) {
    int steps = 0;
    const BackupGrid g = ReadBackupGrid(
        Write("a.bak", BraskBackup()), Shared(), [&] { ++steps; }, kFail);
    EXPECT_EQ(Column(g, kColRegNo),
              (std::vector<std::string>{"INFO", "",  "",  "", "",   "",    "",    "", "HREG",
                                        "",     "2", "3", "", "5",  "10",  "N/A", "", "52",
                                        "IREG", "",  "2", "", "30", "ATC", "",    ""}));
    EXPECT_EQ(Column(g, kColIdentifier), (std::vector<std::string>{"",
                                                                   "Protocol",
                                                                   "Address",
                                                                   "Device Name",
                                                                   "Device Type",
                                                                   "Appl Sw Version",
                                                                   "Unit ID",
                                                                   "Time_Stamp",
                                                                   "",
                                                                   "Modbus",
                                                                   "Baudrate",
                                                                   "Parity",
                                                                   "Gauge",
                                                                   "Damping",
                                                                   "Config",
                                                                   "Unknown",
                                                                   "Temp",
                                                                   "Type",
                                                                   "",
                                                                   "Gauge",
                                                                   "Status",
                                                                   "Float",
                                                                   "Value0",
                                                                   "",
                                                                   "ATC_SignalLen",
                                                                   "ATC_Entry0"}));
    EXPECT_EQ(Column(g, kColValue),
              (std::vector<std::string>{
                  "",  "HART", "0", "LT-101", "Brask",   "2A0", "7",       "2026-12-27 07:00:00",
                  "",  "",     "4", "0",      "",        "10",  "5 / 0x5", "3",
                  "",  "1",    "",  "",       "5 / 0x5", "",    "4.000",   "",
                  "2", "120"}));
    EXPECT_EQ(steps, 24);  // one a section and one a line, the end mark's too
    const GridRow& baud = g.rows[10];
    EXPECT_EQ(baud[kColDefault].text, "3");
    EXPECT_EQ(baud[kColMin].text, "0");
    EXPECT_EQ(baud[kColMax].text, "5");
    EXPECT_EQ(baud[kColDatatype].text, "SENUM");
    EXPECT_EQ(baud[kColDatatype].style, kStyleTableType);
    EXPECT_EQ(baud[kColValue].style, kStyleDefaultDiffers);  // 4 against the default 3
    EXPECT_EQ(baud[kColDefault].style, kStyleDefaultDiffers);
    EXPECT_EQ(g.rows[11][kColValue].style, 0);  // the parity keeps its default
    EXPECT_EQ(g.rows[15][kColRegNo].style, kStyleNotDescribed);
    EXPECT_EQ(g.rows[15][kColDatatype].text, "");
    EXPECT_EQ(g.rows[17][kColValue].style, kStyleDefaultDiffers);
    EXPECT_EQ(g.rows[0][kColCompare].style, kStyleSection);
    EXPECT_EQ(g.rows[9][kColCompare].style, kStyleGroup);
    EXPECT_EQ(g.rows[25][kColUnit].text, "mV");
    EXPECT_EQ(g.rows[24][kColUnit].text, "");
    // The sub-tables of both kinds, whatever their entries are called in the file.
    EXPECT_EQ(g.tables.GetEnumText(kRowHolding, "modbus-baudrate", 4), "19200");
    EXPECT_EQ(g.tables.GetBitText(kRowHolding, "Gauge-Config", 2), "Reserved");
    EXPECT_EQ(g.tables.GetBitText(kRowInput, "gauge-status", 1), "Gauge error");
}

TEST_F(SavedscopeRead, TheDescriptionIsFoundByTypeAndVersionOrTheRegistersAreNotDescribed) {
    BackupContent kelt = BraskBackup();
    kelt.type = "KLT";
    kelt.version = "2A0";
    // A folder of its own with the Kelt description under a name in another letter case.
    const fs::path ini = hv::testing::Root() / "ini";
    fs::create_directories(ini);
    std::ofstream(ini / "klt2a0.ini") << "[HREG]\nHREG_Entry0=0,Modbus-Baudrate,7,WORD,4,0,9,,\n"
                                         "HReg_Num=1\n";
    const BackupGrid g = ReadBackupGrid(
        Write("k.bak", kelt), QString::fromStdString(ini.string()), [] {}, kFail);
    EXPECT_EQ(g.rows[4][kColValue].text, "Kelt");
    EXPECT_EQ(g.rows[10][kColRegNo].text, "7");
    EXPECT_EQ(g.rows[10][kColValue].style, 0);

    for (const QString& folderName : {QString(), QString("/nowhere")}) {
        SCOPED_TRACE(folderName.toStdString());
        const BackupGrid none = ReadBackupGrid(
            Write("b.bak", BraskBackup()), folderName, [] {}, kFail);
        for (size_t r : {10u, 13u, 14u, 20u, 22u}) {
            EXPECT_EQ(none.rows[r][kColRegNo].text, "N/A") << r;
            EXPECT_EQ(none.rows[r][kColDatatype].text, "") << r;
        }
        EXPECT_EQ(none.rows[14][kColValue].text, "5");  // unformatted
    }
}

TEST_F(SavedscopeRead, MalformedFilesFailWithAClearError) {
    fs::create_directories(folder / "brief");
    std::ofstream(folder / "brief" / "BSK2A0.ini") << "[HREG]\nHREG_Entry0=0,Modbus-Baudrate,2\n";
    struct Case {
        const char* name;
        std::string text;
        const char* folderName;
        const char* says;
        const char* names;  // the file the error names
    } cases[] = {
        {"before.bak", "Tank-Level=1\n[INFO]\nDeviceType=BSK\n", "", "before the first section",
         "before.bak"},
        {"unknown.bak", "[INFO]\nDeviceType=BSK\n[HREG]\nA-B=1\n[EXTRA]\nx=1\n", "", "'[EXTRA]'",
         "unknown.bak"},
        {"none.bak", "[VERSION]\nfileversion=1\n", "", "not a backup", "none.bak"},
        {"empty.bak", "", "", "not a backup", "empty.bak"},
        {"short.bak", "[INFO]\nDeviceType=BSK\nVersion=2A0\n[HREG]\nModbus-Baudrate=4\n", "brief",
         "'Modbus-Baudrate' in", "BSK2A0.ini' has 3 fields where 8 are needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString iniFolder =
            *c.folderName ? QString::fromStdString((folder / c.folderName).string()) : QString();
        try {
            ReadBackupGrid(
                File(c.name, c.text), iniFolder, [] {}, kFail);
            ADD_FAILURE() << "read";
        } catch (const RunTimeError& e) {
            EXPECT_NE(e.description.find(c.says), std::string::npos) << e.description;
            EXPECT_NE(e.description.find(c.names), std::string::npos) << e.description;
        }
    }
    try {
        ReadBackupGrid(
            QString::fromStdString((folder / "missing.bak").string()), {}, [] {}, kFail);
        ADD_FAILURE() << "read";
    } catch (const RunTimeError& e) {
        // Missing, not denied: the box's cause comes from the number.
        EXPECT_EQ(e.number, kErrFileNotFound);
        EXPECT_NE(e.description.find("missing.bak' cannot be opened"), std::string::npos);
    }
}

TEST_F(SavedscopeRead, CompareValuesMatchTheRowsOfTheBackupInAnyOrder) {
    BackupGrid g = ReadBackupGrid(
        Write("a.bak", BraskBackup()), Shared(), [] {}, kFail);
    BackupContent other = BraskBackup();
    other.stamp = "2026-12-28 08:00:00";
    other.hreg = {{"Gauge-Damping", "10.0"},
                  {"Modbus-Baudrate", "3"},
                  {"Gauge-Config", "1"},
                  {"Not-There", "1"}};
    const std::vector<CompareValue> values = ReadCompareValues(
        Write("b.bak", other), g.tables, g.rows, [] {}, kFail);
    std::map<int, std::string> byRow;
    for (const CompareValue& v : values) byRow[v.row] = v.text.toStdString();
    EXPECT_EQ(byRow[5], "Brask");
    EXPECT_EQ(byRow[8], "2026-12-28 08:00:00");
    EXPECT_EQ(byRow[14], "10.0");  // WORD values are compared as written
    EXPECT_EQ(byRow[11], "3");
    EXPECT_EQ(byRow[15], "1 / 0x1");  // formatted by the first file's data type
    EXPECT_EQ(byRow[21], "5 / 0x5");
    EXPECT_EQ(byRow.count(12), 0u);  // not in the compare file
    EXPECT_EQ(byRow[26], "120");
    EXPECT_EQ(values.size(), 14u);
}

std::vector<std::string> Names(const hv::linkhub::Entries& e) {
    std::vector<std::string> out;
    for (size_t k = 0; k < e.names.size(); ++k)
        out.push_back(hv::FromUtf16(e.names[k]) + "=" + hv::FromUtf16(e.values[k]));
    return out;
}

TEST_F(SavedscopeRead, TheExportOpensWithTheClientsConfigurationReader) {
    BackupContent kelt = BraskBackup();
    kelt.type = "KLT";
    const QString bak = Write("k.bak", kelt);
    const fs::path config = hv::testing::Root() / "config";
    fs::create_directories(config);
    std::ofstream(config / "Tank 1.cfg") << "[INFO]\nDeviceTag=old\n[OPTION]\nStale=1\n";
    int steps = 0;
    CreateCfgFile(bak, QString::fromStdString(config.string()), "Tank 1", [&] { ++steps; });
    EXPECT_GT(steps, 0);

    hv::linkhub::CCfgFile cfg;
    ASSERT_EQ(cfg.Open((config / "Tank 1.cfg").string()), S_OK);
    hv::linkhub::Entries info, options, fresh, uploaded;
    ASSERT_EQ(cfg.List(u"[INFO]", &info), S_OK);
    EXPECT_EQ(Names(info),
              (std::vector<std::string>{"Protocol=HART", "Address=0", "DeviceTag=Tank 1",
                                        "DeviceType=KLT", "Version=2A0", "SensorBusConnection=0",
                                        "UnitID=7", "Time_Stamp=2026-12-27 07:00:00"}));
    ASSERT_EQ(cfg.GetOptionEntries(&options), S_OK);
    EXPECT_EQ(Names(options),
              (std::vector<std::string>{"Display=1", "AO1=1", "AO2=0", "Temperature=1",
                                        "StrappingTable=1", "EchoFixer=1", "DeviceModel=0"}));
    ASSERT_EQ(cfg.GetNewEntries(&fresh), S_OK);
    EXPECT_TRUE(fresh.names.empty());
    ASSERT_EQ(cfg.GetUploadedEntries(&uploaded), S_OK);
    EXPECT_EQ(Names(uploaded),
              (std::vector<std::string>{"Modbus-Baudrate=4", "Modbus-Parity=0", "Gauge-Damping=10",
                                        "Gauge-Config=5", "Gauge-Unknown=3", "Temp-Type=1"}));
    hv::linkhub::Entries none;
    EXPECT_TRUE(FAILED(cfg.List(u"[IREG]", &none)) || none.names.empty());
    const std::string text = ReadAll(config / "Tank 1.cfg");
    EXPECT_EQ(text.find("Stale"), std::string::npos);
    EXPECT_EQ(text.find("ATC"), std::string::npos);

    // Another family: AO2 on, no device model.
    CreateCfgFile(Write("b.bak", BraskBackup()), QString::fromStdString(config.string()), "Brask",
                  [] {});
    ASSERT_EQ(cfg.Open((config / "Brask.cfg").string()), S_OK);
    ASSERT_EQ(cfg.GetOptionEntries(&options), S_OK);
    EXPECT_EQ(Names(options),
              (std::vector<std::string>{"Display=1", "AO1=1", "AO2=1", "Temperature=1",
                                        "StrappingTable=1", "EchoFixer=1"}));

    // A name never leads out of the configuration folder.
    for (const char* name : {"../escape", "a\\b", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(CreateCfgFile(bak, QString::fromStdString(config.string()), name, [] {}),
                     RunTimeError);
    }
    EXPECT_FALSE(fs::exists(hv::testing::Root() / "escape.cfg"));
}

TEST_F(SavedscopeRead, TheExportWritesEachLineAsItCameIn) {
    const fs::path config = hv::testing::Root() / "config";
    fs::create_directories(config);
    const QString folder = QString::fromStdString(config.string());
    const std::string info =
        "[INFO]\r\nProtocol=HART\r\nDeviceTag=LT-101\r\nDeviceType=KLT\r\n"
        "Tag=  TANK 1 \r\n Note = a=b \r\n";
    struct Case {
        const char* what;
        std::string backup, cfg;
    } cases[] = {
        {"blanks around keys and values stay",
         info + "\r\n[HREG]\r\nGauge-Damping= 10 \r\n  Temp-Type=1\n[IREG]\r\nGauge-Status=5\r\n",
         "[INFO]\r\nProtocol=HART\r\nDeviceTag=Tank 1\r\nDeviceType=KLT\r\nTag=  TANK 1 \r\n"
         " Note = a=b \r\n\r\n[OPTION]\r\nDisplay=1\r\nAO1=1\r\nAO2=0\r\nTemperature=1\r\n"
         "StrappingTable=1\r\nEchoFixer=1\r\nDeviceModel=0\r\n\r\n[NEW]\r\n\r\n[UPLOADED]\r\n"
         "Gauge-Damping= 10 \r\n  Temp-Type=1\r\n"},
        {"no holding registers, no sections for them", info + "[IREG]\r\nGauge-Status=5\r\n",
         "[INFO]\r\nProtocol=HART\r\nDeviceTag=Tank 1\r\nDeviceType=KLT\r\nTag=  TANK 1 \r\n"
         " Note = a=b \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateCfgFile(File("raw.bak", c.backup), folder, "Tank 1", [] {});
        EXPECT_EQ(ReadAll(config / "Tank 1.cfg"), c.cfg);
    }
    // A device type without "=" stops the export; the lines before it stay in the file.
    EXPECT_THROW(CreateCfgFile(File("bad.bak", "[INFO]\r\nProtocol=HART\r\nDeviceType\r\n"), folder,
                               "Bad", [] {}),
                 RunTimeError);
    EXPECT_EQ(ReadAll(config / "Bad.cfg"), "[INFO]\r\nProtocol=HART\r\n");
}

}  // namespace
