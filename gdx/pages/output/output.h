// frm_Output: the output page of the active device on the page frame: the HART variable
// assignment with damping and start-up behaviour (tab 0), the two 4-20 mA analog outputs with
// their source, range, alarm modes, currents and limits (tabs 1 and 2), and the temperature
// sensors (tab 3). Six read groups "OUTPUT1" to "OUTPUT8": a main and a range group for each
// output, one for the sensors and one for the variables. An output's source decides what its
// range boxes mean: on the Ysolde and Brask families each source has its own range registers,
// on the Kelt and Vorn families the source gives the unit of one fixed pair. UI thread only.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVariant>

#include <array>
#include <optional>

#include "gdx/model/videvice.h"
#include "gdx/pages/devicepage.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
class ctx_GDXComboBox;
class ctx_GDXCheckBox;
class ctx_GDXLabel;
class ctx_GDXImage;
class ctx_GDXUpDown;
}  // namespace hv::widgetpack

namespace gdx::pages {

class frm_LoopTest;

// The read groups by index into Groups.
enum OutputGroup { kAO1Group, kAO1RangeGroup, kAO2Group, kAO2RangeGroup, kTempGroup, kVarAssign };

// One row of the sources of the Ysolde and Brask families: the range registers of a source,
// their unit type and their defaults.
struct OutputSourceRow {
    std::string HiRangeTag, LoRangeTag;
    std::int32_t UnitType = 11;
    RegisterDefaults HiDefaults, LoDefaults;
};

class frm_Output : public DevicePage {
    Q_OBJECT
public:
    explicit frm_Output(QWidget* parent = nullptr);
    ~frm_Output() override;

    // The controls and state of one analog output (index 0 is output 1). The names of the
    // controls are the page's: "ctx_cboAO1OutputSource" and so on.
    struct Output {
        hv::widgetpack::ctx_GDXLabel* lblOutputSource;
        hv::widgetpack::ctx_GDXComboBox* cboOutputSource;
        hv::widgetpack::ctx_GDXTextBox* txtUpperRange;
        hv::widgetpack::ctx_GDXTextBox* txtLowerRange;
        hv::widgetpack::ctx_GDXLabel* lblAlarmMode;
        hv::widgetpack::ctx_GDXComboBox* cboAlarmMode;
        hv::widgetpack::ctx_GDXCheckBox* chkAlarmDisable;
        hv::widgetpack::ctx_GDXComboBox* cboAlarmModeFailure;
        hv::widgetpack::ctx_GDXTextBox* txtOutputCurrent;
        hv::widgetpack::ctx_GDXImage* imgStatus;
        hv::widgetpack::ctx_GDXTextBox* txtHighSatCurrent;
        hv::widgetpack::ctx_GDXTextBox* txtLowSatCurrent;
        hv::widgetpack::ctx_GDXTextBox* txtElapsedTime;
        hv::widgetpack::ctx_GDXTextBox* txtHighSatLimit;  // hidden; its label shows it
        hv::widgetpack::ctx_GDXTextBox* txtLowSatLimit;
        hv::widgetpack::ctx_GDXTextBox* txtUSL;
        hv::widgetpack::ctx_GDXTextBox* txtLSL;
        QWidget* lblAlarmCurrents;  // the caption of the two labels below
        QLabel* lblHighSatLimit;
        QLabel* lblLowSatLimit;
        QLabel* picAnalogOut;  // the alarm-mode picture; its picture: the file or "Default"
        QPushButton* imgNotAvailable;
        QLineEdit* txtUSLDummy;
        QLineEdit* txtLSLDummy;
        QPushButton* cmdAoutAdvanced;
        QGroupBox* fmCalibrateAout;
        QPushButton* cmdLoopTest;
        QPushButton* cmdCalibrateDAC;

        binding::MultiControlTag AlarmTag;  // AO1AlarmTag / AO2AlarmTag
        bool Advanced = false;
        bool RangeSaved = false;
        // The source the range group was made for: a delivery of the same source again (its
        // quality came back, a second callback) keeps the range and what the user typed.
        std::int32_t RangeSource = -1;
        std::array<QVariant, 4> SavedRange;  // upper, lower, upper and lower sensor limit
        int Channel = 0;
        int Group = kAO1Group, RangeGroup = kAO1RangeGroup;
        int Tab() const { return Channel + 1; }
    };
    std::array<Output, 2> AO;

    // Tab 0.
    hv::widgetpack::ctx_GDXLabel* ctx_lblPV;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboPV;
    hv::widgetpack::ctx_GDXLabel* ctx_lblSV;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboSV;
    hv::widgetpack::ctx_GDXLabel* ctx_lblTV;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboTV;
    hv::widgetpack::ctx_GDXLabel* ctx_lbl4V;
    hv::widgetpack::ctx_GDXComboBox* ctx_cbo4V;
    hv::widgetpack::ctx_GDXLabel* ctx_lblDampingValue;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtDampingValue;
    hv::widgetpack::ctx_GDXLabel* ctx_lblStartupOperationMode;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboStartupOperationMode;
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkSuppressAlarm;
    QLabel* lbl_VarAssgnInfo;
    QLabel* lbl_SuppressLabel;
    QLabel* lbl_StartupOperationModeInfo;
    // Tab 3.
    hv::widgetpack::ctx_GDXUpDown* ctx_updTempNumberOfSensors;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboTempSensorType;
    std::array<hv::widgetpack::ctx_GDXLabel*, 6> ctx_lblTempSensor;
    std::array<hv::widgetpack::ctx_GDXTextBox*, 6> ctx_txtTempSensor;
    std::array<hv::widgetpack::ctx_GDXImage*, 6> ctx_imgTempSensor;

    // ---- page state ----
    bool b_FormLoaded = false;
    bool b_ReadDone = false;
    binding::MultiControlTag SuppressAlarmTag;
    std::vector<OutputSourceRow> OutputSourceTable;  // Ysolde and Brask only

    // ---- the page's procedures, public for the tests ----
    void s_CheckHardware();
    void s_GetOutputSourceUnit(Output& o);
    void s_GetUnitsForUserDefined();
    void s_LoadAlarmModePic(Output& o);
    void s_CreateRangeGroup(Output& o);
    bool RangeBoundToSource(const Output& o) const;
    // The factory alarm currents as the hidden entries show them, each with its unit.
    static void ShowAlarmCurrents(Output& o);
    void OutputSourceChange(Output& o);
    void cmd_AoutAdvanced_Click(Output& o);
    void cmd_CalibrateDAC_Click(Output& o);
    void cmd_LoopTest_Click(Output& o);
    void SensorCountRule(std::int32_t n);

protected:
    PageLists TabLists(int tab, bool forStore) override;
    std::vector<QWidget*> TabOrder(int tab) override;
    void BeforeBinding() override;
    void AfterBinding() override;
    // The page stands as tall as its rows from the first visit on.
    void AfterFirstVisit() override { FitToTabs(); }
    bool TabVisible(int tab, bool supported) override;
    void GroupValues(int group) override;
    void TabChange(int tab) override;
    void ReadOnline(int tab) override;
    void ReadOffline(int tab) override;
    void StoreTab(int tab) override;

private:
    void BuildControls();
    void BuildOutput(Output& o);
    void ConnectOutput(Output& o);
    void BuildTemperature();
    std::string DeviceType() const;  // lower case
    bool KeltOrVorn() const;
    bool YsoldeOrBrask() const;
    void BindToSource(hv::widgetpack::ctx_GDXTextBox* box, bool upper, Output& o);
    void ReadRangeBoxes(Output& o);
    void ReadAlarmRecord(binding::MultiControlTag& page, const binding::MultiControlTag& read,
                         hv::widgetpack::ctx_GDXCheckBox* box);
    void MergeCheckBox(binding::MultiControlTag& tag, hv::widgetpack::ctx_GDXCheckBox* box);
    void EnableVariableChoice();
    std::array<hv::widgetpack::ctx_GDXTextBox*, 4> FourBoxes(const Output& o) const;

    std::array<std::optional<bool>, 4> m_hardwareTab;  // s_CheckHardware's word on a tab
};

}  // namespace gdx::pages

#pragma GCC visibility pop
