/*
 * Builds a dialog that loads the first control of a selection into its fields and writes them back
 * on OK or Apply; Cancel writes nothing. SelectionChanged has to run first, because ApplyChanges
 * returns at once without a selection. Two numbers live in a text field with a spin box beside it:
 * an arrow click puts the spin's value into the text, and leaving the text hands an in-range
 * number to the spin. ApplyChanges reads the spins, not those texts. m_settingSpin and m_loading
 * tell the signal handlers that a value comes from code and not from the user.
 */
#include "controls/widgetpack/textbox_page.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "controls/widgetpack/common.h"
#include "controls/widgetpack/devicepage.h"
#include "controls/widgetpack/textbox.h"

namespace hv::widgetpack {
namespace {

// Returns the widget with its own type, so that creating, naming and storing it in a member fit in
// one expression.
template <class W>
W* Named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// The range also limits what SelectionChanged can load: a MaxLength of 250 arrives as 100 and
// would be written back as 100. The number itself is read in the line edit beside the arrows.
QSpinBox* UpDown(const char* name) {
    auto* s = Named(new QSpinBox, name);
    s->setRange(0, 100);
    s->setSingleStep(1);
    s->setValue(5);
    s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    s->setFixedWidth(16);
    return s;
}

}  // namespace

prp_GDXTextBoxGeneral::prp_GDXTextBoxGeneral(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("prp_GDXTextBoxGeneral"));
    setWindowTitle(QStringLiteral("Device"));
    // The widgets are created without a parent. They become children of the dialog, which then
    // deletes them, when the layouts holding them are added to the one installed on it.
    txt_DeviceTag = Named(new QLineEdit, "txt_DeviceTag");
    txt_DeviceType = Named(new QLineEdit, "txt_DeviceType");
    txt_MinVersion = Named(new QLineEdit, "txt_MinVersion");
    txt_MaxVersion = Named(new QLineEdit, "txt_MaxVersion");
    chk_UnitEnable = Named(new QCheckBox(QStringLiteral("Unit Enable")), "chk_UnitEnable");
    chk_IconEnable = Named(new QCheckBox(QStringLiteral("Icon Enable")), "chk_IconEnable");
    cbo_RegisterType = Named(new QComboBox, "cbo_RegisterType");
    cbo_UnitType = Named(new QComboBox, "cbo_UnitType");
    cbo_EntryType = Named(new QComboBox, "cbo_EntryType");
    txt_NoOfDigits = Named(new QLineEdit, "txt_NoOfDigits");
    upd_NoOfDigits = UpDown("upd_NoOfDigits");
    txt_MaxLength = Named(new QLineEdit, "txt_MaxLength");
    upd_MaxLength = UpDown("upd_MaxLength");

    auto* left = new QFormLayout;
    left->addRow(QStringLiteral("Device Tag"), txt_DeviceTag);
    left->addRow(QStringLiteral("Device Types Supported"), txt_DeviceType);
    left->addRow(QStringLiteral("Device Min Versions"), txt_MinVersion);
    left->addRow(QStringLiteral("Device Max Versions"), txt_MaxVersion);
    left->addRow(chk_UnitEnable);
    left->addRow(chk_IconEnable);
    auto* right = new QFormLayout;
    right->addRow(QStringLiteral("Register Type"), cbo_RegisterType);
    right->addRow(QStringLiteral("Unit Type"), cbo_UnitType);
    right->addRow(QStringLiteral("Entry Type"), cbo_EntryType);
    auto pair = [](QLineEdit* t, QSpinBox* s) {
        auto* h = new QHBoxLayout;
        h->addWidget(t);
        h->addWidget(s);
        return h;
    };
    right->addRow(QStringLiteral("Number of Digits"), pair(txt_NoOfDigits, upd_NoOfDigits));
    right->addRow(QStringLiteral("Maximum Length"), pair(txt_MaxLength, upd_MaxLength));
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::Apply);
    auto* all = new QVBoxLayout(this);
    all->addLayout(columns);
    all->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        ApplyChanges();
        m_changed = false;
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A button with the apply role raises neither accepted nor rejected, so it needs its own
    // connection. The dialog stays open.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] {
        ApplyChanges();
        m_changed = false;
    });
    // Tab runs through the entry fields of both columns first and reaches the two check boxes
    // last, although they stand in the left column.
    const QWidget* order[] = {txt_DeviceTag,    txt_DeviceType, txt_MinVersion, txt_MaxVersion,
                              cbo_RegisterType, cbo_UnitType,   cbo_EntryType,  txt_NoOfDigits,
                              txt_MaxLength,    chk_UnitEnable, chk_IconEnable};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));

    cbo_UnitType->clear();
    cbo_UnitType->addItems(UnitCategoryNames());
    cbo_UnitType->setCurrentIndex(0);
    cbo_EntryType->clear();
    cbo_EntryType->addItems({"Text", "Numeric"});
    cbo_RegisterType->clear();
    cbo_RegisterType->addItems({"Holding", "Input"});
    txt_NoOfDigits->setText(QString::number(upd_NoOfDigits->value()));
    txt_MaxLength->setText(QString::number(upd_MaxLength->value()));

    // Connected after the lists and texts are filled, so the defaults do not mark the page.
    // txt_NoOfDigits is absent from the list: eventFilter marks the page when that field loses the
    // focus.
    const auto mark = [this] { m_changed = true; };
    for (QLineEdit* t :
         {txt_DeviceTag, txt_DeviceType, txt_MinVersion, txt_MaxVersion, txt_MaxLength})
        connect(t, &QLineEdit::textChanged, this, mark);
    for (QComboBox* c : {cbo_RegisterType, cbo_UnitType, cbo_EntryType})
        connect(c, &QComboBox::currentIndexChanged, this, mark);
    connect(chk_IconEnable, &QCheckBox::toggled, this, mark);
    // toggled comes for a user's click and for setChecked alike; m_loading is what tells the two
    // apart.
    connect(chk_UnitEnable, &QCheckBox::toggled, this, [this](bool on) {
        cbo_UnitType->setEnabled(on);
        // Only the user's check forces a numeric entry: loading a text entry keeps it.
        if (on && !m_loading) cbo_EntryType->setCurrentIndex(1);
        m_changed = true;
    });
    // The pointer is copied into the lambda because the loop's binding ends with its pass. With
    // m_settingSpin set, a change still marks the page but leaves the text alone.
    for (auto [spin, text] :
         {std::pair{upd_NoOfDigits, txt_NoOfDigits}, {upd_MaxLength, txt_MaxLength}})
        connect(spin, &QSpinBox::valueChanged, this, [this, text = text](int v) {
            m_changed = true;
            if (!m_settingSpin) text->setText(QString::number(v));  // an arrow was clicked
        });
    txt_NoOfDigits->installEventFilter(this);
    txt_MaxLength->installEventFilter(this);
    m_changed = false;
}

// Watches the two number texts for the loss of focus and then passes the event on, so the line
// edits still handle it themselves.
bool prp_GDXTextBoxGeneral::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (watched == txt_NoOfDigits) {
            NumberFieldLeft(txt_NoOfDigits, upd_NoOfDigits);
            m_changed = true;
        } else if (watched == txt_MaxLength) {
            NumberFieldLeft(txt_MaxLength, upd_MaxLength);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void prp_GDXTextBoxGeneral::NumberFieldLeft(QLineEdit* text, QSpinBox* spin) {
    const QString t = text->text();
    // An entry that is no number gives way to the spin's value: "abc" beside a spin at 5 becomes
    // "5".
    if (!gfv_IsNumericEntry(t)) {
        text->setText(QString::number(spin->value()));
        return;
    }
    const double v = NumericValue(t);
    if (v > spin->maximum()) {
        text->setText(QString::number(spin->maximum()));
    } else if (v < spin->minimum()) {
        text->setText(QString::number(spin->minimum()));
    } else {
        // The range tests come first, so the cast to int fits. Halves go to the even neighbour:
        // 12.5 is stored as 12, 13.5 as 14. The flag keeps the valueChanged handler from writing
        // the rounded number over the text.
        m_settingSpin = true;
        spin->setValue(static_cast<int>(forms::RoundHalfEven(v)));
        m_settingSpin = false;
    }
}

// Keeps the pointers without owning them. Before a listed control is deleted, the host has to pass
// a new selection, because ApplyChanges dereferences the first entry. An empty selection leaves
// the fields as they were.
void prp_GDXTextBoxGeneral::SelectionChanged(const QList<ctx_GDXTextBox*>& selected) {
    m_selected = selected;
    if (selected.isEmpty()) return;
    ctx_GDXTextBox* c = selected.first();
    txt_DeviceType->setText(c->DeviceTypeSupported());
    txt_MinVersion->setText(c->DeviceMinVersionSupported());
    txt_MaxVersion->setText(c->DeviceMaxVersionSupported());
    m_settingSpin = true;
    upd_MaxLength->setValue(c->MaxLength());
    upd_NoOfDigits->setValue(c->NumberOfDigits());
    m_settingSpin = false;
    cbo_EntryType->setCurrentIndex(c->EntryType());
    cbo_UnitType->setCurrentIndex(c->UnitType());
    cbo_RegisterType->setCurrentIndex(c->RegisterType());
    txt_DeviceTag->setText(c->DeviceTag());
    // Written from the spins, not from the control, so the texts show the numbers after the limit
    // of 0 to 100. The handler was silenced above and would not have written them.
    txt_NoOfDigits->setText(QString::number(upd_NoOfDigits->value()));
    txt_MaxLength->setText(QString::number(upd_MaxLength->value()));
    chk_IconEnable->setChecked(c->IconEnable());
    // setChecked calls the toggled handler before it returns, so the flag needs to cover just this
    // call. Without it, a control with a unit and entry type 0 would be shown as 1.
    m_loading = true;
    chk_UnitEnable->setChecked(c->UnitEnable());
    m_loading = false;
    // toggled is raised only when the state differs. For a control without a unit on a fresh page
    // the box stays unchecked, and this line alone disables the list.
    cbo_UnitType->setEnabled(c->UnitEnable());
    m_changed = true;
}

void prp_GDXTextBoxGeneral::ApplyChanges() {
    if (m_selected.isEmpty()) return;
    ctx_GDXTextBox* c = m_selected.first();
    c->setDeviceTypeSupported(txt_DeviceType->text());
    c->setDeviceMinVersionSupported(txt_MinVersion->text());
    c->setDeviceMaxVersionSupported(txt_MaxVersion->text());
    // The spin's range of 0 to 100 makes the narrowing to short lossless.
    c->setMaxLength(static_cast<short>(upd_MaxLength->value()));
    c->setNumberOfDigits(static_cast<short>(upd_NoOfDigits->value()));
    c->setEntryType(cbo_EntryType->currentIndex());
    c->setRegisterType(cbo_RegisterType->currentIndex());
    c->setDeviceTag(txt_DeviceTag->text());
    c->setIconEnable(chk_IconEnable->isChecked());
    if (chk_UnitEnable->isChecked()) {
        c->setUnitEnable(true);
        const int position = cbo_UnitType->currentIndex();
        c->setUnitType(position);
        // CategoryDefaultUnit is asked for positions 0 to 11 only; for others, such as -1 for an
        // empty choice, the three units keep their values. Otherwise all three take the category's
        // default, even when the user edited nothing but the tag.
        if (position < 0 || position > 11) return;
        c->setDeviceUnit(CategoryDefaultUnit(position));
        c->setOutputUnit(CategoryDefaultUnit(position));
        c->setDefaultUnit(CategoryDefaultUnit(position));
    } else {
        // The position in cbo_UnitType is not read here, so a choice left in the disabled list has
        // no effect.
        c->setUnitEnable(false);
        c->setUnitType(None);
        c->setDeviceUnit(52);
        c->setOutputUnit(52);
        c->setDefaultUnit(52);
    }
}

}  // namespace hv::widgetpack
