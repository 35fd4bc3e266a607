// frm_Tank: the tank page of the non-guided families YSL, BSK and KLT on the page frame: the
// antenna (YSL/BSK and KLT each their own tab), the tank geometry with still pipe and offsets,
// the process conditions with the product's dielectric-constant range, and the volume
// calculation with the strapping table. Five tabs, one read group each, "frm_Tank0" to
// "frm_Tank40" with the ids 2400 to 2404. The drawings of the antenna and the tank follow the
// chosen types; the three Advanced panels are remembered per user. UI thread only.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <string>

#include "gdx/pages/devicepage.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
class ctx_GDXComboBox;
class ctx_GDXCheckBox;
class ctx_GDXLabel;
}  // namespace hv::widgetpack

namespace gdx::pages {

class VolumeCalculation;

// The drawing of an antenna type and what it marks and enables.
struct AntennaPicture {
    std::string file;  // after the family prefix
    int holdOffTop = 75;
    bool pipeMark = false;  // the pipe-diameter mark shown (at Top 132)
    bool pipeDiameter = false;
    bool connectionLength = false;
};
AntennaPicture YsoldeBraskAntenna(std::int32_t antennaType);
// The KLT drawing without still-pipe measurement.
AntennaPicture KeltAntenna(std::int32_t antennaType);

// The tank drawing (a file of the images folder) and its label rows; nothing for a tank or
// bottom type the drawings do not have.
struct TankPicture {
    std::string file;
    int rTop = 0;
    int cTop = 0;
};
std::optional<TankPicture> TankPictureOf(const std::string& deviceType, bool pipeMeasurement,
                                         std::int32_t tankType, std::int32_t bottomType,
                                         bool advanced);

class frm_Tank : public DevicePage {
    Q_OBJECT
public:
    explicit frm_Tank(QWidget* parent = nullptr);
    ~frm_Tank() override;

    static constexpr int kGroupBase = 2400;

    // Pictures and panels.
    void cmd_Antenna1Advanced_Click();
    void cmd_GeomAdvanced_Click();
    void cmd_Antenna2Advanced_Click();
    void ctx_cboAntennaType_OutputValueChange();
    void ctx_cboAntennaType2_OutputValueChange();
    void ctx_cboTankType_OutputValueChange();
    void ctx_cboTankBottomType_OutputValueChange();
    void ctx_chkEnablePipeMeas_OutputValueChange();
    void s_LoadTankPicture(bool b_Advanced);

    // The tab's lists, as the binding procedures take them.
    PageLists s_CreateControlArray(int i_Tab);

    // ---- controls ----
    // Tab 0.
    hv::widgetpack::ctx_GDXComboBox* ctx_cboAntennaType;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtStillPipeDiameter;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtHoldOffDistance;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtTankConnectionLength;
    QLabel* pic_Antenna;
    QLabel* lbl_PicHoldOff;
    QLabel* lbl_PicPipeDia;
    QPushButton* cmd_Antenna1Advanced;
    QGroupBox* fm_AntennaAdvanced;
    // Tab 1.
    hv::widgetpack::ctx_GDXComboBox* ctx_cboTankType;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboTankBottomType;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtTankHeight;
    QGroupBox* fm_Enablestillpipe;
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkEnablePipeMeas;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtPipeDiameter;
    QGroupBox* fm_GeomAdvanced;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtMinimumOffsetLevel;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtCalibrationDistance;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtDistanceOffset;
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkNegativeZero;
    QLabel* pic_TankGeometry;
    QLabel* lbl_PicG;
    QLabel* lbl_PicR;
    QLabel* lbl_PicC;
    QPushButton* cmd_GeomAdvanced;
    // Tab 2.
    QGroupBox* fm_ProcessCond;
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkFoam;
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkRapidLevelChanges;
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkTurbulantSurface;
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkSolidProduct;
    QGroupBox* fm_Misc;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboDiElectricConstant;
    // Tab 3.
    VolumeCalculation* fm_Volume;
    // Tab 4.
    hv::widgetpack::ctx_GDXComboBox* ctx_cboAntennaType2;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboAntennaExtension;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtHoldOffDistance2;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtTankConnectionLength2;
    hv::widgetpack::ctx_GDXLabel* ctx_lblDeviceModel;
    QLineEdit* txt_DeviceModel;
    QLabel* pic_Antenna2;
    QLabel* lbl_PicHoldOff2;
    QLabel* lbl_PicPipeDia2;
    QPushButton* cmd_Antenna2Advanced;
    QGroupBox* fm_AntennaAdvanced2;

    // ---- page state ----
    bool b_AdvStateAntenna1 = false, b_AdvStateGeometry = false, b_AdvStateAntenna2 = false;
    binding::MultiControlTag t_UsedHoldOff, t_TankPresentation, t_TankConfig, t_TankEnvironment;

protected:
    PageLists TabLists(int tab, bool forStore) override;
    std::vector<QWidget*> TabOrder(int tab) override;
    void AfterBinding() override;
    // The volume tab's frames show by the method the device holds, after the first read.
    void AfterFirstVisit() override { FitToTabs(); }
    void GroupValues(int group) override;
    void ReadOnline(int tab) override;
    void AfterOfflineRead(int tab, PageLists& lists) override;
    void StoreTab(int tab) override;
    void DeviceLock(bool state) override;

private:
    void BuildControls();
    void BuildAntennaTab();
    void BuildGeometryTab();
    void BuildProcessTab();
    void BuildKeltAntennaTab();
    void Toggle(bool& flag, QPushButton* button, QGroupBox* panel);
    void TakeRecords(int tab, const std::vector<binding::MultiControlTag>& records);
    void MergeRecords(int tab, bool storing);
    std::string DeviceType() const;
    int m_unitsHandler = -1;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
