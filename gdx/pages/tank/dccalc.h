// The two dielectric-constant calculators a tank page opens modally and reads back:
// dlg_DCCalc, the new upper-product DC from the actual thickness of the layer (reading the
// device's DC and thickness continuously, writing nothing), and dlg_DCCalcVapor, the DC of
// the gas above the product (air or nitrogen from pressure and temperature, saturated steam
// from its temperature or pressure) in three steps. UI thread only.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <memory>

#include "gdx/binding/binding.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
}

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages {

class dlg_DCCalc : public QDialog {
    Q_OBJECT
public:
    static constexpr std::int32_t kGroupId = 2000;

    explicit dlg_DCCalc(QWidget* parent = nullptr);
    ~dlg_DCCalc() override;

    void Form_Load();
    float fsn_GetDC() const { return sn_ResultDC; }
    void ctx_txtActualThickness_OutputValueChange();
    void cmd_OK_Click();
    void cmd_Cancel_Click();
    void cmd_Help_Click();
    const binding::SmartControlGroup& Group() const { return m_group; }

    hv::widgetpack::ctx_GDXTextBox* ctx_txtUpperProdDC;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtUpperProdThickness;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtActualThickness;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtNewDC;
    QPushButton* cmd_OK;
    QPushButton* cmd_Cancel;
    QPushButton* cmd_Help;

private:
    void Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                  const hv::Variant& items, const hv::Variant& qualities);
    void Unload();

    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    binding::SmartControlGroup m_group;
    std::vector<QMetaObject::Connection> m_events;
    int m_unitsHandler = -1;
    float sn_CalcDC = 0, sn_ResultDC = 0;
};

class dlg_DCCalcVapor : public QDialog {
    Q_OBJECT
public:
    explicit dlg_DCCalcVapor(QWidget* parent = nullptr);

    void Form_Load();
    // -1 unless the user finished with a valid value.
    float fsn_GetVaporDC() const { return m_result; }
    int Step() const { return m_step; }
    float CalculatedValue() const { return m_calculated; }

    void s_SetStep(int step);
    void cmd_Next_Click();
    void cmd_Prev_Click();
    void cmd_Cancel_Click();
    void cmd_Help_Click();
    void cbo_VaporGas_Click();
    void opt_VaporTemperature_Click();
    void opt_VaporPressure_Click();
    // The textChange of an entry box; index 1 saturated water, 2 air or nitrogen.
    void ctx_txtVaporTemperature_textChange(int index);
    void ctx_txtVaporPressure_textChange(int index);

    QComboBox* cbo_VaporGas;
    std::array<QGroupBox*, 3> fm_Step;
    QLabel* lbl_Header;
    QRadioButton* opt_VaporTemperature;
    QRadioButton* opt_VaporPressure;
    // Index 1 (saturated water) and 2 (air or nitrogen); element 0 unused.
    std::array<hv::widgetpack::ctx_GDXTextBox*, 3> ctx_txtVaporTemperature{};
    std::array<hv::widgetpack::ctx_GDXTextBox*, 3> ctx_txtVaporPressure{};
    std::array<QLineEdit*, 3> txt_VaporGas{};
    std::array<QLineEdit*, 3> txt_CalcVaporDC{};
    QPushButton* cmd_Prev;
    QPushButton* cmd_Next;
    QPushButton* cmd_Cancel;
    QPushButton* cmd_Help;

private:
    void s_FixTextBox(hv::widgetpack::ctx_GDXTextBox* box, int kind, double minimum,
                      double maximum);
    void s_CalcDCSaturatedWater();
    void s_CalcPressureSaturatedWater();
    void s_CalcTemperatureSaturatedWater();
    void s_CalcDCAirNitrogen();
    void Show(int index, double eps);
    void TextChange(hv::widgetpack::ctx_GDXTextBox* box, int index, bool temperature);

    int m_step = 0;
    float m_calculated = -1, m_result = -1;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
