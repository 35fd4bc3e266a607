// The two dielectric-constant calculators: the layer-thickness dialog end to end on the
// simulated transmitter, the vapour calculator on its own.
#include <QLineEdit>
#include <QTest>

#include "controls/widgetpack/textbox.h"
#include "gdx/core/settings.h"
#include "gdx/pages/tank/dccalc.h"
#include "gdx/pages/tank/tests/tank_fixture.h"

namespace {

using gdx::Ctx;
using gdx::pages::dlg_DCCalc;
using gdx::pages::dlg_DCCalcVapor;
using hv::widgetpack::ctx_GDXTextBox;

// Types through the inner line edit with key events, so the control handles the text as it would a
// user's. Selecting everything first makes the new text replace the old; an empty text has no keys
// to send, so Delete clears the selection instead.
void Enter(ctx_GDXTextBox* box, const QString& text) {
    QLineEdit* e = box->findChild<QLineEdit*>("txt_TextBox");
    e->selectAll();
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Delete);
    else
        QTest::keyClicks(e, text);
}

double Shown(const ctx_GDXTextBox* box, const char* p = "OutputValue") {
    return box->property(p).toDouble();
}

// The dialog must go before the base class tears down what it works with. Left to the member's
// destructor, it would outlive TearDown().
class LayerDialog : public gdx_tank_test::TankPage {
protected:
    void TearDown() override {
        dialog.reset();
        TankPage::TearDown();
    }
    std::unique_ptr<dlg_DCCalc> dialog;
};

TEST_F(LayerDialog, FollowsTheDeviceUntilTheUserTypesTheActualThickness) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter());
    SetSim("Sip-UpperProductDC", 2);
    SetSim("Standard-UpperProductThickness", 500, "ireg");  // mm
    dialog = std::make_unique<dlg_DCCalc>();
    dialog->Form_Load();
    dialog->show();
    ASSERT_TRUE(Until([&] { return Shown(dialog->ctx_txtActualThickness, "DeviceValue") == 500; }));
    // Until something is typed, the actual thickness equals the measured one, so the ratio is 1
    // and the constant stays at 2.
    EXPECT_NEAR(Shown(dialog->ctx_txtNewDC), 2, 1e-12);
    EXPECT_TRUE(dialog->cmd_OK->isEnabled());

    Enter(dialog->ctx_txtActualThickness, "0.4");  // m
    // The new constant is the old one times the square of measured over actual thickness: 2 * (500
    // / 400)^2 = 3.125. The box takes metres here, but its OutputValue is in millimetres.
    EXPECT_NEAR(Shown(dialog->ctx_txtNewDC), 3.125, 1e-12);
    // Later device values change the result, not the typed thickness.
    SetSim("Standard-UpperProductThickness", 600, "ireg");
    // The new reading arrives with a later read of the device, hence the wait: 2 * (600 / 400)^2 =
    // 4.5.
    ASSERT_TRUE(Until([&] { return std::abs(Shown(dialog->ctx_txtNewDC) - 4.5) < 1e-9; }));
    EXPECT_DOUBLE_EQ(Shown(dialog->ctx_txtActualThickness), 400);

    // A thickness of zero would be the divisor, so there is no result and OK is barred.
    Enter(dialog->ctx_txtActualThickness, "0");
    EXPECT_EQ(dialog->ctx_txtNewDC->property("OutputValue").toString(), "N/A");
    EXPECT_FALSE(dialog->cmd_OK->isEnabled());
    // 2 * (600 / 1200)^2 = 0.5; the dialog hands back a result below 1 as well.
    Enter(dialog->ctx_txtActualThickness, "1.2");
    dialog->cmd_OK_Click();
    EXPECT_FLOAT_EQ(dialog->fsn_GetDC(), 0.5f);
    EXPECT_TRUE(dialog->Group().Created);
    dialog.reset();
    // Destroying the dialog must also remove the callback entry the device keeps under its name.
    EXPECT_FALSE(d->fb_GetCallBackStatus("dlg_DCCalc"));
}

TEST_F(LayerDialog, OffLineTheDialogRefusesToCalculate) {
    ASSERT_NO_FATAL_FAILURE(StartTransmitter(false));
    dialog = std::make_unique<dlg_DCCalc>();
    dialog->Form_Load();
    // Without a connection, loading reports once and creates no read group; the result stays 0
    // after Cancel.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(dialog->Group().Created);
    EXPECT_FALSE(dialog->cmd_OK->isEnabled());
    dialog->cmd_Cancel_Click();
    EXPECT_EQ(dialog->fsn_GetDC(), 0);
}

class VaporDialog : public gdx_tank_test::TankSession {
protected:
    void SetUp() override {
        TankSession::SetUp();
        // The pressures and temperatures expected below are in these units, so they are set before
        // the dialog is created.
        Ctx().o_AppSettings->TemperatureUnit(15);  // °C
        Ctx().o_AppSettings->s_SetUnits(4, 28);    // bar
        dialog = std::make_unique<dlg_DCCalcVapor>();
        dialog->Form_Load();
        dialog->show();
    }
    void TearDown() override {
        dialog.reset();
        TankSession::TearDown();
    }
    // Picks the gas, calls the list's handler and moves on one step. Index 0 is the prompt; index
    // 1 leads to step 10 and index 2 to step 1.
    void Choose(int gas) {
        dialog->cbo_VaporGas->setCurrentIndex(gas);
        dialog->cbo_VaporGas_Click();
        dialog->cmd_Next_Click();
    }
    std::unique_ptr<dlg_DCCalcVapor> dialog;
};

TEST_F(VaporDialog, SaturatedSteamFromItsTemperatureOrItsPressure) {
    EXPECT_FALSE(dialog->cmd_Next->isEnabled());  // the list's prompt
    Choose(2);
    ASSERT_EQ(dialog->Step(), 1);
    // The step opens with a temperature as input and derives the pressure from it. The text box
    // rounds to three decimals, while CalculatedValue() keeps 1.006053.
    EXPECT_NEAR(Shown(dialog->ctx_txtVaporPressure[1]), 1.013, 1e-9);
    EXPECT_EQ(dialog->txt_CalcVaporDC[1]->text(), "1.006");
    EXPECT_NEAR(dialog->CalculatedValue(), 1.006053, 1e-6);

    // The option swaps the roles: the pressure becomes the input and the temperature is looked up,
    // 10 bar giving 179.87 °C.
    dialog->opt_VaporPressure->click();
    Enter(dialog->ctx_txtVaporPressure[1], "10");
    EXPECT_NEAR(Shown(dialog->ctx_txtVaporTemperature[1]), 179.87, 0.005);
    EXPECT_TRUE(dialog->cmd_Next->isEnabled());
    // 1 bar is just below the table's 100 °C: no value.
    Enter(dialog->ctx_txtVaporPressure[1], "1");
    EXPECT_EQ(dialog->txt_CalcVaporDC[1]->text(), "N/A");
    EXPECT_FALSE(dialog->cmd_Next->isEnabled());

    // Coming back to the step makes the temperature the input again.
    dialog->cmd_Prev_Click();
    // Next is enabled again because a gas is still chosen in the list; the missing value concerned
    // only the step just left.
    EXPECT_TRUE(dialog->cmd_Next->isEnabled());
    Choose(2);
    EXPECT_FALSE(dialog->ctx_txtVaporTemperature[1]->property("ReadOnly").toBool());
    Enter(dialog->ctx_txtVaporTemperature[1], "370");
    EXPECT_NEAR(Shown(dialog->ctx_txtVaporPressure[1]), 210.5, 1e-9);
    // On the calculation step, Next accepts the value and makes it available through
    // fsn_GetVaporDC().
    dialog->cmd_Next_Click();
    EXPECT_NEAR(dialog->fsn_GetVaporDC(), 2.54128, 1e-5);
}

TEST_F(VaporDialog, AirAndNitrogenFromPressureAndTemperature) {
    Choose(1);
    ASSERT_EQ(dialog->Step(), 10);
    EXPECT_EQ(dialog->txt_CalcVaporDC[2]->text(), "1.001");
    EXPECT_NEAR(dialog->CalculatedValue(), 1.000537, 1e-6);
    Enter(dialog->ctx_txtVaporPressure[2], "500");  // above 400 bar
    EXPECT_EQ(dialog->txt_CalcVaporDC[2]->text(), "N/A");
    EXPECT_FALSE(dialog->cmd_Next->isEnabled());
    Enter(dialog->ctx_txtVaporPressure[2], "1");
    dialog->cmd_Cancel_Click();  // a valid value, yet nothing is handed back
    // Here -1 means that no value was accepted, whereas the layer dialog returns 0 after Cancel.
    EXPECT_EQ(dialog->fsn_GetVaporDC(), -1);

    // Cancel leaves the dialog object usable, so the same one goes back to the list and on to the
    // next gas.
    dialog->cmd_Prev_Click();
    Choose(3);
    EXPECT_NEAR(dialog->CalculatedValue(), 1.000519, 1e-6);
    dialog->cmd_Next_Click();
    EXPECT_NEAR(dialog->fsn_GetVaporDC(), 1.000519, 1e-6);
}

}  // namespace
