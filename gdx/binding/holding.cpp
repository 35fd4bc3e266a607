/*
 * Shows a device's holding or input registers in a four-column grid and, for the holding table,
 * lets the user change values and store them back. A read finds the registers by name prefix or by
 * address, creates a group on the device and lays out rows with blank values; the device's
 * Callback signal then fills them in and opens the table for editing. An entry is checked, kept in
 * m_current and compared with m_baseline, which decides whether its row counts as changed. A store
 * sends the changed rows and reads again. Grid rows count from 0, but m_modified and the group's
 * items count from 1, so the code shifts by one between them.
 */
#include "gdx/binding/holding.h"

#include "controls/widgetpack/controlkit.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/dates.h"
#include "gdx/binding/editors.h"

#include <QCloseEvent>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "platform/forms/olecolor.h"
#include "platform/forms/vb.h"

namespace gdx::binding {

namespace {

// Back colour of a value that differs from its baseline, and of the edit box while at least one
// row does.
const QColor kYellow(255, 255, 0);

std::string Lower(std::string s) {
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}
std::string Trim(const std::string& s) {
    return hv::forms::Trim(s);
}

// Compared without regard to case, unlike the "FLOAT" tests further down, which need the exact
// spelling.
bool IsBitField(const std::string& type) {
    const std::string t = Lower(type);
    return t == "bitfield" || t == "sbt";
}
bool IsEnum(const std::string& type) {
    const std::string t = Lower(type);
    return t == "enum" || t == "senum";
}
// A prefix test: rfind from position 0 can match at the start alone, so a length or other suffix
// after "pckstr" does not matter.
bool IsPackedString(const std::string& type) {
    return Lower(type).rfind("pckstr", 0) == 0;
}
bool IsDate(const std::string& type) {
    return Lower(type) == "hartdate";
}

// Upper-case digits without leading zeros. A negative value shows as its 32-bit two's complement:
// -1 gives FFFFFFFF, 255 gives FF. Eight digits at most, so the buffer has room to spare.
std::string Hex(LONG value) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::uint32_t(value), 16);
    // to_chars writes no terminating zero; the end of the digits is r.ptr.
    std::string digits(buf, r.ptr);
    for (char& ch : digits) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return digits;
}

// Two values compare as numbers when both are numbers, else as texts (a Variant comparison).
bool SameValue(const hv::Variant& a, const hv::Variant& b) {
    // Emptiness is settled before any conversion: an empty value equals another empty one and
    // nothing else, so a row without a value is not taken as equal to a number such as 0.
    if (a->vt == VT_EMPTY || b->vt == VT_EMPTY) return a->vt == b->vt;
    HRESULT ha = S_OK, hb = S_OK;
    const double x = a.ToDouble(&ha), y = b.ToDouble(&hb);
    // Exact equality without a tolerance, so the smallest difference in a float counts as a
    // change.
    if (SUCCEEDED(ha) && SUCCEEDED(hb)) return x == y;
    return a.ToString() == b.ToString();
}

// The register groups by the prefix of their identifiers, with the name a user reads for
// each; a prefix not listed shows as it stands.
struct RegisterGroup {
    // Compared whole and with its case: "EchoInf" and "Echoinf" are separate entries with separate
    // texts.
    const char* prefix;
    const char* key;
};
constexpr RegisterGroup kRegisterGroups[] = {
    {"AOutInfo", "APPID_REGGROUP_AOUTINFO"},
    {"Aout", "APPID_REGGROUP_AOUT"},
    {"AtcRawData", "APPID_REGGROUP_ATCRAWDATA"},
    {"AtcRawHeader", "APPID_REGGROUP_ATCRAWHEADER"},
    {"AutoConfig", "APPID_REGGROUP_AUTOCONFIG"},
    {"Cmd", "APPID_REGGROUP_CMD"},
    {"DefaultProtected", "APPID_REGGROUP_DEFAULTPROTECTED"},
    {"DevError", "APPID_REGGROUP_DEVERROR"},
    {"DevInfo", "APPID_REGGROUP_DEVINFO"},
    {"DevWarn", "APPID_REGGROUP_DEVWARN"},
    {"Diag", "APPID_REGGROUP_DIAG"},
    {"Display", "APPID_REGGROUP_DISPLAY"},
    {"Echo", "APPID_REGGROUP_ECHO"},
    {"EchoInf", "APPID_REGGROUP_ECHOINF"},
    {"EchoInfSync", "APPID_REGGROUP_ECHOINFSYNC"},
    {"Echoinf", "APPID_REGGROUP_ECHOINF_SURFACE"},
    {"FD", "APPID_REGGROUP_FD"},
    {"Factory", "APPID_REGGROUP_FACTORY"},
    {"FactoryAout", "APPID_REGGROUP_FACTORYAOUT"},
    {"FidElim", "APPID_REGGROUP_FIDELIM"},
    {"Float", "APPID_REGGROUP_FLOAT"},
    {"Gauge", "APPID_REGGROUP_GAUGE"},
    {"HART", "APPID_REGGROUP_HART"},
    {"HLSInfo", "APPID_REGGROUP_HLSINFO"},
    {"HartAux", "APPID_REGGROUP_HARTAUX"},
    {"MeasInfo", "APPID_REGGROUP_MEASINFO"},
    {"Modbus", "APPID_REGGROUP_MODBUS"},
    {"QBX2", "APPID_REGGROUP_QBX2"},
    {"RDU", "APPID_REGGROUP_RDU"},
    {"Sip", "APPID_REGGROUP_SIP"},
    {"SipAux", "APPID_REGGROUP_SIPAUX"},
    {"Standard", "APPID_REGGROUP_STANDARD"},
    {"Status", "APPID_REGGROUP_STATUS"},
    {"SysInfo", "APPID_REGGROUP_SYSINFO"},
    {"Temp", "APPID_REGGROUP_TEMP"},
    {"Temperature", "APPID_REGGROUP_TEMPERATURE"},
    {"VaporCompInfo", "APPID_REGGROUP_VAPORCOMPINFO"},
    {"Vol", "APPID_REGGROUP_VOL"},
    {"VolumeInfoArea", "APPID_REGGROUP_VOLUMEINFOAREA"},
    {"swp", "APPID_REGGROUP_SWP"},
};

// The prefix follows the readable name in brackets so that a user can still match it to the
// identifiers in the grid. The caption is for display; a read takes the bare prefix from the combo
// box's item data.
QString GroupCaption(const std::string& prefix) {
    for (const RegisterGroup& g : kRegisterGroups)
        if (prefix == g.prefix) return AppQ(g.key) + " (" + Q(prefix) + ")";
    return Q(prefix);
}

// The contrast of two colours as the web's accessibility rules measure it (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each channel is made linear first, then weighted, green most and blue
    // least.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    // The 0.05 keeps the ratio finite for black: white on black gives 1.05 / 0.05 = 21. Dividing
    // the larger by the smaller makes the order of the arguments irrelevant.
    const double x = luminance(a) + 0.05, y = luminance(b) + 0.05;
    return x > y ? x / y : y / x;
}

// The unit cell of a bit-field or enumeration row: the inactive caption's colour under the
// highlight text, as Windows draws it; where the palette makes that pair hard to read, the
// next darker shade that reads.
std::pair<QColor, QColor> MarkedUnitColours(const QPalette& pal) {
    const QColor text = hv::forms::OleToQColor(0x8000000E, pal);
    // Tried in this order, and the first that reaches a contrast of 4.5 wins, so the caption
    // colour stays wherever it is readable.
    for (QColor back : {hv::forms::OleToQColor(0x80000003, pal), pal.color(QPalette::Dark),
                        pal.color(QPalette::Shadow)})
        if (Contrast(back, text) >= 4.5) return {back, text};
    // None of the three reads with the highlight text, so the text colour gives way instead and
    // becomes white.
    return {pal.color(QPalette::Shadow), QColor(Qt::white)};
}

// Looks up the message by its key and reports it with the number. Callers use it as the value of a
// return statement to report and leave in one step.
void Report(std::int32_t number, const std::string& key, const std::string& object = "",
            const std::string& procedure = "") {
    std::string description = AppText(key);
    gs_ReportError(number, description, object, procedure, false);
}

}  // namespace

// Builds the controls, connects them, sets the default view and then attaches to the active
// device. No registers are read here; the grid stays without rows until a read. The input flag
// picks the texts and object names, and turns off what belongs to storing.
Frm_Holding::Frm_Holding(QWidget* parent, bool input) : QWidget(parent), m_input(input) {
    // closeEvent asks through this member before it gives up changed rows; true lets the window
    // close.
    AskUnstoredChanges = [] { return gfb_CloseLosingChanges(); };
    setObjectName(input ? "Frm_InputReg" : "Frm_Holding");
    // Closing hides the window without deleting it. The device group, the form counts and the
    // saved window state are dealt with in the destructor, not on close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(AppQ(input ? "APPID_COMMON_VIEWINPUTREGS" : "APPID_COMMON_VIEWHOLDINGREGS"));
    Fm_Holding = new QGroupBox(
        AppQ(input ? "APPID_FRMINPUTREGS_FMINPUT" : "APPID_FRMHOLDINGREGS_FMHOLDING"), this);
    Opt_Name = new QRadioButton(AppQ("APPID_COMMON_OPTNAME"), Fm_Holding);
    Opt_Num = new QRadioButton(AppQ("APPID_COMMON_OPTNUMBER"), Fm_Holding);
    Lbl_StartReg = new QLabel(AppQ("APPID_COMMON_LBLSTARTREG"), Fm_Holding);
    Ctx_RegStartPrefix = new QComboBox(Fm_Holding);
    Ctx_RegStartPrefix->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Txt_RegStart = new QLineEdit(Fm_Holding);
    Lbl_NumVal = new QLabel(AppQ("APPID_COMMON_LBLNUMVALUES"), Fm_Holding);
    Txt_RegCount = new QLineEdit("10", Fm_Holding);
    // A bare container for the two arrow buttons built further down.
    Upd_NumVal = new QWidget(Fm_Holding);
    Fm_ShowVal = new QGroupBox(AppQ("APPID_COMMON_FMSHOWVALUES"), this);
    Opt_Dec = new QRadioButton(AppQ("APPID_COMMON_OPTDEC"), Fm_ShowVal);
    Opt_Hex = new QRadioButton(AppQ("APPID_COMMON_OPTHEX"), Fm_ShowVal);
    ctx_MSFlexHolding = new QTableWidget(0, 4, this);
    // A child of the viewport, not of the window, so that the cell rectangles OpenEdit gets from
    // the grid fit as its geometry without conversion.
    Txt_EditHReg = new QLineEdit(ctx_MSFlexHolding->viewport());
    Cmd_Read = new QPushButton(AppQ("APPID_CMDREAD"), this);
    Cmd_Store = new QPushButton(AppQ("APPID_CMDSTORE"), this);
    Cmd_Close = new QPushButton(AppQ("APPID_CMDCLOSE"), this);
    Cmd_Help = new QPushButton(AppQ("APPID_COMMON_HELP"), this);
    struct Named {
        QObject* w;
        const char* name;
        const char* tag;
    };
    // The object names do work: s_SetTabStop picks widgets by the start of their name, and the
    // Help button builds its screen id from the window's name. Renaming a control can take it out
    // of the Tab handling. The Tag property keeps the text key of a control that has a caption.
    for (const Named& n : std::initializer_list<Named>{
             {Fm_Holding, input ? "Fm_Input" : "Fm_Holding",
              input ? "APPID_FRMINPUTREGS_FMINPUT" : "APPID_FRMHOLDINGREGS_FMHOLDING"},
             {Opt_Name, "Opt_Name", "APPID_COMMON_OPTNAME"},
             {Opt_Num, "Opt_Num", "APPID_COMMON_OPTNUMBER"},
             {Lbl_StartReg, "Lbl_StartReg", "APPID_COMMON_LBLSTARTREG"},
             {Ctx_RegStartPrefix, "Ctx_RegStartPrefix", nullptr},
             {Txt_RegStart, "Txt_RegStart", nullptr},
             {Lbl_NumVal, "Lbl_NumVal", "APPID_COMMON_LBLNUMVALUES"},
             {Txt_RegCount, "Txt_RegCount", nullptr},
             {Upd_NumVal, "Upd_NumVal", nullptr},
             {Fm_ShowVal, "Fm_ShowVal", "APPID_COMMON_FMSHOWVALUES"},
             {Opt_Dec, "Opt_Dec", "APPID_COMMON_OPTDEC"},
             {Opt_Hex, "Opt_Hex", "APPID_COMMON_OPTHEX"},
             {ctx_MSFlexHolding, input ? "ctx_MSFlexInputReg" : "ctx_MSFlexHolding", nullptr},
             {Txt_EditHReg, "Txt_EditHReg", nullptr},
             {Cmd_Read, "Cmd_Read", "APPID_CMDREAD"},
             {Cmd_Store, "Cmd_Store", "APPID_CMDSTORE"},
             {Cmd_Close, "Cmd_Close", "APPID_CMDCLOSE"},
             {Cmd_Help, "Cmd_Help", "APPID_COMMON_HELP"}}) {
        n.w->setObjectName(n.name);
        if (n.tag) n.w->setProperty("Tag", n.tag);
    }
    Lbl_StartReg->setBuddy(Ctx_RegStartPrefix);
    Lbl_NumVal->setBuddy(Txt_RegCount);
    // Wide enough for five digits in the current font, with 12 pixels for the frame.
    Txt_RegCount->setMaximumWidth(fontMetrics().horizontalAdvance("00000") + 12);
    Txt_RegStart->setMaximumWidth(fontMetrics().horizontalAdvance("0000000") + 12);
    // The up-down control: one step of the count per click, kept within what a read asks for;
    // a count that is no number starts again from the end in the step's direction.
    auto* arrows = new QVBoxLayout(Upd_NumVal);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    for (int step : {1, -1}) {
        auto* b = new QToolButton(Upd_NumVal);
        b->setObjectName(step > 0 ? "Upd_NumVal_Up" : "Upd_NumVal_Down");
        b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setFixedSize(18, 11);
        b->setAutoRepeat(true);
        // A click on an arrow leaves the keyboard focus where it is.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, Txt_RegCount, [this, step] {
            bool ok = false;
            const int v = Txt_RegCount->text().trimmed().toInt(&ok);
            // At 1000 a step up stays at 1000, and at 1 a step down stays at 1. With "abc" in the
            // box, up gives 1 and down gives 1000.
            Txt_RegCount->setText(
                QString::number(ok ? std::clamp(v + step, 1, 1000) : (step > 0 ? 1 : 1000)));
        });
        arrows->addWidget(b);
    }
    // Two separate groups, so that choosing a number base does not clear the choice of view.
    auto* views = new QButtonGroup(this);
    views->addButton(Opt_Name);
    views->addButton(Opt_Num);
    auto* bases = new QButtonGroup(this);
    bases->addButton(Opt_Dec);
    bases->addButton(Opt_Hex);

    auto* view = new QHBoxLayout(Fm_Holding);
    auto* choice = new QVBoxLayout;
    choice->addWidget(Opt_Name);
    choice->addWidget(Opt_Num);
    view->addLayout(choice);
    view->addSpacing(8);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Lbl_StartReg, Ctx_RegStartPrefix, Txt_RegStart})
        view->addWidget(w);
    view->addSpacing(12);
    view->addWidget(Lbl_NumVal);
    auto* count = new QHBoxLayout;
    count->setSpacing(0);
    count->addWidget(Txt_RegCount);
    count->addWidget(Upd_NumVal);
    view->addLayout(count);
    view->addStretch(1);
    auto* base = new QVBoxLayout(Fm_ShowVal);
    base->addWidget(Opt_Dec);
    base->addWidget(Opt_Hex);
    auto* top = new QHBoxLayout;
    top->addWidget(Fm_Holding, 1);
    top->addWidget(Fm_ShowVal);
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Cmd_Read, Cmd_Store, Cmd_Close})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(Cmd_Help);
    QWidget* order[] = {ctx_MSFlexHolding, Txt_EditHReg, Opt_Name, Opt_Num, Ctx_RegStartPrefix,
                        Txt_RegStart,      Txt_RegCount, Opt_Dec,  Opt_Hex, Cmd_Read,
                        Cmd_Store,         Cmd_Close,    Cmd_Help};
    // Links each control to the one before it, which makes the array the Tab order, beginning with
    // the grid.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ctx_MSFlexHolding);
    layout->addLayout(buttons);

    ctx_MSFlexHolding->setHorizontalHeaderLabels(
        {AppQ("APPID_FRMHOLDINGREGS_REGISTER"), AppQ("APPID_COMMON_IDENTIFIER"),
         AppQ("APPID_COMMON_VALUES"), AppQ("APPID_COMMON_UNITS")});
    // Rows are known by their register address (column 0), not by a row number.
    ctx_MSFlexHolding->verticalHeader()->hide();
    ctx_MSFlexHolding->setWordWrap(false);
    // The grid's own cell editor stays shut; values are edited in Txt_EditHReg or in the row
    // editors, which check the entry first.
    ctx_MSFlexHolding->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ctx_MSFlexHolding->setSelectionMode(QAbstractItemView::SingleSelection);
    ctx_MSFlexHolding->installEventFilter(this);
    Txt_EditHReg->installEventFilter(this);
    Txt_EditHReg->hide();
    // Disabled means that no values have arrived yet. OnCallback enables the box for the holding
    // table, and the double click and the grid's key handling test this state before they act.
    Txt_EditHReg->setEnabled(false);
    Txt_EditHReg->setReadOnly(true);

    connect(Cmd_Read, &QPushButton::clicked, this, &Frm_Holding::Cmd_Read_Click);
    connect(Cmd_Help, &QPushButton::clicked, this,
            [this] { gs_GetHelp("ScreenID_" + objectName().toStdString()); });
    // 6000 x 5000 twips.
    setMinimumSize(400, 333);
    connect(Cmd_Store, &QPushButton::clicked, this, &Frm_Holding::Cmd_Store_Click);
    connect(Cmd_Close, &QPushButton::clicked, this, &Frm_Holding::CloseWindow);
    // clicked answers the user and not setChecked, which is why the constructor calls NameView
    // itself after checking Opt_Name.
    connect(Opt_Name, &QRadioButton::clicked, this, &Frm_Holding::NameView);
    connect(Opt_Num, &QRadioButton::clicked, this, &Frm_Holding::NumberView);
    // Values shown in one base are redrawn in the other, so that an edit opened on a shown
    // value is read back in the base it is shown in.
    connect(Opt_Hex, &QRadioButton::toggled, this, &Frm_Holding::RedrawValues);
    connect(ctx_MSFlexHolding, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
        if (row < 0 || row >= m_count) return;
        const std::string& type = m_types[size_t(row)];
        // Bit fields and enumerations open their editor from any column, also on a read-only
        // table, where the editor just shows the value.
        if (IsBitField(type) || IsEnum(type)) {
            if (auto editor = EditorFor(row)) editor->exec();
            return;
        }
        // A plain value opens in place, and for that the table must be writable, its values
        // delivered and the click in the value column.
        if (!m_input && !m_readOnly && col == 2 && Txt_EditHReg->isEnabled())
            OpenEdit(ctx_MSFlexHolding->item(row, 2)->text());
    });

    // Must come before NameView, which fills the combo box from these lists. A failure is reported
    // and the window still opens, so that reading by number remains possible.
    try {
        gs_GetRegisterPrefixes();
    } catch (const GdxError& e) {
        std::string description = e.what();
        gs_ReportError(e.Number(), description, "Frm_Holding", "Form_Load", false);
    }
    Opt_Name->setChecked(true);
    Opt_Dec->setChecked(true);
    NameView();
    m_device = o_ActiveDevice();
    Cmd_Store->setVisible(!input);
    // Without an active device the window opens unconnected: no values, no lock changes and no
    // closing with the device.
    if (m_device) {
        // The connection is kept so that the destructor can cut it before anything else is torn
        // down.
        m_callback = connect(m_device.get(), &cls_VIDevice::Callback, this,
                             [this](const hv::Variant& v, std::int32_t, std::int32_t group,
                                    std::int32_t n, const hv::Variant& items,
                                    const hv::Variant& q) { OnCallback(v, group, n, items, q); });
        if (!input)
            m_lock = connect(m_device.get(), &cls_VIDevice::DeviceLock, this, [this](bool state) {
                // A repeated signal with the same state is ignored; otherwise each one would start
                // a new read.
                if (state == m_readOnly) return;
                m_readOnly = state;
                // The read lays the rows out again, and with them the cell colours that show
                // whether values can be edited.
                Cmd_Read_Click();
            });
        // The input table counts as read-only whatever the device says.
        m_readOnly = input || m_device->DeviceReadOnly;
        setWindowIcon(gfo_GetDeviceTypeIconPic(m_device->DeviceType()));
        // The device's forms close, and this window with them (passing the question on
        // unstored changes).
        for (auto signal : {&cls_VIDevice::CloseConfigForms, &cls_VIDevice::CloseDeviceForms})
            m_closers.push_back(connect(m_device.get(), signal, this, &Frm_Holding::CloseWindow));
    }
    // Each count raised here is lowered in the destructor, and the service mode handler is removed
    // there by the value kept in m_exitServiceMode. A change on one side needs the same change on
    // the other.
    if (auto& settings = Ctx().o_AppSettings) {
        settings->FormCount(std::int16_t(settings->FormCount() + 1));
        settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() + 1));
        m_exitServiceMode = settings->OnExitServiceMode([this] { CloseWindow(); });
    }
    // Comes last, when the controls and the minimum size are set; the destructor saves the state
    // again.
    fl_LoadWindowState(this);
}

Frm_Holding::~Frm_Holding() {
    // The connections go first, so that no device signal reaches the window while the rest is
    // released.
    disconnect(m_callback);
    disconnect(m_lock);
    for (const auto& c : m_closers) disconnect(c);
    // The group belongs to the device and would outlive the window if it were not released here.
    DestroyGroup();
    if (auto& settings = Ctx().o_AppSettings) {
        settings->RemoveExitServiceMode(m_exitServiceMode);
        settings->FormCount(std::int16_t(settings->FormCount() - 1));
        settings->DeviceFormCount(std::int16_t(settings->DeviceFormCount() - 1));
    }
    fl_SaveWindowState(this);
}

// The result is false when closeEvent kept the window open.
bool Frm_Holding::CloseWindow() {
    // In the main window's child area the child window closes, and the table with it: a table
    // closed alone would only hide, leaving its window and its count among the open forms.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub->close();
    return close();
}

void Frm_Holding::closeEvent(QCloseEvent* event) {
    // Input registers cannot be changed, so there is nothing to lose and no question.
    if (m_input) return event->accept();
    // Stops at the first changed row: the question is asked once, however many rows have changed.
    for (int r = 1; r <= m_count; ++r)
        if (RowModified(r)) {
            // Without an answer of Yes the window stays open.
            if (!AskUnstoredChanges()) {
                event->ignore();
                return;
            }
            break;
        }
    event->accept();
}

// The row counts from 1. m_modified has m_count + 1 slots and slot 0 is unused; a row outside 1 to
// m_count counts as unchanged.
bool Frm_Holding::RowModified(int row) const {
    return row >= 1 && row <= m_count && m_modified[size_t(row)];
}

void Frm_Holding::DestroyGroup() {
    if (!m_groupCreated) return;
    // Cleared before the device is called, so that a second call does nothing and OnCallback
    // ignores a delivery that still arrives for the old group.
    m_groupCreated = false;
    if (auto d = o_ActiveDevice()) d->s_DestroyGroup(GroupName(), GroupId());
}

// Switches to choosing registers by prefix. The number of values has no part in such a read, so
// its controls are disabled.
void Frm_Holding::NameView() {
    // Filled once, while still empty; switching between the views therefore keeps the user's
    // choice of prefix.
    if (Ctx_RegStartPrefix->count() == 0) {
        for (const std::string& p :
             m_input ? Ctx().ca_InputRegisterPrefixes : Ctx().ca_HoldingRegisterPrefixes)
            Ctx_RegStartPrefix->addItem(GroupCaption(p), Q(p));
        if (Ctx_RegStartPrefix->count() > 0) Ctx_RegStartPrefix->setCurrentIndex(0);
    }
    Txt_RegStart->hide();
    Ctx_RegStartPrefix->show();
    // The label's shortcut has to lead to the field that is visible, here and in NumberView.
    Lbl_StartReg->setBuddy(Ctx_RegStartPrefix);
    for (QWidget* w : std::initializer_list<QWidget*>{Txt_RegCount, Upd_NumVal, Lbl_NumVal})
        w->setEnabled(false);
}

// The counterpart of NameView: a start address and a number of values replace the prefix.
void Frm_Holding::NumberView() {
    Txt_RegStart->show();
    Ctx_RegStartPrefix->hide();
    Lbl_StartReg->setBuddy(Txt_RegStart);
    for (QWidget* w : std::initializer_list<QWidget*>{Txt_RegCount, Upd_NumVal, Lbl_NumVal})
        w->setEnabled(true);
}

// Adds the controls to the Tab order or takes them out. The event filter takes them out while the
// grid has the focus and puts them back when it loses it; activating the window puts them back
// too.
void Frm_Holding::s_SetTabStop(bool b_TabStop) {
    static constexpr const char* kPrefixes[] = {"opt_", "cmd_", "txt_", "ctx_", "upd_", "cbo_"};
    for (QWidget* w : findChildren<QWidget*>()) {
        const QString name = w->objectName().toLower();
        // Labels, frames and Qt's own inner widgets fall through here. The grid and the edit box
        // match "ctx_" and "txt_" and are changed by the loop, so their policy is set again after
        // it.
        if (!std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                         [&](const char* p) { return name.startsWith(p); }))
            continue;
        const int policy = w->focusPolicy();
        // Changes the Tab bit alone, so a mouse click can still give the focus: StrongFocus goes
        // from 11 to 10 and back to 11.
        w->setFocusPolicy(
            Qt::FocusPolicy(b_TabStop ? policy | Qt::TabFocus : policy & ~int(Qt::TabFocus)));
    }
    // The grid (first in the order, from the construction on) and the edit box keep theirs.
    ctx_MSFlexHolding->setFocusPolicy(Qt::StrongFocus);
    Txt_EditHReg->setFocusPolicy(Qt::StrongFocus);
}

// The one answer to an unusable count or start address, titled after the table it belongs to.
void Frm_Holding::ViewMessage() {
    ShowPlainBox(AppText("APPID_FRMINPUTREGS_MSGENTERVALIDVALUES"),
                 AppText(m_input ? "APPID_MSG_INPUT_REGISTERS" : "APPID_COMMON_HOLDING_REGISTERS"),
                 BoxIcon::Information);
}

// Checks the entries, releases the old group, looks up the registers, creates a new group and lays
// out the rows. It returns with the value cells blank and the grid disabled; OnCallback fills and
// enables it when the device delivers.
void Frm_Holding::Cmd_Read_Click() {
    // Until the next delivery sets this again, the event filter leaves the edit box's keys alone.
    m_dataReady = false;
    Txt_EditHReg->clear();
    Txt_EditHReg->hide();
    m_device = o_ActiveDevice();
    if (!m_device) return;
    const std::string countText = S(Txt_RegCount->text());
    // Whole numbers alone pass: "12.5" fails on its point. The result is not used in the name
    // view, where the count does not matter.
    const bool countValid = gfv_ContainsNoLetters(countText) && gfv_IsValidNumber(countText) &&
                            countText.find('.') == std::string::npos;
    const bool nameView = Opt_Name->isChecked();
    if (!nameView && !countValid) return ViewMessage();
    std::int32_t count = 0;
    if (!nameView) {
        const double c = hv::forms::Val(countText);
        // The isfinite test catches a value that is not a number, for which c < 1 is false.
        if (c < 1 || !std::isfinite(c)) return ViewMessage();
        // A larger count is cut to 1000 rather than refused, and the box is corrected to show what
        // was asked for: 5000 becomes 1000.
        count = c > 1000 ? 1000 : std::int32_t(c);
        if (c > 1000) Txt_RegCount->setText("1000");
    }
    // Each read uses the same group name and id, so the old group has to go before the new one is
    // created.
    DestroyGroup();
    ctx_MSFlexHolding->setEnabled(false);
    std::vector<std::string> names, addresses, units, types;
    std::int32_t r = 0;
    if (nameView) {
        r = m_device->fl_GetRegistersByTag(!m_input,
                                           S(Ctx_RegStartPrefix->currentData().toString()), "10",
                                           names, addresses, units, types);
    } else {
        const std::string start = S(Txt_RegStart->text());
        const double s = hv::forms::Val(start);
        // The start address must be a whole number from 0 to 65535, the range of a 16-bit register
        // address. The letter test applies to the holding table alone.
        if ((!m_input && !gfv_ContainsNoLetters(start)) || !gfv_IsValidNumber(start) ||
            start.find('.') != std::string::npos || s < 0 || s > 65535)
            return ViewMessage();
        r = m_device->fl_GetRegistersByAddressIncludingUndefined(!m_input, std::int32_t(s), count,
                                                                 names, addresses, units, types);
    }
    if (r != 0)
        return Report(r,
                      m_input ? "APPID_ERRSTR_GET_INP_REG_FAILED" : "APPID_GET_HOLDING_REG_FAILED");
    // The list ends at its first empty address, and entries after that are ignored: {"100", "101",
    // "", "103"} gives 2 rows.
    int n = 0;
    while (size_t(n) < addresses.size() && !addresses[size_t(n)].empty()) ++n;
    if (n < 1) return;
    // The empty entry in front makes the list count from 1. Two registers become {"", a, b}, and
    // OnCallback gets their rows back as items 1 and 2.
    std::vector<std::string> groupAddresses{""};
    groupAddresses.insert(groupAddresses.end(), addresses.begin(), addresses.begin() + n);
    // One entry per address, including the unused first: 1 stands for an input register, 0 for a
    // holding register.
    const std::vector<std::int32_t> kinds(size_t(n) + 1, m_input ? 1 : 0);
    r = m_device->fl_CreateGroupByAddress(GroupName(), GroupId(), GroupId(), groupAddresses, kinds,
                                          GroupId(), std::int16_t(n));
    if (r != 0)
        return Report(
            r, m_input ? "APPID_ERRSTR_READ_INP_REG_FAILED" : "APPID_ERRSTR_READ_HLD_REG_FAILED");
    // Set after the device has accepted the group and not before, so that DestroyGroup releases
    // what exists and OnCallback drops anything delivered earlier.
    m_groupCreated = true;
    m_count = n;
    m_names.assign(names.begin(), names.begin() + n);
    m_addresses.assign(addresses.begin(), addresses.begin() + n);
    // The lists of units and types may be shorter than the addresses; the copy stops at their end
    // and the resize fills the rest with empty texts. The names must cover all n rows.
    m_units.assign(units.begin(), units.begin() + std::min<size_t>(size_t(n), units.size()));
    m_units.resize(size_t(n));
    m_types.assign(types.begin(), types.begin() + std::min<size_t>(size_t(n), types.size()));
    m_types.resize(size_t(n));
    m_current.assign(size_t(n), hv::Variant());
    m_baseline.assign(size_t(n), hv::Variant());
    // False until a confirmed value arrives; RedrawValues passes over such rows, as they have
    // nothing to show.
    m_hasValue.assign(size_t(n), false);
    // One slot more than there are rows, because the rows count from 1 here. Changes not stored
    // before the read are forgotten at this point.
    m_modified.assign(size_t(n) + 1, false);

    QTableWidget* g = ctx_MSFlexHolding;
    // Painting is held back until the rows are complete, which spares a repaint for each cell.
    g->setUpdatesEnabled(false);
    g->clearContents();
    g->setRowCount(n);
    const QPalette pal = palette();
    // On a read-only table the values take the button colour, so that they do not look like input
    // fields.
    const QColor valueBack = m_readOnly ? pal.color(QPalette::Button) : pal.color(QPalette::Base);
    for (int k = 0; k < n; ++k) {
        auto fixed = [](const std::string& t) {
            auto* item = new QTableWidgetItem(Q(t));
            // Neither selectable nor editable: the address and the name identify the row.
            item->setFlags(Qt::ItemIsEnabled);
            return item;
        };
        g->setItem(k, 0, fixed(m_addresses[size_t(k)]));
        g->setItem(k, 1, fixed(m_names[size_t(k)]));
        // The register's own text from the active device's texts.
        if (Ctx().o_Language && m_device)
            g->item(k, 1)->setToolTip(Q(Ctx().o_Language->fc_GetDeviceCSRString(
                {m_device->DevCSRRegFileHandle, m_device->DevCSREntriesFileHandle},
                m_names[size_t(k)], 1)));
        const std::string& type = m_types[size_t(k)];
        auto* unit = new QTableWidgetItem;
        if (IsBitField(type) || IsEnum(type)) {
            // Such a register has no physical unit, so the column names its kind and, with its
            // colours, hints that an editor opens on a double click.
            unit->setText(IsBitField(type) ? "Bitfield" : "Enum");
            const auto [back, text] = MarkedUnitColours(pal);
            unit->setBackground(back);
            unit->setForeground(text);
        } else {
            unit->setText(Q(m_units[size_t(k)]));
            unit->setBackground(valueBack);
            unit->setForeground(pal.color(QPalette::Text));
        }
        g->setItem(k, 3, unit);
        auto* value = new QTableWidgetItem;
        value->setBackground(valueBack);
        g->setItem(k, 2, value);
    }
    // The register's address, identifier and unit show whole; a wider column the user made
    // stays as it is.
    for (int c : {0, 1, 3}) {
        const int before = g->columnWidth(c);
        g->resizeColumnToContents(c);
        // The column grows but does not shrink: at 120 pixels, content of 90 leaves 120 and
        // content of 150 gives 150.
        if (g->columnWidth(c) < before) g->setColumnWidth(c, before);
    }
    g->setUpdatesEnabled(true);
}

// Returns the editor for a bit field or enumeration row, counted from 0, and null for a plain
// value or a row outside the table. The caller owns the dialog and runs it.
std::unique_ptr<QDialog> Frm_Holding::EditorFor(int row) {
    if (row < 0 || row >= m_count) return nullptr;
    const std::string& type = m_types[size_t(row)];
    // A null table pointer tells the editor that it was opened from the input table and may not
    // change anything.
    const RegisterTable table{ctx_MSFlexHolding, Opt_Hex, Opt_Dec, m_input ? nullptr : this};
    // Needed before the dialog is built, because the editors read the grid's current row.
    ctx_MSFlexHolding->setCurrentCell(row, 2);
    if (IsBitField(type)) {
        auto e = std::make_unique<dlg_BitFieldEdit>(table, this);
        e->s_SetSource(!m_input, type);
        return e;
    }
    if (IsEnum(type)) {
        auto e = std::make_unique<dlg_EnumFieldEdit>(table, this);
        e->s_SetSource(!m_input, type);
        return e;
    }
    return nullptr;
}

// The text for a row's value in the chosen base, taken from m_current and so including a change
// not yet stored. The index counts from 0.
std::string Frm_Holding::CellText(int index) const {
    const hv::Variant& v = m_current[size_t(index)];
    const std::string text = v.ToString();
    const std::string& id = m_names[size_t(index)];
    // Floats have no hexadecimal form here and show the same text in both bases.
    if (m_types[size_t(index)] == "FLOAT" || Opt_Dec->isChecked()) return text;
    // The holding table shows texts as they stand; the input table has no such registers.
    if (!m_input && (!gfv_ContainsNoLetters(text) || id == "HART-Date" || id == "HART-Descriptor" ||
                     id == "HART-Tag" || id == "HART-Message"))
        return text;
    // fl_ValidateAndStoreValue strips exactly this lead-in when the text comes back, so the two
    // have to change together.
    return " (Hex)  0x" + Hex(v.ToLong());
}

// Rows without a value stay blank, and a cell that reads "CFail" keeps that mark instead of
// showing an older value as current.
void Frm_Holding::RedrawValues() {
    for (int k = 0; k < m_count; ++k)
        if (m_hasValue[size_t(k)] && ctx_MSFlexHolding->item(k, 2)->text() != "CFail")
            ctx_MSFlexHolding->item(k, 2)->setText(Q(CellText(k)));
    FitValues();
}

void Frm_Holding::FitValues() {
    // A value in hex is wider than the column's first width; a wider column the user made
    // stays as it is.
    QTableWidget* g = ctx_MSFlexHolding;
    const int before = g->columnWidth(2);
    g->resizeColumnToContents(2);
    if (g->columnWidth(2) < before) g->setColumnWidth(2, before);
}

// Takes in the values of this window's group. items holds the row of each value, counted from 1,
// so a delivery may cover some of the rows, in any order.
void Frm_Holding::OnCallback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                             const hv::Variant& items, const hv::Variant& qualities) {
    // Drops deliveries for other groups and those that arrive after the group was released.
    if (groupId != GroupId() || !m_groupCreated) return;
    m_device = o_ActiveDevice();
    Txt_EditHReg->setEnabled(!m_input);
    Txt_EditHReg->setReadOnly(m_input);
    ctx_MSFlexHolding->setEnabled(true);
    const std::vector<hv::Variant> v = ArrayElements(*values.Get());
    const std::vector<hv::Variant> k = ArrayElements(*items.Get());
    const std::vector<hv::Variant> q = ArrayElements(*qualities.Get());
    // Bounded by the count and by the shortest of the three arrays; a negative count means no
    // values.
    for (size_t i = 0;
         i < size_t(std::max(count, 0)) && i < v.size() && i < k.size() && i < q.size(); ++i) {
        const LONG row = k[i].ToLong();
        // A row the user has changed is left alone, so that a delivery neither overwrites the
        // entry nor moves the baseline it is compared with.
        if (row < 1 || row > m_count || m_modified[size_t(row)]) continue;
        const size_t slot = size_t(row - 1);
        const LONG quality = q[i].ToLong();
        QTableWidgetItem* cell = ctx_MSFlexHolding->item(int(slot), 2);
        // These two quality codes count as confirmed. With any other the cell is marked, while
        // m_current and m_baseline keep what they held.
        if (quality != 192 && quality != 216) {
            // A value the device no longer confirms is not shown as if it were current.
            cell->setText("CFail");
            continue;
        }
        m_current[slot] = v[i];
        // The device's value of this register, the reference that a user change differs from.
        m_baseline[slot] = v[i];
        m_hasValue[slot] = true;
        // Called for its error alone; the type used for display was kept in m_types by the read.
        m_device->fc_GetRegisterType(m_names[slot], m_input ? 1 : 0);
        if (Ctx().gl_LastError != 0) {
            // The rest of the delivery is given up on an error, but the edit box's keys are
            // handled again.
            m_dataReady = true;
            return Report(Ctx().gl_LastError, "APPID_COMMON_FAILEDTOGETREGTYPE");
        }
        cell->setText(Q(CellText(int(slot))));
    }
    FitValues();
    m_dataReady = true;
}

// Checks a text against the register's type and, if it is good, puts it into m_current. Returns 0
// when stored, -1 when refused, and another number for an error from the type lookup. The cell and
// the modified marks are untouched; callers follow a 0 with s_CheckDataModified.
std::int32_t Frm_Holding::fl_ValidateAndStoreValue(int index, std::string text, bool showMessage) {
    if (index < 0 || index >= m_count) return -1;
    const std::string type = m_device->fc_GetRegisterType(m_names[size_t(index)], 0);
    if (Ctx().gl_LastError != 0) return Ctx().gl_LastError;
    const bool hex = Opt_Hex->isChecked();
    // Trimmed first, because the shown form begins with a blank: " (Hex)  0xFF" loses "(Hex)",
    // then the blanks, then "0x", and leaves "FF". A bare "FF" passes unchanged.
    text = Trim(text);
    if (hex) {
        if (text.rfind("(Hex)", 0) == 0) text = Trim(text.substr(5));
        if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text = Trim(text.substr(2));
    }
    const auto refuse = [&] {
        if (showMessage)
            ShowPlainBox(AppText("APPID_FRMHREGS_INVALIDVALUE_ERRMSG"),
                         AppText("APPID_COMMON_VIEWHOLDINGREGS"), BoxIcon::None);
        return -1;
    };
    if (!IsPackedString(type) && !IsDate(type)) {
        // A float is read as decimal even in the hexadecimal view, matching CellText. Other
        // entries get "&H" in front, so that "FF" is tested as a hexadecimal number.
        const bool ok =
            !hex || type == "FLOAT" ? gfv_IsValidNumber(text) : gfv_IsValidNumber("&H" + text);
        if (!ok) return refuse();
    }
    if (IsDate(type)) {
        // The date as the table shows it, in the user's format, or as the message's example
        // writes it; it goes to the device as a date value, which no text format can misread.
        const std::optional<QDateTime> when = ReadDate(QVariant(Q(text)));
        if (!when) {
            ShowPlainBox(
                gdx::cls_Language::fc_SubstituteValuesInString(
                    AppText("APPID_FRMGENERAL_TABTAG_DATEENTRY_INVALID"), {S(ExampleDate())}),
                AppText("APPID_COMMON_VIEWHOLDINGREGS"), BoxIcon::Information);
            return -1;
        }
        // The time of day is set to midnight; the entry stands for a day and nothing finer.
        m_current[size_t(index)] = ToComVariant(QVariant(QDateTime(when->date(), QTime(0, 0))));
        return 0;
    }
    hv::Variant value;
    if (type == "FLOAT") {
        value = hv::Variant(DOUBLE(hv::forms::Val(text)));
    } else if (IsPackedString(type)) {
        value = hv::Variant(std::string_view(text));
    } else if (!hex) {
        // An entry beyond 32 bits is refused, not taken as 0.
        const double d = std::nearbyint(hv::forms::Val(text));
        // Tested while still a double, because converting one that does not fit a 32-bit integer
        // is undefined. 2147483647 passes, 2147483648 is refused.
        if (!std::isfinite(d) || d < double(std::numeric_limits<std::int32_t>::min()) ||
            d > double(std::numeric_limits<std::int32_t>::max()))
            return refuse();
        value = hv::Variant(LONG(d));
    } else {
        std::uint32_t u = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), u, 16);
        // The whole text must be used up, and more than 32 bits is an error: "12G" and "100000000"
        // are both refused.
        if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return refuse();
        // The bits are kept and the sign follows from them: FFFFFFFF becomes -1, the reverse of
        // what Hex shows.
        value = hv::Variant(LONG(std::int32_t(u)));
    }
    m_current[size_t(index)] = value;
    return 0;
}

// Takes a new value text for a row counted from 1 and reads it in the base currently chosen, so
// the text must be written in that base.
void Frm_Holding::s_SetModified(std::int32_t l_Row, const std::string& ca_Val) {
    if (l_Row < 1 || l_Row > m_count) return;
    m_modified[size_t(l_Row)] = true;
    const std::int32_t r = fl_ValidateAndStoreValue(l_Row - 1, ca_Val, true);
    // -1 is left out because the user has already seen the refusal; reporting it would bring up a
    // second message.
    if (r > 0 || r < -1) return Report(r, "APPID_ERRSTR_UPDATE_HLD_REG_FAILED");
    if (r == 0) s_CheckDataModified();
}

// Works out each mark anew from the current value and the baseline. Typing the original value back
// therefore clears the mark and the colour, and the row is no longer stored.
void Frm_Holding::s_CheckDataModified() {
    bool any = false;
    for (int j = 0; j < m_count; ++j) {
        const bool changed = !SameValue(m_current[size_t(j)], m_baseline[size_t(j)]);
        m_modified[size_t(j) + 1] = changed;
        any = any || changed;
        ctx_MSFlexHolding->item(j, 2)->setBackground(changed ? kYellow
                                                             : palette().color(QPalette::Base));
    }
    // The edit box has one colour for the whole table: yellow while at least one row is changed,
    // not just the row being edited.
    hv::widgetpack::PaintLook(Txt_EditHReg, any ? kYellow : palette().color(QPalette::Base),
                              Txt_EditHReg->palette().color(QPalette::Text),
                              Txt_EditHReg->font().bold());
}

// Lays the edit box over the value cell of the current row. The text is the cell's own or the
// first typed character, which then replaces the old value.
void Frm_Holding::OpenEdit(const QString& text) {
    const int row = ctx_MSFlexHolding->currentRow();
    if (row < 0) return;
    // Remembered because the grid's current cell may have moved by the time the entry is
    // committed, for example after a click on another row.
    m_editRow = row;
    const QRect cell = ctx_MSFlexHolding->visualItemRect(ctx_MSFlexHolding->item(row, 2));
    // One pixel less to the right and below leaves the grid lines visible.
    Txt_EditHReg->setGeometry(cell.adjusted(0, 0, -1, -1));
    Txt_EditHReg->setText(text);
    Txt_EditHReg->show();
    Txt_EditHReg->setFocus();
    // At the end, so that typing goes on after a first character that opened the box.
    Txt_EditHReg->setCursorPosition(int(text.size()));
}

// Stores the box's text in the edit row and closes the box. True means that the caller may move
// on, also when no box was open or the entry was refused; a refused entry leaves the cell as it
// was. On any other error the result is false and the box stays open.
bool Frm_Holding::CommitEdit(bool showMessage) {
    // The box loses the focus while this runs (to a refusal's message box, to the grid): that
    // loss is this commit, not another.
    if (!Txt_EditHReg->isVisible() || m_committing) return true;
    // Resets the flag on every way out, including the early return after an error.
    const QScopedValueRollback committing(m_committing, true);
    const QString text = Txt_EditHReg->text();
    const std::int32_t r = fl_ValidateAndStoreValue(m_editRow, S(text), showMessage);
    if (r == 0) {
        // The cell shows the entry as typed; it takes the usual form again at the next redraw or
        // read.
        ctx_MSFlexHolding->item(m_editRow, 2)->setText(text);
        s_CheckDataModified();
    } else if (r != -1) {
        Report(r, "APPID_ERRSTR_UPDATE_HLD_REG_FAILED");
        return false;
    }
    // The grid takes the focus before the box goes: a box that hides with the focus hands it
    // to the grid as a Tab does, which would move the grid's cell.
    ctx_MSFlexHolding->setFocus();
    Txt_EditHReg->hide();
    Txt_EditHReg->clear();
    return true;
}

// One cell to the right, and from the last column to the value column of the next row: row 3,
// column 3 leads to row 4, column 2. In the last cell of the table nothing moves.
void Frm_Holding::MoveAfterCommit() {
    QTableWidget* g = ctx_MSFlexHolding;
    const int row = g->currentRow(), col = g->currentColumn();
    if (col + 1 < g->columnCount())
        g->setCurrentCell(row, col + 1);
    else if (row + 1 < g->rowCount())
        g->setCurrentCell(row + 1, 2);
}

void Frm_Holding::MoveFromEdit(int key) {
    QTableWidget* g = ctx_MSFlexHolding;
    // From the cell the box was opened on: the value column of the edit row.
    const int row = m_editRow, col = 2;
    // Up and Down stay in the value column, and Backtab goes to the unit column of the row above.
    // At the edge of the table the current cell returns to the edited one.
    if (key == Qt::Key_Up && row > 0)
        g->setCurrentCell(row - 1, col);
    else if (key == Qt::Key_Down && row + 1 < g->rowCount())
        g->setCurrentCell(row + 1, col);
    else if (key == Qt::Key_Backtab && col == 2 && row > 0)
        g->setCurrentCell(row - 1, g->columnCount() - 1);
    else if (key == Qt::Key_Backtab && col > 2)
        g->setCurrentCell(row, col - 1);
    else
        g->setCurrentCell(row, col);
}

bool Frm_Holding::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        s_SetTabStop(true);
        QRadioButton* view = Opt_Name->isChecked() ? Opt_Name : Opt_Num;
        // The focus goes to the chosen view's button unless the user is already working in the
        // grid or the edit box; taking it from the box would commit a half-typed entry.
        if (!ctx_MSFlexHolding->hasFocus() && !Txt_EditHReg->hasFocus()) view->setFocus();
    }
    return QWidget::event(e);
}

// Handles the focus changes and keys of the grid and the edit box. A result of true ends the event
// here; false lets the widget deal with it as usual.
bool Frm_Holding::eventFilter(QObject* watched, QEvent* event) {
    // While the grid has the focus, Tab belongs to its cells.
    if (watched == ctx_MSFlexHolding && event->type() == QEvent::FocusIn) s_SetTabStop(false);
    if (watched == ctx_MSFlexHolding && event->type() == QEvent::FocusOut) s_SetTabStop(true);
    if (watched == Txt_EditHReg && event->type() == QEvent::FocusOut) {
        // Leaving the box in any way, such as a click elsewhere, commits the entry. The event
        // still goes on to the box, which needs it for its own focus handling.
        CommitEdit(true);
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == Txt_EditHReg) {
        if (!m_dataReady) return false;
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab:
                // The key is used up even when the commit fails, so that Tab cannot carry the
                // focus out of the open box.
                if (CommitEdit(true)) MoveAfterCommit();
                return true;
            case Qt::Key_Escape:
                // Escape commits as well and stays on the cell; it does not bring the old value
                // back.
                CommitEdit(true);
                return true;
            case Qt::Key_Backtab:
            case Qt::Key_Up:
            case Qt::Key_Down:
                if (CommitEdit(true)) MoveFromEdit(key->key());
                return true;
            default:
                return false;
        }
    }
    if (watched == ctx_MSFlexHolding && !m_input) {
        QTableWidget* g = ctx_MSFlexHolding;
        // Before the first delivery the grid keeps its normal keys.
        if (!Txt_EditHReg->isEnabled()) return false;
        const int k = key->key();
        // Enter acts as Tab; the cell moves over the value and unit columns alone.
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab) {
            MoveAfterCommit();
            return true;
        }
        if (k == Qt::Key_Backtab) {
            // The reverse of Enter and Tab: the unit column leads to the value column, and the
            // value column to the unit column of the row above. The first row's value cell is the
            // end.
            const int row = g->currentRow(), col = g->currentColumn();
            if (col > 2)
                g->setCurrentCell(row, col - 1);
            else if (row > 0)
                g->setCurrentCell(row - 1, g->columnCount() - 1);
            return true;
        }
        // Other keys do something of their own in a writable value cell alone; elsewhere the grid
        // handles them.
        if (m_readOnly || g->currentColumn() != 2) return false;
        // F2 opens the box with the present value to be changed, whereas a typed character starts
        // a new one.
        if (k == Qt::Key_F2 && !(key->modifiers() & Qt::ShiftModifier)) {
            OpenEdit(g->item(g->currentRow(), 2)->text());
            return true;
        }
        const QString t = key->text().toUpper();
        // One plain ASCII letter, digit, point or minus opens the box and becomes its first
        // character, in upper case: "f" begins the entry with "F". Shortcuts and control keys
        // yield no such text and go on to the grid.
        if (t.size() == 1 && (t[0].isLetterOrNumber() || t == "." || t == "-") &&
            t[0].unicode() < 128) {
            OpenEdit(t);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Commits an open entry, sends the changed rows to the device and reads the table again.
void Frm_Holding::Cmd_Store_Click() {
    m_device = o_ActiveDevice();
    if (!m_device || m_input) return;
    // Asks the device itself at this moment and not m_readOnly, the state the window last took
    // over.
    if (m_device->DeviceReadOnly) {
        constexpr std::int32_t kOkCancel = 1, kExclamation = 48;
        gfl_ShellMsgBox(AppText("APPID_FRMHOLDING_MSGWRITEPROTECTED"), kOkCancel | kExclamation,
                        "");
        return;
    }
    // An entry still open in the box would otherwise be missing from the store.
    CommitEdit(true);
    // With no rows yet, or with none changed further down, storing amounts to a fresh read.
    if (m_count == 0) return Cmd_Read_Click();
    // Cleared before the store so that a failure seen afterwards comes from this store and not
    // from an earlier one.
    Ctx().gb_StoreFailed = false;
    // Only the rows the user changed, each by its own register.
    std::vector<std::string> addresses, names;
    std::vector<hv::Variant> values;
    for (int row = 1; row <= m_count; ++row)
        if (m_modified[size_t(row)]) {
            // The three lists grow together, so that one position means the same register in each.
            // The row counts from 1, these vectors from 0.
            addresses.push_back(m_addresses[size_t(row - 1)]);
            names.push_back(m_names[size_t(row - 1)]);
            values.push_back(m_current[size_t(row - 1)]);
        }
    if (addresses.empty()) return Cmd_Read_Click();
    std::int32_t r = m_device->fl_StoreRegisterValuesByAddresses(
        addresses, values, std::int16_t(addresses.size()), 0, names);
    // An error noted during the store takes precedence over the returned code.
    if (Ctx().gb_StoreFailed) r = Ctx().gl_StoreError != 0 ? Ctx().gl_StoreError : r;
    // After a failure the marks stay, so the rows keep their colour and can be stored again.
    if (r != 0)
        return Report(r, "APPID_ERRSTR_STORE_HOLDING_REG_FAILED", objectName().toStdString(),
                      "cmd_Store_Click");
    // Not left to the read, which can return before it resets the marks; closeEvent would then ask
    // about values that are already stored.
    std::fill(m_modified.begin(), m_modified.end(), false);
    Cmd_Read_Click();
}

}  // namespace gdx::binding
