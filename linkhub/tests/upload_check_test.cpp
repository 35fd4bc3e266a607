// The check of a file before an upload, on a shipped description: the lines it refuses, why,
// and the ones it takes, leaves out or passes over.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "linkhub/cfg_file.h"
#include "linkhub/ini_reader.h"
#include "linkhub/register_defs.h"
#include "linkhub/upload_check.h"
#include "linkhub/value_conv.h"
#include "platform/win/codepage.h"
#include "testing/described_registers.h"
#include "testing/root.h"

#pragma GCC visibility push(hidden)

namespace {

namespace fs = std::filesystem;
using namespace hv::linkhub;

// The tests name hardly any register themselves: First picks one of a wanted type from the shipped
// description, Backup wraps register lines into the text of a backup, Write stores a text as a
// file and Check runs the check on it for the family VRN.
class UploadCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        hv::testing::StageRoot();
        ASSERT_EQ(hv::testing::RegisterModule("profilestore.so"), 0);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ini = hv::testing::BuildDir() / "shared" / "vrn2L0.ini";
        ASSERT_EQ(description.Load(ini.string()), S_OK);
        folder = hv::testing::Root() / "check";
        fs::create_directories(folder);
    }
    void TearDown() override {
        description.Release();
        CoUninitialize();
    }
    // The first uploadable register of the type, with its limits as the description has them.
    struct Reg {
        std::string id, min, max;
    };
    // With ranged true the register must have both limits, with false at least one of them is
    // empty or -999. With aroundZero the limits must also lie on both sides of zero. If nothing
    // fits, the test is marked failed but goes on with empty texts.
    Reg First(const std::string& type, bool ranged, bool aroundZero = false) {
        for (const auto& r : hv::testing::DescribedHolding(ini)) {
            // Either of the bits 16 and 32 takes a register out of the choice.
            if (r.type != type || (r.flags & 48)) continue;
            std::vector<std::u16string> v;
            // The minimum is element 1 and the maximum element 2; with fewer than three elements
            // the reads below would run past the end.
            if (FAILED(DefaultValues(description, true, hv::ToUtf16(r.id), &v)) || v.size() < 3)
                continue;
            const std::string min = hv::FromUtf16(v[1]), max = hv::FromUtf16(v[2]);
            if (aroundZero && !(std::atof(min.c_str()) < 0 && std::atof(max.c_str()) > 0)) continue;
            if (ranged == (!min.empty() && min != "-999" && !max.empty() && max != "-999"))
                return {r.id, min, max};
        }
        ADD_FAILURE() << "no " << type << " register";
        return {};
    }
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path p = folder / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string Backup(const std::string& hreg, bool complete = true,
                       const std::string& type = "VRN") {
        return "[INFO]\r\nDeviceTag=Tank1\r\nDeviceType=" + type + "\r\nVersion=2L0\r\n\r\n" +
               "[HREG]\r\n" + hreg + "\r\n[IREG]\r\n\r\n[ATC]\r\n\r\n" +
               (complete ? "[END]\r\nComplete=1\r\n" : "");
    }
    // Refused lines are a result, not a failure: the call itself returns S_OK and the verdict is
    // in the struct.
    UploadCheck Check(const std::string& path, UploadSource source) {
        UploadCheck c;
        EXPECT_EQ(CheckUploadFile(path, source, u"VRN", description, &c), S_OK);
        return c;
    }

    DeviceIniReader description;
    fs::path ini, folder;
};

TEST_F(UploadCheckTest, EveryValueTheDescriptionDoesNotAllowIsRefusedWithItsReason) {
    const Reg ranged = First("FLOAT", true);
    const Reg word = First("WORD", true);
    const Reg list = First("ENUM", true);
    const Reg tag = First("PCKSTR6", false);
    const Reg longTag = First("STR32", false);
    const Reg date = First("HARTDATE", false);
    const double above = std::stod(ranged.max) + 1;
    // The texts first and second go with the reason: the limits for Range, the offending character
    // for Character, the greatest length for TooLong. The limits are the register's own unless the
    // value can't fit the type at all: 1e39 is beyond a float and 70000 beyond 16 bits, so these
    // report the type's limits. PCKSTR6 packs characters of 6 bits into 6 bytes, hence at most 8.
    struct Case {
        std::string id, value;
        Refusal why;
        std::string first, second;
    } cases[] = {
        {ranged.id, "", Refusal::Empty, "", ""},
        {ranged.id, "abc", Refusal::NotNumber, "", ""},
        {ranged.id, "12abc", Refusal::NotNumber, "", ""},
        {ranged.id, "1.2.3", Refusal::NotNumber, "", ""},
        {ranged.id, std::to_string(above), Refusal::Range, ranged.min, ranged.max},
        {ranged.id, "inf", Refusal::Range, ranged.min, ranged.max},
        {ranged.id, "1e39", Refusal::Range, "-3.40282347e+38", "3.40282347e+38"},
        {word.id, "7.5", Refusal::NotNumber, "", ""},
        {word.id, "70000", Refusal::Range, "-32768", "65535"},
        {list.id, "77", Refusal::Range, list.min, list.max},
        {tag.id,
         "T\xC4NK-\xDC"
         "1",
         Refusal::Character, "\xC4", ""},
        {tag.id, "TANK-0001", Refusal::TooLong, "8", ""},
        {longTag.id,
         "A\x80"
         "B",
         Refusal::Character, "\x80", ""},
        {longTag.id, std::string(33, 'A'), Refusal::TooLong, "32", ""},
        {date.id, "the 40th", Refusal::NotDate, "", ""},
    };
    std::string hreg;
    // The same register stands on several lines, and each line is judged for itself, so there are
    // as many refusals as cases.
    for (const Case& c : cases) hreg += c.id + "=" + c.value + "\r\n";
    const UploadCheck check = Check(Write("bad.bak", Backup(hreg)), UploadSource::Backup);
    ASSERT_EQ(check.refused.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const RefusedLine& r = check.refused[k];
        SCOPED_TRACE(cases[k].id + "=" + cases[k].value);
        EXPECT_EQ(r.line, int(7 + k));  // the [HREG] lines start at line 7
        EXPECT_EQ(hv::FromUtf16(r.identifier), cases[k].id);
        EXPECT_EQ(r.why, cases[k].why);
        EXPECT_EQ(hv::FromUtf16(r.first), cases[k].first);
        EXPECT_EQ(hv::FromUtf16(r.second), cases[k].second);
    }
    // The client gets each as the register, the line and the reason with its texts.
    EXPECT_EQ(hv::FromUtf16(RefusalEntry(check.refused[0])), ranged.id + "\t7\tEMPTY\t\t\t");
}

TEST_F(UploadCheckTest, WhatTheDescriptionAllowsIsTakenAndWhatNoUploadWritesIsPassedOver) {
    const Reg ranged = First("FLOAT", true);
    // The limits must enclose zero, since -0.000000 and 1e-45 are given to this register below.
    const Reg open = First("FLOAT", true, true);
    const Reg list = First("ENUM", true);
    const Reg tag = First("PCKSTR6", false);
    const Reg date = First("HARTDATE", false);
    // The maximum itself counts as inside the range, the NaN forms pass although the registers
    // have limits, and the lower-case tag is taken. 1e-45 is a denormal float and is not refused
    // as too small. The last three lines are a date without a value, a command register and an
    // unknown name.
    const std::string hreg = ranged.id + "=" + ranged.max + "\r\n" + ranged.id + "=nan\r\n" +
                             open.id + "=-nan\r\n" + open.id + "=nan(0x7FC00001)\r\n" + open.id +
                             "=-0.000000\r\n" + open.id + "=1e-45\r\n" + list.id + "=" + list.min +
                             "\r\n" + tag.id + "=tank-1\r\n" + date.id + "=\r\n" +
                             "Cmd-Parameter0=65000\r\nNo-SuchRegister=1\r\n";
    const UploadCheck check = Check(Write("good.bak", Backup(hreg)), UploadSource::Backup);
    EXPECT_TRUE(check.refused.empty()) << hv::FromUtf16(RefusalEntry(check.refused[0]));
    // A whole 16-bit register read signed, as a server gives its upper half, is its own value.
    std::string word;
    for (const auto& r : hv::testing::DescribedHolding(ini)) {
        std::vector<std::u16string> v;
        if (word.empty() && r.type == "WORD" && !(r.flags & 48) &&
            SUCCEEDED(DefaultValues(description, true, hv::ToUtf16(r.id), &v)) && v.size() > 2 &&
            v[2] == u"65535")
            word = r.id;
    }
    ASSERT_FALSE(word.empty());
    // The result is true when there is a refusal. -27648 is the 16-bit image 0x9400, which
    // unsigned is 37888 and within 65535; -32769 is one below what 16 signed bits hold.
    EXPECT_FALSE(CheckRegisterValue(description, hv::ToUtf16(word), u"-27648"));
    EXPECT_TRUE(CheckRegisterValue(description, hv::ToUtf16(word), u"-32769"));
    ASSERT_EQ(check.lines.size(), 11u);
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(check.lines[k].use, LineUse::Write) << k;
    EXPECT_EQ(check.lines[8].use, LineUse::Skip);      // a date never set
    EXPECT_EQ(check.lines[9].use, LineUse::Skip);      // a command register
    EXPECT_EQ(check.lines[10].use, LineUse::Unknown);  // named, not written
}

TEST_F(UploadCheckTest, ABackupCutShortOrOfAnotherFamilyIsRefusedWhole) {
    const Reg open = First("FLOAT", true, true);
    // The first cut leaves the register line as id=2, which looks like a complete value; the
    // missing end mark is what shows that the rest is lost.
    const std::string whole = Backup(open.id + "=2.000000\r\n");
    // Cut inside its last register line, and cut before its end mark.
    for (size_t cut : {whole.find("2.000000") + 1, whole.find("[END]") - 2}) {
        SCOPED_TRACE(cut);
        const UploadCheck check =
            Check(Write("cut.bak", whole.substr(0, cut)), UploadSource::Backup);
        ASSERT_EQ(check.refused.size(), 1u);
        EXPECT_EQ(check.refused[0].why, Refusal::Incomplete);
        EXPECT_GT(check.refused[0].line, 0);
    }
    const UploadCheck cut =
        Check(Write("cut.bak", whole.substr(0, whole.find("2.000000") + 1)), UploadSource::Backup);
    // The refusal points at the last line that is left, here the only register line, and carries
    // its whole text as the value.
    EXPECT_EQ(cut.refused[0].line, 7);
    EXPECT_EQ(hv::FromUtf16(cut.refused[0].value), open.id + "=2");

    const UploadCheck other =
        Check(Write("other.bak", Backup(open.id + "=2\r\n", true, "KLT")), UploadSource::Backup);
    // A foreign family gives one refusal for the whole file: value is the family found and first
    // the one expected.
    ASSERT_EQ(other.refused.size(), 1u);
    EXPECT_EQ(other.refused[0].why, Refusal::Family);
    EXPECT_EQ(hv::FromUtf16(other.refused[0].value), "KLT");
    EXPECT_EQ(hv::FromUtf16(other.refused[0].first), "VRN");
}

TEST_F(UploadCheckTest, AConfigurationFileIsCheckedAsTheUploadWritesIt) {
    const Reg ranged = First("FLOAT", true);
    const Reg word = First("WORD", true);
    // A [NEW] line replaces its [UPLOADED] one; a line without "=" is no line of the file.
    const std::string text = "[INFO]\r\nDeviceType=vrn\r\n\r\n[OPTION]\r\n\r\n[NEW]\r\n" +
                             ranged.id + "=" + ranged.min + "\r\n" + word.id +
                             "=\r\n\r\n[UPLOADED]\r\n" + ranged.id + "=abc\r\nhand edit\r\n";
    const UploadCheck check = Check(Write("hand.cfg", text), UploadSource::Config);
    ASSERT_EQ(check.refused.size(), 2u);
    EXPECT_EQ(check.refused[0].why, Refusal::Syntax);
    EXPECT_EQ(check.refused[0].line, 12);
    EXPECT_EQ(check.refused[1].why, Refusal::Empty);
    EXPECT_EQ(check.refused[1].line, 8);
    ASSERT_EQ(check.lines.size(), 1u);
    EXPECT_EQ(hv::FromUtf16(check.lines[0].value), ranged.min);
}

// Every float's file text gives it back bit for bit, whatever it is.
TEST(FloatText, EveryFloatComesBackBitForBit) {
    // Bit images spell out what a plain float literal can't, such as the sign and payload of a
    // NaN.
    const std::uint32_t images[] = {
        0x7FC00000u,
        0xFFC00000u,
        0x7FC00001u,
        0x7FFFFFFFu,
        0xFF800001u,  // NaNs
        0x7F800000u,
        0xFF800000u,  // infinities
        0x80000000u,
        0x00000001u,
        0x807FFFFFu,
        0x7F7FFFFFu,
        0xFF7FFFFFu,  // -0, denormals, max
        std::bit_cast<std::uint32_t>(3.14159265f),
    };
    for (std::uint32_t bits : images) {
        hv::Variant v;
        v->vt = VT_R4;
        v->fltVal = std::bit_cast<float>(bits);
        const std::u16string text = VariantToText(*v.Get());
        const hv::Variant back = TextToVariant(text, VT_R4);
        // The bits are compared, not the floats: a NaN is unequal to itself and -0 equals 0, so ==
        // would fail on the one and miss a lost sign on the other.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back->fltVal), bits) << hv::FromUtf16(text);
        // And the upload's check takes the text.
        EXPECT_TRUE(ParseSpecialFloat(hv::FromUtf16(text)) || !std::isnan(v->fltVal));
    }
}

}  // namespace

#pragma GCC visibility pop
