// frm_Wizard: the configuration wizard of the active device. Fourteen frames on one modal
// dialog, at most one on show, walked in a sequence chosen by the device family; frames that
// the device's type, version, protocol, options or polling address rule out are skipped.
// Every frame binds its own read group ("frm_Wizard" followed by ten times the frame number,
// ids 2500 + frame): on line the groups of all frames are created at load and only the shown
// frame's callbacks are on; off line a frame is read once from the configuration when first
// shown. Nothing is written before Finish, which stores frames 0 to 13 in index order (the
// polling-address change of frame 0 first, the device-tag frame widget by widget).
//
// The opener calls Form_Load once and then shows the dialog modally. UI thread only.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdx/binding/binding.h"
#include "gdx/model/activate.h"
#include "gdx/pages/devicepage.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
class ctx_GDXComboBox;
class ctx_GDXCheckBox;
class ctx_GDXOptionButton;
class ctx_GDXLabel;
class ctx_GDXImage;
}  // namespace hv::widgetpack

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages {

class grd_ctlStrapTable;

namespace wp = hv::widgetpack;

inline constexpr int kWizardFrames = 14;
// The frames by number.
enum WizardFrameNo {
    kFrDeviceProperties = 0,
    kFrDeviceTag = 1,
    kFrAntenna = 2,
    kFrProbe = 3,
    kFrTankGeometry = 4,
    kFrMounting = 5,
    kFrEnvironment = 6,
    kFrMeasMode = 7,
    kFrVolume = 8,
    kFrAnalogOut1 = 9,
    kFrAnalogOut2 = 10,
    kFrUnits = 11,
    kFrFinish = 12,
    kFrHartVariables = 13,
};

struct WizardFrame {
    std::string c_ScreenID;
    std::string c_HelpKey;
    binding::SmartControlGroup rec_Group;
    FeatureSupport Support;  // c_DevTypesSupported, c_DevMinVersions, c_DevMaxVersions
    bool b_ReadOffline = false;
};

// The controls of one analog-output frame (output 1 on frame 9, output 2 on frame 10).
struct WizardAnalogOut {
    wp::ctx_GDXComboBox* cboOutputSource;
    wp::ctx_GDXLabel* lblOutputSource;
    wp::ctx_GDXComboBox* cboAlarmMode;
    wp::ctx_GDXLabel* lblAlarmMode;
    wp::ctx_GDXCheckBox* chkAlarmDisable;
    wp::ctx_GDXTextBox* txtUpperRange;
    wp::ctx_GDXTextBox* txtLowerRange;
    wp::ctx_GDXLabel* lblUpperRange;
    wp::ctx_GDXLabel* lblLowerRange;
    std::array<wp::ctx_GDXTextBox*, 13> txtURVs;
    std::array<wp::ctx_GDXTextBox*, 13> txtLRVs;
    wp::ctx_GDXTextBox* txtUSL;
    wp::ctx_GDXTextBox* txtLSL;
    wp::ctx_GDXLabel* lblUSL;
    wp::ctx_GDXLabel* lblLSL;
    wp::ctx_GDXTextBox* txtHighAlarmLimit;
    wp::ctx_GDXTextBox* txtLowAlarmLimit;
    wp::ctx_GDXImage* imgStatus;
    QLabel* pic_AnalogOut;
    QLabel* lbl_HighAlarmLimit;
    QLabel* lbl_LowAlarmLimit;
    QLineEdit* txt_USLDummy;
    QLineEdit* txt_LSLDummy;
    // Says when the 20 mA end lies above the tank height entered in the wizard.
    QLabel* lbl_RangeNote = nullptr;
};

class frm_Wizard : public QDialog {
    Q_OBJECT
public:
    explicit frm_Wizard(QWidget* parent = nullptr);
    ~frm_Wizard() override;

    // The preparation for the active device, ending with the first frame on show.
    void Form_Load();

    // ---- navigation ----
    void s_InitDeviceFrameOrder();
    void s_InitFrames();
    bool fb_IsFrameSupported(std::int16_t i_Frame);
    void s_ChangeFrame(bool b_Forward);
    void cmd_Next_Click();
    void cmd_Prev_Click();
    void cmd_Finish_Click();
    void cmd_Cancel_Click();
    void cmd_Help_Click();
    void Form_Activate();

    // ---- reading, validating, storing ----
    void s_ReadFrame(std::int16_t i_Frame);
    void s_StoreFrame(std::int16_t i_Frame);
    bool fb_ValidateFrame();
    void s_ManageDevPropAntenna();
    void s_CreateControlArray(std::int32_t frame, bool storing);

    // ---- frame handlers ----
    void ctx_cboMountingType_OutputValueChange();
    void ctx_cboAntennaType_OutputValueChange();
    void ctx_cboProbeType_OutputValueChange();
    void ctx_cboTankType_OutputValueChange();
    void ctx_chkEnableStillPipeDia_OutputValueChange();
    void ctx_chkDevPropEnablePipeMeas_OutputValueChange();
    void s_LoadTankPicture();
    void ctx_optMeasMode_OutputValueChange(int index);
    void ctx_txtUpperDC_OutputValueChange(int index);
    void cmd_GetUpperDC_Click(int index);
    void cmd_CalcUpperDC_Click(int index);
    void ctx_cboProdDCRange_OutputValueChange(int index);
    void img_MeasModeNotSupported_Click();
    void ctx_optVolCalcMethod_OutputValueChange(int index);
    void ctx_optInterpolationMethod_OutputValueChange(int index);
    void ctx_txtVolOffset_OutputValueChange(int index);
    void img_StrapTableAvailable_Click();
    void ctx_cboAOOutputSource_OutputValueChange(int output);  // 0 output 1, 1 output 2
    void s_LoadAlarmModePic(int output);
    void s_ShowAlarmCurrents(int output);
    void s_ShowRangeNote(int output);
    // Mirrors an edited range value into the other output's box of the same index.
    void MirrorRange(int fromOutput, bool upper, int index);
    void s_DeviceTagManageDate();
    void ctx_txtDeviceDate_LostFocus();
    void pic_InvalidDateEntry_Click();
    void cmd_Today_Click();
    void s_ShowLongTag(bool show);
    void txt_Address_Change();
    void UD_DevAddress_UpClick();
    void UD_DevAddress_DownClick();
    void s_MatchUnitsToDevice();

    // ---- device events and the rest ----
    void o_AppSettingsEvent_OutputUnitsChange();
    void s_SetTabOrder();
    void o_ActiveDevEvents_DeviceLock(bool b_State);
    void cmd_ModbusSetup_Click();
    void o_UserEvents_ModbusSetupComplete();

    const WizardFrame& Frame(int i) const { return m_frames[std::size_t(i)]; }
    const std::vector<std::int16_t>& FrameOrder() const { return ia_FrameOrder; }
    const PageLists& Lists() const { return m_lists; }
    std::int16_t CurrentFrame() const { return i_CurrentFrame; }
    std::int16_t FramePos() const { return i_FramePos; }

    // ---- controls (names as the form's) ----
    std::array<QGroupBox*, kWizardFrames> fm_Frame;
    QLabel* lbl_Help;
    QPushButton* cmd_Prev;
    QPushButton* cmd_Next;
    QPushButton* cmd_Finish;
    QPushButton* cmd_Cancel;
    QPushButton* cmd_Help;
    // Frame 0, device properties.
    QLabel* pic_devframe;
    QLabel* lbl_DeviceType;
    QLineEdit* txt_DeviceType;
    QLineEdit* txt_Protocol;
    QLabel* lbl_UnitID;
    QLineEdit* txt_UnitID;
    QLabel* lbl_Address;
    QLineEdit* txt_Address;
    QToolButton* UD_DevAddressUp;
    QToolButton* UD_DevAddressDown;
    QLabel* lbl_LockedHelp;
    wp::ctx_GDXTextBox* ctx_txtDeviceModel;
    wp::ctx_GDXTextBox* ctx_txtSerialNumber;
    wp::ctx_GDXImage* ctx_imgDeviceStatus;
    wp::ctx_GDXImage* ctx_imgDeviceError;
    wp::ctx_GDXImage* ctx_imgDeviceWarn;
    std::array<QLabel*, 4> lbl_DeviceOptions;
    wp::ctx_GDXComboBox* ctx_cboDevPropAntennaType;
    wp::ctx_GDXLabel* ctx_lblDevPropAntennaType;
    QLineEdit* txt_DevPropAntennaType;
    wp::ctx_GDXComboBox* ctx_cboDevPropProbeType;
    wp::ctx_GDXLabel* ctx_lblPipeDiameter;
    wp::ctx_GDXTextBox* ctx_txtPipeDiameter;
    wp::ctx_GDXCheckBox* ctx_chkDevPropEnablePipeMeas;
    QPushButton* cmd_ModbusSetup;
    QLabel* lbl_FFDDVersion;
    wp::ctx_GDXTextBox* ctx_txtFFDDVersion;
    // Frame 1, device tag.
    wp::ctx_GDXTextBox* ctx_txtDeviceTag;
    wp::ctx_GDXTextBox* ctx_txtLongTag;
    wp::ctx_GDXTextBox* ctx_txtDeviceMessage;
    wp::ctx_GDXTextBox* ctx_txtDeviceDescriptor;
    wp::ctx_GDXTextBox* ctx_txtDeviceDate;
    wp::ctx_GDXLabel* ctx_lblDeviceTag;
    wp::ctx_GDXLabel* ctx_lblLongTag;
    wp::ctx_GDXLabel* ctx_lblDeviceMessage;
    wp::ctx_GDXLabel* ctx_lblDeviceDescriptor;
    wp::ctx_GDXLabel* ctx_lblDeviceDate;
    QLabel* lbl_DeviceTagEg;
    QLabel* lbl_LongTagEg;
    QLabel* lbl_DeviceMsgEg;
    QLabel* lbl_TagDescriptorEg;
    QLabel* lbl_DateEg;
    QPushButton* cmd_Today;
    QPushButton* pic_InvalidDateEntry;
    // Frame 2, antenna.
    wp::ctx_GDXComboBox* ctx_cboAntennaType;
    wp::ctx_GDXTextBox* ctx_txtPipeInnerDia;
    wp::ctx_GDXTextBox* ctx_txtHoldOffDistance;
    QLabel* pic_Antenna;
    QLabel* lbl_PicHoldOff;
    QLabel* lbl_PicPipeDia;
    // Frame 3, probe.
    wp::ctx_GDXComboBox* ctx_cboProbeType;
    wp::ctx_GDXTextBox* ctx_txtProbeLength;
    QLabel* pic_ProbeType;
    QLabel* lbl_picGDProbeLength;
    // Frame 4, tank geometry.
    wp::ctx_GDXComboBox* ctx_cboTankType;
    wp::ctx_GDXComboBox* ctx_cboTankBottomType;
    wp::ctx_GDXTextBox* ctx_txtTankHeight;
    QGroupBox* fm_Enablestillpipe;
    wp::ctx_GDXCheckBox* ctx_chkEnableStillPipeDia;
    wp::ctx_GDXTextBox* ctx_txtPipeInnerDiaSentry;
    QLabel* pic_TankGeometry;
    QLabel* lbl_PicR;
    QLabel* lbl_PicG;
    QLabel* lbl_PicC;
    // Frame 5, probe mounting.
    wp::ctx_GDXTextBox* ctx_txtTankHeight2;
    wp::ctx_GDXComboBox* ctx_cboMountingType;
    wp::ctx_GDXComboBox* ctx_cboInnerDiameter;
    wp::ctx_GDXTextBox* ctx_txtNozzleHeight;
    QLabel* pic_Geometry;
    // Frame 6, tank environment.
    wp::ctx_GDXComboBox* ctx_cboDiElectricConstant;
    wp::ctx_GDXCheckBox* ctx_chkFoam;
    wp::ctx_GDXCheckBox* ctx_chkRapidLevelChanges;
    wp::ctx_GDXCheckBox* ctx_chkTurbulantSurface;
    wp::ctx_GDXCheckBox* ctx_chkSolidProduct;
    // Frame 7, measurement mode.
    std::array<wp::ctx_GDXOptionButton*, 4> ctx_optMeasMode;
    std::array<QPushButton*, 4> img_MeasModeNotSupported;
    std::array<QGroupBox*, 4> fm_MeasModeSelected;
    std::array<wp::ctx_GDXComboBox*, 2> ctx_cboProdDCRange;
    std::array<wp::ctx_GDXTextBox*, 2> ctx_txtUpperDC;
    std::array<QPushButton*, 2> cmd_GetUpperDC;
    std::array<QPushButton*, 2> cmd_CalcUpperDC;
    std::array<QLabel*, 4> img_MeasModePicture;  // liquid, solid, submerged, level interface
    // Frame 8, volume (the strapping-table grid is the tank page's and not placed here).
    std::array<wp::ctx_GDXOptionButton*, 7> ctx_optVolCalcMethod;
    QGroupBox* fm_InterpolationMethod;
    std::array<wp::ctx_GDXOptionButton*, 2> ctx_optInterpolationMethod;
    wp::ctx_GDXTextBox* ctx_txtVolL1;
    wp::ctx_GDXTextBox* ctx_txtVolL2;
    std::array<wp::ctx_GDXTextBox*, 2> ctx_txtVolOffset;
    wp::ctx_GDXTextBox* ctx_txtLvlOffset;
    QPushButton* img_StrapTableAvailable;
    QGroupBox* fm_VolumeCalcMethod_StrapTable;
    grd_ctlStrapTable* grd_StrapTable;
    QGroupBox* fm_VolumeCalcMethod_Ideal;
    wp::ctx_GDXLabel* ctx_lblVolL2;
    QLabel* img_VolIdealPic;
    // Frames 9 and 10, analog outputs.
    std::array<WizardAnalogOut, 2> AO;
    // Frame 11, device units.
    wp::ctx_GDXComboBox* ctx_cboLength;
    wp::ctx_GDXComboBox* ctx_cboVelocity;
    wp::ctx_GDXComboBox* ctx_cboVolume;
    wp::ctx_GDXComboBox* ctx_cboTemperature;
    // Frame 12, finish page.
    std::array<QLabel*, 5>
        img_Finish;  // img_General, img_Tank, img_Output, img_EchoCurve, img_Advanced
    // Frame 13, HART variables.
    wp::ctx_GDXComboBox* ctx_cboPV;
    wp::ctx_GDXComboBox* ctx_cboSV;
    wp::ctx_GDXComboBox* ctx_cboTV;
    wp::ctx_GDXComboBox* ctx_cboQV;
    std::array<wp::ctx_GDXLabel*, 4> ctx_lblHartVariables;  // PV, SV, TV, QV

    // ---- form state ----
    std::vector<std::int16_t> ia_FrameOrder;
    std::int16_t i_FramePos = 0;
    std::int16_t i_CurrentFrame = 0;
    std::array<bool, kWizardFrames> ba_FrameDataArrived{};
    bool b_CallbackArrived = false;
    bool b_UnitsVisited = false;
    bool b_TagStored = false;
    bool b_NotFinished = false;
    bool b_DateInvalid = true;
    std::string c_WizProtocol;
    std::int32_t l_OrigAddress = 0;
    std::array<std::int32_t, 4> l_SavedUnits{};  // length, level rate, volume, temperature
    bool b_SavedUnits = false;
    // Records of registers shown by several controls or read without one.
    binding::MultiControlTag t_DevPropConfig, t_UsedHoldOffDist, t_TankConfig, t_TankEnvironment,
        t_MeasMode, t_VolTankGeometry, t_VolInterpolate, t_VolStrapLength;
    std::vector<binding::MultiControlTag> ta_StrapLevels, ta_StrapVolumes;
    void s_PushStrapToGrid();
    void s_PullGridToStrap();
    std::array<binding::MultiControlTag, 2> t_AlarmConfig;
    // The strapping table's largest number of points, from the device feature "StrapPoints".
    std::int32_t i_StrapPoints = 0;

    // Whether a frame holds an edit that Finish would store.
    bool HoldsEdits();
    // What Finish stores, a line each: every changed entry of every frame by its name, with its
    // value as shown (unit, decimal sign). Nothing when Finish would store nothing.
    std::vector<std::string> PendingLines();
    // Closes without the question, dropping what the frames hold: the program is ending.
    void CloseNow();
    // Escape closes as Cancel does, through the question.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    void BuildControls();
    void BuildFrame0();
    void BuildDeviceOptionRows();
    void BuildFrame1();
    void BuildTankFrames();
    void BuildAntennaFrames();
    void BuildGeometryFrames();
    void BuildEnvironmentFrame();
    void BuildMeasModeFrame();
    void BuildVolumeFrame();
    void BuildOutputFrame(int output);
    void BuildUnitAndFinishFrames();
    void ConnectHandlers();
    void LoadSteps();
    void BindByFamily();
    void PrepareFrameZero(cls_VIDevice& d);
    void PrepareVolumeFrame(cls_VIDevice& d);
    std::string DeviceType() const;  // lower case
    bool Online() const;
    void Report(const std::exception& e, const char* procedure, bool silent = false);
    void GrowToContents();
    void Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                  const hv::Variant& items, const hv::Variant& qualities);
    void FrameCompletion(int frame, bool online, std::vector<binding::MultiControlTag>& tags);
    void MoveButtons();
    void StepAddress(bool up);
    void StoreAddress();
    void StoreDeviceTag();
    void UpperCaseTagTexts();
    void MergeFrameRecords(std::int16_t frame);
    void ChangeHartRevision(std::int32_t request);
    void StoreOneWidget(QObject* c);
    void MeasModeAvailability();
    void Form_Unload();

    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    std::array<WizardFrame, kWizardFrames> m_frames;
    PageLists m_lists;
    std::vector<QMetaObject::Connection> m_events;
    int m_unitsHandler = -1;
    bool m_counted = false;
    bool m_unloaded = false;
    bool m_loadBusy = false;
    bool m_finishing = false;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
