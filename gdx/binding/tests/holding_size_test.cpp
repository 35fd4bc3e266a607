// The holding register table at its largest: a prefix of 1000 registers of the simulated Modbus
// device through busgate, one edited in place, and only that one written.
#include <QLineEdit>
#include <QTest>

#include <cctype>
#include <sstream>

#include "gdx/binding/holding.h"
#include "gdx/binding/tests/binding_fixture.h"
#include "gdx/model/connect.h"

namespace {

constexpr int kRows = 1000;
constexpr int kFirst = 1000;  // the prefix's first register

// The Vorn description with kRows registers of the prefix "Bulk" added. The Vorn driver takes
// a register its own tables do not list for 32 bits at an even number, so the rows are DWORDs.
std::string BulkDescription(const std::string& base) {
    std::ostringstream entries;
    for (int i = 0; i < kRows; ++i)
        entries << "HREG_Entry" << 22 + i << "=0,Bulk-R" << i << ',' << kFirst + 2 * i
                << ",DWORD,,,,,\n";
    std::string text = base;
    const std::string count = "HReg_Num=22";
    const size_t at = text.find(count);
    if (at == std::string::npos) return {};
    text.replace(at, count.size(), entries.str() + "HReg_Num=" + std::to_string(22 + kRows));
    return text;
}

// The words the simulator holds from register `first` on, low word first per row.
std::vector<long> Words(hv::linkhub::testclient::SimProgram& sim, int first, int count) {
    std::vector<long> out;
    for (int at = first; at < first + count; at += 100) {
        std::istringstream in(sim.Command("get hreg " + std::to_string(at) + " " +
                                          std::to_string(std::min(100, first + count - at))));
        std::string ok;
        in >> ok;
        for (long v; in >> v;) out.push_back(v);
    }
    return out;
}

// The registers that the frames since the history was cleared wrote (functions 6 and 16).
std::vector<long> WrittenRegisters(hv::linkhub::testclient::SimProgram& sim) {
    std::istringstream in(sim.Command("history 100000"));
    std::vector<long> out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ok", 0) == 0) break;
        std::string hex;
        for (char c : line.substr(line.find(' ') + 1))
            if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
        if (hex.size() < 8) continue;
        const long function = std::stol(hex.substr(2, 2), nullptr, 16);
        const long reg = std::stol(hex.substr(4, 4), nullptr, 16);
        if (function == 16 && hex.size() >= 12) {
            const long count = std::stol(hex.substr(8, 4), nullptr, 16);
            for (long k = 0; k < count; ++k) out.push_back(reg + k);
        } else if (function == 6) {
            out.push_back(reg);
        }
    }
    return out;
}

using HoldingAtSize = gdx_test::BindingOffline;

TEST_F(HoldingAtSize, ThousandRowsReadEditOneStoreOnlyThatOne) {
    const std::string text =
        BulkDescription(gdx_test::ReadAll(hv::testing::SmallDescription("vrn2A0.ini")));
    ASSERT_FALSE(text.empty());
    std::ofstream(ini / "vrn2A0.ini", std::ios::binary | std::ios::trunc) << text;

    std::unique_ptr<hv::linkhub::testclient::SimProgram> sim;
    ASSERT_NO_FATAL_FAILURE(
        StartModbus(sim, "type=vrn,address=7,ini=" + (ini / "vrn2A0.ini").string()));
    // The simulator's command line is short: fifty rows at a time.
    for (int i = 0; i < kRows; i += 50) {
        std::string values = "set hreg " + std::to_string(kFirst + 2 * i);
        for (int k = i; k < i + 50; ++k) values += " " + std::to_string(20000 + k) + " 0";
        ASSERT_EQ(sim->Command(values), "ok\n");
    }

    ASSERT_EQ(user->fl_LoadDevices(), 0);
    gdx::DeviceIdentity id = IdentifyModbus();
    ASSERT_TRUE(id.Found);
    gdx::SetSession(std::move(user));
    std::int16_t online = 1;
    std::string name = "Vorn7";
    gdx::gs_AddNewDevice(online, id, name);
    gdx::cls_User& session = gdx::o_User();
    ASSERT_EQ(session.DeviceCount(), 1);
    ASSERT_TRUE(session.fo_GetDeviceFromList(1)->DeviceState());
    session.SetActiveDevice(1);

    auto table = std::make_unique<gdx::binding::Frm_Holding>();
    table->AskUnstoredChanges = [] { return true; };
    table->show();
    const int bulk = table->Ctx_RegStartPrefix->findData("Bulk");
    ASSERT_GE(bulk, 0);
    table->Ctx_RegStartPrefix->setCurrentIndex(bulk);
    table->Cmd_Read_Click();
    QTableWidget* g = table->ctx_MSFlexHolding;
    std::string all;
    for (const std::string& b : boxes) all += b + "\n";
    ASSERT_EQ(g->rowCount(), kRows) << all;

    // Every row shows its own register's value.
    const auto allShown = [&] {
        for (int r = 0; r < kRows; ++r)
            if (g->item(r, 2)->text() != QString::number(20000 + r)) return false;
        return true;
    };
    const bool shown = hv::forms::WaitFor(allShown, std::chrono::seconds(120),
                                          &gdx::Ctx().gb_EndProgram) == hv::forms::WaitResult::Done;
    std::string missing;
    for (int r = 0; r < kRows && missing.size() < 200; ++r)
        if (g->item(r, 2)->text() != QString::number(20000 + r))
            missing += " " + std::to_string(r) + "=" + g->item(r, 2)->text().toStdString();
    ASSERT_TRUE(shown) << missing;
    for (int r : {0, 499, kRows - 1}) {
        EXPECT_EQ(g->item(r, 0)->text().toInt(), kFirst + 2 * r);
        EXPECT_EQ(g->item(r, 1)->text(), "Bulk-R" + QString::number(r));
    }

    const int row = 500;
    g->setFocus();
    g->setCurrentCell(row, 2);
    QTest::keyClick(g, Qt::Key_F2);
    ASSERT_TRUE(table->Txt_EditHReg->isVisible());
    table->Txt_EditHReg->selectAll();
    QTest::keyClicks(table->Txt_EditHReg, "4321");
    QTest::keyClick(table->Txt_EditHReg, Qt::Key_Return);
    for (int r = 1; r <= kRows; ++r) ASSERT_EQ(table->RowModified(r), r == row + 1) << r;

    ASSERT_EQ(sim->Command("clearhistory"), "ok\n");
    table->Cmd_Store_Click();
    // One write of the edited row's two words, none of another row; register 0 is the device's
    // write mode, opened and closed around the write.
    std::vector<long> written = WrittenRegisters(*sim);
    std::erase(written, 0);
    EXPECT_EQ(written, (std::vector<long>{kFirst + 2 * row, kFirst + 2 * row + 1}));
    // Every word of the prefix and two beyond it: only the edited row's changed.
    const std::vector<long> after = Words(*sim, kFirst, 2 * kRows + 2);
    ASSERT_EQ(after.size(), size_t(2 * kRows + 2));
    for (int r = 0; r < kRows; ++r) {
        EXPECT_EQ(after[size_t(2 * r)], r == row ? 4321 : 20000 + r) << r;
        EXPECT_EQ(after[size_t(2 * r + 1)], 0) << r;
    }
    EXPECT_EQ(after[size_t(2 * kRows)], 0);
    EXPECT_EQ(after[size_t(2 * kRows + 1)], 0);
    EXPECT_FALSE(table->RowModified(row + 1));
    table.reset();
    gdx::SetSession(nullptr);
}

}  // namespace
