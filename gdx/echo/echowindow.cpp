// The echo-curve window's construction, load, close and unload, its device events and its
// deferred task list with the read guard.
#include "gdx/echo/echowindow.h"

#include <QApplication>

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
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
#include "gdx/core/shell.h"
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

// Builds the echo-curve window from tables of member pointers, loads it for the active device and
// drives its reads until it is unloaded. The constructor makes the controls; Form_Load attaches
// the device, prepares records and read groups, sets up charts and texts, and starts the first
// read. Device answers arrive in o_ActiveDevEvents_Callback, sorted by group number, and steps
// that must not run inside such an answer go through a numbered task list. A guard timer supplies
// a failed answer when the device or its server sends none. Form_Unload saves the window's state,
// removes the groups and lets the device go, in that order.
constexpr const char* kForm = "frm_SpectraCurves";

// Returns a reference, so the constructor and the unloading can set the pointer through it. It is
// null while no window exists.
frm_SpectraCurves*& FormReference() {
    static frm_SpectraCurves* instance = nullptr;
    return instance;
}

// The check boxes of the options, by EchoViewFlag: the name's ending after "chk_CVMode" or
// "chk_FileMode", the configuration box's own name where it differs, and whether the row has a
// swatch in the colour of its chart element (the others have a picture of the chart's mark).
struct OptionBox {
    const char* ending;
    const char* cvName;
    const char* labelKey;
    bool swatch;
};
// The order is that of EchoViewFlag: the loops turn the index into the flag when they build, label
// and save the boxes. A new row needs its flag at the same place, and the loops' bound of 14
// changed with it.
constexpr OptionBox kOptionBoxes[14] = {
    {"EchoCurve", nullptr, "APPID_COMMON_ECHOCURVE", true},
    {"EchoPeaks", nullptr, "APPID_FRMSPECTRA_LBLECHOPEAKS", false},
    {"MeasOutput", nullptr, "APPID_FRMSPECTRA_LBLMEASOUTPUT", false},
    {"AmplThresh", "chk_CVAmplThresh", "APPID_COMMON_AMPLTHRESH", true},
    {"ATPCurve", nullptr, "APPID_COMMON_ATPCURVE", true},
    {"InterfaceThresh", nullptr, "APPID_FRMSPECTRA_LBLINTERFACETHRESH", true},
    {"ReferenceThresh", nullptr, "APPID_FRMSPECTRA_LBLREFERENCETHRESH", true},
    {"FalseEchoAreas", nullptr, "APPID_COMMON_FALSEECHOAREAS", true},
    {"HoldOffDist", nullptr, "APPID_COMMON_HOLDOFFDIST_UNZ", false},
    {"ZeroReference", nullptr, "APPID_FRMSPECTRA_LBLZEROREFERENCE", true},
    {"MaxMeasDist", nullptr, "APPID_FRMSPECTRA_LBLMAXMEASDIST", false},
    {"PreviousEchoCurves", nullptr, "APPID_FRMSPECTRA_LBLPREVECHOCURVES", true},
    {"EchoPeakTrail", nullptr, "APPID_FRMSPECTRA_LBLECHOPEAKTRAIL", false},
    {"EchoPeakLabels", nullptr, "APPID_FRMSPECTRA_LBLECHOPEAKLABELS", true},
};

// The legend's marks: the pictures of the chart's marks, and the colour bars as wide.
constexpr QSize kLegendPicture(12, 12);

using W = frm_SpectraCurves;

// The column of a legend: in a window too short for all its rows it scrolls rather than
// squeezing its buttons and options; it keeps the room of its scroll bar, so no text is cut
// when the bar shows.
class LegendColumn : public QScrollArea {
public:
    // The legend must have its object name before it comes here, as the column's name is made from
    // it.
    explicit LegendColumn(QWidget* legend) {
        setObjectName(legend->objectName() + "Column");
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        // The scroll area takes ownership of the legend here and turns its background fill on, so
        // the fill has to be switched off after this call, not before.
        setWidget(legend);
        // The tab's own background shows through, as without the column.
        legend->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }
    // The hint asks for every row of the legend: a window opened at its hint shows its
    // buttons whole (the scroll area's own hint stops at a few rows).
    QSize sizeHint() const override {
        return {Width(), (widget() ? widget()->sizeHint().height() : 0) + 2 * frameWidth()};
    }
    // A height of 0 lets the window become lower than the legend; the rows are then reached by
    // scrolling.
    QSize minimumSizeHint() const override { return {Width(), 0}; }

protected:
    // QScrollArea watches its widget through an event filter of its own, so the legend's events
    // arrive here without a further installation. They are passed on, as the base class needs them
    // for its scroll bars.
    bool eventFilter(QObject* o, QEvent* e) override {
        // Rows shown or hidden change the legend's size: the window's layout asks again.
        if (o == widget() && e->type() == QEvent::LayoutRequest) {
            updateGeometry();
            Fit();
        }
        return QScrollArea::eventFilter(o, e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        Fit();
    }
    void showEvent(QShowEvent* e) override {
        QScrollArea::showEvent(e);
        // Texts and styles may have changed the rows' hints since the column was laid out, so the
        // layout is asked again when it is shown.
        updateGeometry();
        Fit();
    }

private:
    // The scroll bar's width is counted whether or not it shows: a legend of 180 with a bar of 16
    // and no frame gives 196.
    int Width() const {
        return (widget() ? widget()->sizeHint().width() : 0) +
               verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
    }
    // As wide as the column, and never lower than its rows need.
    void Fit() {
        // The scroll area does not resize its widget by itself here, so this does. In a viewport
        // 300 high, rows that need 420 get 420 and scroll; in one 600 high the legend fills the
        // 600.
        if (QWidget* w = widget())
            w->resize(viewport()->width(), std::max(viewport()->height(), w->sizeHint().height()));
    }
};

// One chart view: a splitter with the plot (its header over the chart) and the peak table.
struct ChartView {
    // Pointers to members let one loop build both views. The names further down become the object
    // names of the same controls.
    hv::splitbar::Splitter* W::*splitter;
    QWidget* W::*plot;
    QWidget* W::*peakInfo;
    hv::vesselview::CVesselViewCtrl* W::*chart;
    lbl_ctlPlotHeader* W::*header;
    grd_ctlPeakInfo* W::*grid;
    const char *splitterName, *plotName, *peakInfoName, *chartName, *headerName, *gridName;
};
constexpr ChartView kChartViews[] = {
    {&W::splitter_CVMode, &W::pic_CVPlot, &W::pic_CVPeakInfo, &W::ctxKvr_ConfigViewSpectra,
     &W::lbl_ctlPlotHeaderCV, &W::grd_CVPeakInfo, "splitter_CVMode", "pic_CVPlot", "pic_CVPeakInfo",
     "ctxKvr_ConfigViewSpectra", "lbl_ctlPlotHeaderCV", "grd_CVPeakInfo"},
    {&W::splitter_FileMode, &W::pic_FilePlot, &W::pic_FilePeakInfo, &W::ctxKvr_FileSpectra,
     &W::lbl_ctlPlotHeaderFile, &W::grd_FilePeakInfo, "splitter_FileMode", "pic_FilePlot",
     "pic_FilePeakInfo", "ctxKvr_FileSpectra", "lbl_ctlPlotHeaderFile", "grd_FilePeakInfo"},
};

// Where a button of the window stands.
enum class Place {
    FileRow,      // under the file chart, before the frame slider
    FileLegend,   // in the file legend, under its options
    Bottom,       // the window's row of buttons, from the left
    BottomRight,  // the same row, after its gap
};
// One button: the member that holds it, its place, and how its click is handled. Within a place
// the order of the rows is the order on screen.
struct ButtonRow {
    QPushButton* W::*member;
    const char* name;
    const char* key;
    Place place;
    // Wired here unless null (then where its behaviour is built).
    void (W::*click)();
    // The procedure an escaping error is reported under; null where the handler reports its
    // own.
    const char* guardedAs;
    // Enabled at build; the file buttons wait for a file.
    bool enabled;
    // Set at load; null where the load chooses it.
    const char* tooltip;
};
// Store has no handler here because BuildTuning connects it. A null tooltip is left out of the
// loop in LoadTexts; the tooltips of Read and Store are set elsewhere.
constexpr ButtonRow kButtons[] = {
    {&W::cmd_OpenFile, "cmd_OpenFile", "APPID_FRMSPECTRA_CMDOPENFILE", Place::FileRow,
     &W::cmd_OpenFile_Click, "cmd_OpenFile_Click", true, "TOOLTIP_FRMSPECTRA_CMDOPENFILE"},
    {&W::cmd_PlayFromFile, "cmd_PlayFromFile", "APPID_FRMSPECTRA_CMDPLAYONLINE", Place::FileRow,
     &W::cmd_PlayFromFile_Click, "cmd_PlayFromFile_Click", false,
     "TOOLTIP_FRMSPECTRA_CMDPLAYFROMFILE"},
    {&W::cmd_StopPlayFromFile, "cmd_StopPlayFromFile", "APPID_FRMSPECTRA_CMDSTOP", Place::FileRow,
     &W::cmd_StopPlayFromFile_Click, "cmd_StopPlayFromFile_Click", false,
     "TOOLTIP_FRMSPECTRA_CMDSTOPREAD"},
    {&W::cmd_FileModeDescription, "cmd_FileModeDescription", "APPID_COMMON_DESCRIPTION",
     Place::FileLegend, &W::cmd_FileModeDescription_Click, "cmd_FileModeDescription_Click", false,
     nullptr},
    {&W::cmd_FileModeSettings, "cmd_FileModeSettings", "APPID_FRMSPECTRA_CMDFILEMODESETTINGS",
     Place::FileLegend, &W::cmd_FileModeSettings_Click, "cmd_FileModeSettings_Click", false,
     nullptr},
    {&W::cmd_Read, "cmd_Read", "APPID_COMMON_READ", Place::Bottom, &W::cmd_Read_Click, nullptr,
     true, nullptr},
    {&W::cmd_PlayOnline, "cmd_PlayOnline", "APPID_FRMSPECTRA_CMDPLAYONLINE", Place::Bottom,
     &W::cmd_PlayOnline_Click, nullptr, true, "TOOLTIP_FRMSPECTRA_CMDPLAYONLINE"},
    {&W::cmd_Record, "cmd_Record", "APPID_FRMSPECTRA_CMDRECORD", Place::Bottom,
     &W::cmd_Record_Click, "cmd_Record_Click", true, "TOOLTIP_FRMSPECTRA_CMDRECORD"},
    {&W::cmd_Description, "cmd_Description", "APPID_COMMON_DESCRIPTION", Place::Bottom,
     &W::cmd_Description_Click, "cmd_Description_Click", true, "TOOLTIP_FRMSPECTRA_CMDDESCRIPTION"},
    {&W::cmd_StopRead, "cmd_StopRead", "APPID_FRMSPECTRA_CMDSTOP", Place::Bottom,
     &W::cmd_StopRead_Click, nullptr, true, "TOOLTIP_FRMSPECTRA_CMDSTOPREAD"},
    {&W::cmd_Store, "cmd_Store", "APPID_CMDSTORE", Place::Bottom, nullptr, nullptr, true, nullptr},
    {&W::cmd_Close, "cmd_Close", "APPID_COMMON_CLOSE", Place::BottomRight, &W::cmd_Close_Click,
     nullptr, true, nullptr},
    {&W::cmd_Help, "cmd_Help", "APPID_COMMON_HELP", Place::BottomRight, &W::cmd_Help_Click, nullptr,
     true, nullptr},
};

struct TimerRow {
    QTimer* W::*member;
    const char* name;
    int ms;
    void (W::*handler)();
    bool singleShot;
};
// Building the timers does not start them. All but tmr_FilePlayTimer repeat, so their handlers or
// the unloading must stop them.
constexpr TimerRow kTimers[] = {
    {&W::tmr_TaskHandler, "tmr_TaskHandler", 100, &W::tmr_TaskHandler_Timer, false},
    {&W::tmr_Callback, "tmr_Callback", kReadGuardMs, &W::tmr_Callback_Timer, false},
    {&W::tmr_ServerLook, "tmr_ServerLook", int(kServerLookInterval.count()),
     &W::tmr_ServerLook_Timer, false},
    {&W::tmr_ProgressBarTimer, "tmr_ProgressBarTimer", 1000, &W::tmr_ProgressBarTimer_Timer, false},
    {&W::tmr_PlayTimer, "tmr_PlayTimer", 2000, &W::tmr_PlayTimer_Timer, false},
    {&W::tmr_MasterRecordTimer, "tmr_MasterRecordTimer", 60000, &W::tmr_MasterRecordTimer_Timer,
     false},
    {&W::tmr_FilePlayTimer, "tmr_FilePlayTimer", 200, &W::tmr_FilePlayTimer_Timer, true},
};

// The register records the load prepares: tag, the families and their first versions, and
// the register type (1: input).
constexpr const char* kAll = "YSL,BSK,KLT,VRN";
// Paired with kAll by position: YSL from 1A1, BSK from 2B0, KLT and VRN from 0A0. A family added
// to one list needs its entry in the other.
constexpr const char* kAllMin = "1A1,2B0,0A0,0A0";
struct RecordRow {
    MultiControlTag W::*record;
    const char* tag;
    const char* types;
    const char* minVersions;
    std::int32_t kind;
};
// A row's families and versions pair up by position, so both texts need the same number of
// entries. The same rows serve every device; CheckSupport marks on the record what the family or
// version does not have.
constexpr RecordRow kRecords[] = {
    {&W::m_tAmplThresh, "Sip-AmplitudeThreshold", "YSL,BSK", "1A1,2B0", 0},
    {&W::m_tHoldOffDist, "Sip-HoldOffDist", kAll, kAllMin, 0},
    {&W::m_tUsedHoldOffDist, "MeasInfo-UsedHoldOffDist", kAll, kAllMin, 1},
    {&W::m_tTankHeight, "Sip-TankHeight_R", kAll, kAllMin, 0},
    {&W::m_tBottomOffsetDist, "Sip-BottomOffsetDist_C", kAll, kAllMin, 0},
    {&W::m_tOffsetDist, "Sip-OffsetDist_G", kAll, kAllMin, 0},
    {&W::m_tInterfaceThresh, "Sip-InterfaceThresh", "VRN", "0A0", 0},
    {&W::m_tUsedInterfaceThresh, "SysInfo-UsedInterfaceThresh", "VRN", "0A0", 1},
    {&W::m_tReferenceThresh, "Sip-ReferenceThresh", "VRN", "0A0", 0},
    {&W::m_tUsedReferenceThresh, "SysInfo-UsedReferenceThresh", "VRN", "0A0", 1},
    {&W::m_tProbeLength, "DefaultProtected-ProbeLength", "VRN", "0A0", 0},
    {&W::m_tUpperProductDC, "Sip-UpperProductDC", "VRN", "0A0", 0},
    {&W::m_tAutoConfMeasFunc, "Sip-AutoConfMeasFunc", "VRN", "0A0", 0},
    {&W::m_tMinHoldOffDist, "MeasInfo-MinHoldOffDist", "YSL,BSK", "2B6,2B6", 1},
    {&W::m_tNoOfFalseEchoes, "Echoinf-NoOfFalseEchoes", kAll, kAllMin, 1},
    {&W::m_tSurfaceDistance, "Echoinf-SurfaceDistance", kAll, kAllMin, 1},
    {&W::m_tATPLen, "Sip-ATP_Len", kAll, kAllMin, 0},
    {&W::m_tSurfaceAmplitude, "Echoinf-SurfaceAmplitude", kAll, kAllMin, 1},
    {&W::m_tAutoConfigStatus, "AutoConfig-Status", kAll, kAllMin, 1},
    {&W::m_tFENumFound, "AutoConfig-FE_NumFound", kAll, kAllMin, 1},
};

// The failure texts the reads show, kept at load.
struct MessageRow {
    std::string W::*member;
    const char* key;
};
constexpr MessageRow kMessages[] = {
    {&W::m_cMsgReadEchoCurveFail, "APPID_FRMSPECTRA_READECHOCURVE_FAILURE"},
    {&W::m_cMsgReadNonSyncEchoFail, "APPID_FRMSPECTRA_READNONSYNCECHO_FAILURE"},
    {&W::m_cMsgReadSyncEchoFail, "APPID_FRMSPECTRA_READSYNCECHO_FAILURE"},
    {&W::m_cMsgReadATPCurveFail, "APPID_FRMSPECTRA_READATPCURVE_FAILURE"},
    {&W::m_cMsgReadConfigFail, "APPID_FRMSPECTRA_READCONFIG_FAIL"},
    {&W::m_cMsgSuggestFEAFail, "APPID_FRMSPECTRA_SUGGESTFEAFAIL"},
};

// A setting may come back as a number, a truth value or a text, and each is brought to a whole
// number. The double 70.9 gives 70, the text "70" gives 70, and a text that is no number, or one
// too large, gives the fallback, as does an empty value.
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

namespace {
// The end of the read range offered before any is known: the descriptions' default tank height.
constexpr float kDefaultReadEnd = 20.0f;
}  // namespace

// BuildControls comes before BuildTuning, which connects what it made. The reference is set last,
// so Instance does not hand out a window that is still being built.
frm_SpectraCurves::frm_SpectraCurves(QWidget* parent) : QWidget(parent) {
    setObjectName(kForm);
    binding::Set(this, "Tag", "APPID_FRMSPECTRA_CAPTION");
    // Closing deletes the window, so a pointer taken from Instance must not be kept across a
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    BuildControls();
    BuildTuning();
    GetReadSpectrumParams = [this](bool& updateAll, float& start, float& end) {
        Frm_Spectra dlg(this);
        // Before the configuration was read the window holds no range: the dialog offers the
        // tank's height (its description's default when the device does not give it).
        if (!(end > start)) {
            // The device is asked for its tank height now; a failed read or a height that is not
            // above 0 falls back to the default end.
            hv::Variant height;
            end =
                o_ActiveDevice &&
                        o_ActiveDevice->fl_GetSingleRegValue("Sip-TankHeight_R", 0, height) == 0 &&
                        height.ToDouble() > 0
                    ? float(height.ToDouble())
                    : kDefaultReadEnd;
            // The range must not be empty: a start of 25 with the default end of 20 gives an end
            // of 26.
            end = std::max(end, start + 1);
        }
        dlg.s_PutStartEndUllage(start, end);
        // The dialog goes with the device's configuration forms.
        QMetaObject::Connection closing;
        // The dialog runs its own event loop below, so the device can still ask for its
        // configuration forms to close; this rejects the dialog then.
        if (o_ActiveDevice)
            closing = connect(o_ActiveDevice.get(), &cls_VIDevice::CloseConfigForms, &dlg,
                              &QDialog::reject);
        dlg.exec();
        // Without a device the connection was not made, and disconnecting an empty one does
        // nothing.
        disconnect(closing);
        return dlg.fb_GetReadSpectrumParams(updateAll, start, end);
    };
    FormReference() = this;
}

frm_SpectraCurves::~frm_SpectraCurves() {
    // Covers a window destroyed without a close, as with its parent. After a normal close the
    // unloading returns at once.
    Form_Unload();
    if (FormReference() == this) FormReference() = nullptr;
}

// The steps depend on each other: the legends and charts must exist before they are placed, and
// the buttons before the settings label, which is put above one of them.
void frm_SpectraCurves::BuildControls() {
    auto* top = new QVBoxLayout(this);
    BuildTabs(top);
    BuildChartViews();
    QWidget* fm_CVLegend = BuildLegend(true);
    QWidget* fm_FileModeLegend = BuildLegend(false);
    // The configuration view's splitter and legend move between tabs 0 and 1.
    auto* cvArea = new QWidget;
    cvArea->setObjectName("fm_CVArea");
    auto* cvl = new QHBoxLayout(cvArea);
    // Under the plots, centred, the hint that the plot has a menu of its own.
    auto* plots = new QVBoxLayout;
    plots->addWidget(splitter_CVMode, 1);
    auto* rightClick = new QLabel(cvArea);
    rightClick->setObjectName("lbl_RightClickPlot");
    plots->addWidget(rightClick, 0, Qt::AlignHCenter);
    cvl->addLayout(plots, 1);
    cvl->addWidget(new LegendColumn(fm_CVLegend));
    // The area starts on the view tab. It is one widget shared by two tabs, so the configuration
    // and the view show the same chart and the same options.
    tab_SpectraCurves->widget(1)->layout()->addWidget(cvArea);
    // The file view: the recorded chart over its play controls, the legend beside them.
    auto* fileColumn = new QVBoxLayout;
    fileColumn->addWidget(splitter_FileMode, 1);
    auto* fileRow = new QHBoxLayout;
    fileColumn->addLayout(fileRow);
    // The cast holds because BuildTabs gives each page a QHBoxLayout; only the box layout can add
    // a layout with a stretch.
    static_cast<QBoxLayout*>(tab_SpectraCurves->widget(2)->layout())->addLayout(fileColumn, 1);
    tab_SpectraCurves->widget(2)->layout()->addWidget(new LegendColumn(fm_FileModeLegend));
    auto* buttons = new QHBoxLayout;
    auto* fileLegend = static_cast<QVBoxLayout*>(fm_FileModeLegend->layout());
    BuildButtons(fileRow, fileLegend, buttons);
    auto* fileSettings = new lbl_ctlLineLabel(fm_FileModeLegend);
    fileSettings->setObjectName("lbl_FileLegendFileModeSettings");
    // Needs the button's position in the legend, so it must follow BuildButtons.
    fileLegend->insertWidget(fileLegend->indexOf(cmd_FileModeSettings), fileSettings);
    // Adds the slider to the end of the row, which puts it after the file buttons made above.
    BuildFrameSelector(fileRow);
    top->addLayout(buttons);
    BuildStatusBar(top);
    BuildTimers();
    // Connected after the pages were added, because adding the first page already raises this
    // signal and the handler would find a half-built window. The handler is given m_iCurrentTab,
    // not the new index the signal brings.
    connect(tab_SpectraCurves, &QTabWidget::currentChanged, this, [this](int) {
        try {
            tab_SpectraCurves_Click(m_iCurrentTab);
        } catch (const std::exception& e) {
            Report(e, "tab_SpectraCurves_Click", false);
        }
    });
    resize(1000, 700);
}

// The pages start without titles; LoadTexts sets them. Their numbers are used throughout: 0 is the
// configuration, 1 the view and 2 the file.
void frm_SpectraCurves::BuildTabs(QVBoxLayout* top) {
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
}

void frm_SpectraCurves::BuildChartViews() {
    const auto box = [](const char* name, QWidget* parent) {
        auto* w = new QWidget(parent);
        w->setObjectName(name);
        new QVBoxLayout(w);
        w->layout()->setContentsMargins(0, 0, 0, 0);
        return w;
    };
    for (const ChartView& v : kChartViews) {
        auto* splitter = this->*v.splitter = new hv::splitbar::Splitter;
        splitter->setObjectName(v.splitterName);
        // The two panes are children of the splitter from here on, but become its first and second
        // control only in InitCharts.
        QWidget* plot = this->*v.plot = box(v.plotName, splitter);
        QWidget* peakInfo = this->*v.peakInfo = box(v.peakInfoName, splitter);
        auto* chart = this->*v.chart = new hv::vesselview::CVesselViewCtrl;
        chart->setObjectName(v.chartName);
        // The chart comes with a sample curve for its design view; a device's window shows
        // none until a curve has been read.
        chart->TankEcho()->SetNumberPoints(1);
        auto* header = this->*v.header = new lbl_ctlPlotHeader;
        header->setObjectName(v.headerName);
        plot->layout()->addWidget(header);
        plot->layout()->addWidget(chart);
        auto* grid = this->*v.grid = new grd_ctlPeakInfo;
        grid->setObjectName(v.gridName);
        peakInfo->layout()->addWidget(grid);
    }
}

// Builds either legend from the same table; cv picks the names, the array of boxes and the
// members. The basic/advanced button stands first, then the options, then the peak table's box and
// a stretch.
QWidget* frm_SpectraCurves::BuildLegend(bool cv) {
    auto* fm = new QWidget;
    fm->setObjectName(cv ? "fm_CVLegend" : "fm_FileModeLegend");
    binding::Set(fm, "Tag", "APPID_FRMSPECTRA_FMLEGENDS");
    auto* l = new QVBoxLayout(fm);
    // Every row has its mark at its right: the marks keep close to the texts and to the edge,
    // so that the legend takes no more of the window's width than its longest row needs.
    {
        const QMargins m = l->contentsMargins();
        l->setContentsMargins(4, m.top(), 0, m.bottom());
    }
    auto* basicAdv = new QPushButton(fm);
    basicAdv->setObjectName(cv ? "cmd_CVModeBasicAdv" : "cmd_FileModeBasicAdv");
    l->addWidget(basicAdv);
    auto& boxes = cv ? chk_CVMode : chk_FileMode;
    for (int i = 0; i < 14; ++i) {
        const OptionBox& o = kOptionBoxes[i];
        const QString ending = QString(cv ? "CVMode" : "FileMode") + o.ending;
        auto* c = new QCheckBox(fm);
        // The one box with a name of its own is chk_CVAmplThresh in the configuration legend; its
        // counterpart follows the rule and is chk_FileModeAmplThresh.
        c->setObjectName(cv && o.cvName ? QString(o.cvName) : "chk_" + ending);
        boxes[std::size_t(i)] = c;
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(c);
        auto* swatch = new QLabel(fm);
        if (o.swatch) {
            swatch->setObjectName(cv && o.cvName ? QString("shp_CVAmplThresh") : "shp_" + ending);
            swatch->setFixedSize(kLegendPicture.width(), 4);
            swatch->setAutoFillBackground(true);
            // Kept as a member, unlike the other swatches, which can be found by object name
            // alone.
            if (cv && i == int(EchoViewFlag::ATPCurve)) shp_CVModeATPCurve = swatch;
        } else {
            swatch->setObjectName("pic_" + ending);
            swatch->setFixedSize(kLegendPicture);
        }
        row->addWidget(swatch);
        // The heading goes in before this row, so the zero reference and the options after it
        // stand under the advanced caption.
        if (i == int(EchoViewFlag::ZeroReference)) {
            auto* heading = new lbl_ctlLineLabel(fm);
            heading->setObjectName(cv ? "lbl_CVLegendAdvanced" : "lbl_FileLegendAdvanced");
            l->addWidget(heading);
        }
        l->addLayout(row);
        // stateChanged also comes when code sets the box, not just on a click. Code that sets one
        // without wanting the option applied must block its signals, as InitCharts does for the
        // table boxes.
        connect(c, &QCheckBox::stateChanged, this, [this, c] { s_ApplyViewOption(c); });
    }
    auto* table = new QCheckBox(fm);
    table->setObjectName(cv ? "chk_CVModeEchoPeakTable" : "chk_FileModeEchoPeakTable");
    auto* tableRow = new QHBoxLayout;
    tableRow->setSpacing(2);
    tableRow->addWidget(table);
    auto* tablePicture = new QLabel(fm);
    tablePicture->setObjectName(cv ? "pic_CVModeEchoPeakTable" : "pic_FileModeEchoPeakTable");
    tablePicture->setFixedSize(kLegendPicture);
    tableRow->addWidget(tablePicture);
    l->addLayout(tableRow);
    (cv ? chk_CVModeEchoPeakTable : chk_FileModeEchoPeakTable) = table;
    connect(table, &QCheckBox::stateChanged, this, [this, table] { s_ApplyViewOption(table); });
    // Must stay the last item: BuildButtons puts the legend's buttons just before it by counting
    // from the end.
    l->addStretch();
    connect(basicAdv, &QPushButton::clicked, this, [this, cv] { cmd_BasicAdv_Click(cv); });
    return fm;
}

void frm_SpectraCurves::BuildButtons(QBoxLayout* fileRow, QVBoxLayout* fileLegend,
                                     QHBoxLayout* bottom) {
    // This stretch is the gap in the bottom row. Buttons for the left are inserted before it and
    // those for the right are added after it.
    bottom->addStretch();
    int left = 0;
    for (const ButtonRow& r : kButtons) {
        auto* b = this->*r.member = new QPushButton(this);
        b->setObjectName(r.name);
        binding::Set(b, "Tag", r.key);
        b->setEnabled(r.enabled);
        switch (r.place) {
            case Place::FileRow:
                fileRow->addWidget(b);
                break;
            case Place::FileLegend:
                // The last item is the stretch, so the button lands above it and below those
                // inserted earlier: first the description, then the settings.
                fileLegend->insertWidget(fileLegend->count() - 1, b);
                break;
            case Place::Bottom:
                bottom->insertWidget(left++, b);
                // The counter is the next free place before the gap, so the left buttons keep the
                // order of the table.
                break;
            case Place::BottomRight:
                bottom->addWidget(b);
                break;
        }
        // A row without a handler is made and placed all the same; its click is connected where
        // its behaviour is built.
        if (!r.click) continue;
        const auto click = r.click;
        // An exception must not escape into Qt's event loop. A handler that does not report its
        // own is wrapped, and the table gives the name it is reported under.
        if (const char* procedure = r.guardedAs)
            connect(b, &QPushButton::clicked, this, [this, click, procedure] {
                try {
                    (this->*click)();
                } catch (const std::exception& e) {
                    Report(e, procedure, false);
                }
            });
        else
            ConnectClicks(this, {{b, click}});
    }
}

void frm_SpectraCurves::BuildFrameSelector(QBoxLayout* fileRow) {
    sld_FrameSelector = new QSlider(Qt::Horizontal, this);
    sld_FrameSelector->setObjectName("sld_FrameSelector");
    // A range that stands in until a recording is opened; the slider is disabled meanwhile.
    sld_FrameSelector->setRange(0, 1);
    sld_FrameSelector->setEnabled(false);
    fileRow->addWidget(sld_FrameSelector);
    connect(sld_FrameSelector, &QSlider::valueChanged, this, [this] {
        try {
            sld_FrameSelector_Change();
        } catch (const std::exception& e) {
            Report(e, "sld_FrameSelector_Change", false);
        }
    });
}

void frm_SpectraCurves::BuildStatusBar(QVBoxLayout* top) {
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
        // A label otherwise asks for the width of its words, and a long message would then hold
        // the window wide.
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
}

void frm_SpectraCurves::BuildTimers() {
    for (const TimerRow& r : kTimers) {
        auto* t = this->*r.member = new QTimer(this);
        t->setObjectName(r.name);
        t->setInterval(r.ms);
        t->setSingleShot(r.singleShot);
        connect(t, &QTimer::timeout, this, r.handler);
    }
}

std::string frm_SpectraCurves::Text(const std::string& key) const {
    return AppText(key);
}

bool frm_SpectraCurves::Online() const {
    return o_ActiveDevice && o_ActiveDevice->DeviceState();
}

// A partly checked box counts as set as well.
bool frm_SpectraCurves::IsSet(const QCheckBox* box) {
    return box->checkState() != Qt::Unchecked;
}

// While an archive is in progress each error is reported silently, whatever the caller asked for.
void frm_SpectraCurves::Report(const std::exception& e, const char* procedure, bool silent) {
    gs_ReportException(e, kForm, procedure, silent || Ctx().b_ArchiveInProgress);
}

// Starts from an empty record, so values and marks of an earlier device do not survive. Needs a
// device, which the caller has to check.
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
    // One comma fewer than there are types: "YSL,BSK,KLT,VRN" gives three commas, which is four
    // empty entries, and "VRN" gives an empty text, which is one.
    const std::string maximum(std::size_t(std::count(t_.begin(), t_.end(), ',')), ',');
    gs_CheckMultiControlSupport(types, minVersions, maximum, *o_ActiveDevice,
                                t.DeviceTypeNotSupported, t.DeviceVerNotSupported);
}

void frm_SpectraCurves::ConnectDevice() {
    // The plain pointer serves for connecting only; o_ActiveDevice keeps the device alive, and
    // Form_Unload cuts the connections before it lets go.
    cls_VIDevice* d = o_ActiveDevice.get();
    // Wraps a handler so that its exception is reported under the given procedure name and does
    // not travel back into the device that raised the event.
    const auto guarded = [this](const char* procedure, auto f) {
        return [this, procedure, f](auto&&... args) {
            try {
                f(args...);
            } catch (const std::exception& e) {
                Report(e, procedure, false);
            }
        };
    };
    // The connections are kept so that Form_Unload can end them one by one, before the window
    // itself is destroyed.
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

// The order counts: the device comes first because its family decides the names, records and
// options, the options are hidden before the charts are set up, and the first read comes last,
// when its answers find a finished window.
void frm_SpectraCurves::Form_Load(bool loadingMode) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on each way out, also when a step of the load throws.
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    const bool archive = Ctx().b_ArchiveInProgress;
    if (archive) hide();
    AttachDevice();
    NameDataFile();
    for (const MessageRow& m : kMessages) this->*m.member = Text(m.key);
    m_caStatusElements.clear();
    if (o_ActiveDevice)
        for (const RecordRow& r : kRecords)
            PrepareRecord(this->*r.record, r.tag, r.types, r.minVersions, r.kind);
    s_LoadViewOptions();
    if (o_ActiveDevice) PrepareReadGroups();
    HideFamilyOptions(archive);
    InitCharts();
    if (o_ActiveDevice) {
        // The versions pair with the families by position. The text ends in a comma, so the fourth
        // family, VRN, has an empty entry and with it no first version.
        const FeatureSupport support{"YSL,BSK,KLT,VRN", "1A3,1A3,0C2,", "", 0};
        const bool supported = gfb_CheckIfSupported(support, o_ActiveDevice.get());
        // A device that is not supported loses all three tabs, not just the configuration.
        for (int i = 0; i < 3; ++i) tab_SpectraCurves->setTabVisible(i, supported);
    }
    LoadTexts();
    if (o_ActiveDevice) {
        const std::int32_t err = o_ActiveDevice->fl_CheckSignalID();
        // A failed check is reported but does not stop the load.
        if (err != 0) {
            std::string text = Text("APPID_FRMSPECTRA_CHECKSIGNALIDFAIL");
            gs_ReportError(err, text, kForm, "Form_Load", archive);
        }
    }
    LoadLegendStates();
    FitFirstOpen();
    fl_LoadWindowState(this);
    SelectStartTab(loadingMode);
    // The first reads: the configuration, the echo curve when shown, the peaks, and the
    // threshold curve of the families that have one. Counted once the start tab holds the
    // legend, as the configuration's read finds it when it starts the threshold curve.
    m_bSequenceATPCurve = ThresholdCurveInView();
    // Counts the reads still to come: with the echo curve's box set and a threshold curve in view
    // it is 4, with neither it is 2, for the configuration and the peaks.
    m_iFirstReadsLeft =
        1 + (IsSet(chk_CVModeEchoCurve()) ? 1 : 0) + 1 + (m_bSequenceATPCurve ? 1 : 0);
    if (o_ActiveDevice) {
        m_bShowProgress = true;
        s_InitReadProgress();
    }
    StartFirstReads();
}

// With no saved place the window opens at the size its legend and buttons need, within the
// screen's free area; a saved place, restored after, is kept as the user left it.
void frm_SpectraCurves::FitFirstOpen() {
    // A saved place has its Left set; without it the window has not been placed before.
    if (!LoadWindowPlace(S(objectName())).Left) GrowToShowLegend();
}

// The window grows, within the room it has (its main window's area, else the screen's free
// area), until the legend's rows and buttons show whole; it never shrinks.
void frm_SpectraCurves::GrowToShowLegend() {
    GrowTo(sizeHint());
}

void frm_SpectraCurves::GrowTo(QSize hint) {
    // The size of a maximised or minimised window belongs to that state and is left alone.
    if (isMaximized() || isMinimized()) return;
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QWidget* frame = sub ? static_cast<QWidget*>(sub) : this;
    // What the frame adds around the window, its title and borders. The hint concerns the window,
    // the resize the frame, so this is taken off the room and added back at the end.
    const QSize extra = frame->size() - size();
    // With neither a main area nor a screen to measure, the room is the present size, and the
    // window does not grow.
    QSize room = size();
    if (sub && sub->mdiArea())
        room = sub->mdiArea()->viewport()->size() - extra;
    else if (const QScreen* s = screen())
        room = s->availableGeometry().size();
    // For a window of 1000 by 700, a hint of 1100 by 600 and room for 1050 by 900, the hint is cut
    // to 1050 by 600 and the result is 1050 by 700: wider, but not lower than before.
    const QSize want = size().expandedTo(hint.boundedTo(room));
    if (want == size()) return;
    frame->resize(want + extra);
    if (sub && sub->mdiArea()) {
        const QSize area = sub->mdiArea()->viewport()->size();
        // Growth may have pushed the frame over the edge of the area, so it is moved back in. The
        // inner maximum keeps the upper bound at 0 or more when the frame is larger than the area,
        // as clamp requires.
        sub->move(std::clamp(sub->x(), 0, std::max(0, area.width() - sub->width())),
                  std::clamp(sub->y(), 0, std::max(0, area.height() - sub->height())));
    }
}

void frm_SpectraCurves::AttachDevice() {
    auto& settings = *Ctx().o_AppSettings;
    // The returned number is needed to remove the handler at unload; it refers to this window and
    // must not outlive it.
    m_unitsHandler = settings.OnOutputUnitsChange([this] {
        try {
            o_AppSettingsEvent_OutputUnitsChange();
        } catch (const std::exception& e) {
            Report(e, "o_AppSettingsEvent_OutputUnitsChange", false);
        }
    });
    // No active device is a valid case: the window then opens for recorded files, and m_bNoDevice
    // and a null o_ActiveDevice steer the rest of the load.
    if (o_User().ActiveDevice() > 0)
        o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    m_bNoDevice = !o_ActiveDevice;
    if (o_ActiveDevice) {
        ConnectDevice();
        settings.FormCount(std::int16_t(settings.FormCount() + 1));
        settings.DeviceFormCount(std::int16_t(settings.DeviceFormCount() + 1));
        // Remembers that the two counts were raised, so that the unloading lowers them once, and
        // not at all for a window without a device.
        m_counted = true;
        // Kept in lower case because the family checks in this window compare with names such as
        // "vrn".
        m_cType = QString::fromStdString(o_ActiveDevice->DeviceType()).toLower().toStdString();
    }
    m_bShowProgress = !m_bNoDevice;
}

void frm_SpectraCurves::NameDataFile() {
    // The window's recording and its file view start from the same path and name; they are
    // separate members and can part later.
    m_cPlotFilePath = m_cFileModePath = Ctx().o_AppSettings->SpectraPlotFilePath();
    if (m_bNoDevice) {
        m_cPlotFileName = m_cFileModeFileName = "DevicePlots.dat";
        return;
    }
    std::string family = o_ActiveDevice->DeviceTypeName();
    if (family == "N/A") family = o_ActiveDevice->DeviceType();
    // A device named T1 of family KLT, version 1B7, with unit 3 gives "T1_KLT_1B7_#3.dat".
    m_cPlotFileName = m_cFileModeFileName = o_ActiveDevice->LogicalDeviceName() + "_" + family +
                                            "_" + o_ActiveDevice->DeviceVersion() + "_#" +
                                            std::to_string(o_ActiveDevice->DeviceUnitID()) + ".dat";
}

void frm_SpectraCurves::PrepareReadGroups() {
    s_CreateATPPointTags();
    s_CreateSyncEchoTags();
    s_CreateEchoTags();
    s_CreateFEATags();
    s_CreateSuggFEATags();
    // Group k gets the name SPECTRA0k and the number 213 + k for all three of its IDs. The
    // callback sorts answers by 213 to 218, and tasks 0 to 5 remove the group of the same index,
    // so the three places must agree.
    for (int k = 0; k < 6; ++k) {
        SmartControlGroup& g = m_taGroups[std::size_t(k)];
        g = SmartControlGroup{};
        g.GroupName = "SPECTRA0" + std::to_string(k);
        g.TransID = g.CancelID = g.GroupID = 213 + k;
    }
}

void frm_SpectraCurves::HideFamilyOptions(bool archive) {
    const auto hideOption = [this](EchoViewFlag f) {
        chk_CVMode[std::size_t(f)]->setVisible(false);
    };
    if (m_cType == "vrn") {
        std::int32_t mode = 0;
        const std::int32_t err = o_ActiveDevice->fl_GetMeasurementMode(mode);
        if (err != 0) {
            std::string text = Text("APPID_FRMSPECTRA_READMEASMODEFAILED");
            gs_ReportError(err, text, kForm, "Form_Load", archive);
            // An unknown measurement mode is taken as 0, which hides the interface threshold
            // below.
            mode = 0;
        }
        m_lMeasMode = mode;
        // What is hidden here also matters to Store, which takes the reference and interface
        // thresholds from the chart only while their boxes are shown.
        hideOption(EchoViewFlag::FalseEchoAreas);
        if (m_lMeasMode == 0 || m_lMeasMode == 2 || m_lMeasMode == 3)
            hideOption(EchoViewFlag::InterfaceThresh);
    } else if (o_ActiveDevice) {
        hideOption(EchoViewFlag::InterfaceThresh);
        hideOption(EchoViewFlag::ReferenceThresh);
    }
}

void frm_SpectraCurves::InitCharts() {
    m_iMaxTrailLength = 100;
    if (o_ActiveDevice) s_InitSpectrumPlot(ctxKvr_ConfigViewSpectra);
    s_InitSpectrumPlot(ctxKvr_FileSpectra);
    s_SetLegendColours(ctxKvr_ConfigViewSpectra);
    s_SetLegendColours(ctxKvr_FileSpectra);
    // Shown unless a saved setting says 0.
    const bool showNeg =
        LongOf(s_LoadExtraWindowSetting(kForm, "ShowNegAmpl", std::int32_t(1)), 1) != 0;
    ctxKvr_ConfigViewSpectra->SetShowNegAmpl(showNeg);
    s_SetChartDistUnit(ctxKvr_ConfigViewSpectra);
    s_SetChartDistUnit(ctxKvr_FileSpectra);
    s_UpdatePeakUnits();
    // The plot is the first control and the table the second. The percentage set below is the
    // plot's share, so 100 leaves the table no room.
    splitter_CVMode->setControl1(pic_CVPlot);
    splitter_CVMode->setControl2(pic_CVPeakInfo);
    splitter_FileMode->setControl1(pic_FilePlot);
    splitter_FileMode->setControl2(pic_FilePeakInfo);
    m_lCVSplitter = LongOf(s_LoadExtraWindowSetting(kForm, "CVSplitter", std::int32_t(100)), 100);
    m_lFileSplitter =
        LongOf(s_LoadExtraWindowSetting(kForm, "FileSplitter", std::int32_t(100)), 100);
    // Clamped before the narrowing: a saved 300 becomes 100, where the bare cast to uchar would
    // make it 44.
    splitter_CVMode->setSplitPercent(uchar(std::clamp(m_lCVSplitter, 0, 100)));
    splitter_FileMode->setSplitPercent(uchar(std::clamp(m_lFileSplitter, 0, 100)));
    {
        // Setting the boxes to match the saved split is not a choice of the user, so their signals
        // are held back and s_ApplyViewOption does not run.
        const QSignalBlocker b1(chk_CVModeEchoPeakTable), b2(chk_FileModeEchoPeakTable);
        chk_CVModeEchoPeakTable->setChecked(m_lCVSplitter < 100);
        chk_FileModeEchoPeakTable->setChecked(m_lFileSplitter < 100);
    }
    // Connected after the saved split was set, so restoring it is not mistaken for the user moving
    // the bar.
    for (bool cv : {true, false}) {
        connect(cv ? splitter_CVMode : splitter_FileMode, &hv::splitbar::Splitter::Resize, this,
                [this, cv] { pic_PeakInfo_Resize(cv); });
        // The Kelt's optional columns come with its first peaks, also under a table shown
        // since the window opened.
        connect(cv ? grd_CVPeakInfo : grd_FilePeakInfo, &grd_ctlPeakInfo::ShownColumnsChanged, this,
                [this, cv] { s_PlacePeakTable(cv); });
        // A table shown since the window opened was placed before its rows told the room they
        // need.
        connect(cv ? grd_CVPeakInfo : grd_FilePeakInfo, &grd_ctlPeakInfo::FirstFilled, this,
                [this, cv] { s_PlacePeakTable(cv); });
    }
}

void frm_SpectraCurves::pic_PeakInfo_Resize(bool cv) {
    // While the program places the table itself, the splitter's resize must not be read back as
    // the user's wish.
    if (m_placingPeakTable) return;
    try {
        auto* splitter = cv ? splitter_CVMode : splitter_FileMode;
        QCheckBox* table = cv ? chk_CVModeEchoPeakTable : chk_FileModeEchoPeakTable;
        const std::int32_t split = splitter->SplitPercent();
        // From 96 up the table is taken as closed, and the last open split is kept. Moving the bar
        // to 70 saves 70 and sets the box; moving it on to 97 clears the box and leaves 70 saved.
        if (split < 96) {
            (cv ? m_lCVSplitter : m_lFileSplitter) = split;
            table->setChecked(true);
        } else {
            table->setChecked(false);
        }
    } catch (const std::exception& e) {
        Report(e, cv ? "pic_CVPeakInfo_Resize" : "pic_FilePeakInfo_Resize", false);
    }
}

void frm_SpectraCurves::LoadTexts() {
    // The general texts come first; the lines after it replace those that depend on the family or
    // the state.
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
    // These families set single threshold points where the others have a curve, and the label says
    // so.
    if (IsFamily("ysl", "bsk"))
        chk_CVModeATPCurve()->setText(AppQ("APPID_FRMSPECTRA_LBLATPPOINTS"));
    if (auto* heading = findChild<lbl_ctlLineLabel*>("lbl_CVLegendConfiguration"))
        heading->SetCaption(AppQ(m_cType == "vrn" ? "APPID_COMMON_CONFIGURATION_SURFACE_THRESH"
                                                  : "APPID_COMMON_CONFIGURATION"));
    if (auto* heading = findChild<lbl_ctlLineLabel*>("lbl_FileLegendFileModeSettings"))
        heading->SetCaption(AppQ("APPID_COMMON_FILEMODESETTINGS"));
    if (auto* hint = findChild<QLabel*>("lbl_RightClickPlot")) {
        hint->setText(AppQ("APPID_FRMSPECTRA_LBLRIGHTCLICKPLOT"));
        // On the button face, as the controls beside it.
        hint->setBackgroundRole(QPalette::Button);
        hint->setAutoFillBackground(o_ActiveDevice != nullptr);
    }
    // For this family the maximum distance is the end of the probe. The chart's line takes its
    // description from the box, so the two texts agree.
    if (m_cType == "vrn") {
        chk_CVMode[std::size_t(EchoViewFlag::MaxMeasDist)]->setText(
            AppQ("APPID_FRMSPECTRA_LBLPROBEEND"));
        ctxKvr_ConfigViewSpectra->VertLine(1)->Description =
            chk_CVMode[std::size_t(EchoViewFlag::MaxMeasDist)]->text();
    }
    // Whether a range can be asked for depends on GetReadSpectrumParams being set, which the
    // constructor does; the tooltip tells the user which of the two applies.
    cmd_Read->setToolTip(AppQ(GetReadSpectrumParams ? "TOOLTIP_FRMSPECTRA_CMDREAD"
                                                    : "TOOLTIP_FRMSPECTRA_CMDREAD_NORANGE"));
    for (const ButtonRow& r : kButtons)
        if (r.tooltip) (this->*r.member)->setToolTip(AppQ(r.tooltip));
    // The headers show what a curve is once there is one.
    for (auto* h : {lbl_ctlPlotHeaderCV, lbl_ctlPlotHeaderFile}) {
        h->SetCaptionDevice(QString());
        h->SetCaptionTime(QString());
        h->SetCaptionDescription(QString());
    }
}

void frm_SpectraCurves::LoadLegendStates() {
    m_bAdvStateCVMode =
        LongOf(s_LoadExtraWindowSetting(kForm, "AdvStateCVMode", std::int32_t(0)), 0) != 0;
    m_bAdvStateFileMode =
        LongOf(s_LoadExtraWindowSetting(kForm, "AdvStateFileMode", std::int32_t(0)), 0) != 0;
    // The button names the state it leads to, not the present one: with the advanced options shown
    // it says Basic.
    for (const auto& [name, advanced] : {std::pair{"cmd_CVModeBasicAdv", m_bAdvStateCVMode},
                                         std::pair{"cmd_FileModeBasicAdv", m_bAdvStateFileMode}})
        findChild<QPushButton*>(name)->setText(
            AppQ(advanced ? "APPID_CMDBASIC" : "APPID_CMDADVANCED"));
    for (const char* name : {"lbl_CVLegendAdvanced", "lbl_FileLegendAdvanced"})
        findChild<lbl_ctlLineLabel*>(name)->SetCaption(AppQ("APPID_FRMSPECTRA_LBLADVANCED"));
}

void frm_SpectraCurves::SelectStartTab(bool loadingMode) {
    // Calibration opens on the configuration tab of a writable device; online otherwise on
    // the view tab, and without a device on the file tab.
    int start = 2;
    // Both stay false without a device online, which leaves the file tab as the only one enabled.
    bool tab0 = false, tab1 = false;
    if (Online()) {
        tab1 = true;
        tab0 = !o_ActiveDevice->DeviceReadOnly;
        // The configuration tab is chosen only when it is both writable and asked for; a read-only
        // device opened for calibration starts on the view tab.
        start = tab0 && loadingMode ? 0 : 1;
    }
    tab_SpectraCurves->setTabEnabled(0, tab0);
    tab_SpectraCurves->setTabEnabled(1, tab1);
    tab_SpectraCurves->setTabEnabled(2, true);
    // Goes through SelectTab so that the tab's handler runs even if the tab is already the current
    // one; it has to bring the shared chart area to its place.
    SelectTab(start);
    if (o_ActiveDevice) s_SetReadMode();
    s_LayoutTuningButtons();
}

void frm_SpectraCurves::StartFirstReads() {
    // The controls stay off through the chain of first reads; s_FormLoadComplete turns them on at
    // its end.
    s_EnableReadControls(false);
    m_bFirstRead = true;
    cmd_StopRead->setEnabled(false);
    m_bPlayOnline = false;
    // The first read; the read completions chain the others.
    if (Online() && !m_bConfigParamsRead) s_ReadConfigParams();
    // -1 stands for not known, and stays so for the other families, without a connection and after
    // a failed read.
    m_dUsedTCL = -1.0;
    if (Online() && IsFamily("ysl", "bsk")) {
        hv::Variant v;
        if (o_ActiveDevice->fl_GetSingleRegValue("MeasInfo-UsedTCL", 1, v) == 0)
            m_dUsedTCL = v.ToDouble();
    }
}

void frm_SpectraCurves::SelectTab(int tab) {
    // Qt raises no change for the tab that is already current, so the handler is called directly
    // in that case.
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

// Runs as task 9 of the task list.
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
    // A read in flight when its group was removed (Stop, the end of a frame) still answers: a
    // group that is gone takes no values and is not switched off a second time.
    // A group not made yet still answers here (a first read that finds nothing to read ends
    // by it), and a number a removed group had may be a live group's again.
    bool removed = false, other = false;
    // Looks at all groups without stopping at the first match, because a removed and a live group
    // may carry the same number. If both do, the answer is taken; if only a removed one does, it
    // is dropped.
    for (const SmartControlGroup& g : m_taGroups) {
        if (g.GroupID != l_GroupID) continue;
        (g.Destroyed ? removed : other) = true;
    }
    if (removed && !other) return;
    // While this is set, s_THAddTask leaves its work to the timer, so a group is not removed in
    // the middle of its own answer. The handler below catches standard exceptions, so the flag is
    // cleared after them too.
    m_bInCallback = true;
    try {
        switch (l_GroupID) {
            // 213 is the number PrepareReadGroups gave to group 0, and the others follow in order
            // up to 218.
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
        // The user is moved to the view tab before the configuration tab is disabled.
        if (tab_SpectraCurves->currentIndex() == 0) SelectTab(1);
        tab_SpectraCurves->setTabEnabled(0, false);
        return;
    }
    // The configuration comes back only where the view and file tabs are enabled; a window opened
    // without a connection has its view tab off and keeps the configuration closed.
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
        // The page follows the tab, counted from 1: the configuration tab asks for
        // "ScreenID_frm_SpectraCurves1".
        gs_GetHelp("ScreenID_" + std::string(kForm) +
                   std::to_string(tab_SpectraCurves->currentIndex() + 1));
    } catch (const std::exception& e) {
        Report(e, "cmd_Help_Click", false);
    }
}

void frm_SpectraCurves::s_DestroyGroup(SmartControlGroup& group) {
    try {
        // Does nothing for a group that was not made or is already gone, so it can be called for
        // all groups at unload. Destroyed is set only after the device call came back, and is what
        // the callback uses to drop late answers.
        if (group.Created && !group.Destroyed && o_ActiveDevice) {
            o_ActiveDevice->s_DestroyGroup(group.GroupName, group.CancelID);
            group.Destroyed = true;
        }
    } catch (const std::exception& e) {
        Report(e, "s_DestroyGroup", false);
    }
}

bool frm_SpectraCurves::Form_QueryUnload() {
    // With one of these sections busy the close is refused without a question.
    for (std::int32_t section : {3, 4, 5})
        if (gfb_IsSectionBusy(section)) return false;
    // The unstored colour of the chart is the sign that edits are waiting. Offline they could not
    // be stored, so nothing is asked.
    if (o_ActiveDevice && !m_bNoDevice && Online() &&
        ctxKvr_ConfigViewSpectra->GraphBkColor() == kUnstoredEditColor) {
        return gfb_CloseLosingChanges();
    }
    return true;
}

void frm_SpectraCurves::closeEvent(QCloseEvent* e) {
    // The question is skipped once the window has been unloaded, since there is nothing left to
    // keep it open for.
    if (!m_unloaded && !Form_QueryUnload()) return e->ignore();
    Form_Unload();
    e->accept();
}

void frm_SpectraCurves::Form_Unload() {
    if (m_unloaded) return;
    // Set before the work begins: the wait further down may let another close or the destructor
    // in, and a second pass must find the flag.
    m_unloaded = true;
    auto& settings = Ctx().o_AppSettings;
    try {
        // Tasks still waiting could start new reads, so they are dropped before the timers and
        // reads are stopped.
        s_THClearPendingTasks();
        cmd_Close->setEnabled(false);
        // The guard timer stops among the first, or it could send a substitute answer into a
        // window that is closing.
        tmr_Callback->stop();
        tmr_ServerLook->stop();
        tmr_PlayTimer->stop();
        tmr_MasterRecordTimer->stop();
        tmr_FilePlayTimer->stop();
        tmr_ProgressBarTimer->stop();
        // These two may not have been made, so they are checked; the others exist from the
        // constructor on.
        if (tmr_FeaHeader) tmr_FeaHeader->stop();
        if (tmr_FeaGuard) tmr_FeaGuard->stop();
        m_bSuggFEARun = false;
        if (m_bSpectrumReadBusy && o_ActiveDevice) {
            // The flag is cleared before the stop is asked for. A stop that fails throws, which
            // skips the saving below and goes on to the release after the catch.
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
        // A split under 20 would leave hardly any plot and is saved as 70. The box then has the
        // last word: a split of 10 with the table shown gives 70, with the box clear it gives 100,
        // which means no table.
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
            // Tasks 0 to 5 remove the six read groups. Outside a callback each runs at once;
            // inside one they wait for the timer, and the call after the loop waits for them, up
            // to a limit.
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
    // Once more, for tasks that the removal above added or that were not done within the wait.
    s_THClearPendingTasks();
    m_caStatusElements.clear();
    // Must come last of the device's steps: removing the groups needs it. The window may not have
    // been the only holder, so the device itself can live on.
    o_ActiveDevice.reset();
    if (FormReference() == this) FormReference() = nullptr;
}

// ---- deferred tasks ----

void frm_SpectraCurves::s_THAddTask(std::int32_t l_Task) {
    m_laTasks.push_back(l_Task);
    // Set before the direct run, which clears it at its end; the other way round it would stay set
    // and the wait at unload would run to its limit.
    m_bTaskPending = true;
    // Inside a callback the timer picks the task up later. Otherwise it runs within this call, and
    // the caller goes on only when the task has been handled.
    if (m_bInCallback)
        tmr_TaskHandler->start();
    else
        tmr_TaskHandler_Timer();
}

void frm_SpectraCurves::s_THClearPendingTasks() {
    tmr_TaskHandler->stop();
    // The list keeps one filler in place 0 and real tasks start at 1. It is therefore not empty,
    // and the handler's size minus one cannot wrap around.
    m_laTasks.assign(1, 0);
}

void frm_SpectraCurves::s_THWaitForPendingTaskToFinish() {
    hv::forms::WaitFor([this] { return !m_bTaskPending; },
                       std::chrono::milliseconds(kGroupRemovalWaitMs), &Ctx().gb_EndProgram);
}

void frm_SpectraCurves::tmr_TaskHandler_Timer() {
    // Returns without stopping the timer, so the next tick tries again after the callback has
    // ended.
    if (m_bInCallback) return;
    tmr_TaskHandler->stop();
    try {
        // Positions are looked up afresh each time: a nested run may have emptied the list.
        const std::size_t bound = m_laTasks.size() - 1;
        // The filler in place 0 is passed over: a list of 0 and 7 has a bound of 1 and runs task
        // 7.
        for (std::size_t i = 1; i <= bound && i < m_laTasks.size(); ++i) {
            const std::int32_t task = m_laTasks[i];
            if (task >= 0 && task <= 5) {
                s_DestroyGroup(m_taGroups[std::size_t(task)]);
            } else if (task == 6) {
                s_StartEchoReads();
            } else if (task == 7 || task == 8) {
                // The controls go off and the progress bar is given time to finish before the next
                // read uses it. The two tasks differ only in m_bReadSync, true for 8.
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
    // Reached after an error too: tasks behind the one that failed are dropped, not tried again.
    m_laTasks.assign(1, 0);
    m_bTaskPending = false;
}

void frm_SpectraCurves::StartReadGuard() {
    tmr_Callback->start(kReadGuardMs);
    // Forgets the server watched for an earlier read, so the first look takes a new watch.
    m_guardServer.reset();
    tmr_ServerLook->start();
}

// A read under the guard waits for what the server sends, and a server that died sends
// nothing: the guard ends the read at once, with the server's end as its failure.
void frm_SpectraCurves::tmr_ServerLook_Timer() {
    // The look has a purpose only while a read is guarded; when the guard has been stopped or the
    // device is gone, it ends itself.
    if (!tmr_Callback->isActive() || !o_ActiveDevice) {
        tmr_ServerLook->stop();
        m_guardServer.reset();
        return;
    }
    if (!m_guardServer) m_guardServer = o_ActiveDevice->WatchServer();
    if (!m_guardServer->Ended()) return;
    tmr_ServerLook->stop();
    // Stored before the guard runs, so that the failure it raises finds the server's own code as
    // the last error.
    Ctx().gl_LastError = std::int32_t(m_guardServer->Code());
    tmr_Callback_Timer();
}

void frm_SpectraCurves::tmr_Callback_Timer() {
    // The timer repeats, and one missing answer must be reported once.
    tmr_Callback->stop();
    // Sends the window an answer of one item with quality 0 under the group's own number, for
    // example 214 for group 1. The read then ends through the same path as a real answer that
    // failed.
    const auto substitute = [this](int group) {
        hv::Variant values = VariantArray({hv::Variant()});
        // Item 1 with bad quality: an item 0 would belong to no item and pass as success.
        hv::Variant items = VariantArray({hv::Variant(LONG(1))});
        hv::Variant qualities = VariantArray({hv::Variant(LONG(0))});
        const std::int32_t id = m_taGroups[std::size_t(group)].GroupID;
        o_ActiveDevEvents_Callback(values, id, id, 1, items, qualities);
    };
    // Tells which kind of read is being guarded: 1 and 2 are the two echo peak groups, 3 is the
    // echo curve, which has its own completion event and no group. Other values need no answer.
    switch (m_lCallbackType) {
        case 1:
            substitute(1);
            break;
        case 2:
            substitute(2);
            break;
        case 3:
            // The substitute is sent only when the spectrum read is not marked busy. It holds a
            // single point and a status of 1, so it is not taken for a curve.
            if (!m_bSpectrumReadBusy)
                o_ActiveDevEvents_ReadSpectrumComplete({0.0f}, 1.0f, 0.0f, 1.0f, 1, 0.0f, 1, 4);
            break;
        default:
            break;
    }
}

}  // namespace gdx::echo
