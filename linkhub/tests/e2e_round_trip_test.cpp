// A backup and its upload on every family's shipped description, through the family's server
// and simulator: after one register of every type the description uses was changed in the
// device, the upload of the backup leaves every described register and the threshold curve
// exactly as they were, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "linkhub/tests/described_device.h"
#include "testing/described_registers.h"

#pragma GCC visibility push(hidden)

namespace {

using namespace hv::linkhub::described;

using Described = hv::testing::DescribedRegister;

constexpr long kNotBackedUp = 16, kNotUploaded = 32;
constexpr int kCurveBase = 50020;

class RoundTrip : public DescribedDevice {
protected:
    hv::testing::RegisterImage Image(const std::vector<Described>& registers) {
        return hv::testing::HoldingImage(registers, [&](const std::string& c) { return Sim(c); });
    }
    std::string Curve(int points) {
        std::string out;
        for (int at = 0; at < points; at += 256)
            out += Registers(kCurveBase + at, std::min(256, points - at));
        return out;
    }
    std::vector<unsigned> Words(int number, int count) {
        std::istringstream in(Registers(number, count).substr(2));
        std::vector<unsigned> out;
        for (unsigned w; in >> w;) out.push_back(w);
        return out;
    }
    void SetWords(int number, const std::vector<unsigned>& words) {
        std::string command = "set hreg " + std::to_string(number);
        for (unsigned w : words) command += " " + std::to_string(w);
        ASSERT_EQ(Sim(command), "ok\n") << command;
    }
    // The holding registers of each device on the line, the device in hand's curve apart.
    std::vector<hv::testing::RegisterImage> Images(size_t devices) {
        const size_t inHand = at.empty() ? 0 : size_t(std::atoi(at.c_str() + 4));
        std::vector<hv::testing::RegisterImage> out;
        for (size_t k = 0; k < devices; ++k) {
            Select(k);
            out.push_back(Image(hv::testing::DescribedHolding(ini)));
        }
        Select(inHand);
        return out;
    }
    void BackupChangeUpload(size_t devices);
    // The family's word order of a float, found by writing 1.0 into r.
    bool FloatHighWordFirst(const Described& r) {
        EXPECT_EQ(Sim("setvalue hreg " + r.id + " 1"), "ok\n");
        return Words(r.number, 2)[0] == 0x3F80;
    }
    void SetFloat(const Described& r, std::uint32_t bits, bool highFirst) {
        const unsigned hi = bits >> 16, lo = bits & 0xFFFF;
        SetWords(r.number,
                 highFirst ? std::vector<unsigned>{hi, lo} : std::vector<unsigned>{lo, hi});
    }
};

const Road kFamilies[] = {
    {"ysl", u"OrvikVessonic.loopgate", u"HART", "hartsim", "ysl", "0",
     LONG(hv::hartsim::kTestLineBaud)},
    {"vrn", u"OrvikVessonic.loopgate", u"HART", "hartsim", "vrn", "0",
     LONG(hv::hartsim::kTestLineBaud)},
    {"klt", u"OrvikVessonic.loopgate", u"HART", "hartsim", "klt", "0",
     LONG(hv::hartsim::kTestLineBaud)},
    {"bsk", u"OrvikVessonic.busgate", u"Modbus", "mbsim", "bsk", "7", 19200},
    {"prn", u"OrvikVessonic.busgate", u"Modbus", "mbsim", "prn", "7", 19200},
};

// The demonstration's six devices, each at the version the demonstration runs (each alone
// on its line).
const Road kDemonstration[] = {
    {"ysl", u"OrvikVessonic.loopgate", u"HART", "hartsim", "ysl", "0",
     LONG(hv::hartsim::kTestLineBaud), "2B8"},
    {"vrn", u"OrvikVessonic.loopgate", u"HART", "hartsim", "vrn", "0",
     LONG(hv::hartsim::kTestLineBaud), "2L0"},
    {"klt", u"OrvikVessonic.loopgate", u"HART", "hartsim", "klt", "0",
     LONG(hv::hartsim::kTestLineBaud), "2D0"},
    {"bsk", u"OrvikVessonic.busgate", u"Modbus", "mbsim", "bsk", "1", 19200, "2B8"},
    {"prn", u"OrvikVessonic.busgate", u"Modbus", "mbsim", "prn", "2", 19200, "2A0"},
    {"vrn2A0", u"OrvikVessonic.loopgate", u"HART", "hartsim", "vrn", "0",
     LONG(hv::hartsim::kTestLineBaud), "2A0"},
};

// Backs up the device in hand, changes one register of every type, a strapping point and
// curve points in it, uploads the backup and compares every described register of every
// device on the line with its image after the backup.
void RoundTrip::BackupChangeUpload(size_t devices) {
    ASSERT_EQ(Sim("freeze 10"), "ok\n");  // no register follows the level meanwhile
    const std::vector<Described> registers = hv::testing::DescribedHolding(ini);
    ASSERT_FALSE(registers.empty());
    auto first = [&](auto pick) -> const Described* {
        for (const Described& r : registers)
            if (!(r.flags & (kNotBackedUp | kNotUploaded)) && pick(r)) return &r;
        return nullptr;
    };
    // A float that six decimals do not give back, and a date the device never set (its
    // registers 0 0), which both servers read as 1 January 2010: the upload must leave it as
    // it is.
    const Described* pi = first([](const Described& r) { return r.type == "FLOAT"; });
    ASSERT_TRUE(pi);
    ASSERT_EQ(Sim("setvalue hreg " + pi->id + " 3.14159265"), "ok\n");
    const Described* unsetDate = first([](const Described& r) { return r.type == "HARTDATE"; });
    ASSERT_TRUE(unsetDate);
    ASSERT_NO_FATAL_FAILURE(SetWords(unsetDate->number, {0, 0}));
    const bool curve = type == "vrn" || type == "klt";
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);

    hv::linkhub::Entries hreg;
    ASSERT_EQ(Backup(&hreg), 0);
    // After the backup: for its curve the device has filled the curve registers.
    const std::vector<hv::testing::RegisterImage> before = Images(devices);
    // The curve's points, as the device's curve header counts them.
    int points = 0;
    if (curve) {
        points = std::atoi(Sim("get ireg 58202").substr(2).c_str());
        EXPECT_GT(points, 0) << "the device reports no curve";
    }
    const std::string curveBefore = Curve(points);

    // One register of every type, a strapping point and a curve point changed in the device.
    std::set<std::string> types;
    std::vector<const Described*> changed;
    for (const Described& r : registers)
        if (!(r.flags & (kNotBackedUp | kNotUploaded)) && &r != unsetDate &&
            types.insert(r.type).second)
            changed.push_back(&r);
    if (const Described* strap = first([](const Described& r) {
            return r.type == "FLOAT" && r.id.find("StrapTable") != std::string::npos;
        }))
        changed.push_back(strap);
    changed.push_back(pi);
    for (const Described* r : changed) {
        std::vector<unsigned> words = Words(r->number, r->width);
        for (unsigned& w : words) w ^= 0x0101;
        ASSERT_NO_FATAL_FAILURE(SetWords(r->number, words));
    }
    if (points > 0) {
        // The last point too: only the backup's curve section holds it.
        for (int point : {0, points - 1})
            ASSERT_NO_FATAL_FAILURE(
                SetWords(kCurveBase + point, {Words(kCurveBase + point, 1)[0] ^ 0x55}));
    }
    ASSERT_EQ(UploadBackup(), 0);

    // Registers neither backed up nor uploaded (the command registers) are no configuration.
    const std::vector<hv::testing::RegisterImage> after = Images(devices);
    const size_t inHand = at.empty() ? 0 : size_t(std::atoi(at.c_str() + 4));
    for (size_t k = 0; k < devices; ++k) {
        Select(k);
        for (const Described& r : hv::testing::DescribedHolding(ini)) {
            if ((r.flags & (kNotBackedUp | kNotUploaded)) == (kNotBackedUp | kNotUploaded))
                continue;
            EXPECT_EQ(after[k].at(r.id), before[k].at(r.id))
                << tag << " " << r.id << " (" << r.type << ")";
        }
    }
    Select(inHand);
    EXPECT_EQ(Curve(points), curveBefore) << "threshold curve";
}

TEST_P(RoundTrip, AnUploadedBackupPutsBackEveryRegisterBitForBit) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().type, nullptr));
    type = GetParam().type;
    ASSERT_NO_FATAL_FAILURE(BackupChangeUpload(1));
}

// The description's limits of a holding register (fields 6 and 7 of its entry).
std::pair<std::string, std::string> Limits(const fs::path& ini, const std::string& id) {
    std::istringstream lines(ReadFile(ini));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line.substr(line.find('=') + 1));
        for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
        if (line.rfind("HREG_Entry", 0) == 0 && f.size() > 6 && f[1] == id) return {f[5], f[6]};
    }
    return {};
}

// Files a user brings, edited as a service engineer might: cut short, a value out of its
// range, a value left empty. Each upload writes nothing and names what it refused; the
// device keeps what it held, though it holds other values than the file.
TEST_P(RoundTrip, AFileTheDeviceCannotTakeAsItStandsWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().type, nullptr));
    type = GetParam().type;
    ASSERT_EQ(Sim("freeze 10"), "ok\n");
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);
    hv::linkhub::Entries hreg;
    ASSERT_EQ(Backup(&hreg), 0);
    const std::string backup = ReadFile(cfg / "Tank1.bak");

    const std::vector<Described> registers = hv::testing::DescribedHolding(ini);
    const Described* ranged = nullptr;
    for (const Described& r : registers)
        if (!ranged && r.type == "FLOAT" && !(r.flags & (kNotBackedUp | kNotUploaded)) &&
            !Limits(ini, r.id).second.empty())
            ranged = &r;
    ASSERT_TRUE(ranged);
    const std::string max = Limits(ini, ranged->id).second;
    // Every backed-up register changed in the device: a write of any would show.
    for (const Described& r : registers) {
        if (r.flags & (kNotBackedUp | kNotUploaded)) continue;
        std::vector<unsigned> words = Words(r.number, r.width);
        for (unsigned& w : words) w ^= 0x0101;
        ASSERT_NO_FATAL_FAILURE(SetWords(r.number, words));
    }
    const hv::testing::RegisterImage changed = Images(1)[0];

    const std::string line = ranged->id + "=";
    const size_t at = backup.find("\r\n" + line) + 2;
    ASSERT_NE(at, std::string::npos);
    const size_t end = backup.find("\r\n", at);
    auto replaced = [&](const std::string& value) {
        return backup.substr(0, at) + line + value + backup.substr(end);
    };
    struct Case {
        const char* what;
        std::string text, reason;
    } cases[] = {
        {"cut at 60 %", backup.substr(0, backup.size() * 6 / 10), "INCOMPLETE"},
        {"cut inside a line", backup.substr(0, at + line.size() + 1), "INCOMPLETE"},
        {"above its range", replaced(std::to_string(std::stod(max) * 10 + 1)), "RANGE"},
        {"empty", replaced(""), "EMPTY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(cfg / "Edited.bak", std::ios::binary) << c.text;
        events->Clear();
        const std::string path = (cfg / "Edited.bak").string();
        ASSERT_EQ(device->StartUploadCfgFile(sink.Get(), Bstr(std::string_view(path)).Get()), S_OK);
        Events::Event done;
        ASSERT_TRUE(Completion(DISPID_KVREV_UPLOADCFGCOMPLETE, &done));
        EXPECT_EQ(done.args[0]->lVal, LONG(E_SM_NO_ITEMS_TO_UPLOAD));
        // Cut anywhere, the last line may be cut too: the file's end is named first.
        const std::vector<std::string> named = Texts(done.args[1]);
        ASSERT_FALSE(named.empty());
        EXPECT_NE(named[0].find("\t" + c.reason + "\t"), std::string::npos) << named[0];
        const hv::testing::RegisterImage after = Images(1)[0];
        for (const Described& r : registers) EXPECT_EQ(after.at(r.id), changed.at(r.id)) << r.id;
    }
}

// The edge values of every type that the registers' descriptions allow: NaNs with their sign
// and payload, -0.0, the smallest denormal, the longest texts and whole numbers of all bits
// set come back from a backup bit for bit.
TEST_P(RoundTrip, TheEdgeValuesOfEveryTypeComeBackBitForBit) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().type, nullptr));
    type = GetParam().type;
    ASSERT_EQ(Sim("freeze 10"), "ok\n");
    const std::vector<Described> registers = hv::testing::DescribedHolding(ini);
    std::vector<const Described*> zeroRanged, texts, unrangedWhole;
    for (const Described& r : registers) {
        if (r.flags & (kNotBackedUp | kNotUploaded)) continue;
        const auto [min, max] = Limits(ini, r.id);
        if (r.type == "FLOAT" && !min.empty() && !max.empty() && std::stod(min) <= 0 &&
            std::stod(max) >= 0)
            zeroRanged.push_back(&r);
        if (r.type.find("STR") != std::string::npos) texts.push_back(&r);
        if ((r.type == "WORD" || r.type == "DWORD" || r.type == "Bitfield") && min.empty() &&
            max.empty())
            unrangedWhole.push_back(&r);
    }
    ASSERT_GE(zeroRanged.size(), 5u);
    ASSERT_FALSE(texts.empty());
    ASSERT_FALSE(unrangedWhole.empty());
    const bool highFirst = FloatHighWordFirst(*zeroRanged[0]);
    const std::uint32_t edges[] = {0x7FC00001u, 0xFFC00000u, 0x80000000u, 0x00000001u, 0x7FFFFFFFu};
    for (size_t k = 0; k < std::size(edges); ++k)
        ASSERT_NO_FATAL_FAILURE(SetFloat(*zeroRanged[k], edges[k], highFirst));
    // Texts full to their last character: packed ones of six-bit codes, long ones in Latin-1.
    for (const Described* r : texts)
        ASSERT_NO_FATAL_FAILURE(SetWords(
            r->number,
            std::vector<unsigned>(size_t(r->width), r->type == "STR32" ? 0x41C4u : 0x0451u)));
    for (const Described* r : unrangedWhole)
        ASSERT_NO_FATAL_FAILURE(
            SetWords(r->number, std::vector<unsigned>(size_t(r->width), 0xFFFF)));
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);
    // The device identifies as the version of the description it was given, so that the
    // upload reloads the description the backup was made with.
    hv::Bstr version;
    ASSERT_EQ(device->get_Version(version.Put()), S_OK);
    EXPECT_EQ(version.ToString(), GetParam().version);
    hv::linkhub::Entries hreg;
    ASSERT_EQ(Backup(&hreg), 0);
    // A date the device never had set is no value to write back.
    auto backedUp = [&](const Described& r) {
        const std::string value = BakValue(hreg, hv::ToUtf16(r.id).c_str());
        return value != "<missing>" && !(r.flags & kNotUploaded) &&
               !(r.type == "HARTDATE" && value.empty());
    };
    const hv::testing::RegisterImage before = Images(1)[0];
    for (const Described& r : registers) {
        if (!backedUp(r)) continue;
        std::vector<unsigned> words = Words(r.number, r.width);
        for (unsigned& w : words) w ^= 0x0101;
        ASSERT_NO_FATAL_FAILURE(SetWords(r.number, words));
    }
    ASSERT_EQ(UploadBackup(), 0);
    Events::Event done;
    ASSERT_TRUE(Completion(DISPID_KVREV_UPLOADCFGCOMPLETE, &done));
    EXPECT_EQ(Texts(done.args[1]), std::vector<std::string>{}) << "named as not written";
    const hv::testing::RegisterImage after = Images(1)[0];
    for (const Described& r : registers) {
        if (!backedUp(r)) continue;
        EXPECT_EQ(after.at(r.id), before.at(r.id)) << r.id << " (" << r.type << ")";
    }
}

// The floats beyond every range the descriptions give (the infinities, the largest float):
// the backup keeps them as the device holds them and names them, and their upload is refused
// line by line with the reason, the device left as it is.
TEST_P(RoundTrip, FloatsBeyondTheirRangeAreNamedAtTheBackupAndRefusedByLine) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().type, nullptr));
    type = GetParam().type;
    ASSERT_EQ(Sim("freeze 10"), "ok\n");
    const std::vector<Described> registers = hv::testing::DescribedHolding(ini);
    std::vector<const Described*> ranged;
    for (const Described& r : registers)
        if (r.type == "FLOAT" && !(r.flags & (kNotBackedUp | kNotUploaded)) &&
            !Limits(ini, r.id).first.empty() && !Limits(ini, r.id).second.empty())
            ranged.push_back(&r);
    ASSERT_GE(ranged.size(), 4u);
    const bool highFirst = FloatHighWordFirst(*ranged[0]);
    const std::uint32_t beyond[] = {0x7F800000u, 0xFF800000u, 0x7F7FFFFFu, 0xFF7FFFFFu};
    for (size_t k = 0; k < std::size(beyond); ++k)
        ASSERT_NO_FATAL_FAILURE(SetFloat(*ranged[k], beyond[k], highFirst));
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);
    hv::linkhub::Entries hreg;
    EXPECT_EQ(Backup(&hreg), LONG(E_SM_BAD_VALUES));
    // Kept in a text that gives back every bit.
    std::vector<std::string> texts;
    std::string outside;
    for (size_t k = 0; k < std::size(beyond); ++k) {
        texts.push_back(BakValue(hreg, hv::ToUtf16(ranged[k]->id).c_str()));
        const float back = std::strtof(texts[k].c_str(), nullptr);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), beyond[k]) << texts[k];
        outside += (k ? ", " : "") + ranged[k]->id + " (" + texts[k] + ")";
    }
    hv::linkhub::CBakFile bak;
    ASSERT_EQ(bak.Open((cfg / "Tank1.bak").string()), S_OK);
    hv::linkhub::Entries info;
    ASSERT_EQ(bak.List(u"[INFO]", &info), S_OK);
    EXPECT_EQ(BakValue(info, u"Registers_Outside_Description"), outside);
    bak.Close();

    for (const Described& r : registers) {
        if (r.flags & (kNotBackedUp | kNotUploaded)) continue;
        std::vector<unsigned> words = Words(r.number, r.width);
        for (unsigned& w : words) w ^= 0x0101;
        ASSERT_NO_FATAL_FAILURE(SetWords(r.number, words));
    }
    const hv::testing::RegisterImage changed = Images(1)[0];
    EXPECT_EQ(UploadBackup(), LONG(E_SM_NO_ITEMS_TO_UPLOAD));
    Events::Event done;
    ASSERT_TRUE(Completion(DISPID_KVREV_UPLOADCFGCOMPLETE, &done));
    // Each refused line: its register, the line it stands on, the reason and the value.
    std::vector<std::string> lines;
    std::istringstream file(ReadFile(cfg / "Tank1.bak"));
    for (std::string l; std::getline(file, l);) lines.push_back(l);
    std::vector<std::string> expected;
    for (size_t k = 0; k < std::size(beyond); ++k) {
        const std::string line = ranged[k]->id + "=" + texts[k];
        size_t at = 0;
        while (at < lines.size() && lines[at] != line && lines[at] != line + "\r") ++at;
        ASSERT_LT(at, lines.size()) << line;
        const auto [min, max] = Limits(ini, ranged[k]->id);
        expected.push_back(ranged[k]->id + "\t" + std::to_string(at + 1) + "\tRANGE\t" + texts[k] +
                           "\t" + min + "\t" + max);
    }
    EXPECT_EQ(Texts(done.args[1]), expected);
    const hv::testing::RegisterImage after = Images(1)[0];
    for (const Described& r : registers) EXPECT_EQ(after.at(r.id), changed.at(r.id)) << r.id;
}

// A text the device cannot hold as it stands (a character outside its set, one too many) is
// refused before anything is written; nothing is stored changed with a good status.
class TextWrites : public RoundTrip {};

TEST_P(TextWrites, ATextTheDeviceCannotHoldIsRefusedAndTheDeviceKeepsItsOwn) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().type, nullptr));
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);
    ASSERT_NO_FATAL_FAILURE(Select(0));
    std::vector<const Described*> texts;
    const std::vector<Described> registers = hv::testing::DescribedHolding(ini);
    for (const Described& r : registers)
        if ((r.type == "PCKSTR6" || r.type == "STR32") && !(r.flags & kNotUploaded))
            texts.push_back(&r);
    ASSERT_FALSE(texts.empty());
    for (const Described* r : texts) {
        SCOPED_TRACE(r->id);
        const bool packed = r->type == "PCKSTR6";
        const std::u16string bad[] = {packed ? u"T\u00C4NK-\u00DC1" : u"A\u20ACB", u"\u50A8\u7F50",
                                      std::u16string(packed ? 9 : 33, u'A')};
        const std::vector<unsigned> held = Words(r->number, r->width);
        for (const std::u16string& text : bad) {
            const std::vector<LONG> codes =
                Write(Group({r->id}), {Variant(std::u16string_view(text))});
            ASSERT_EQ(codes.size(), 1u);
            EXPECT_EQ(codes[0], LONG(E_SM_OUT_OF_LIMIT)) << hv::FromUtf16(text);
            EXPECT_EQ(Words(r->number, r->width), held);
        }
        const std::vector<LONG> good =
            Write(Group({r->id}), {Variant(std::u16string_view(u"TANK-1"))});
        EXPECT_EQ(good, std::vector<LONG>{0});
        EXPECT_NE(Words(r->number, r->width), held);
    }
}

// A block of registers that the device takes but for one value: the others are written, and
// each register has its own answer.
class RefusedInBlock : public RoundTrip {};

TEST_P(RefusedInBlock, TheDeviceRefusingOneValueKeepsNoNeighbourUnwritten) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().type, nullptr));
    ASSERT_EQ(Sim("freeze 10"), "ok\n");
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);
    const std::vector<Described> registers = hv::testing::DescribedHolding(ini);
    std::vector<const Described*> run;  // three ranged floats, one after the other
    for (const Described& r : registers) {
        if (r.type != "FLOAT" || Limits(ini, r.id).second.empty() ||
            Limits(ini, r.id).first.empty()) {
            run.clear();
            continue;
        }
        if (!run.empty() && run.back()->number + run.back()->width != r.number) run.clear();
        run.push_back(&r);
        if (run.size() == 3) break;
    }
    ASSERT_EQ(run.size(), 3u) << "no three adjacent ranged floats";
    std::vector<std::string> ids;
    std::vector<Variant> values;
    for (const Described* r : run) {
        ids.push_back(r->id);
        const auto [min, max] = Limits(ini, r->id);
        values.emplace_back(float(std::stod(min)));
    }
    values[1] = Variant(float(std::stod(Limits(ini, run[1]->id).second) * 10 + 1));
    for (const Described* r : run) ASSERT_NO_FATAL_FAILURE(SetWords(r->number, {1, 1}));
    const std::vector<LONG> codes = Write(Group(ids), values);
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0], 0);
    EXPECT_NE(codes[1], 0);
    EXPECT_EQ(codes[2], 0);
    EXPECT_NE(Words(run[0]->number, 2), (std::vector<unsigned>{1, 1}));
    EXPECT_EQ(Words(run[1]->number, 2), (std::vector<unsigned>{1, 1}));
    EXPECT_NE(Words(run[2]->number, 2), (std::vector<unsigned>{1, 1}));
}

// An upload that the device cuts off by falling silent partway: the completion names the
// registers left unwritten, exactly those, and a second upload once the device answers again
// writes the rest.
class PartwayUpload : public RoundTrip {};

TEST_P(PartwayUpload, TheRegistersLeftUnwrittenAreNamedAndASecondUploadWritesThem) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().type, nullptr));
    ASSERT_EQ(Sim("freeze 10"), "ok\n");
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);
    hv::linkhub::Entries hreg;
    ASSERT_EQ(Backup(&hreg), 0);
    const std::vector<Described> registers = hv::testing::DescribedHolding(ini);
    std::vector<const Described*> uploaded;
    for (const Described& r : registers) {
        const std::string value = BakValue(hreg, hv::ToUtf16(r.id).c_str());
        if (value != "<missing>" && !(r.flags & kNotUploaded) &&
            !(r.type == "HARTDATE" && value.empty()))
            uploaded.push_back(&r);
    }
    const hv::testing::RegisterImage backedUp = Images(1)[0];
    for (const Described* r : uploaded) {
        std::vector<unsigned> words = Words(r->number, r->width);
        for (unsigned& w : words) w ^= 0x0101;
        ASSERT_NO_FATAL_FAILURE(SetWords(r->number, words));
    }
    const hv::testing::RegisterImage changed = Images(1)[0];

    // Counted by the upload's own writes: the polls beside it would spend a plain count
    // before the first write on a slow machine.
    ASSERT_EQ(Sim(GetParam().sim == std::string("hartsim") ? "fault silent after 3 cmd 202"
                                                           : "fault silent after 1 fc 16"),
              "ok\n");
    EXPECT_NE(UploadBackup(), 0);
    Events::Event done;
    ASSERT_TRUE(Completion(DISPID_KVREV_UPLOADCFGCOMPLETE, &done));
    const std::vector<std::string> named = Texts(done.args[1]);
    ASSERT_FALSE(named.empty()) << "the upload names nothing it left unwritten";
    ASSERT_EQ(Sim("fault none"), "ok\n");
    const hv::testing::RegisterImage cut = Images(1)[0];
    size_t written = 0;
    for (const Described* r : uploaded) {
        const bool left = std::find(named.begin(), named.end(), r->id) != named.end();
        EXPECT_EQ(cut.at(r->id), left ? changed.at(r->id) : backedUp.at(r->id))
            << r->id << (left ? " named as not written" : " not named");
        written += !left;
    }
    EXPECT_GT(written, 0u) << "silent before the first write";

    ASSERT_EQ(UploadBackup(), 0);
    const hv::testing::RegisterImage after = Images(1)[0];
    for (const Described* r : uploaded) EXPECT_EQ(after.at(r->id), backedUp.at(r->id)) << r->id;
}

// The demonstration's lines: three transmitters on one HART line, two gauges on one Modbus
// line. Each device's backup and upload leaves it and its neighbours as they were.
class SharedLine : public RoundTrip {};

TEST_P(SharedLine, EachDevicesUploadLeavesItAndItsNeighboursBitForBit) {
    if (GetParam().sim == std::string("hartsim"))
        neighbours = {{"vrn", "1", "2L0"}, {"klt", "2", "2D0"}};
    else
        neighbours = {{"prn", "2", "2A0"}};
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().type, nullptr));
    for (size_t k = 0; k <= neighbours.size(); ++k) {
        SCOPED_TRACE("Tank" + std::to_string(k + 1));
        ASSERT_NO_FATAL_FAILURE(Select(k));
        ASSERT_NO_FATAL_FAILURE(BackupChangeUpload(neighbours.size() + 1));
    }
}

// A register that never comes good (a date no calendar has) ends the backup once the others
// came, well within the whole bound: the file keeps the others and lacks only that one, and
// the completion says the file is incomplete.
class StalledBackup : public RoundTrip {};

TEST_P(StalledBackup, ARegisterThatNeverComesIsLeftOutAndTheBackupEnds) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().type, nullptr));
    const std::vector<Described> registers = hv::testing::DescribedHolding(ini);
    const Described* date = nullptr;
    for (const Described& r : registers)
        if (r.type == "HARTDATE" && !(r.flags & kNotBackedUp)) date = &r;
    ASSERT_TRUE(date);
    ASSERT_NO_FATAL_FAILURE(SetWords(date->number, {13 * 256 + 40, 121}));  // 40 of month 13
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);

    const auto start = std::chrono::steady_clock::now();
    hv::linkhub::Entries hreg;
    EXPECT_EQ(Backup(&hreg), LONG(E_SM_ITEM_NOT_FOUND));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(300));
    size_t kept = 0;
    for (const Described& r : registers) {
        if (r.flags & kNotBackedUp) continue;
        const bool there =
            std::find(hreg.names.begin(), hreg.names.end(), hv::ToUtf16(r.id)) != hreg.names.end();
        EXPECT_EQ(there, &r != date) << r.id;
        kept += there;
    }
    EXPECT_GT(kept, 10u);
    hv::linkhub::CBakFile bak;
    ASSERT_EQ(bak.Open((cfg / "Tank1.bak").string()), S_OK);
    hv::linkhub::Entries info;
    ASSERT_EQ(bak.List(u"[INFO]", &info), S_OK);
    EXPECT_EQ(BakValue(info, u"Registers_Not_Read"), date->id);
}

// A device that falls silent before the backup's first value fails the backup once a minute
// has brought nothing, not at the ten minutes a slow line may need for everything.
TEST_P(StalledBackup, ADeviceSilentFromTheStartFailsTheBackupWithinTheStallBound) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().type, nullptr));
    ASSERT_EQ(device->Connect(), S_OK);
    ASSERT_EQ(device->SetIniFileName(), S_OK);
    ASSERT_EQ(sim->Command("fault silent"), "ok\n");

    const auto start = std::chrono::steady_clock::now();
    hv::linkhub::Entries hreg;
    const LONG hr = Backup(&hreg);
    EXPECT_NE(hr, -1) << "the backup did not end";
    EXPECT_NE(hr, LONG(S_OK));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(300));
    EXPECT_TRUE(hreg.names.empty());
}

INSTANTIATE_TEST_SUITE_P(Families, RoundTrip, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Demonstration, RoundTrip, ::testing::ValuesIn(kDemonstration),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Demonstration, SharedLine,
                         ::testing::Values(kDemonstration[0], kDemonstration[3]),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Demonstration, TextWrites,
                         ::testing::Values(kDemonstration[1], kDemonstration[3]),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Gauges, RefusedInBlock,
                         ::testing::Values(kDemonstration[3], kDemonstration[4]),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Demonstration, PartwayUpload,
                         ::testing::Values(kDemonstration[0], kDemonstration[3]),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Transmitter, StalledBackup, ::testing::Values(kFamilies[0]),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#pragma GCC visibility pop
