// The echo-curve window's construction, load, close and unload, its device events and its
// deferred task list with the read guard.
#include "gdx/echo/echowindow.h"

#include <QApplication>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/splitbar/splitter.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/busy.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/core/windowplace.h"
#include "gdx/echo/filedialogs.h"
#include "gdx/echo/peakinfo.h"
#include "gdx/echo/plotheader.h"
#include "gdx/model/activate.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "platform/forms/wait.h"

namespace gdx::echo {

namespace {

constexpr const char* kForm = "frm_SpectraCurves";

frm_SpectraCurves*& FormReference() {
    static frm_SpectraCurves* instance = nullptr;
    return instance;
}

// The check boxes of the options, by EchoViewFlag: the name's ending after "chk_CVMode" or
// "chk_FileMode", and the configuration box's own name where it differs.
struct OptionBox {
    const char* ending;
    const char* cvName;
    const char* labelKey;
};
constexpr OptionBox kOptionBoxes[14] = {
    {"EchoCurve", nullptr, "APPID_COMMON_ECHOCURVE"},
    {"EchoPeaks", nullptr, "APPID_FRMSPECTRA_LBLECHOPEAKS"},
    {"MeasOutput", nullptr, "APPID_FRMSPECTRA_LBLMEASOUTPUT"},
    {"AmplThresh", "chk_CVAmplThresh", "APPID_COMMON_AMPLTHRESH"},
    {"ATPCurve", nullptr, "APPID_COMMON_ATPCURVE"},
    {"InterfaceThresh", nullptr, "APPID_FRMSPECTRA_LBLINTERFACETHRESH"},
    {"ReferenceThresh", nullptr, "APPID_FRMSPECTRA_LBLREFERENCETHRESH"},
    {"FalseEchoAreas", nullptr, "APPID_COMMON_FALSEECHOAREAS"},
    {"HoldOffDist", nullptr, "APPID_COMMON_HOLDOFFDIST_UNZ"},
    {"ZeroReference", nullptr, "APPID_FRMSPECTRA_LBLZEROREFERENCE"},
    {"MaxMeasDist", nullptr, "APPID_FRMSPECTRA_LBLMAXMEASDIST"},
    {"PreviousEchoCurves", nullptr, "APPID_FRMSPECTRA_LBLPREVECHOCURVES"},
    {"EchoPeakTrail", nullptr, "APPID_FRMSPECTRA_LBLECHOPEAKTRAIL"},
    {"EchoPeakLabels", nullptr, "APPID_FRMSPECTRA_LBLECHOPEAKLABELS"},
};
// The rows with a colour swatch, by EchoViewFlag.
constexpr bool kSwatchRows[14] = {true, false, false, true,  true, true,  true,
                                  true, false, true,  false, true, false, true};

std::int32_t LongOf(const RegValue& v, std::int32_t fallback) {
    if (const auto* l = std::get_if<std::int32_t>(&v)) return *l;
    if (const auto* s = std::get_if<std::int16_t>(&v)) return *s;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (const auto* d = std::get_if<double>(&v)) return std::int32_t(*d);
    if (const auto* t = std::get_if<std::string>(&v)) {
        try {
            return std::stoi(*t);
        } catch (const std::exception&) {
        }
    }
    return fallback;
}

}  // namespace

frm_SpectraCurves* frm_SpectraCurves::Instance() {
    return FormReference();
}

frm_SpectraCurves::frm_SpectraCurves(QWidget* parent) : QWidget(parent) {
    setObjectName(kForm);
    binding::Set(this, "Tag", "APPID_FRMSPECTRA_CAPTION");
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls();
    BuildTuning();
    GetReadSpectrumParams = [this](bool& updateAll, float& start, float& end) {
        Frm_Spectra dlg(this);
        dlg.s_PutStartEndUllage(start, end);
        // The dialog goes with the device's configuration forms.
        QMetaObject::Connection closing;
        if (o_ActiveDevice)
            closing = connect(o_ActiveDevice.get(), &cls_VIDevice::CloseConfigForms, &dlg,
                              &QDialog::reject);
        dlg.exec();
        disconnect(closing);
        return dlg.fb_GetReadSpectrumParams(updateAll, start, end);
    };
    FormReference() = this;
}

frm_SpectraCurves::~frm_SpectraCurves() {
    Form_Unload();
    if (FormReference() == this) FormReference() = nullptr;
}

void frm_SpectraCurves::BuildControls() {
    auto* top = new QVBoxLayout(this);
    tab_SpectraCurves = new QTabWidget(this);
    tab_SpectraCurves->setObjectName("tab_SpectraCurves");
    binding::Set(tab_SpectraCurves, "Tag", "APPID_FRMSPECTRA_TAB_");
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QString("fm_Tab%1").arg(i));
        new QHBoxLayout(page);
        tab_SpectraCurves->addTab(page, QString());
    }
    top->addWidget(tab_SpectraCurves, 1);

    const auto chart = [](const char* name) {
        auto* c = new hv::vesselview::CVesselViewCtrl;
        c->setObjectName(name);
        // The chart comes with a sample curve for its design view; a device's window shows
        // none until a curve has been read.
        c->TankEcho()->SetNumberPoints(1);
        return c;
    };
    const auto box = [](const QString& name, QWidget* parent) {
        auto* w = new QWidget(parent);
        w->setObjectName(name);
        new QVBoxLayout(w);
        w->layout()->setContentsMargins(0, 0, 0, 0);
        return w;
    };
    splitter_CVMode = new hv::splitbar::Splitter;
    splitter_CVMode->setObjectName("splitter_CVMode");
    pic_CVPlot = box("pic_CVPlot", splitter_CVMode);
    pic_CVPeakInfo = box("pic_CVPeakInfo", splitter_CVMode);
    ctxKvr_ConfigViewSpectra = chart("ctxKvr_ConfigViewSpectra");
    lbl_ctlPlotHeaderCV = new lbl_ctlPlotHeader;
    lbl_ctlPlotHeaderCV->setObjectName("lbl_ctlPlotHeaderCV");
    pic_CVPlot->layout()->addWidget(lbl_ctlPlotHeaderCV);
    pic_CVPlot->layout()->addWidget(ctxKvr_ConfigViewSpectra);
    grd_CVPeakInfo = new grd_ctlPeakInfo;
    grd_CVPeakInfo->setObjectName("grd_CVPeakInfo");
    pic_CVPeakInfo->layout()->addWidget(grd_CVPeakInfo);

    splitter_FileMode = new hv::splitbar::Splitter;
    splitter_FileMode->setObjectName("splitter_FileMode");
    pic_FilePlot = box("pic_FilePlot", splitter_FileMode);
    pic_FilePeakInfo = box("pic_FilePeakInfo", splitter_FileMode);
    ctxKvr_FileSpectra = chart("ctxKvr_FileSpectra");
    lbl_ctlPlotHeaderFile = new lbl_ctlPlotHeader;
    lbl_ctlPlotHeaderFile->setObjectName("lbl_ctlPlotHeaderFile");
    pic_FilePlot->layout()->addWidget(lbl_ctlPlotHeaderFile);
    pic_FilePlot->layout()->addWidget(ctxKvr_FileSpectra);
    grd_FilePeakInfo = new grd_ctlPeakInfo;
    grd_FilePeakInfo->setObjectName("grd_FilePeakInfo");
    pic_FilePeakInfo->layout()->addWidget(grd_FilePeakInfo);

    // The legends with their option boxes beside each chart.
    const auto legend = [&](const char* name, bool cv) {
        auto* fm = new QWidget;
        fm->setObjectName(name);
        binding::Set(fm, "Tag", "APPID_FRMSPECTRA_FMLEGENDS");
        auto* l = new QVBoxLayout(fm);
        auto* basicAdv = new QPushButton(fm);
        basicAdv->setObjectName(cv ? "cmd_CVModeBasicAdv" : "cmd_FileModeBasicAdv");
        l->addWidget(basicAdv);
        for (int i = 0; i < 14; ++i) {
            const OptionBox& o = kOptionBoxes[i];
            const QString n = cv && o.cvName
                                  ? QString(o.cvName)
                                  : QString(cv ? "chk_CVMode" : "chk_FileMode") + o.ending;
            auto* c = new QCheckBox(fm);
            c->setObjectName(n);
            (cv ? chk_CVMode : chk_FileMode)[std::size_t(i)] = c;
            auto* row = new QHBoxLayout;
            row->addWidget(c);
            // The swatch in the colour of the row's chart element.
            if (kSwatchRows[i]) {
                auto* swatch = new QLabel(fm);
                swatch->setObjectName(cv && o.cvName
                                          ? QString("shp_CVAmplThresh")
                                          : QString(cv ? "shp_CVMode" : "shp_FileMode") + o.ending);
                swatch->setFixedSize(16, 4);
                swatch->setAutoFillBackground(true);
                row->addWidget(swatch);
                if (cv && i == int(EchoViewFlag::ATPCurve)) shp_CVModeATPCurve = swatch;
            }
            if (i == int(EchoViewFlag::ZeroReference)) {
                auto* heading = new lbl_ctlLineLabel(fm);
                heading->setObjectName(cv ? "lbl_CVLegendAdvanced" : "lbl_FileLegendAdvanced");
                l->addWidget(heading);
            }
            l->addLayout(row);
        }
        auto* table = new QCheckBox(fm);
        table->setObjectName(cv ? "chk_CVModeEchoPeakTable" : "chk_FileModeEchoPeakTable");
        l->addWidget(table);
        (cv ? chk_CVModeEchoPeakTable : chk_FileModeEchoPeakTable) = table;
        l->addStretch();
        return fm;
    };
    auto* fm_CVLegend = legend("fm_CVLegend", true);
    auto* fm_FileModeLegend = legend("fm_FileModeLegend", false);
    connect(fm_CVLegend->findChild<QPushButton*>("cmd_CVModeBasicAdv"), &QPushButton::clicked, this,
            [this] { cmd_BasicAdv_Click(true); });
    connect(fm_FileModeLegend->findChild<QPushButton*>("cmd_FileModeBasicAdv"),
            &QPushButton::clicked, this, [this] { cmd_BasicAdv_Click(false); });
    for (auto* c : chk_CVMode)
        connect(c, &QCheckBox::stateChanged, this, [this, c] { s_ApplyViewOption(c); });
    for (auto* c : chk_FileMode)
        connect(c, &QCheckBox::stateChanged, this, [this, c] { s_ApplyViewOption(c); });
    connect(chk_CVModeEchoPeakTable, &QCheckBox::stateChanged, this,
            [this] { s_ApplyViewOption(chk_CVModeEchoPeakTable); });
    connect(chk_FileModeEchoPeakTable, &QCheckBox::stateChanged, this,
            [this] { s_ApplyViewOption(chk_FileModeEchoPeakTable); });

    // The configuration view's splitter and legend move between tabs 0 and 1.
    auto* cvArea = new QWidget;
    cvArea->setObjectName("fm_CVArea");
    auto* cvl = new QHBoxLayout(cvArea);
    cvl->addWidget(splitter_CVMode, 1);
    cvl->addWidget(fm_CVLegend);
    tab_SpectraCurves->widget(1)->layout()->addWidget(cvArea);
    const auto button = [this](const char* name, const char* key) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        binding::Set(b, "Tag", key);
        return b;
    };
    // The file view: the recorded chart over its play controls, the legend beside them.
    auto* fileColumn = new QVBoxLayout;
    fileColumn->addWidget(splitter_FileMode, 1);
    auto* fileButtons = new QHBoxLayout;
    cmd_OpenFile = button("cmd_OpenFile", "APPID_FRMSPECTRA_CMDOPENFILE");
    cmd_PlayFromFile = button("cmd_PlayFromFile", "APPID_FRMSPECTRA_CMDPLAYONLINE");
    cmd_StopPlayFromFile = button("cmd_StopPlayFromFile", "APPID_FRMSPECTRA_CMDSTOP");
    sld_FrameSelector = new QSlider(Qt::Horizontal, this);
    sld_FrameSelector->setObjectName("sld_FrameSelector");
    sld_FrameSelector->setRange(0, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{cmd_OpenFile, cmd_PlayFromFile,
                                                      cmd_StopPlayFromFile, sld_FrameSelector})
        fileButtons->addWidget(w);
    fileColumn->addLayout(fileButtons);
    static_cast<QBoxLayout*>(tab_SpectraCurves->widget(2)->layout())->addLayout(fileColumn, 1);
    tab_SpectraCurves->widget(2)->layout()->addWidget(fm_FileModeLegend);
    cmd_FileModeSettings = button("cmd_FileModeSettings", "APPID_FRMSPECTRA_CMDFILEMODESETTINGS");
    cmd_FileModeDescription = button("cmd_FileModeDescription", "APPID_COMMON_DESCRIPTION");
    {
        auto* l = static_cast<QVBoxLayout*>(fm_FileModeLegend->layout());
        l->insertWidget(l->count() - 1, cmd_FileModeDescription);
        l->insertWidget(l->count() - 1, cmd_FileModeSettings);
    }
    for (auto* b :
         {cmd_PlayFromFile, cmd_StopPlayFromFile, cmd_FileModeSettings, cmd_FileModeDescription})
        b->setEnabled(false);
    sld_FrameSelector->setEnabled(false);
    const auto guarded = [this](const char* procedure, void (frm_SpectraCurves::*f)()) {
        return [this, procedure, f] {
            try {
                (this->*f)();
            } catch (const std::exception& e) {
                Report(e, procedure, false);
            }
        };
    };
    connect(cmd_OpenFile, &QPushButton::clicked, this,
            guarded("cmd_OpenFile_Click", &frm_SpectraCurves::cmd_OpenFile_Click));
    connect(cmd_PlayFromFile, &QPushButton::clicked, this,
            guarded("cmd_PlayFromFile_Click", &frm_SpectraCurves::cmd_PlayFromFile_Click));
    connect(cmd_StopPlayFromFile, &QPushButton::clicked, this,
            guarded("cmd_StopPlayFromFile_Click", &frm_SpectraCurves::cmd_StopPlayFromFile_Click));
    connect(sld_FrameSelector, &QSlider::valueChanged, this,
            guarded("sld_FrameSelector_Change", &frm_SpectraCurves::sld_FrameSelector_Change));
    connect(cmd_FileModeSettings, &QPushButton::clicked, this,
            guarded("cmd_FileModeSettings_Click", &frm_SpectraCurves::cmd_FileModeSettings_Click));
    connect(cmd_FileModeDescription, &QPushButton::clicked, this,
            guarded("cmd_FileModeDescription_Click",
                    &frm_SpectraCurves::cmd_FileModeDescription_Click));
    auto* buttons = new QHBoxLayout;
    cmd_Read = button("cmd_Read", "APPID_COMMON_READ");
    cmd_PlayOnline = button("cmd_PlayOnline", "APPID_FRMSPECTRA_CMDPLAYONLINE");
    cmd_Record = button("cmd_Record", "APPID_FRMSPECTRA_CMDRECORD");
    cmd_Description = button("cmd_Description", "APPID_COMMON_DESCRIPTION");
    cmd_StopRead = button("cmd_StopRead", "APPID_FRMSPECTRA_CMDSTOP");
    cmd_Store = button("cmd_Store", "APPID_CMDSTORE");
    cmd_Close = button("cmd_Close", "APPID_COMMON_CLOSE");
    cmd_Help = button("cmd_Help", "APPID_COMMON_HELP");
    for (auto* b : {cmd_Read, cmd_PlayOnline, cmd_Record, cmd_Description, cmd_StopRead, cmd_Store})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmd_Close);
    buttons->addWidget(cmd_Help);
    top->addLayout(buttons);
    connect(cmd_Read, &QPushButton::clicked, this, [this] { cmd_Read_Click(); });
    connect(cmd_PlayOnline, &QPushButton::clicked, this, [this] { cmd_PlayOnline_Click(); });
    connect(cmd_StopRead, &QPushButton::clicked, this, [this] { cmd_StopRead_Click(); });
    connect(cmd_Close, &QPushButton::clicked, this, [this] { cmd_Close_Click(); });
    connect(cmd_Help, &QPushButton::clicked, this, [this] { cmd_Help_Click(); });
    connect(cmd_Record, &QPushButton::clicked, this,
            guarded("cmd_Record_Click", &frm_SpectraCurves::cmd_Record_Click));
    connect(cmd_Description, &QPushButton::clicked, this,
            guarded("cmd_Description_Click", &frm_SpectraCurves::cmd_Description_Click));

    sta_SpecraCurves = new QStatusBar(this);
    sta_SpecraCurves->setObjectName("sta_SpecraCurves");
    sta_SpecraCurves->setSizeGripEnabled(false);
    sta_Pane1 = new QLabel;
    sta_Pane1->setObjectName("sta_Pane1");
    sta_Pane2 = new QLabel;
    sta_Pane2->setObjectName("sta_Pane2");
    // A long reading list or error wraps in its pane rather than being cut at its edge.
    for (QLabel* pane : {sta_Pane1, sta_Pane2}) {
        pane->setWordWrap(true);
        pane->setMinimumWidth(1);
    }
    pg_ReadCurve = new QProgressBar;
    pg_ReadCurve->setObjectName("pg_ReadCurve");
    pg_ReadCurve->setTextVisible(false);
    pg_ReadCurve->setRange(0, 1);
    pg_ReadCurve->setValue(0);
    sta_SpecraCurves->addWidget(sta_Pane1, 1);
    sta_SpecraCurves->addWidget(sta_Pane2, 1);
    sta_SpecraCurves->addPermanentWidget(pg_ReadCurve);
    top->addWidget(sta_SpecraCurves);

    const auto timer = [this](const char* name, int ms, void (frm_SpectraCurves::*handler)()) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(ms);
        connect(t, &QTimer::timeout, this, handler);
        return t;
    };
    tmr_TaskHandler = timer("tmr_TaskHandler", 100, &frm_SpectraCurves::tmr_TaskHandler_Timer);
    tmr_Callback = timer("tmr_Callback", kReadGuardMs, &frm_SpectraCurves::tmr_Callback_Timer);
    tmr_ProgressBarTimer =
        timer("tmr_ProgressBarTimer", 1000, &frm_SpectraCurves::tmr_ProgressBarTimer_Timer);
    tmr_PlayTimer = timer("tmr_PlayTimer", 2000, &frm_SpectraCurves::tmr_PlayTimer_Timer);
    tmr_MasterRecordTimer =
        timer("tmr_MasterRecordTimer", 60000, &frm_SpectraCurves::tmr_MasterRecordTimer_Timer);
    tmr_FilePlayTimer =
        timer("tmr_FilePlayTimer", 200, &frm_SpectraCurves::tmr_FilePlayTimer_Timer);
    tmr_FilePlayTimer->setSingleShot(true);

    connect(tab_SpectraCurves, &QTabWidget::currentChanged, this, [this](int) {
        try {
            tab_SpectraCurves_Click(m_iCurrentTab);
        } catch (const std::exception& e) {
            Report(e, "tab_SpectraCurves_Click", false);
        }
    });
    resize(1000, 700);
}

std::string frm_SpectraCurves::Text(const std::string& key) const {
    return AppText(key);
}

bool frm_SpectraCurves::Online() const {
    return o_ActiveDevice && o_ActiveDevice->DeviceState();
}

bool frm_SpectraCurves::IsSet(const QCheckBox* box) {
    return box->checkState() != Qt::Unchecked;
}

void frm_SpectraCurves::Report(const std::exception& e, const char* procedure, bool silent) {
    gs_ReportException(e, kForm, procedure, silent || Ctx().b_ArchiveInProgress);
}

void frm_SpectraCurves::PrepareRecord(MultiControlTag& t, const std::string& tag, const char* types,
                                      const char* minVersions, std::int32_t kind) {
    t = MultiControlTag{};
    t.DeviceTag = tag;
    CheckSupport(t, types, minVersions);
    t.DeviceTagNotFound = o_ActiveDevice->fb_GetDeviceTagStatus(tag, kind);
    t.RegisterType = kind;
}

void frm_SpectraCurves::CheckSupport(MultiControlTag& t, const char* types,
                                     const char* minVersions) const {
    // No maximum at any position: as many empty entries as there are types.
    const std::string t_(types);
    const std::string maximum(std::size_t(std::count(t_.begin(), t_.end(), ',')), ',');
    gs_CheckMultiControlSupport(types, minVersions, maximum, *o_ActiveDevice,
                                t.DeviceTypeNotSupported, t.DeviceVerNotSupported);
}

void frm_SpectraCurves::ConnectDevice() {
    cls_VIDevice* d = o_ActiveDevice.get();
    const auto guarded = [this](const char* procedure, auto f) {
        return [this, procedure, f](auto&&... args) {
            try {
                f(args...);
            } catch (const std::exception& e) {
                Report(e, procedure, false);
            }
        };
    };
    m_deviceEvents = {
        connect(d, &cls_VIDevice::Callback, this,
                [this](const hv::Variant& v, std::int32_t trans, std::int32_t group, std::int32_t n,
                       const hv::Variant& items, const hv::Variant& q) {
                    o_ActiveDevEvents_Callback(v, trans, group, n, items, q);
                }),
        connect(d, &cls_VIDevice::CloseConfigForms, this, [this] { close(); }),
        connect(d, &cls_VIDevice::CloseDeviceForms, this, [this] { close(); }),
        connect(d, &cls_VIDevice::DeviceLock, this,
                guarded("o_ActiveDevEvents_DeviceLock",
                        [this](bool state) { o_ActiveDevEvents_DeviceLock(state); })),
        connect(d, &cls_VIDevice::SpectraEvent, this,
                guarded("o_ActiveDevEvents_SpectraEvent",
                        [this](std::int32_t n) { o_ActiveDevEvents_SpectraEvent(n); })),
        connect(d, &cls_VIDevice::ReadSpectrumComplete, this,
                [this](const std::vector<float>& a, float bin, float first, float last,
                       std::int32_t n, float trueMin, std::int32_t status, std::int32_t type) {
                    o_ActiveDevEvents_ReadSpectrumComplete(a, bin, first, last, n, trueMin, status,
                                                           type);
                }),
        connect(d, &cls_VIDevice::ATPEvent, this,
                guarded("o_ActiveDevEvents_ATPEvent",
                        [this](std::int32_t n) { o_ActiveDevEvents_ATPEvent(n); })),
        connect(d, &cls_VIDevice::ReadATPCurveComplete, this,
                [this](const std::vector<float>& a, float bin, float first, float last,
                       std::int32_t n, float trueMin, std::int32_t status) {
                    o_ActiveDevEvents_ReadATPCurveComplete(a, bin, first, last, n, trueMin, status);
                }),
    };
}

void frm_SpectraCurves::Form_Load(bool loadingMode) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    auto& settings = *Ctx().o_AppSettings;
    const bool archive = Ctx().b_ArchiveInProgress;
    if (archive) hide();
    m_unitsHandler = settings.OnOutputUnitsChange([this] {
        try {
            o_AppSettingsEvent_OutputUnitsChange();
        } catch (const std::exception& e) {
            Report(e, "o_AppSettingsEvent_OutputUnitsChange", false);
        }
    });
    if (o_User().ActiveDevice() > 0)
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    m_bNoDevice = !o_ActiveDevice;
    if (o_ActiveDevice) {
        ConnectDevice();
        settings.FormCount(std::int16_t(settings.FormCount() + 1));
        settings.DeviceFormCount(std::int16_t(settings.DeviceFormCount() + 1));
        m_counted = true;
        m_cType = QString::fromStdString(o_ActiveDevice->DeviceType()).toLower().toStdString();
    }
    m_bShowProgress = !m_bNoDevice;

    // Step 6: the echo data file.
    m_cPlotFilePath = m_cFileModePath = settings.SpectraPlotFilePath();
    if (m_bNoDevice) {
        m_cPlotFileName = m_cFileModeFileName = "DevicePlots.dat";
    } else {
        std::string family = o_ActiveDevice->DeviceTypeName();
        if (family == "N/A") family = o_ActiveDevice->DeviceType();
        m_cPlotFileName = m_cFileModeFileName = o_ActiveDevice->LogicalDeviceName() + "_" + family +
                                                "_" + o_ActiveDevice->DeviceVersion() + "_#" +
                                                std::to_string(o_ActiveDevice->DeviceUnitID()) +
                                                ".dat";
    }

    // Step 7.
    m_cMsgReadEchoCurveFail = Text("APPID_FRMSPECTRA_READECHOCURVE_FAILURE");
    m_cMsgReadNonSyncEchoFail = Text("APPID_FRMSPECTRA_READNONSYNCECHO_FAILURE");
    m_cMsgReadSyncEchoFail = Text("APPID_FRMSPECTRA_READSYNCECHO_FAILURE");
    m_cMsgReadATPCurveFail = Text("APPID_FRMSPECTRA_READATPCURVE_FAILURE");
    m_cMsgReadConfigFail = Text("APPID_FRMSPECTRA_READCONFIG_FAIL");
    m_cMsgSuggestFEAFail = Text("APPID_FRMSPECTRA_SUGGESTFEAFAIL");
    m_caStatusElements.clear();

    // Steps 8 to 10.
    if (o_ActiveDevice) {
        struct Rec {
            MultiControlTag* t;
            const char* tag;
            const char* types;
            const char* minVersions;
            std::int32_t kind;
        };
        constexpr const char* kAll = "YSL,BSK,KLT,VRN";
        constexpr const char* kAllMin = "1A1,2B0,0A0,0A0";
        const Rec records[] = {
            {&m_tAmplThresh, "Sip-AmplitudeThreshold", "YSL,BSK", "1A1,2B0", 0},
            {&m_tHoldOffDist, "Sip-HoldOffDist", kAll, kAllMin, 0},
            {&m_tUsedHoldOffDist, "MeasInfo-UsedHoldOffDist", kAll, kAllMin, 1},
            {&m_tTankHeight, "Sip-TankHeight_R", kAll, kAllMin, 0},
            {&m_tBottomOffsetDist, "Sip-BottomOffsetDist_C", kAll, kAllMin, 0},
            {&m_tOffsetDist, "Sip-OffsetDist_G", kAll, kAllMin, 0},
            {&m_tInterfaceThresh, "Sip-InterfaceThresh", "VRN", "0A0", 0},
            {&m_tUsedInterfaceThresh, "SysInfo-UsedInterfaceThresh", "VRN", "0A0", 1},
            {&m_tReferenceThresh, "Sip-ReferenceThresh", "VRN", "0A0", 0},
            {&m_tUsedReferenceThresh, "SysInfo-UsedReferenceThresh", "VRN", "0A0", 1},
            {&m_tProbeLength, "DefaultProtected-ProbeLength", "VRN", "0A0", 0},
            {&m_tUpperProductDC, "Sip-UpperProductDC", "VRN", "0A0", 0},
            {&m_tAutoConfMeasFunc, "Sip-AutoConfMeasFunc", "VRN", "0A0", 0},
            {&m_tMinHoldOffDist, "MeasInfo-MinHoldOffDist", "YSL,BSK", "2B6,2B6", 1},
            {&m_tNoOfFalseEchoes, "Echoinf-NoOfFalseEchoes", kAll, kAllMin, 1},
            {&m_tSurfaceDistance, "Echoinf-SurfaceDistance", kAll, kAllMin, 1},
            {&m_tATPLen, "Sip-ATP_Len", kAll, kAllMin, 0},
            {&m_tSurfaceAmplitude, "Echoinf-SurfaceAmplitude", kAll, kAllMin, 1},
            {&m_tAutoConfigStatus, "AutoConfig-Status", kAll, kAllMin, 1},
            {&m_tFENumFound, "AutoConfig-FE_NumFound", kAll, kAllMin, 1},
        };
        for (const Rec& r : records) PrepareRecord(*r.t, r.tag, r.types, r.minVersions, r.kind);
    }
    s_LoadViewOptions();
    if (o_ActiveDevice) {
        s_CreateATPPointTags();
        s_CreateSyncEchoTags();
        s_CreateEchoTags();
        s_CreateFEATags();
        s_CreateSuggFEATags();
        for (int k = 0; k < 6; ++k) {
            SmartControlGroup& g = m_taGroups[std::size_t(k)];
            g = SmartControlGroup{};
            g.GroupName = "SPECTRA0" + std::to_string(k);
            g.TransID = g.CancelID = g.GroupID = 213 + k;
        }
    }

    // Step 12: the options a family lacks.
    const auto hideOption = [this](EchoViewFlag f) {
        chk_CVMode[std::size_t(f)]->setVisible(false);
    };
    if (m_cType == "vrn") {
        std::int32_t mode = 0;
        const std::int32_t err = o_ActiveDevice->fl_GetMeasurementMode(mode);
        if (err != 0) {
            std::string text = Text("APPID_FRMSPECTRA_READMEASMODEFAILED");
            gs_ReportError(err, text, kForm, "Form_Load", archive);
            mode = 0;
        }
        m_lMeasMode = mode;
        hideOption(EchoViewFlag::FalseEchoAreas);
        if (m_lMeasMode == 0 || m_lMeasMode == 2 || m_lMeasMode == 3)
            hideOption(EchoViewFlag::InterfaceThresh);
    } else if (o_ActiveDevice) {
        hideOption(EchoViewFlag::InterfaceThresh);
        hideOption(EchoViewFlag::ReferenceThresh);
    }

    // Steps 13 to 16.
    m_iMaxTrailLength = 100;
    if (o_ActiveDevice) s_InitSpectrumPlot(ctxKvr_ConfigViewSpectra);
    s_InitSpectrumPlot(ctxKvr_FileSpectra);
    s_SetLegendColours(ctxKvr_ConfigViewSpectra);
    s_SetLegendColours(ctxKvr_FileSpectra);
    const bool showNeg =
        LongOf(s_LoadExtraWindowSetting(kForm, "ShowNegAmpl", std::int32_t(1)), 1) != 0;
    ctxKvr_ConfigViewSpectra->SetShowNegAmpl(showNeg);
    s_SetChartDistUnit(ctxKvr_ConfigViewSpectra);
    s_SetChartDistUnit(ctxKvr_FileSpectra);
    s_UpdatePeakUnits();
    splitter_CVMode->setControl1(pic_CVPlot);
    splitter_CVMode->setControl2(pic_CVPeakInfo);
    splitter_FileMode->setControl1(pic_FilePlot);
    splitter_FileMode->setControl2(pic_FilePeakInfo);
    m_lCVSplitter = LongOf(s_LoadExtraWindowSetting(kForm, "CVSplitter", std::int32_t(100)), 100);
    m_lFileSplitter =
        LongOf(s_LoadExtraWindowSetting(kForm, "FileSplitter", std::int32_t(100)), 100);
    splitter_CVMode->setSplitPercent(uchar(std::clamp(m_lCVSplitter, 0, 100)));
    splitter_FileMode->setSplitPercent(uchar(std::clamp(m_lFileSplitter, 0, 100)));
    {
        const QSignalBlocker b1(chk_CVModeEchoPeakTable), b2(chk_FileModeEchoPeakTable);
        chk_CVModeEchoPeakTable->setChecked(m_lCVSplitter < 100);
        chk_FileModeEchoPeakTable->setChecked(m_lFileSplitter < 100);
    }

    // Step 17.
    if (o_ActiveDevice) {
        const FeatureSupport support{"YSL,BSK,KLT,VRN", "1A3,1A3,0C2,", "", 0};
        const bool supported = gfb_CheckIfSupported(support, o_ActiveDevice.get());
        for (int i = 0; i < 3; ++i) tab_SpectraCurves->setTabVisible(i, supported);
    }

    // Steps 18 to 21.
    gs_LoadLanguageStrings(this);
    setWindowTitle(Q(gfc_GetFormCaption("APPID_FRMSPECTRA_CAPTION")));
    for (int i = 0; i < 3; ++i)
        tab_SpectraCurves->setTabText(i, AppQ("APPID_FRMSPECTRA_TAB_" + std::to_string(i + 1)));
    for (int i = 0; i < 14; ++i) {
        chk_CVMode[std::size_t(i)]->setText(AppQ(kOptionBoxes[i].labelKey));
        chk_FileMode[std::size_t(i)]->setText(AppQ(kOptionBoxes[i].labelKey));
    }
    chk_CVModeEchoPeakTable->setText(AppQ("APPID_FRMSPECTRA_LBLECHOPEAKTABLE"));
    chk_FileModeEchoPeakTable->setText(AppQ("APPID_FRMSPECTRA_LBLECHOPEAKTABLE"));
    if (IsFamily("ysl", "bsk"))
        chk_CVModeATPCurve()->setText(AppQ("APPID_FRMSPECTRA_LBLATPPOINTS"));
    if (m_cType == "vrn") {
        chk_CVMode[std::size_t(EchoViewFlag::MaxMeasDist)]->setText(
            AppQ("APPID_FRMSPECTRA_LBLPROBEEND"));
        ctxKvr_ConfigViewSpectra->VertLine(1)->Description =
            chk_CVMode[std::size_t(EchoViewFlag::MaxMeasDist)]->text();
    }
    cmd_Read->setToolTip(AppQ(GetReadSpectrumParams ? "TOOLTIP_FRMSPECTRA_CMDREAD"
                                                    : "TOOLTIP_FRMSPECTRA_CMDREAD_NORANGE"));
    cmd_PlayOnline->setToolTip(AppQ("TOOLTIP_FRMSPECTRA_CMDPLAYONLINE"));
    cmd_Record->setToolTip(AppQ("TOOLTIP_FRMSPECTRA_CMDRECORD"));
    cmd_StopRead->setToolTip(AppQ("TOOLTIP_FRMSPECTRA_CMDSTOPREAD"));
    cmd_Description->setToolTip(AppQ("TOOLTIP_FRMSPECTRA_CMDDESCRIPTION"));
    cmd_OpenFile->setToolTip(AppQ("TOOLTIP_FRMSPECTRA_CMDOPENFILE"));
    cmd_PlayFromFile->setToolTip(AppQ("TOOLTIP_FRMSPECTRA_CMDPLAYFROMFILE"));
    cmd_StopPlayFromFile->setToolTip(AppQ("TOOLTIP_FRMSPECTRA_CMDSTOPREAD"));
    // The headers show what a curve is once there is one.
    for (auto* h : {lbl_ctlPlotHeaderCV, lbl_ctlPlotHeaderFile}) {
        h->SetCaptionDevice(QString());
        h->SetCaptionTime(QString());
        h->SetCaptionDescription(QString());
    }

    // Step 22: the first reads.
    m_iFirstReadsLeft = 1 + (IsSet(chk_CVModeEchoCurve()) ? 1 : 0) + 1;
    if (IsFamily("klt", "vrn") && IsSet(chk_CVModeATPCurve()) &&
        shp_CVModeATPCurve->isVisibleTo(this))
        m_iFirstReadsLeft += 1;

    // Step 23.
    if (o_ActiveDevice) {
        const std::int32_t err = o_ActiveDevice->fl_CheckSignalID();
        if (err != 0) {
            std::string text = Text("APPID_FRMSPECTRA_CHECKSIGNALIDFAIL");
            gs_ReportError(err, text, kForm, "Form_Load", archive);
        }
    }
    // Step 24.
    m_bAdvStateCVMode =
        LongOf(s_LoadExtraWindowSetting(kForm, "AdvStateCVMode", std::int32_t(0)), 0) != 0;
    m_bAdvStateFileMode =
        LongOf(s_LoadExtraWindowSetting(kForm, "AdvStateFileMode", std::int32_t(0)), 0) != 0;
    for (const auto& [name, advanced] : {std::pair{"cmd_CVModeBasicAdv", m_bAdvStateCVMode},
                                         std::pair{"cmd_FileModeBasicAdv", m_bAdvStateFileMode}})
        findChild<QPushButton*>(name)->setText(
            AppQ(advanced ? "APPID_CMDBASIC" : "APPID_CMDADVANCED"));
    for (const char* name : {"lbl_CVLegendAdvanced", "lbl_FileLegendAdvanced"})
        findChild<lbl_ctlLineLabel*>(name)->SetCaption(AppQ("APPID_FRMSPECTRA_LBLADVANCED"));
    // Steps 25 and 26.
    if (o_ActiveDevice) {
        m_bShowProgress = true;
        s_InitReadProgress();
    }
    fl_LoadWindowState(this);

    // Step 27: the start tab.
    int start = 2;
    bool tab0 = false, tab1 = false;
    if (Online()) {
        tab1 = true;
        tab0 = !o_ActiveDevice->DeviceReadOnly;
        start = tab0 && loadingMode ? 0 : 1;
    }
    tab_SpectraCurves->setTabEnabled(0, tab0);
    tab_SpectraCurves->setTabEnabled(1, tab1);
    tab_SpectraCurves->setTabEnabled(2, true);
    SelectTab(start);
    if (o_ActiveDevice) s_SetReadMode();

    s_LayoutTuningButtons();
    // Step 28.
    s_EnableReadControls(false);
    m_bFirstRead = true;
    cmd_StopRead->setEnabled(false);
    m_bPlayOnline = false;

    // Step 29: the first read; the read completions chain the others.
    if (Online() && !m_bConfigParamsRead) s_ReadConfigParams();

    // Step 31.
    m_dUsedTCL = -1.0;
    if (Online() && IsFamily("ysl", "bsk")) {
        hv::Variant v;
        if (o_ActiveDevice->fl_GetSingleRegValue("MeasInfo-UsedTCL", 1, v) == 0)
            m_dUsedTCL = v.ToDouble();
    }
}

void frm_SpectraCurves::SelectTab(int tab) {
    if (tab_SpectraCurves->currentIndex() == tab) {
        tab_SpectraCurves_Click(m_iCurrentTab);
        return;
    }
    tab_SpectraCurves->setCurrentIndex(tab);  // runs the tab change
}

void frm_SpectraCurves::Form_Activate() {
    // The main window marks its active child in the window list itself, from its area's
    // activation; the window has nothing of its own to do.
}

void frm_SpectraCurves::s_FormLoadComplete() {
    m_bLoadComplete = true;
    try {
        s_EnableReadControls(true);
        // A klt opened for calibration offers a learn; asked once the task list that runs
        // this step is through, so the learn's own tasks are not dropped with it.
        if (m_cType == "klt" && tab_SpectraCurves->currentIndex() == 0 && Ctx().o_AppSettings &&
            Ctx().o_AppSettings->InvokelearnDialog() && !Ctx().b_ArchiveInProgress)
            QTimer::singleShot(0, this, [this] { s_OfferLearn(); });
    } catch (const std::exception& e) {
        Report(e, "s_FormLoadComplete", true);
    }
}

void frm_SpectraCurves::s_OfferLearn() {
    try {
        bool run = false;
        {
            dlg_LearnQuestion question(this);
            question.exec();
            run = question.fb_DoRunMeasAndLearn();
        }
        if (run) cmd_Learn_Click();
    } catch (const std::exception& e) {
        Report(e, "s_FormLoadComplete", true);
    }
}

void frm_SpectraCurves::o_ActiveDevEvents_Callback(const hv::Variant& va_Values, std::int32_t,
                                                   std::int32_t l_GroupID, std::int32_t l_Count,
                                                   const hv::Variant& l_ItemIndex,
                                                   const hv::Variant& l_Quality) {
    m_bInCallback = true;
    try {
        switch (l_GroupID) {
            case 213:
                s_ProcessConfigParamsCallback(va_Values, l_Count, l_ItemIndex, l_Quality);
                break;
            case 214:
                s_ProcessSyncEchoPeaksCallback(va_Values, l_Count, l_ItemIndex, l_Quality);
                break;
            case 215:
                s_ProcessEchoPeaksCallback(va_Values, l_Count, l_ItemIndex, l_Quality);
                break;
            case 216:
                s_ProcessSuggestFEACallback(va_Values, l_Count, l_ItemIndex, l_Quality);
                break;
            case 217:
                s_ProcessSuggestFEAHeaderCallback(va_Values, l_Count, l_ItemIndex, l_Quality);
                break;
            case 218:
                s_ProcessDynamicConfigParamsCallback(va_Values, l_Count, l_ItemIndex, l_Quality);
                break;
            default:
                break;
        }
    } catch (const std::exception& e) {
        Report(e, "o_ActiveDevEvents_Callback", true);
    }
    m_bInCallback = false;
}

void frm_SpectraCurves::o_ActiveDevEvents_DeviceLock(bool b_State) {
    if (b_State) {
        if (tab_SpectraCurves->currentIndex() == 0) SelectTab(1);
        tab_SpectraCurves->setTabEnabled(0, false);
        return;
    }
    if (tab_SpectraCurves->isTabEnabled(1) && tab_SpectraCurves->isTabEnabled(2))
        tab_SpectraCurves->setTabEnabled(0, true);
    if (tab_SpectraCurves->currentIndex() == 0) s_SetPlotEditable();
}

void frm_SpectraCurves::o_AppSettingsEvent_OutputUnitsChange() {
    s_UpdatePeakUnits();
    s_SetChartDistUnit(ctxKvr_ConfigViewSpectra);
    s_SetChartDistUnit(ctxKvr_FileSpectra);
}

void frm_SpectraCurves::cmd_Close_Click() {
    close();
}

void frm_SpectraCurves::cmd_Help_Click() {
    try {
        gs_GetHelp("ScreenID_" + std::string(kForm) +
                   std::to_string(tab_SpectraCurves->currentIndex() + 1));
    } catch (const std::exception& e) {
        Report(e, "cmd_Help_Click", false);
    }
}

void frm_SpectraCurves::s_DestroyGroup(SmartControlGroup& group) {
    try {
        if (group.Created && !group.Destroyed && o_ActiveDevice) {
            o_ActiveDevice->s_DestroyGroup(group.GroupName, group.CancelID);
            group.Destroyed = true;
        }
    } catch (const std::exception& e) {
        Report(e, "s_DestroyGroup", false);
    }
}

bool frm_SpectraCurves::Form_QueryUnload() {
    for (std::int32_t section : {3, 4, 5})
        if (gfb_IsSectionBusy(section)) return false;
    if (o_ActiveDevice && !m_bNoDevice && Online() &&
        ctxKvr_ConfigViewSpectra->GraphBkColor() == kUnstoredEditColor) {
        return gfl_ShellMsgBox(Text("APPID_UNSTOREDCHANGES_MSGTEXT"),
                               kStyleYesNoCancel | 32 | kStyleDefault2, "") == kAnswerYes;
    }
    return true;
}

void frm_SpectraCurves::closeEvent(QCloseEvent* e) {
    if (!m_unloaded && !Form_QueryUnload()) return e->ignore();
    Form_Unload();
    e->accept();
}

void frm_SpectraCurves::Form_Unload() {
    if (m_unloaded) return;
    m_unloaded = true;
    auto& settings = Ctx().o_AppSettings;
    try {
        s_THClearPendingTasks();
        cmd_Close->setEnabled(false);
        tmr_Callback->stop();
        tmr_PlayTimer->stop();
        tmr_MasterRecordTimer->stop();
        tmr_FilePlayTimer->stop();
        tmr_ProgressBarTimer->stop();
        if (tmr_FeaHeader) tmr_FeaHeader->stop();
        if (tmr_FeaGuard) tmr_FeaGuard->stop();
        m_bSuggFEARun = false;
        if (m_bSpectrumReadBusy && o_ActiveDevice) {
            m_bSpectrumReadBusy = false;
            if (const std::int32_t err = o_ActiveDevice->fl_StopOperation(4); err != 0)
                throw GdxError(err, Text("APPID_FRMSPECTRA_STOPSPECTRUMFAIL"));
        }
        if (m_bATPReadBusy && o_ActiveDevice) {
            m_bATPReadBusy = false;
            if (const std::int32_t err = o_ActiveDevice->fl_StopOperation(5); err != 0)
                throw GdxError(err, Text("APPID_FRMSPECTRA_STOPATPFAIL"));
        }
        s_SaveExtraWindowSetting(kForm, "AdvStateCVMode", std::int32_t(m_bAdvStateCVMode));
        s_SaveExtraWindowSetting(kForm, "AdvStateFileMode", std::int32_t(m_bAdvStateFileMode));
        s_SaveExtraWindowSetting(kForm, "ShowNegAmpl",
                                 std::int32_t(ctxKvr_ConfigViewSpectra->ShowNegAmpl()));
        if (const std::int32_t err = fl_SaveWindowState(this); err != 0)
            throw GdxError(err, Text("APPID_FRMSPECTRA_FRMUNLAOD_SAVEWINSTATEFAIL"));
        if (settings) {
            for (int i = 0; i < 14; ++i) {
                settings->SpectrumCVMode(EchoViewFlag(i), IsSet(chk_CVMode[std::size_t(i)]));
                settings->SpectrumFileMode(EchoViewFlag(i), IsSet(chk_FileMode[std::size_t(i)]));
            }
        }
        const auto split = [](hv::splitbar::Splitter* s, QCheckBox* table) {
            std::int32_t p = s->SplitPercent();
            if (p < 20) p = 70;
            if (table->checkState() == Qt::Unchecked) p = 100;
            return p;
        };
        m_lCVSplitter = split(splitter_CVMode, chk_CVModeEchoPeakTable);
        m_lFileSplitter = split(splitter_FileMode, chk_FileModeEchoPeakTable);
        s_SaveExtraWindowSetting(kForm, "CVSplitter", m_lCVSplitter);
        s_SaveExtraWindowSetting(kForm, "FileSplitter", m_lFileSplitter);
        if (o_ActiveDevice) {
            for (std::int32_t task : {0, 5, 2, 1, 3, 4}) s_THAddTask(task);
            s_THWaitForPendingTaskToFinish();
        }
    } catch (const std::exception& e) {
        Report(e, "Form_Unload", false);
    }
    // Second section: released even after an error.
    for (const auto& c : m_deviceEvents) disconnect(c);
    m_deviceEvents.clear();
    if (settings && m_unitsHandler >= 0) settings->RemoveOutputUnitsChange(m_unitsHandler);
    m_unitsHandler = -1;
    if (settings && m_counted) {
        settings->FormCount(std::int16_t(settings->FormCount() - 1));
        settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() - 1));
        m_counted = false;
    }
    s_THClearPendingTasks();
    m_caStatusElements.clear();
    o_ActiveDevice.reset();
    if (FormReference() == this) FormReference() = nullptr;
}

// ---- deferred tasks ----

void frm_SpectraCurves::s_THAddTask(std::int32_t l_Task) {
    m_laTasks.push_back(l_Task);
    m_bTaskPending = true;
    if (m_bInCallback)
        tmr_TaskHandler->start();
    else
        tmr_TaskHandler_Timer();
}

void frm_SpectraCurves::s_THClearPendingTasks() {
    tmr_TaskHandler->stop();
    m_laTasks.assign(1, 0);
}

void frm_SpectraCurves::s_THWaitForPendingTaskToFinish() {
    hv::forms::WaitFor([this] { return !m_bTaskPending; },
                       std::chrono::milliseconds(kGroupRemovalWaitMs), &Ctx().gb_EndProgram);
}

void frm_SpectraCurves::tmr_TaskHandler_Timer() {
    if (m_bInCallback) return;
    tmr_TaskHandler->stop();
    try {
        // Positions are looked up afresh each time: a nested run may have emptied the list.
        const std::size_t bound = m_laTasks.size() - 1;
        for (std::size_t i = 1; i <= bound && i < m_laTasks.size(); ++i) {
            const std::int32_t task = m_laTasks[i];
            if (task >= 0 && task <= 5) {
                s_DestroyGroup(m_taGroups[std::size_t(task)]);
            } else if (task == 6) {
                s_StartEchoReads();
            } else if (task == 7 || task == 8) {
                s_EnableReadControls(false);
                s_WaitForProgressBarToFinish(20);
                m_bReadSync = task == 8;
                s_ConfigModeRead();
            } else if (task == 9) {
                s_FormLoadComplete();
            }
        }
    } catch (const std::exception& e) {
        Report(e, "tmr_TaskHandler_Timer", false);
    }
    m_laTasks.assign(1, 0);
    m_bTaskPending = false;
}

void frm_SpectraCurves::tmr_Callback_Timer() {
    tmr_Callback->stop();
    const auto substitute = [this](int group) {
        hv::Variant values = VariantArray({hv::Variant()});
        // Item 1 with bad quality: an item 0 would belong to no item and pass as success.
        hv::Variant items = VariantArray({hv::Variant(LONG(1))});
        hv::Variant qualities = VariantArray({hv::Variant(LONG(0))});
        const std::int32_t id = m_taGroups[std::size_t(group)].GroupID;
        o_ActiveDevEvents_Callback(values, id, id, 1, items, qualities);
    };
    switch (m_lCallbackType) {
        case 1:
            substitute(1);
            break;
        case 2:
            substitute(2);
            break;
        case 3:
            if (!m_bSpectrumReadBusy)
                o_ActiveDevEvents_ReadSpectrumComplete({0.0f}, 1.0f, 0.0f, 1.0f, 1, 0.0f, 1, 4);
            break;
        default:
            break;
    }
}

}  // namespace gdx::echo
