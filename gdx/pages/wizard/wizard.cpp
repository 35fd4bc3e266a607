// The wizard's controls and its preparation for the active device.
#include "gdx/pages/wizard/wizard.h"
#include "gdx/core/ui/attributes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/rename.h"
#include "gdx/model/user.h"
#include "gdx/model/versions.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/rows.h"
#include "gdx/pages/tank/strappingtable.h"
#include "gdx/pages/wizard/wizard_detail.h"

namespace gdx::pages {

using wizard_detail::TryPicture;

// Builds the dialog without touching a device; that work starts in Form_Load. BuildControls has to
// come before ConnectHandlers, because the connections dereference the control pointers that it
// fills.
frm_Wizard::frm_Wizard(QWidget* parent) : QDialog(parent) {
    setObjectName("frm_Wizard");
    binding::Set(this, "Tag", "APPID_COMMON_CONFIGURATIONWIZARD");
    // Closing the dialog deletes it, so it must be created with new, and a caller must not use its
    // pointer after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    BuildControls();
    ConnectHandlers();
}

// Form_Unload runs here whether or not Form_Load ran or got to its end, so it has to cope with
// state that was only partly set up. The child controls still exist at this point, since QObject
// deletes them after this body.
frm_Wizard::~frm_Wizard() {
    Form_Unload();
}

// Gives the family name in lower case, so callers compare it with literals such as "klt". Without
// a device the result is empty and matches no family, which spares callers a null check.
std::string frm_Wizard::DeviceType() const {
    return o_ActiveDevice ? Lower(o_ActiveDevice->DeviceType()) : std::string();
}

// False also when there is no active device, so a true result means that o_ActiveDevice may be
// dereferenced.
bool frm_Wizard::Online() const {
    return o_ActiveDevice && o_ActiveDevice->DeviceState();
}

void frm_Wizard::Report(const std::exception& e, const char* procedure, bool silent) {
    gs_ReportException(e, "frm_Wizard", procedure, silent);
}

// Every connection has the dialog as its context object, so Qt drops it when the dialog is
// destroyed. Controls held in arrays pass their index to one shared handler; the lambdas capture
// it by value because the loop variable is gone by the time a signal arrives.
void frm_Wizard::ConnectHandlers() {
    connect(cmd_Next, &QPushButton::clicked, this, [this] { cmd_Next_Click(); });
    connect(cmd_Prev, &QPushButton::clicked, this, [this] { cmd_Prev_Click(); });
    connect(cmd_Finish, &QPushButton::clicked, this, [this] { cmd_Finish_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] { cmd_Cancel_Click(); });
    connect(cmd_Help, &QPushButton::clicked, this, [this] { cmd_Help_Click(); });
    connect(cmd_Today, &QPushButton::clicked, this, [this] { cmd_Today_Click(); });
    connect(cmd_ModbusSetup, &QPushButton::clicked, this, [this] { cmd_ModbusSetup_Click(); });
    // The date is handled when the field loses focus, not at each keystroke, so a half-typed date
    // does not reach the handler.
    connect(ctx_txtDeviceDate, &wp::ctx_GDXTextBox::textLostFocus, this,
            [this] { ctx_txtDeviceDate_LostFocus(); });
    connect(pic_InvalidDateEntry, &QPushButton::clicked, this,
            [this] { pic_InvalidDateEntry_Click(); });
    connect(txt_Address, &QLineEdit::textChanged, this, [this] { txt_Address_Change(); });
    connect(UD_DevAddressUp, &QToolButton::clicked, this, [this] { UD_DevAddress_UpClick(); });
    connect(UD_DevAddressDown, &QToolButton::clicked, this, [this] { UD_DevAddress_DownClick(); });
    connect(ctx_cboMountingType, &wp::ctx_GDXComboBox::OutputValueChange, this,
            [this] { ctx_cboMountingType_OutputValueChange(); });
    connect(ctx_cboAntennaType, &wp::ctx_GDXComboBox::OutputValueChange, this,
            [this] { ctx_cboAntennaType_OutputValueChange(); });
    connect(ctx_cboProbeType, &wp::ctx_GDXComboBox::OutputValueChange, this,
            [this] { ctx_cboProbeType_OutputValueChange(); });
    connect(ctx_cboTankType, &wp::ctx_GDXComboBox::OutputValueChange, this,
            [this] { ctx_cboTankType_OutputValueChange(); });
    connect(ctx_cboTankBottomType, &wp::ctx_GDXComboBox::OutputValueChange, this,
            [this] { s_LoadTankPicture(); });
    connect(ctx_chkEnableStillPipeDia, &wp::ctx_GDXCheckBox::OutputValueChange, this,
            [this] { ctx_chkEnableStillPipeDia_OutputValueChange(); });
    connect(ctx_chkDevPropEnablePipeMeas, &wp::ctx_GDXCheckBox::OutputValueChange, this,
            [this] { ctx_chkDevPropEnablePipeMeas_OutputValueChange(); });
    connect(ctx_cboDevPropAntennaType, &wp::ctx_GDXComboBox::OutputValueChange, this,
            [this] { s_ManageDevPropAntenna(); });
    for (int i = 0; i < 4; ++i) {
        connect(ctx_optMeasMode[std::size_t(i)], &wp::ctx_GDXOptionButton::OutputValueChange, this,
                [this, i] { ctx_optMeasMode_OutputValueChange(i); });
        // The four icons share one handler and pass no index, so the handler cannot tell which
        // mode was clicked.
        connect(img_MeasModeNotSupported[std::size_t(i)], &QPushButton::clicked, this,
                [this] { img_MeasModeNotSupported_Click(); });
    }
    for (int i = 0; i < 7; ++i)
        connect(ctx_optVolCalcMethod[std::size_t(i)], &wp::ctx_GDXOptionButton::OutputValueChange,
                this, [this, i] { ctx_optVolCalcMethod_OutputValueChange(i); });
    connect(img_StrapTableAvailable, &QPushButton::clicked, this,
            [this] { img_StrapTableAvailable_Click(); });
    for (int i = 0; i < 2; ++i) {
        connect(ctx_optInterpolationMethod[std::size_t(i)],
                &wp::ctx_GDXOptionButton::OutputValueChange, this,
                [this, i] { ctx_optInterpolationMethod_OutputValueChange(i); });
        connect(ctx_txtVolOffset[std::size_t(i)], &wp::ctx_GDXTextBox::OutputValueChange, this,
                [this, i] { ctx_txtVolOffset_OutputValueChange(i); });
    }
    for (int i = 0; i < 2; ++i) {
        connect(ctx_txtUpperDC[std::size_t(i)], &wp::ctx_GDXTextBox::OutputValueChange, this,
                [this, i] { ctx_txtUpperDC_OutputValueChange(i); });
        connect(cmd_GetUpperDC[std::size_t(i)], &QPushButton::clicked, this,
                [this, i] { cmd_GetUpperDC_Click(i); });
        connect(cmd_CalcUpperDC[std::size_t(i)], &QPushButton::clicked, this,
                [this, i] { cmd_CalcUpperDC_Click(i); });
        connect(ctx_cboProdDCRange[std::size_t(i)], &wp::ctx_GDXComboBox::OutputValueChange, this,
                [this, i] { ctx_cboProdDCRange_OutputValueChange(i); });
    }
    for (int n = 0; n < 2; ++n) {
        // The reference only shortens the connect calls below. The lambdas capture the number n
        // and look the output up again when they run.
        WizardAnalogOut& a = AO[std::size_t(n)];
        connect(a.cboOutputSource, &wp::ctx_GDXComboBox::OutputValueChange, this,
                [this, n] { ctx_cboAOOutputSource_OutputValueChange(n); });
        connect(a.cboAlarmMode, &wp::ctx_GDXComboBox::OutputValueChange, this,
                [this, n] { s_LoadAlarmModePic(n); });
        // Either limit triggers the same call, which takes only the output number and so covers
        // the high and the low current together.
        for (wp::ctx_GDXTextBox* current : {a.txtHighAlarmLimit, a.txtLowAlarmLimit})
            connect(current, &wp::ctx_GDXTextBox::OutputValueChange, this,
                    [this, n] { s_ShowAlarmCurrents(n); });
        // Each of the 13 upper and lower range boxes reports its output, its side and its row. A
        // change in AO[1].txtLRVs[4], for example, calls MirrorRange(1, false, 4).
        for (int k = 0; k < 13; ++k) {
            connect(a.txtURVs[std::size_t(k)], &wp::ctx_GDXTextBox::OutputValueChange, this,
                    [this, n, k] { MirrorRange(n, true, k); });
            connect(a.txtLRVs[std::size_t(k)], &wp::ctx_GDXTextBox::OutputValueChange, this,
                    [this, n, k] { MirrorRange(n, false, k); });
        }
    }
}

// ---- preparation ----

void frm_Wizard::Form_Load() {
    // Form_Load wraps LoadSteps with the wait cursor and the error report. m_loadBusy records that
    // one override cursor is outstanding. Qt keeps these cursors on a stack, so each set needs
    // exactly one restore, and whoever restores it must clear the flag.
    b_NotFinished = true;
    b_UnitsVisited = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_loadBusy = true;
    // Cleared before LoadSteps, because that is where the frames are requested; clearing it later
    // could wipe the marks of data that had already arrived.
    ba_FrameDataArrived.fill(false);
    try {
        LoadSteps();
    } catch (const std::exception& e) {
        // The flag is tested because the cursor may already have been restored during the load.
        // Restoring comes before Report, so an error message does not appear under a wait cursor.
        if (m_loadBusy) {
            QApplication::restoreOverrideCursor();
            m_loadBusy = false;
        }
        Report(e, "Form_Load");
    }
    // Offline there are no device reads to wait for, so the cursor goes back at once. Online it
    // stays, with m_loadBusy still true, when this method returns. After an exception the flag is
    // already false and this block is skipped.
    if (m_loadBusy && !Online()) {
        QApplication::restoreOverrideCursor();
        m_loadBusy = false;
    }
}

// Prepares the whole wizard in a fixed order: device and events, bindings by family, language and
// control values, pictures, volume frame, frame order and finally the reads. An exception leaves
// the remaining steps undone and is reported by Form_Load.
void frm_Wizard::LoadSteps() {
    o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    // Thrown before any event is connected or the form count is raised, so this failure leaves
    // nothing to undo. Everything below may rely on a device being present.
    if (!o_ActiveDevice) throw GdxError(kErrUnknown, "No active device.");
    cls_VIDevice& d = *o_ActiveDevice;
    // The device and user objects are not owned by the dialog, so the connection handles are kept.
    // The Callback lambda leaves out the signal's second argument and passes on the other five in
    // their order.
    m_events = {
        connect(&d, &cls_VIDevice::Callback, this,
                [this](const hv::Variant& v, std::int32_t, std::int32_t group, std::int32_t n,
                       const hv::Variant& items,
                       const hv::Variant& q) { Callback(v, group, n, items, q); }),
        connect(&d, &cls_VIDevice::CloseConfigForms, this, [this] { close(); }),
        connect(&d, &cls_VIDevice::DeviceLock, this,
                [this](bool state) { o_ActiveDevEvents_DeviceLock(state); }),
        connect(&o_User(), &cls_User::ModbusSetupComplete, this,
                [this] { o_UserEvents_ModbusSetupComplete(); }),
    };
    auto& settings = *Ctx().o_AppSettings;
    // The callback holds this and is given no Qt context object, so the registration must not
    // outlive the dialog; m_unitsHandler keeps what is needed to identify it.
    m_unitsHandler =
        settings.OnOutputUnitsChange([this] { o_AppSettingsEvent_OutputUnitsChange(); });
    settings.FormCount(std::int16_t(settings.FormCount() + 1));
    // Set only after the count was raised, so that a load which failed earlier can be told from
    // one that counted this form.
    m_counted = true;
    // On a sensor bus connection this is the bus protocol and may differ from d.Protocol(). The
    // checks on c_WizProtocol and those on d.Protocol() below are therefore not interchangeable.
    c_WizProtocol = Lower(d.SensorBusConnection ? Ctx().gc_SensorBusProtocol : d.Protocol());
    Ctx().gb_WizardOpen = true;
    // The family's tags are set before gs_LoadSmartControls goes over the form, so that it finds
    // the final bindings.
    BindByFamily();
    PrepareFrameZero(d);
    if (c_WizProtocol == "ff") {
        for (QObject* c :
             std::initializer_list<QObject*>{ctx_txtDeviceDate, ctx_txtDeviceDescriptor,
                                             ctx_txtDeviceMessage, ctx_txtDeviceTag})
            binding::Set(c, "DeviceTag", "");
        // ctx_txtDeviceTag is not in this list: under "ff" the tag field stays on screen, while
        // date, descriptor and message disappear with their captions and examples.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 ctx_txtDeviceDate, ctx_txtDeviceDescriptor, ctx_txtDeviceMessage,
                 ctx_lblDeviceDate, ctx_lblDeviceDescriptor, ctx_lblDeviceMessage, lbl_DeviceMsgEg,
                 lbl_TagDescriptorEg, lbl_DateEg})
            w->hide();
    }
    b_TagStored = false;
    for (const WizardAnalogOut& a : AO)
        for (QWidget* w :
             std::initializer_list<QWidget*>{a.txtLowAlarmLimit, a.txtHighAlarmLimit,
                                             a.lbl_HighAlarmLimit, a.lbl_LowAlarmLimit})
            w->hide();
    gs_LoadLanguageStrings(this);
    ShowDateExample(lbl_DateEg);
    binding::gs_LoadSmartControls(this);
    const bool ff = Lower(d.Protocol()) == "ff";
    lbl_FFDDVersion->setVisible(ff);
    ctx_txtFFDDVersion->setVisible(ff);
    if (ff) {
        // The header copies the label's text as it stands, so this has to follow
        // gs_LoadLanguageStrings.
        binding::Set(ctx_txtFFDDVersion, "MessageHeader", lbl_FFDDVersion->text());
        binding::Set(ctx_txtFFDDVersion, "DeviceTagNotFound", false);
        gs_ReadFFDDVersion(binding::Reg(ctx_txtFFDDVersion), d);
    }
    binding::Set(ctx_txtDeviceModel, "DeviceType", Q(d.DeviceType()));
    binding::Set(ctx_txtDeviceModel, "DeviceVersion", Q(d.DeviceVersion()));
    binding::Set(ctx_txtDeviceModel, "DeviceValue", Q(d.DeviceModelName()));
    if (c_WizProtocol == "ff") binding::Set(ctx_txtDeviceTag, "DeviceTagNotFound", false);
    b_DateInvalid = true;
    pic_InvalidDateEntry->hide();
    // The marks' words first: a drawing gives its marks the room their words take.
    for (QLabel* p : {lbl_PicR, lbl_PicHoldOff, lbl_PicPipeDia, lbl_picGDProbeLength})
        p->setText(Q(binding::DeviceText(S(binding::Get(p, "PictureTag").toString()), 1)));
    // The other geometry picture is used only when the version compares lower than "1A4"; an equal
    // version keeps the picture already there.
    if (gfl_VersionComp(d.DeviceVersion(), "1A4") < 0)
        TryPicture(pic_Geometry, "Vorn_Cubical-Flat-Direct_Basic.jpg", "Form_Load");
    s_LoadTankPicture();
    MeasModeAvailability();
    if (!Online())
        for (QPushButton* b : cmd_CalcUpperDC) b->setEnabled(false);
    for (const WizardAnalogOut& a : AO) {
        binding::Set(a.lblLowerRange, "DeviceValue", AppQ("APPID_FRMOUTPUT_LOWERRANGE"));
        binding::Set(a.lblUpperRange, "DeviceValue", AppQ("APPID_FRMOUTPUT_UPPERRANGE"));
        // The dummy fields follow the support of the real fields, separately for the upper and the
        // lower one.
        a.txt_USLDummy->setVisible(Supported(a.txtUSL));
        a.txt_LSLDummy->setVisible(Supported(a.txtLSL));
    }
    PrepareVolumeFrame(d);
    lbl_PicPipeDia->hide();
    if (Upper(d.Protocol()) == "HART") {
        // The four units are remembered only for HART. b_SavedUnits tells whether l_SavedUnits
        // holds a real snapshot, so test it before using the values.
        l_SavedUnits = {settings.LengthUnit(), settings.LevelRateUnit(), settings.VolumeUnit(),
                        settings.TemperatureUnit()};
        b_SavedUnits = true;
    }
    s_InitFrames();
    s_InitDeviceFrameOrder();
    // i_FramePos is an index into ia_FrameOrder, while i_CurrentFrame is the frame number found
    // there. If the order began with 2, position 0 would mean frame 2. An empty order falls back
    // to frame 0 instead of reading past the end.
    i_FramePos = 0;
    i_CurrentFrame = ia_FrameOrder.empty() ? 0 : ia_FrameOrder[0];
    cmd_Prev->setEnabled(false);
    // Every frame is read, including those that are not in ia_FrameOrder, and the reads are issued
    // before the first frame is shown.
    if (Online())
        for (std::int16_t i = 0; i < kWizardFrames; ++i) s_ReadFrame(i);
    s_ChangeFrame(true);
    // Placed after s_ChangeFrame so that nothing in that call can enable the button again on a
    // read-only device.
    if (d.DeviceReadOnly) cmd_Finish->setEnabled(false);
    binding::Set(ctx_txtPipeDiameter, "ReadOnly", true);
    binding::Set(ctx_txtSerialNumber, "ReadOnly", true);
}

// The registers that the KLT and VRN families hold under other names.
void frm_Wizard::BindByFamily() {
    // Families other than these two keep the tags their controls already have. Caption and input
    // of a value get the same tag, so both must be changed together.
    const std::string t = DeviceType();
    const bool kltVrn = t == "klt" || t == "vrn";
    if (kltVrn) {
        const std::array<std::pair<QObject*, const char*>, 12> rebind{{
            {AO[0].cboOutputSource, "HART-PV"},
            {AO[0].lblOutputSource, "HART-PV"},
            {AO[0].txtUpperRange, "Aout-UpperRangeValue_CH0"},
            {AO[0].txtLowerRange, "Aout-LowerRangeValue_CH0"},
            {AO[0].lblAlarmMode, "Aout-AlarmModeMeas_CH0"},
            {AO[0].cboAlarmMode, "Aout-AlarmModeMeas_CH0"},
            {AO[1].cboOutputSource, "HART-SV"},
            {AO[1].lblOutputSource, "HART-SV"},
            {AO[1].txtUpperRange, "Aout-UpperRangeValue_CH1"},
            {AO[1].txtLowerRange, "Aout-LowerRangeValue_CH1"},
            {AO[1].lblAlarmMode, "Aout-AlarmModeMeas_CH1"},
            {AO[1].cboAlarmMode, "Aout-AlarmModeMeas_CH1"},
        }};
        // The first output is bound to HART-PV and the CH0 registers, the second to HART-SV and
        // CH1.
        for (auto [c, tag] : rebind) binding::Set(c, "DeviceTag", tag);
    }
    if (t == "klt")
        for (QObject* c :
             std::initializer_list<QObject*>{ctx_lblDevPropAntennaType, ctx_cboDevPropAntennaType})
            binding::Set(c, "DeviceTag", "DefaultProtected-AntennaType");
}

// Frame 0 for the family, the protocol and the lock state of the device.
void frm_Wizard::PrepareFrameZero(cls_VIDevice& d) {
    const std::string t = DeviceType();
    const bool kltVrn = t == "klt" || t == "vrn";
    // Frame 0 by family.
    static constexpr std::array<const char*, 4> kFamilies{"bsk", "ysl", "klt", "vrn"};
    // The picture name is the place in kFamilies plus one, so "klt" at index 2 gives "3".
    // Reordering the array would change the pictures; an unlisted family keeps the picture it has.
    for (std::size_t i = 0; i < kFamilies.size(); ++i)
        if (t == kFamilies[i]) AttributesOf(pic_devframe).picture = QString::number(i + 1);
    if (kltVrn)
        for (QWidget* w : std::initializer_list<QWidget*>{txt_DeviceType, lbl_DeviceType,
                                                          txt_UnitID, lbl_UnitID})
            w->hide();
    if (t == "klt") fm_Enablestillpipe->show();
    if (t == "vrn") txt_DevPropAntennaType->hide();
    // The serial number and the probe type are rows of the families that hold them; elsewhere
    // their captions would stand beside nothing.
    for (auto [row, shown] :
         {std::pair{"SerialNumber", kltVrn}, std::pair{"DevPropProbeType", t == "vrn"}})
        for (const QString& name :
             {QString("lbl_") + row, QString("ctx_txt") + row, QString("ctx_cbo") + row})
            if (auto* w = findChild<QWidget*>(name); w && !shown) w->hide();
    // The available options are collected first and then put into the labels from the start, so a
    // missing option leaves no gap. A "vrn" device with only SFF and high level supervision fills
    // labels 0 and 1.
    std::vector<const char*> options;
    if (t == "klt" && d.DiagnosticsSuiteAvailable())
        options.push_back("APPID_FRMDEVICEPROP_DIAGSUITE");
    if (t == "vrn") {
        if (d.DiagnosticsSuiteAvailable()) options.push_back("APPID_FRMDEVICEPROP_DIAGSUITE");
        // QT and SFF exclude each other here: a device that reports both shows only QT.
        if (d.QTCompliant())
            options.push_back("APPID_FRMDEVICEPROP_QT");
        else if (d.SFFCompliant())
            options.push_back("APPID_FRMDEVICEPROP_SFF");
        if (d.VaporCompensationAvailable()) options.push_back("APPID_FRMDEVICEPROP_VC");
        if (d.HighLevelSupervisionAvailable()) options.push_back("APPID_FRMDEVICEPROP_HLS");
    }
    // The second bound drops options for which there is no label. Labels are only ever shown here,
    // so unused ones keep the visibility they had.
    for (std::size_t i = 0; i < options.size() && i < lbl_DeviceOptions.size(); ++i) {
        lbl_DeviceOptions[i]->setText(AppQ(options[i]));
        lbl_DeviceOptions[i]->show();
    }
    const std::string protocol = Lower(d.Protocol());
    cmd_ModbusSetup->setVisible(kltVrn && protocol == "hart");
    cmd_ModbusSetup->setText(AppQ("APPID_BUTTON_MODBUSSETUP"));
    // The address can be edited only over HART and while the device is unlocked. The field's
    // read-only state, its marking and the two arrow buttons all follow this one value and must
    // stay in step.
    const bool editable = protocol == "hart" && !d.LockState;
    txt_Address->setReadOnly(!editable);
    if (editable)
        MarkPlain(txt_Address, false);
    else
        MarkLocked(txt_Address);
    UD_DevAddressUp->setVisible(editable);
    UD_DevAddressDown->setVisible(editable);
    lbl_LockedHelp->setVisible(d.LockState);
    l_OrigAddress = d.DeviceAddress();
    txt_DeviceType->setText(Q(d.DeviceTypeName()));
    txt_Protocol->setText(Q(d.Protocol()));
    txt_UnitID->setText(QString::number(d.DeviceUnitID()));
    {
        // Blocks textChanged while the address is filled in, so txt_Address_Change runs for later
        // edits but not for this one. The inner braces end the blocking right after setText.
        const QSignalBlocker quiet(txt_Address);
        txt_Address->setText(QString::number(l_OrigAddress));
    }
}

void frm_Wizard::PrepareVolumeFrame(cls_VIDevice& d) {
    // The strapping table's records follow the device's largest number of points.
    i_StrapPoints = 0;
    try {
        // A negative value becomes 0. Only GdxError is caught below, so any other exception ends
        // the load and is reported by Form_Load.
        i_StrapPoints = std::max(0, Val(Q(d.fc_GetDeviceFeatureValue("StrapPoints"))));
    } catch (const GdxError&) {
        // A description without the feature has no strapping points.
    }
    grd_StrapTable->setReadOnly(d.DeviceReadOnly);
    const std::string family = Lower(d.DeviceType());
    grd_StrapTable->setTableLengthMin(family == "klt" || family == "vrn" ? 2 : 0);
    grd_StrapTable->setTableLengthMax(i_StrapPoints);
    grd_StrapTable->setDeviceTagLevel("Vol-StrapTable.Level_0");
    grd_StrapTable->setDeviceTagVolume("Vol-StrapTable.Volume_0");
    // Without the strapping table, option 1 is disabled and the image appears beside it; a click
    // on the image goes to img_StrapTableAvailable_Click.
    if (!d.StrappingTableEnabled()) {
        binding::Set(ctx_optVolCalcMethod[1], "EnableControl", false);
        img_StrapTableAvailable->show();
    }
    fm_InterpolationMethod->setVisible(Supported(ctx_optInterpolationMethod[0]));
    // The table is given less height when the interpolation frame takes up room. isVisibleTo is
    // used because isVisible would be false until the dialog itself is shown. The sizes are in
    // twips: at 15 twips per pixel, 3615 gives 241 and 4935 gives 329.
    grd_StrapTable->setMinimumHeight(
        int((fm_InterpolationMethod->isVisibleTo(this) ? 3615 : 4935) / wp::kTwipsPerPixel));
}

void frm_Wizard::MeasModeAvailability() {
    const cls_VIDevice& d = *o_ActiveDevice;
    // All arrays in this method share one index, in the order liquid, solid, submerged, level with
    // interface. A change of order has to be made in the controls, the flags and the pictures
    // alike.
    const std::array<bool, 4> available{d.MMLiquidLevelEnabled(), d.MMSolidLevelEnabled(),
                                        d.MMSubmergedEnabled(), d.MMLvlAndInterfaceEnabled()};
    static constexpr std::array<const char*, 4> kPictures{
        "Vorn_MeasMode_LiquidLevel.jpg", "Vorn_MeasMode_SolidLevel.jpg",
        "Vorn_MeasMode_Submerged.jpg", "Vorn_MeasMode_LevelInterface.jpg"};
    for (std::size_t k = 0; k < 4; ++k) {
        // An unsupported mode stays visible but disabled, and its icon is shown in exactly that
        // case.
        binding::Set(ctx_optMeasMode[k], "EnableControl", available[k]);
        img_MeasModeNotSupported[k]->setVisible(!available[k]);
        // Takes over the option's caption as it stands now, so the captions must be loaded before
        // this method is called.
        fm_MeasModeSelected[k]->setTitle(
            binding::Get(ctx_optMeasMode[k], "OptionButtonCaption").toString());
    }
    for (std::size_t k = 0; k < 4; ++k)
        TryPicture(img_MeasModePicture[k], kPictures[k], "Form_Load");
}

}  // namespace gdx::pages
