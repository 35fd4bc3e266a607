/*
 * Builds the dialog pages that edit a chart control's settings, and the tabbed sheet that hosts
 * them. Each page copies the control's current values into widgets or members when it is
 * constructed, lets the user change those copies, and touches the control only in its own Apply.
 * The sheet applies the general page first, since that is the page that can refuse input, then
 * colours and fonts. Widgets get object names, and the general page later finds its edits through
 * those names, so a name and its lookup must change together.
 */
#include "controls/vesselview/proppage.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

#include "controls/vesselview/elemdialog.h"
#include "controls/vesselview/module.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "controls/vesselview/vvtypes.h"
#include "textres/message.h"

namespace hv::vesselview {

namespace {

// The range-checked short fields in the page's order: control id, label, range.
struct ShortField {
    int id;
    const char* label;
    int min, max;
    // Pointer to the member that holds the setting, so one loop can load, check and store each
    // short field without naming it.
    short CVesselViewCtrl::PersistedProps::*value;
    int spinId;  // the up-down control beside the edit
};

// Row order is both the order of the fields in their forms and the order in which Apply checks
// them, so it decides which bad field is reported first. Ids 206 and 210 are also tested by number
// in the constructor and in Apply.
const ShortField kShortFields[] = {
    {204, "Point &Radius (pixels):", 2, 15, &CVesselViewCtrl::PersistedProps::CircleRadius, 214},
    {205, "&Drag Delay (pixels):", 0, 10, &CVesselViewCtrl::PersistedProps::DragDelay, 213},
    {208, "&Old echo lines:", 0, 10, &CVesselViewCtrl::PersistedProps::OldEchoGraphs, 212},
    {216, "&Max number of ATP:", 2, 50, &CVesselViewCtrl::PersistedProps::ATPMaxPoints, 217},
    {206, "&Grid lines per decade:", 1, 3, &CVesselViewCtrl::PersistedProps::GridLinesPerDecade,
     211},
    {210, "Max. &echoes per gauge:", 1, 10, &CVesselViewCtrl::PersistedProps::MaxStoredEchoes, 215},
};

// These two fields stay out of the table because one holds a double and the other text; Apply
// reads them by separate code.
constexpr int kMinMagnitudeId = 207, kFileNameId = 209;
constexpr double kMinMagnitude = 0.1, kMaxMagnitude = 100.0;

}  // namespace

CVesselViewPropPage::CVesselViewPropPage(CVesselViewCtrl& control, QWidget* parent, bool embedded)
    : QDialog(parent), m_control(control) {
    // A QDialog is a window of its own by default, even with a parent. Plain widget flags let it
    // sit inside the sheet's tab instead.
    if (embedded) setWindowFlags(Qt::Widget);
    setObjectName("CVesselViewPropPage");
    setWindowTitle("General");
    const CVesselViewCtrl::PersistedProps p = control.SaveProps();
    auto* form = new QFormLayout;
    m_grid = new QCheckBox("&Show Grid lines:", this);
    m_grid->setObjectName("IDC_203");
    m_grid->setChecked(p.GridLinesVisible);
    form->addRow(m_grid);
    auto* logGroup = new QGroupBox("Logarithm Mode", this);
    auto* logForm = new QFormLayout(logGroup);
    auto* fileGroup = new QGroupBox("Data File", this);
    auto* fileForm = new QFormLayout(fileGroup);
    for (const ShortField& f : kShortFields) {
        // Id 206 goes to the logarithm group, 210 to the file group and the other ids to the main
        // form.
        QFormLayout* target = f.id == 206 ? logForm : f.id == 210 ? fileForm : form;
        target->addRow(
            f.label, WithSpin(Field(f.id, QString::number(p.*(f.value))), f.spinId, f.min, f.max));
    }
    // Fifteen significant digits instead of the default six, because Apply parses this text back:
    // 0.1234567 would otherwise show as 0.123457 and be stored rounded by an OK without any edit.
    logForm->addRow("&Minimum magnitude (mV):",
                    Field(kMinMagnitudeId, QString::number(p.MinAmplLogMode, 'g', 15)));
    // The loop has already put field 210 into this group, so the file name is inserted at row 0 to
    // stand above it.
    fileForm->insertRow(0, "&File name:", Field(kFileNameId, p.DataFileName));
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("IDOK");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("IDCANCEL");
    auto* apply = new QPushButton("&Apply", this);
    apply->setObjectName("ID_APPLY_NOW");
    connect(ok, &QPushButton::clicked, this, &CVesselViewPropPage::accept);
    connect(cancel, &QPushButton::clicked, this, &CVesselViewPropPage::reject);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(logGroup);
    layout->addWidget(fileGroup);
    layout->addLayout(buttons);
    // The buttons are created in both modes and only hidden here; the sheet calls Apply directly.
    if (embedded)
        for (QPushButton* b : {ok, cancel, apply}) b->hide();
}

// The up-down control of an edit: a step from the edit's number, kept inside the range; an edit
// without a number starts from the range's end in the step's direction.
QWidget* CVesselViewPropPage::WithSpin(QLineEdit* edit, int spinId, int min, int max) {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(edit);
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    for (int step : {1, -1}) {
        auto* b = new QToolButton(row);
        b->setObjectName(QString("IDC_%1_%2").arg(spinId).arg(step > 0 ? "Up" : "Down"));
        b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setFixedSize(16, 11);
        b->setAutoRepeat(true);
        // The edit is the connection's context object, so the handler goes away with the edit it
        // captures.
        connect(b, &QToolButton::clicked, edit, [edit, step, min, max] {
            bool ok = false;
            const int v = edit->text().trimmed().toInt(&ok);
            // With the range 0 to 10, Up on 10 stays at 10 and Down on 50 gives 49, clamped to 10.
            // On an empty edit Up gives 0 and Down gives 10.
            const int next = ok ? std::clamp(v + step, min, max) : (step > 0 ? min : max);
            edit->setText(QString::number(next));
        });
        arrows->addWidget(b);
    }
    h->addLayout(arrows);
    return row;
}

// The name built from the id is the only link back to the edit: no pointer is kept, and Apply
// looks the edit up with the same pattern.
QLineEdit* CVesselViewPropPage::Field(int id, const QString& text) {
    auto* e = new QLineEdit(text, this);
    e->setObjectName(QString("IDC_%1").arg(id));
    return e;
}

// Collects everything in a local copy and hands it to the control in one call at the end, so a
// refusal at any field leaves the control as it was.
bool CVesselViewPropPage::Apply() {
    // Starts from the control's present settings rather than from defaults, so that members
    // without a field on this page keep their values.
    CVesselViewCtrl::PersistedProps p = m_control.SaveProps();
    // Shows the prompt, moves the focus to the offending edit and returns false, which lets each
    // check end the method with a single return statement.
    auto refuse = [this](int id, const QString& prompt) {
        ShowMessageText(MB_OK | MB_ICONEXCLAMATION, prompt);
        if (auto* e = findChild<QLineEdit*>(QString("IDC_%1").arg(id))) e->setFocus();
        return false;
    };
    p.GridLinesVisible = m_grid->isChecked();
    for (const ShortField& f : kShortFields) {
        bool ok = false;
        const int v =
            findChild<QLineEdit*>(QString("IDC_%1").arg(f.id))->text().trimmed().toInt(&ok);
        // Empty text, "5.5" and "abc" all fail the conversion and end here, before the range is
        // looked at.
        if (!ok) return refuse(f.id, "Please enter an integer.");
        if (v < f.min || v > f.max)
            return refuse(
                f.id, QString("Please enter an integer between %1 and %2.").arg(f.min).arg(f.max));
        // The cast loses nothing, as the range check has passed and the largest maximum in the
        // table is 50.
        p.*(f.value) = static_cast<short>(v);
        // Other rows are finished here. Row 206 goes on to the magnitude, so a bad magnitude is
        // reported before a bad value in row 210, which comes later in the table.
        if (f.id != 206) continue;
        // The minimum magnitude follows the grid lines per decade in the page's order.
        double magnitude = 0;
        if (!ReadNumber(findChild<QLineEdit*>(QString("IDC_%1").arg(kMinMagnitudeId))->text(),
                        magnitude))
            return refuse(kMinMagnitudeId, PromptNumber());
        // Both limits are allowed: 0.1 and 100 pass, 0.05 is refused.
        if (magnitude < kMinMagnitude || magnitude > kMaxMagnitude)
            return refuse(kMinMagnitudeId, PromptNumberBetween(kMinMagnitude, kMaxMagnitude));
        p.MinAmplLogMode = magnitude;
    }
    // The file name is taken as typed, without trimming or a check.
    p.DataFileName = findChild<QLineEdit*>(QString("IDC_%1").arg(kFileNameId))->text();
    m_control.LoadProps(p, CVesselViewCtrl::kPropVersion);
    return true;
}

// OK closes the dialog only after a successful Apply; after a refusal it stays open with the focus
// on the field concerned.
void CVesselViewPropPage::accept() {
    if (Apply()) QDialog::accept();
}

// ---- the colour page ----

namespace {

struct ColorProperty {
    const char* name;
    qint32 (CVesselViewCtrl::*get)() const;
    void (CVesselViewCtrl::*set)(qint32);
};
// The position in this table is shared by three things: the entry in the property combo box, the
// element of m_values and the accessor pair. Reordering is harmless as long as all three are
// filled from this table.
constexpr ColorProperty kColorProperties[] = {
    {"GraphBkColor", &CVesselViewCtrl::GraphBkColor, &CVesselViewCtrl::SetGraphBkColor},
    {"GraphBorderColor", &CVesselViewCtrl::GraphBorderColor, &CVesselViewCtrl::SetGraphBorderColor},
    {"GridLinesColor", &CVesselViewCtrl::GridLinesColor, &CVesselViewCtrl::SetGridLinesColor},
    {"GridZeroLinesColor", &CVesselViewCtrl::GridZeroLinesColor,
     &CVesselViewCtrl::SetGridZeroLinesColor},
};

// The standard colour set of the page: black, white and the 14 colours of the VGA palette.
constexpr QRgb kStandardColors[] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                    0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                    0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Carries red, green and blue only; the alpha of the QColor is dropped.
qint32 ToOle(const QColor& c) {
    return qint32(ToOleColor(c.red(), c.green(), c.blue()));
}

// Uses a style sheet because native button styles may ignore a background set through the palette.
void Paint(QPushButton* b, const QColor& c) {
    b->setStyleSheet(QString("background-color: %1; border: 1px solid black;").arg(c.name()));
}

}  // namespace

CVesselViewColorPage::CVesselViewColorPage(CVesselViewCtrl& control, QWidget* parent)
    : QWidget(parent), m_control(control) {
    setObjectName("CVesselViewColorPage");
    m_property = new QComboBox(this);
    m_property->setObjectName("cbo_ColorProperty");
    for (const ColorProperty& c : kColorProperties) {
        m_property->addItem(c.name);
        // Reads the control's colour once into the page's own copy. Picking colours changes this
        // copy, and the control sees it in Apply.
        m_values.push_back((control.*c.get)());
    }
    m_swatch = new QPushButton(this);
    m_swatch->setObjectName("cmd_ColorSwatch");
    m_swatch->setFixedSize(48, 24);
    m_swatch->setToolTip("Choose any colour");
    connect(m_swatch, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(
            ToQColor(OLE_COLOR(m_values[std::size_t(m_property->currentIndex())])), this);
        // Cancelling the colour dialog yields an invalid colour, and the stored value then stays.
        if (c.isValid()) SetValue(kColorProperties[m_property->currentIndex()].name, ToOle(c));
    });
    auto* palette = new QGridLayout;
    palette->setSpacing(2);
    for (int i = 0; i < int(std::size(kStandardColors)); ++i) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString("cmd_StandardColor%1").arg(i));
        b->setFixedSize(20, 20);
        const QColor c(kStandardColors[i]);
        Paint(b, c);
        // The colour is captured by value, but the property is looked up at the click, so the same
        // button serves whichever property is selected then.
        connect(b, &QPushButton::clicked, this, [this, c] {
            SetValue(kColorProperties[m_property->currentIndex()].name, ToOle(c));
        });
        // Eight buttons to a row: colour 9 lands in row 1, column 1.
        palette->addWidget(b, i / 8, i % 8);
    }
    connect(m_property, &QComboBox::currentIndexChanged, this, [this] { ShowCurrent(); });
    auto* form = new QFormLayout(this);
    form->addRow("&Property Name:", m_property);
    form->addRow("Colour:", m_swatch);
    form->addRow("Standard colours:", palette);
    // Filling the combo box selected its first entry before the signal was connected, so the
    // swatch needs this first painting by hand.
    ShowCurrent();
}

void CVesselViewColorPage::ShowCurrent() {
    Paint(m_swatch, ToQColor(OLE_COLOR(m_values[std::size_t(m_property->currentIndex())])));
}

// An unknown name gives 0, which is also the OLE value of black, so the result alone does not tell
// the two apart.
qint32 CVesselViewColorPage::Value(const char* property) const {
    for (std::size_t i = 0; i < std::size(kColorProperties); ++i)
        if (qstrcmp(kColorProperties[i].name, property) == 0) return m_values[i];
    return 0;
}

// Changes the page's copy only. An unknown name changes nothing, though the swatch is still
// repainted.
void CVesselViewColorPage::SetValue(const char* property, qint32 ole) {
    for (std::size_t i = 0; i < std::size(kColorProperties); ++i)
        if (qstrcmp(kColorProperties[i].name, property) == 0) m_values[i] = ole;
    ShowCurrent();
}

// Compares with the control's present value, not with the one read at opening, and calls a setter
// only where they differ.
void CVesselViewColorPage::Apply() {
    for (std::size_t i = 0; i < std::size(kColorProperties); ++i)
        if ((m_control.*kColorProperties[i].get)() != m_values[i])
            (m_control.*kColorProperties[i].set)(m_values[i]);
}

// ---- the font page ----

CVesselViewFontPage::CVesselViewFontPage(CVesselViewCtrl& control, QWidget* parent)
    : QWidget(parent), m_control(control) {
    setObjectName("CVesselViewFontPage");
    const QFont f = control.font();
    m_family = new QFontComboBox(this);
    m_family->setObjectName("cbo_FontName");
    m_family->setCurrentFont(f);
    m_size = new QSpinBox(this);
    m_size->setObjectName("txt_FontSize");
    // The range must be set before the value, because setValue clamps to the range in force at
    // that moment.
    m_size->setRange(4, 72);
    // pointSize() is -1 for a font whose size was given in pixels; the page then starts at 8
    // points.
    m_size->setValue(f.pointSize() > 0 ? f.pointSize() : 8);
    m_bold = new QCheckBox("&Bold", this);
    m_italic = new QCheckBox("&Italic", this);
    m_underline = new QCheckBox("&Underline", this);
    m_strikeout = new QCheckBox("&Strikeout", this);
    for (auto [box, on, name] :
         {std::tuple{m_bold, f.bold(), "chk_Bold"}, std::tuple{m_italic, f.italic(), "chk_Italic"},
          std::tuple{m_underline, f.underline(), "chk_Underline"},
          std::tuple{m_strikeout, f.strikeOut(), "chk_Strikeout"}}) {
        box->setObjectName(name);
        box->setChecked(on);
    }
    auto* sample = new QLabel("AaBbYyZz 0.123 m", this);
    sample->setObjectName("lbl_Sample");
    sample->setFrameShape(QFrame::StyledPanel);
    sample->setMinimumHeight(40);
    const auto update = [this, sample] { sample->setFont(Chosen()); };
    connect(m_family, &QFontComboBox::currentFontChanged, this, update);
    connect(m_size, &QSpinBox::valueChanged, this, update);
    for (QCheckBox* b : {m_bold, m_italic, m_underline, m_strikeout})
        connect(b, &QCheckBox::toggled, this, update);
    // The widgets got their starting values before the connections were made, so the sample is
    // brought up to date once here.
    update();
    auto* property = new QComboBox(this);
    property->setObjectName("cbo_FontProperty");
    property->addItem("Font");
    auto* effects = new QHBoxLayout;
    for (QCheckBox* b : {m_bold, m_italic, m_underline, m_strikeout}) effects->addWidget(b);
    auto* form = new QFormLayout(this);
    form->addRow("&Property Name:", property);
    form->addRow("&Font:", m_family);
    form->addRow("Si&ze:", m_size);
    form->addRow("Effects:", effects);
    form->addRow("Sample:", sample);
}

// Builds the font anew from the widgets, for the sample as well as for Apply, so what is previewed
// is what gets set.
QFont CVesselViewFontPage::Chosen() const {
    QFont f = m_family->currentFont();
    f.setPointSize(m_size->value());
    f.setBold(m_bold->isChecked());
    f.setItalic(m_italic->isChecked());
    f.setUnderline(m_underline->isChecked());
    f.setStrikeOut(m_strikeout->isChecked());
    return f;
}

// An unchanged font is not set again and causes no repaint.
void CVesselViewFontPage::Apply() {
    const QFont f = Chosen();
    if (f != m_control.font()) {
        m_control.setFont(f);
        m_control.update();
    }
}

// ---- the sheet ----

CVesselViewPropertySheet::CVesselViewPropertySheet(CVesselViewCtrl& control, QWidget* parent)
    : QDialog(parent) {
    setObjectName("CVesselViewPropertySheet");
    setWindowTitle("Orvik Vessonic Vessel View 3 Control Properties");
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("tab_Pages");
    // The last argument selects embedded mode, which hides the page's own OK, Cancel and Apply in
    // favour of the sheet's.
    m_general = new CVesselViewPropPage(control, m_tabs, true);
    m_colors = new CVesselViewColorPage(control, m_tabs);
    m_fonts = new CVesselViewFontPage(control, m_tabs);
    m_tabs->addTab(m_general, "General");
    m_tabs->addTab(m_colors, "Colors");
    m_tabs->addTab(m_fonts, "Fonts");
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("IDOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("IDCANCEL");
    auto* apply = new QPushButton("&Apply", this);
    apply->setObjectName("ID_APPLY_NOW");
    connect(ok, &QPushButton::clicked, this, &CVesselViewPropertySheet::accept);
    connect(cancel, &QPushButton::clicked, this, &CVesselViewPropertySheet::reject);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel, apply}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
}

// The general page goes first because it alone can fail. When it refuses, the colours and fonts
// have not been written yet, and its tab is brought forward so that the focused field is visible.
bool CVesselViewPropertySheet::Apply() {
    if (!m_general->Apply()) {
        m_tabs->setCurrentWidget(m_general);
        return false;
    }
    m_colors->Apply();
    m_fonts->Apply();
    return true;
}

// A refused value keeps the sheet open, and the edits on the other pages stay in their widgets for
// the next attempt.
void CVesselViewPropertySheet::accept() {
    if (Apply()) QDialog::accept();
}

}  // namespace hv::vesselview
