// frmMain's spine: the window's controls, the chart set up at load, a data set loaded and its
// frames shown, the layer check boxes and the close step.
#include "tools/curvescope/frmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStyle>

#include "controls/vesselview/atc.h"
#include "controls/vesselview/atp.h"
#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/objecttypes.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "platform/forms/olecolor.h"
#include "platform/forms/vb.h"
#include "tools/curvescope/frmsettings.h"
#include "tools/curvescope/modfile.h"
#include "tools/curvescope/modglobal.h"
#include "tools/curvescope/texts.h"

namespace curvescope {

using namespace hv::vesselview;

namespace {

// How the chart draws one type of echo peak. The colour is given as parts from 0 to 255, and
// InitChart copies the values into the chart's record of the same index.
struct PeakType {
    const char* description;
    int r, g, b;
    short width;
    bool measShown;
    short borderOffset;  // 0: left as the chart has it
};

// The position in the table is the peak type's number, so rows must not be reordered. InitChart's
// loop runs to the same 15; a new row needs both numbers changed.
constexpr PeakType kPeakTypes[15] = {{texts::kUnknown, 255, 0, 0, 3, false, 0},
                                     {texts::kIrrelevant, 0, 192, 0, 1, false, 0},
                                     {texts::kSurface, 0, 79, 117, 3, true, 9},
                                     {texts::kRegistered, 224, 0, 0, 1, false, 0},
                                     {texts::kDoubleBounce, 255, 128, 0, 1, false, 0},
                                     {texts::k2ndSurface, 0, 128, 255, 3, false, 0},
                                     {texts::kTankBottom, 0, 0, 128, 1, false, 0},
                                     {texts::kBeamBelowSurface, 224, 0, 0, 1, false, 0},
                                     {texts::kBeamAboveSurface, 224, 0, 0, 1, false, 0},
                                     {texts::kOther, 0, 128, 0, 1, false, 0},
                                     {texts::kOther, 0, 128, 0, 1, false, 0},
                                     {texts::kInterface, 213, 0, 213, 3, true, 6},
                                     {texts::kReference, 0, 128, 0, 1, false, 0},
                                     {texts::kProbeEnd, 0, 0, 128, 1, false, 0},
                                     {texts::kReferenceReflector, 0, 128, 0, 1, false, 0}};

// The tool-tip background (system colour 24), which the peak labels use.
constexpr OLE_COLOR kInfoBackground = hv::forms::OleSystemColour(hv::forms::kSysInfoBackground);

QString TimeText(double oleDate) {
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    // A day has 86400000 ms, and the added 0.5 rounds to the nearest millisecond before the cast
    // cuts off the fraction. 2.5 becomes 216000000 ms, which is noon on 1900-01-01.
    return QLocale().toString(zero.addMSecs(qint64(oleDate * 86400000.0 + 0.5)),
                              QLocale::ShortFormat);
}

QColor SwatchColour(OLE_COLOR c, const QPalette& palette) {
    return hv::forms::OleToQColor(c, palette);
}

void Paint(QLabel* swatch, const QColor& colour) {
    // A label does not fill its background by default; without this the palette colour set below
    // would not show.
    swatch->setAutoFillBackground(true);
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, colour);
    swatch->setPalette(p);
}

// The family code of an identification text's first word.
QString DeviceType(const QString& idString) {
    const QStringList words = idString.split(' ');
    // A text of one word counts as unknown even if that word is a family name: "Vorn 81" gives
    // "VRN", but "Vorn" alone gives "KLT".
    if (words.size() < 2) return "KLT";
    const QString first = words[0].trimmed().toLower();
    if (first == "ysl") return "YSL";
    if (first == "brask") return "BSK";
    if (first == "vorn") return "VRN";
    return "KLT";
}

}  // namespace

// Builds the widgets only; titles, settings and chart values wait for Form_Load. BuildMenus can
// run before the buttons exist because its handlers look at them when an action is triggered, not
// when it is connected.
frmMain::frmMain() {
    setObjectName("frmMain");
    BuildMenus();
    BuildControls();
    resize(Px(10000), Px(7000));
}

frmMain::~frmMain() {
    // The settings dialog refers to the chart: it goes first.
    m_frmSettings.reset();
}

void frmMain::BuildMenus() {
    QMenu* file = menuBar()->addMenu(texts::kFile);
    mnuFileOpen = file->addAction(texts::kOpen);
    mnuFilePrint = file->addAction(texts::kPrint);
    file->addSeparator();
    mnuFileExtract = file->addAction(texts::kExtractToFile);
    file->addSeparator();
    mnuFileExit = file->addAction(texts::kExit);
    QMenu* tools = menuBar()->addMenu(texts::kTools);
    mnuToolsPlay = tools->addAction(texts::kPlay);
    mnuToolsStop = tools->addAction(texts::kStop);
    tools->addSeparator();
    mnuToolsSettings = tools->addAction(texts::kSettings);
    tools->addSeparator();
    mnuToolsAssociate = tools->addAction(texts::kAssociateDat);
    QMenu* help = menuBar()->addMenu(texts::kHelp);
    mnuHelpAbout = help->addAction(texts::kMenuAbout);

    // The menu command follows the button's state: disabling the button also silences its menu
    // entry, which itself stays selectable. Exit, Play, Stop and Settings work the same way.
    connect(mnuFileOpen, &QAction::triggered, this, [this] {
        if (btnOpenPlot->isEnabled()) btnOpenPlot_Click();
    });
    connect(mnuFilePrint, &QAction::triggered, this, [this] { mnuFilePrint_Click(); });
    connect(mnuFileExtract, &QAction::triggered, this, [this] { mnuFileExtract_Click(); });
    connect(mnuFileExit, &QAction::triggered, this, [this] {
        if (btnClose->isEnabled()) btnClose_Click();
    });
    connect(mnuToolsPlay, &QAction::triggered, this, [this] {
        if (btnPlay->isEnabled()) btnPlay_Click();
    });
    connect(mnuToolsStop, &QAction::triggered, this, [this] {
        if (btnStop->isEnabled()) btnStop_Click();
    });
    connect(mnuToolsSettings, &QAction::triggered, this, [this] {
        if (btnSettings->isEnabled()) btnSettings_Click();
    });
    connect(mnuToolsAssociate, &QAction::triggered, this, [this] { mnuToolsAssociate_Click(); });
    connect(mnuHelpAbout, &QAction::triggered, this, [this] { mnuHelpAbout_Click(); });
}

void frmMain::BuildControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);
    // Lets this window see the client area's events before the client handles them.
    client->installEventFilter(this);

    picHeader = new QWidget(client);
    lblDevice = new QLabel(picHeader);
    lblTime = new QLabel(picHeader);
    lblDescription = new QLabel(picHeader);
    for (QLabel* l : {lblDevice, lblTime, lblDescription}) l->resize(l->width(), Px(255));

    picPlot = new QWidget(client);
    ctxPlot = new CVesselViewCtrl(picPlot);
    ctxPlot->setObjectName("ctxPlot");

    flxEPTable = new QTableWidget(client);
    flxEPTable->setObjectName("flxEPTable");
    flxEPTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flxEPTable->horizontalHeader()->hide();
    flxEPTable->verticalHeader()->hide();
    flxEPTable->resize(flxEPTable->width(), Px(1575));

    // The left edges are given in the same units as the other sizes and go through Px; steps of
    // 480 leave a gap of 105 between buttons 375 wide.
    auto tool = [&](QStyle::StandardPixmap icon, int left) {
        auto* b = new QToolButton(client);
        b->setIcon(style()->standardIcon(icon));
        b->setGeometry(Px(left), 0, Px(375), Px(375));
        return b;
    };
    btnOpenPlot = tool(QStyle::SP_DialogOpenButton, 120);
    btnOpenPlot->setToolTip(texts::kOpenPlot);
    btnPlay = tool(QStyle::SP_MediaPlay, 600);
    chkFFPlay = tool(QStyle::SP_MediaSeekForward, 1080);
    chkFFPlay->setCheckable(true);
    chkFFPlay->setToolTip(texts::kSmartFastForwardDisabled);
    btnStop = tool(QStyle::SP_MediaStop, 1560);
    // Playing needs a data set of more than one frame; InitNewPlot enables Play, Stop and the
    // slider when it has one.
    btnPlay->setEnabled(false);
    btnStop->setEnabled(false);
    sliderPlot = new QSlider(Qt::Horizontal, client);
    sliderPlot->setObjectName("sliderPlot");
    sliderPlot->resize(sliderPlot->width(), Px(375));
    sliderPlot->setEnabled(false);
    btnClose = new QPushButton(texts::kClose, client);
    btnClose->resize(Px(1095), Px(375));

    frameLegend = new QGroupBox(texts::kLegend, client);
    // Must run before the next line, which uses the width it computes, and before the connections
    // below, which need the Settings, print and fold buttons it creates.
    BuildLegend();
    frameLegend->resize(m_legendExpandedPx, frameLegend->height());

    StatusBarDesc1 = new QLabel(this);
    statusBar()->addWidget(StatusBarDesc1, 1);

    tmrPlay = new QTimer(this);
    tmrPlay->setObjectName("tmrPlay");

    connect(btnOpenPlot, &QToolButton::clicked, this, [this] { btnOpenPlot_Click(); });
    connect(btnPlay, &QToolButton::clicked, this, [this] { btnPlay_Click(); });
    connect(btnStop, &QToolButton::clicked, this, [this] { btnStop_Click(); });
    connect(chkFFPlay, &QToolButton::toggled, this, [this](bool on) {
        Trapped(objectName(), "chkFFPlay_Click", [&] { SetSmartFastForward(on); });
    });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnClose_Click(); });
    // A change of the slider's value, by the user or by code, loads a frame. Code that only wants
    // to move the handle has to block the slider's signals, as InitNewPlot and LoadFrame do.
    connect(sliderPlot, &QSlider::valueChanged, this, [this] { sliderPlot_Change(); });
    connect(tmrPlay, &QTimer::timeout, this, [this] { tmrPlay_Timer(); });
    connect(btnSettings, &QPushButton::clicked, this, [this] { btnSettings_Click(); });
    connect(cmdPrint, &QToolButton::clicked, this, [this] { cmdPrint_Click(); });
    connect(imgMinLegend, &QToolButton::clicked, this, [this] { imgMinLegend_Click(); });
    connect(imgMaxLegend, &QToolButton::clicked, this, [this] { imgMaxLegend_Click(); });
}

// Builds the legend from a table whose rows hold the addresses of the member pointers to fill. It
// takes two passes: the first creates the check boxes and finds the widest caption, the second
// places everything with that common width.
void frmMain::BuildLegend() {
    struct Row {
        QCheckBox** box;
        QLabel** swatch;
        const char* name;
        const char* caption;
        int top;
    };
    const Row rows[] = {
        {&chkEC, &picEC, "chkEC", texts::kEchoCurve, 240},
        {&chkEP, &picEP, "chkEP", texts::kEchoPeaks, 480},
        {&chkMO, &picMO, "chkMO", texts::kMeasurementOutput, 720},
        {&chkGeneralThresh, &picGeneralThresh, "chkGeneralThresh", texts::kAmplitudeThreshold,
         1080},
        {&chkATPCurve, &picATPCurve, "chkATPCurve", texts::kThresholdCurve, 1320},
        {&chkInterfaceThresh, &picInterfaceThresh, "chkInterfaceThresh", texts::kInterfaceThreshold,
         1560},
        {&chkReferenceThresh, &picReferenceThresh, "chkReferenceThresh", texts::kReferenceThreshold,
         1800},
        {&chkFEA, &picFEA, "chkFEA", texts::kFalseEchoAreas, 2040},
        {&chkHoldOff, &picHoldOff, "chkHoldOff", texts::kHoldOffDistance, 2400},
        {&chkZeroRef, &picZeroRef, "chkZeroRef", texts::kZeroReference, 2640},
        {&chkMaxMeas, &picMaxMeas, "chkMaxMeas", texts::kTankBottom, 2880},
        {&chkEPTable, &picEPTable, "chkEPTable", texts::kEchoPeakTable, 3240},
        {&chkEPTrail, &picEPTrail, "chkEPTrail", texts::kEchoPeakTrail, 3480},
        {&chkEPLabels, &picEPLabels, "chkEPLabels", texts::kEchoPeakLabels, 3720},
        {&chkPrevEC, &picPrevEC, "chkPrevEC", texts::kPreviousEchoCurveS, 3960}};
    // The lower limit for the caption width, so short captions do not shrink the legend.
    int widest = Px(2055);
    for (const Row& r : rows) {
        *r.box = new QCheckBox(r.caption, frameLegend);
        widest = std::max(widest, (*r.box)->sizeHint().width());
    }
    // The captions set the legend's width: the user's font may be wider than the twips allow.
    m_legendExpandedPx = std::max(Px(2535), Px(360) + widest + Px(120));
    for (const Row& r : rows) {
        *r.swatch = new QLabel(frameLegend);
        (*r.swatch)->setGeometry(Px(120), Px(r.top + 60), Px(135), Px(135));
        (*r.box)->setObjectName(r.name);
        (*r.box)->setGeometry(Px(360), Px(r.top), widest, Px(255));
        // The handler outlives the local table, so it captures this copy of the pointer and not
        // the row.
        QCheckBox* box = *r.box;
        connect(box, &QCheckBox::toggled, this, [this, box] { LayerClicked(box); });
    }
    // These four layers are marked by a symbol instead of a colour; InitChart therefore leaves
    // their swatches unpainted.
    for (auto [swatch, icon] :
         {std::pair{picEP, QStyle::SP_ArrowUp}, std::pair{picMO, QStyle::SP_ArrowDown},
          std::pair{picEPTrail, QStyle::SP_ArrowRight},
          std::pair{picEPTable, QStyle::SP_FileDialogDetailedView}})
        swatch->setPixmap(style()->standardIcon(icon).pixmap(Px(135)));
    btnSettings = new QPushButton(texts::kSettings, frameLegend);
    btnSettings->setGeometry(Px(600), Px(4320), Px(1095), Px(375));
    cmdPrint = new QToolButton(frameLegend);
    cmdPrint->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    cmdPrint->setGeometry(Px(1800), Px(4320), Px(375), Px(375));
    imgMinLegend = new QToolButton(frameLegend);
    imgMinLegend->setArrowType(Qt::RightArrow);
    // The folding button sits at the right edge of the expanded legend, so its place depends on
    // the measured width. Its counterpart sits at the left and starts hidden, since the legend
    // starts expanded.
    imgMinLegend->setGeometry(m_legendExpandedPx - Px(295), 0, Px(210), Px(210));
    imgMaxLegend = new QToolButton(frameLegend);
    imgMaxLegend->setArrowType(Qt::LeftArrow);
    imgMaxLegend->setGeometry(Px(70), 0, Px(210), Px(210));
    imgMaxLegend->hide();
}

// Brings the window to its empty starting state and then opens the file named on the command line,
// if there is one. Settings come before the chart, and the chart before the table, because the
// later steps use what the earlier ones set.
void frmMain::Form_Load(const QString& commandLine) {
    Trapped(objectName(), "Form_Load", [&] {
        setWindowTitle(AppTitle());
        lblDevice->clear();
        lblTime->clear();
        lblDescription->clear();
        lblDescription->hide();
        m_strDatFile.clear();
        mnuFileExtract->setEnabled(false);
        mnuFilePrint->setEnabled(false);
        cmdPrint->setEnabled(false);
        // Read before the timer is set up, so that the interval is taken from m_lPlayRate after
        // the settings had their chance to change it.
        GetRegistrySettings();
        tmrPlay->setInterval(m_lPlayRate);
        InitChart();
        SetPlotUnits();
        CVesselViewCtrl& c = *ctxPlot;
        // A starting view for the empty chart: distance 0 to 15 and amplitude 0 to 1000. The zoom
        // limits equal the full limits, which IsZoomed reads as not zoomed.
        c.SetMinDist(0);
        c.SetMaxDist(15);
        c.SetZoomMinDist(c.MinDist());
        c.SetZoomMaxDist(c.MaxDist());
        c.SetMinAmpl(0);
        c.SetMaxAmpl(1000);
        c.SetZoomMinAmpl(0);
        c.SetZoomMaxAmpl(c.MaxAmpl());
        c.SetMaxZoomFactorDist(32);
        c.SetMaxZoomFactorAmpl(32);
        c.SetCircleRadius(5);
        c.SetShowNegAmpl(true);

        // Repainting is held back until the table is filled and sized.
        flxEPTable->setUpdatesEnabled(false);
        flxEPTable->setColumnCount(4);
        flxEPTable->setRowCount(2);
        const char* const headers[] = {"#", texts::kLevel, texts::kDistance, texts::kAmplitude};
        for (int col = 0; col < 4; ++col) {
            // The titles are ordinary cells in row 0, because BuildControls hides the table's own
            // headers; values therefore start at row 1.
            auto* item = new QTableWidgetItem(headers[col]);
            if (col > 0) item->setTextAlignment(Qt::AlignCenter);
            flxEPTable->setItem(0, col, item);
        }
        flxEPTable->setColumnWidth(0, Px(2500));
        for (int col = 1; col < 4; ++col) flxEPTable->setColumnWidth(col, Px(1500));
        // The values take the room their texts need in any unit and the names the rest, so
        // that the table is read without scrolling sideways at the window's first size.
        for (int col = 1; col < 4; ++col)
            flxEPTable->horizontalHeader()->setSectionResizeMode(col,
                                                                 QHeaderView::ResizeToContents);
        flxEPTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        // Applies the box's present state to the table. Setting a box to the state it already has
        // emits no signal, so the handler is called directly.
        RunLayerHandler(chkEPTable);
        flxEPTable->setUpdatesEnabled(true);

        QString path = commandLine.trimmed();
        if (path.isEmpty()) return;
        // A path with spaces arrives in quotes; one is removed at each end, and each end is tested
        // by itself.
        if (path.startsWith('"')) path.remove(0, 1);
        if (path.endsWith('"')) path.chop(1);
        // A name that is no file would open an empty dialog without a word of why.
        if (!QFileInfo(path).isFile()) {
            QMessageBox::warning(this, AppTitle(),
                                 texts::kTheEchoDataFile + path + texts::kWasNotFoundCheckIts);
            return;
        }
        // Stored only after the check above, so a bad command line leaves the window without a
        // data file.
        m_strDatFile = path;
        btnOpenPlot_Click();
    });
}

// Gives the chart's elements their starting values and colours, then paints the legend's swatches
// from them. Nothing can be edited afterwards among the lines, areas and thresholds that are
// switched here, and no peaks or areas are left.
void frmMain::InitChart() {
    CVesselViewCtrl& c = *ctxPlot;
    CElemEchoPeaks& ep = *c.EchoPeaks();
    ep.SetNumberPeaks(0);
    for (short t = 0; t < 15; ++t) {
        const PeakType& p = kPeakTypes[t];
        CElemEchoPeaks::TypeRecord& r = *ep.TypeAt(t);
        r.TypeColor = ToOleColor(p.r, p.g, p.b);
        r.TypeWidth = p.width;
        r.TypeDescription = p.description;
        r.TypeMeasVisible = p.measShown;
        // Most types have 0 here and keep the offset that the chart's record already holds; only
        // kSurface and kInterface bring their own.
        if (p.borderOffset) r.TypeMeasBorderOffs = p.borderOffset;
        r.TypePeakVisible = true;
    }
    // Called after the loop, when the type colours it can draw on are final.
    ep.UpdateShades();
    ep.Color = kInfoBackground;  // the labels' colour

    CElemFEA& fea = *c.FalseEchoAreas();
    fea.MaxAreas = 100;
    fea.MaxWidth = 100;
    fea.MinWidth = 0.01;
    fea.DefaultWidth = 0.2;
    fea.SetNumberAreas(0);
    fea.Editable = false;
    // A value of -1 is used for a zero reference that is not given; SetLayersFromMask returns to
    // it for a frame without one.
    c.SetZeroRef(-1);
    c.VertLine(2)->Value = -1;
    c.VertLine(1)->Value = 100;
    // The index carries the meaning: 0 is the amplitude threshold, 1 the interface and 2 the
    // reference threshold. Of the vertical lines, 0 is the hold-off distance, 1 the tank bottom or
    // probe end and 2 the zero reference. RunLayerHandler relies on the same numbers.
    for (short i = 0; i < 3; ++i) {
        CElemHorizLine& h = *c.HorizLine(i);
        h.Value = 0;
        h.Visible = false;
        h.Editable = false;
    }
    c.VertLine(0)->Value = -1;
    c.VertLine(0)->Editable = false;
    // The threshold layer has two forms, a curve and a set of points. Both are set up here with
    // the same colour, and m_bThreshCurve later decides which of them chkATPCurve shows.
    c.ThreshCurve()->SetNumberPoints(1);
    c.ThreshCurve()->Editable = false;
    c.ThreshPoints()->MaxPoints = 100;
    c.ThreshPoints()->SetNumberPoints(0);
    c.ThreshPoints()->Editable = false;
    c.TankEcho()->SetNumberPoints(1);
    c.VertLine(3)->Visible = false;

    c.SetGraphBkColor(qint32(ToOleColor(255, 255, 255)));
    c.SetGridLinesColor(qint32(ToOleColor(220, 220, 220)));
    c.TankEcho()->Color = ToOleColor(0, 0, 0);
    c.TankEcho()->OldEchoColor = ToOleColor(192, 192, 192);
    c.HorizLine(0)->Color = ToOleColor(0, 0, 255);
    c.HorizLine(1)->Color = ToOleColor(255, 0, 255);
    c.HorizLine(2)->Color = ToOleColor(0, 192, 0);
    c.ThreshCurve()->Color = ToOleColor(0, 128, 192);
    c.ThreshPoints()->Color = ToOleColor(0, 128, 192);
    c.FalseEchoAreas()->Color = ToOleColor(192, 192, 192);
    c.VertLine(0)->Color = ToOleColor(255, 0, 0);
    c.VertLine(1)->Color = ToOleColor(255, 0, 0);
    c.VertLine(2)->Color = ToOleColor(192, 128, 0);
    c.InvalidatePlotArea();

    const QPalette& pal = palette();
    // The swatches read the colours back from the chart, so a colour changed above reaches the
    // legend without a second edit.
    Paint(picEC, SwatchColour(c.TankEcho()->Color, pal));
    Paint(picPrevEC, SwatchColour(c.TankEcho()->OldEchoColor, pal));
    Paint(picGeneralThresh, SwatchColour(c.HorizLine(0)->Color, pal));
    Paint(picInterfaceThresh, SwatchColour(c.HorizLine(1)->Color, pal));
    Paint(picReferenceThresh, SwatchColour(c.HorizLine(2)->Color, pal));
    Paint(picATPCurve, SwatchColour(c.ThreshCurve()->Color, pal));
    Paint(picFEA, SwatchColour(c.FalseEchoAreas()->Color, pal));
    Paint(picHoldOff, SwatchColour(c.VertLine(0)->Color, pal));
    Paint(picMaxMeas, SwatchColour(c.VertLine(1)->Color, pal));
    Paint(picZeroRef, SwatchColour(c.VertLine(2)->Color, pal));
    Paint(picEPLabels, SwatchColour(ep.Color, pal));
}

// Frames count from 0 here, while the slider and m_lCurrentFrame count from 1. Both reads must
// return 0, and the callers repeat them with the real mask when the answer is true.
bool frmMain::FrameReadable(std::int32_t frame) {
    // The whole frame is read with no element taking its values: a damaged or truncated
    // frame fails here, before the window changes anything.
    qint32 mask = 0;
    double time = 0;
    if (ctxPlot->ReadFrameInfo(m_strGauge, m_lDataSet, frame, &mask, &time) != 0) return false;
    return ctxPlot->ReadFrame(m_strGauge, m_lDataSet, frame, 0) == 0;
}

void frmMain::RefuseDataSet(const QString& what) {
    QMessageBox::critical(this, AppTitle(), what);
}

// Checks the data set named by m_strGauge and m_lDataSet, and replaces the window's contents if it
// is good. The result becomes true once the checks pass, before the chart is filled, so it says
// that the set was accepted and not that every later step succeeded.
bool frmMain::InitNewPlot() {
    bool shown = false;
    Trapped(objectName(), "InitNewPlot", [&] {
        CVesselViewCtrl& c = *ctxPlot;
        // The data set is checked before anything changes: a file that cannot give its
        // information or its first frame is refused and the window keeps what it showed.
        c.SetDataFileName(m_strDatFile);
        QString tag, idString, comment;
        qint32 frames = 0;
        double stamp = 0;
        const qint32 info =
            c.ReadDataSetInfo(m_strGauge, m_lDataSet, &tag, &idString, &comment, &frames, &stamp);
        // Evaluated from left to right: the trial read of the first frame is made only if the
        // information was read and reports at least one frame.
        if (info != 0 || frames < 1 || !FrameReadable(0)) {
            RefuseDataSet(texts::kTheSnapshotMovie + QString::number(m_lDataSet) + texts::kOf +
                          m_strGauge + texts::kIn + m_strDatFile + texts::kCannotBeReadTheFile);
            return;
        }
        m_strIdString = idString;
        m_lNofFrames = frames;
        shown = true;

        // Drops the limits of the previous data set before the new frame is read. The distance
        // zoom is set again from MinDist and MaxDist further down.
        c.SetMaxAmpl(0);
        c.SetMinAmpl(0);
        c.SetMaxDist(0);
        c.SetMinDist(0);
        c.SetZoomMaxAmpl(0);
        c.SetZoomMinAmpl(0);
        c.SetZoomMaxDist(0);
        c.SetZoomMinDist(0);
        for (short i : {0, 2, 1}) c.HorizLine(i)->Value = 0;

        const QString device = m_strGauge + " [" + m_strIdString + "]";
        setWindowTitle(AppTitle() + " - " + device);
        lblDevice->setText(device);
        lblTime->setText(TimeText(stamp));
        m_strDeviceType = DeviceType(m_strIdString);

        // Setting the range and the value would emit valueChanged and start LoadFrame while the
        // new set is half installed; the first frame is read directly below instead.
        const QSignalBlocker block(sliderPlot);
        if (m_lNofFrames > 1) {
            StatusBarDesc1->setText(texts::kFrame1 + QString::number(m_lNofFrames));
            btnPlay->setEnabled(true);
            btnStop->setEnabled(true);
            sliderPlot->setEnabled(true);
            // Slider position 1 stands for frame 0 of the file.
            sliderPlot->setRange(1, m_lNofFrames);
            sliderPlot->setValue(1);
            m_sngFFStep = 1.0f;
        } else {
            StatusBarDesc1->setText(texts::kSnapshot + TimeText(stamp));
            btnPlay->setEnabled(false);
            btnStop->setEnabled(false);
            // A single snapshot has nothing to play or step through, and the status bar shows its
            // time instead of a frame count.
            sliderPlot->setEnabled(false);
        }
        mnuFileExtract->setEnabled(true);
        mnuFilePrint->setEnabled(true);
        cmdPrint->setEnabled(true);
        lblDescription->setText(comment);
        lblDescription->setVisible(!comment.isEmpty());

        // Removes the old trail and curve first, so that the previous data set does not appear as
        // history behind the new one.
        ClearEPEC();
        c.EchoPeaks()->SetNumberPeaks(0);
        m_lCurrentFrame = 1;
        qint32 mask = 0;
        double time = 0;
        // The first call tells which elements the frame holds, and the mask it gives makes the
        // second one fill them.
        c.ReadFrameInfo(m_strGauge, m_lDataSet, 0, &mask, &time);
        c.ReadFrame(m_strGauge, m_lDataSet, 0, mask);
        SetLayersFromMask(std::uint32_t(mask));

        // DeviceType gives "VRN" in capitals, hence the lower case here. For that family the line
        // at VertLine(1) is called the probe's end in both the legend and the chart.
        const QString bottom =
            m_strDeviceType.toLower() == "vrn" ? texts::kProbeEnd : texts::kTankBottom;
        chkMaxMeas->setText(bottom);
        c.VertLine(1)->Description = bottom;
        // Taken after SetLayersFromMask, which has put -1 into this line if the frame has no zero
        // reference.
        c.SetZeroRef(c.VertLine(2)->Value);
        // Has to come before the zoom is copied, because it may lower MinDist; otherwise the added
        // part would lie outside the view and IsZoomed would report a zoom.
        ShowExtendedCurve();
        c.SetZoomMinDist(c.MinDist());
        c.SetZoomMaxDist(c.MaxDist());
        SetAmplitudeRange();
        UpdateStatusBarSurface();
        Form_Resize();
    });
    return shown;
}

// Makes the legend match what a frame contains: a layer that is absent is disabled and unchecked,
// one that is present is enabled and switched on, even if the user had it off for the previous
// data set.
void frmMain::SetLayersFromMask(std::uint32_t mask) {
    auto set = [&](std::initializer_list<QCheckBox*> group, bool present) {
        for (QCheckBox* b : group) {
            b->setEnabled(present);
            // A changed box would otherwise run its handler here and again in the loop below. That
            // loop calls the handler for the whole group, so boxes whose state did not change also
            // reach the chart.
            const QSignalBlocker block(b);
            b->setChecked(present);
        }
        for (QCheckBox* b : group) RunLayerHandler(b);
    };
    set({chkEP, chkMO, chkEPTrail, chkEPLabels}, mask & OT_ECHO_PEAKS);
    set({chkFEA}, mask & OT_FALSE_ECHO_AREAS);
    set({chkGeneralThresh}, mask & OT_GENERAL_THRESH);
    set({chkInterfaceThresh}, mask & OT_INTERFACE_THRESH);
    set({chkReferenceThresh}, mask & OT_REFERENCE_THRESH);
    set({chkHoldOff}, mask & OT_HOLDOFF_DIST);
    set({chkMaxMeas}, mask & OT_TANK_BOTTOM);
    set({chkEC, chkPrevEC}, mask & OT_TANK_ECHO);
    // Decided before chkATPCurve is set, whose handler reads m_bThreshCurve. If both bits are set
    // the curve wins; if neither is, the old choice stays and the layer is switched off.
    if (mask & OT_THRESH_CURVE)
        m_bThreshCurve = true;
    else if (mask & OT_THRESH_POINTS)
        m_bThreshCurve = false;
    set({chkATPCurve}, mask & (OT_THRESH_CURVE | OT_THRESH_POINTS));
    if (!(mask & OT_ZERO_REF)) {
        ctxPlot->SetZeroRef(-1);
        ctxPlot->VertLine(2)->Value = -1;
    }
    set({chkZeroRef}, mask & OT_ZERO_REF);
}

// Extends the distance axis down to the first point of the echo curve when m_bExtendedEC is set.
// With MinDist 0 and a first point at -0.5 the axis starts at -0.5; a first point at 0.3 changes
// nothing. It never narrows the axis.
void frmMain::ShowExtendedCurve() {
    CVesselViewCtrl& c = *ctxPlot;
    const CElemTankEcho& te = *c.TankEcho();
    if (te.NumberPoints >= 1 && m_bExtendedEC && c.MinDist() > te.DistFirstPoint)
        c.SetMinDist(te.DistFirstPoint);
}

void frmMain::sliderPlot_Change() {
    Trapped(objectName(), "sliderPlot_Change", [&] { LoadFrame(sliderPlot->value()); });
}

// Loads frame n, counted from 1, either to show it or, while m_bExtracting is set, to write it to
// the text files. Both ways share the trial read and the real read; in between and after them they
// differ, since extraction leaves the labels, zoom and history alone.
void frmMain::LoadFrame(std::int32_t n) {
    Trapped(objectName(), "LoadFrame", [&] {
        CVesselViewCtrl& c = *ctxPlot;
        bool zoomed = false;
        // Asked before the frame is read, because reading may change the full limits that the zoom
        // is compared with.
        if (!m_bExtracting) zoomed = IsZoomed();
        // A frame that cannot be read is refused before the previous curves move on; playback
        // stops there and the slider goes back to the frame shown.
        if (!FrameReadable(n - 1)) {
            // Playback is stopped before the message appears, so that the timer does not run into
            // the same frame again while the box is open.
            if (tmrPlay->isActive() && !m_bExtracting) btnStop_Click();
            if (m_bExtracting) return;  // the frame is left out of the text files
            {
                const QSignalBlocker block(sliderPlot);
                // m_lCurrentFrame still holds the frame on show. The blocked signals keep this
                // step back from loading it again, which would also clear its trail.
                sliderPlot->setValue(m_lCurrentFrame);
            }
            RefuseDataSet(texts::kFrame + QString::number(n) + texts::kOfTheSnapshotMovieCannot +
                          texts::kTheFileIsDamagedOr);
            return;
        }
        if (!m_bExtracting) {
            // Only the direct successor continues the history: from frame 4, frame 5 pushes the
            // present curve and peaks back as the previous ones, while a jump to 9 or back to 3
            // clears them. This must happen before the read below replaces the present values.
            if (n == m_lCurrentFrame + 1) {
                c.TankEcho()->NewEcho();
                c.EchoPeaks()->NewPeaks();
            } else {
                ClearEPEC();
            }
        }
        qint32 mask = 0;
        double time = 0;
        c.ReadFrameInfo(m_strGauge, m_lDataSet, n - 1, &mask, &time);
        c.ReadFrame(m_strGauge, m_lDataSet, n - 1, mask);
        m_lCurrentFrame = n;
        if (m_bExtracting) {
            // The number, time and values just read go to the files; the return keeps the window's
            // texts and view as they were.
            ExtractFileWriteFrame(n, time, c);
            return;
        }
        StatusBarDesc1->setText(texts::kFrame + QString::number(n) + " / " +
                                QString::number(m_lNofFrames));
        lblTime->setText(TimeText(time));
        ShowExtendedCurve();
        // A view the user has zoomed stays where it is from frame to frame; otherwise it follows
        // the new frame's limits.
        if (!zoomed) {
            c.SetZoomMinDist(c.MinDist());
            c.SetZoomMaxDist(c.MaxDist());
            SetAmplitudeRange();
        }
        UpdateStatusBarSurface();
    });
}

// True if at least one edge of the view lies inside the full range. With distances 0 to 15, a view
// from 2 to 15 counts as zoomed; a view equal to or wider than the range does not.
bool frmMain::IsZoomed() {
    const CVesselViewCtrl& c = *ctxPlot;
    return c.MinDist() < c.ZoomMinDist() || c.MaxDist() > c.ZoomMaxDist() ||
           c.MaxAmpl() > c.ZoomMaxAmpl() || c.MinAmpl() < c.ZoomMinAmpl();
}

void frmMain::LayerClicked(QCheckBox* box) {
    RunLayerHandler(box);
}

// Carries the state of one legend box over to the chart or the table. It is called for clicks and
// also directly by Form_Load and SetLayersFromMask, so it reads the box instead of taking the new
// state as an argument.
void frmMain::RunLayerHandler(QCheckBox* box) {
    const QString procedure = box->objectName() + "_Click";
    // The temporary Latin-1 text lives until the whole call ends, so the pointer stays valid while
    // the handler runs.
    Trapped(objectName(), procedure.toLatin1().constData(), [&] {
        CVesselViewCtrl& c = *ctxPlot;
        const bool on = box->isChecked();
        // The peak table is a widget beside the chart, so showing or hiding it changes the layout
        // and needs no redraw of the plot.
        if (box == chkEPTable) {
            flxEPTable->setVisible(on);
            Form_Resize();
            return;
        }
        if (box == chkEC) c.TankEcho()->Visible = on;
        if (box == chkPrevEC) c.TankEcho()->OldGraphsVisible = on;
        if (box == chkEP) c.EchoPeaks()->PeaksVisible = on;
        if (box == chkMO) c.EchoPeaks()->MeasValuesVisible = on;
        if (box == chkEPTrail) c.EchoPeaks()->TrailVisible = on;
        if (box == chkEPLabels) c.EchoPeaks()->LabelsVisible = on;
        if (box == chkGeneralThresh) c.HorizLine(0)->Visible = on;
        if (box == chkInterfaceThresh) c.HorizLine(1)->Visible = on;
        if (box == chkReferenceThresh) c.HorizLine(2)->Visible = on;
        if (box == chkFEA) c.FalseEchoAreas()->Visible = on;
        if (box == chkHoldOff) c.VertLine(0)->Visible = on;
        if (box == chkMaxMeas) c.VertLine(1)->Visible = on;
        if (box == chkZeroRef) c.VertLine(2)->Visible = on;
        if (box == chkATPCurve) {
            // At most one of the two forms is visible; switching the layer off hides both.
            c.ThreshCurve()->Visible = on && m_bThreshCurve;
            c.ThreshPoints()->Visible = on && !m_bThreshCurve;
        }
        c.InvalidatePlotArea();
    });
}

// Sets the trail length to 0 and back, which drops the stored trail and keeps the user's length.
// The echo curve is cut to one point, as InitChart does.
void frmMain::ClearEPEC() {
    Trapped(objectName(), "ClearEPEC", [&] {
        CElemEchoPeaks& ep = *ctxPlot->EchoPeaks();
        const short trail = ep.MaxTrailLength;
        ep.SetMaxTrailLength(0);
        ep.SetMaxTrailLength(trail);
        ctxPlot->TankEcho()->SetNumberPoints(1);
    });
}

void frmMain::btnClose_Click() {
    Trapped(objectName(), "btnClose_Click", [&] { ExitApplication(); });
}

// The one way out, reached from the Close button and from the window's own closing. The timer
// stops first, so that no tick loads a frame while an unfinished extraction is closed and the
// settings are saved.
void frmMain::ExitApplication() {
    // close() below leads back here through closeEvent; the flag makes that second call return at
    // once.
    if (exited_) return;
    exited_ = true;
    tmrPlay->stop();
    if (m_bExtracting) ExtractFileClose(false);
    m_bExtracting = false;
    PutRegistrySettings();
    // The last window closed ends the program's message loop.
    close();
}

void frmMain::closeEvent(QCloseEvent* e) {
    Trapped(objectName(), "Form_Unload", [&] { ExitApplication(); });
    // Accepted in every case: the window closes even if the steps above did not finish.
    e->accept();
}

}  // namespace curvescope
