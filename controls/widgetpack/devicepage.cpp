/*
 * Builds the "Device" dialogs that edit a bound control's properties by name. PropertyPageFor
 * picks a page class from the control's type, Open creates it and loads the control through
 * SelectionChanged, and the dialog's buttons send the fields back through ApplyChanges. The
 * constructor of the base creates the fields without a parent and each page's constructor then
 * hands them to Arrange, which puts them under the dialog. An optional field the page did not ask
 * for stays null, and that null is what the load and write steps test. Errors travel as codes,
 * with 0 for success, and the first failure ends the pass.
 */
#include "controls/widgetpack/devicepage.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/common.h"
#include "controls/widgetpack/controlkit.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/listbox.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/slider.h"
#include "controls/widgetpack/textbox.h"
#include "controls/widgetpack/textbox_page.h"
#include "controls/widgetpack/updown.h"

namespace hv::widgetpack {
namespace {

// Indexed by unit category, in the same order as the names in UnitCategoryNames, so an entry added
// to one must be added to the other at the same position. The last entry equals kNoneUnit.
constexpr int kCategoryUnit[12] = {0, 8, 15, 20, 32, 33, 36, 37, 38, 42, 46, 52};
constexpr int kNoneUnit = 52;
constexpr int kFieldHeight = 315;  // twips
constexpr std::int32_t kErrNoSuchProperty = 438;

// Hands back the pointer it was given in its own type, so a field can be created, named and stored
// in one expression. The name matters beyond debugging, because Arrange finds the caption by it.
template <class W>
W* Field(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    w->setFixedHeight(Px(kFieldHeight));
    return w;
}

// A property read by name as a late-bound host does: 438 for a name the control lacks.
std::int32_t Read(const QObject* c, const char* name, QVariant& out) {
    out = c->property(name);
    return out.isValid() ? 0 : kErrNoSuchProperty;
}

// The list position of a code, or -1 (nothing selected) for a code the list has no item for.
int Position(const QComboBox* list, int code) {
    return code >= 0 && code < list->count() ? code : -1;
}

}  // namespace

QStringList UnitCategoryNames() {
    return {"Length",
            "Velocity",
            "Temperature",
            "Volume",
            "Pressure",
            "Volumetric Flow",
            "Electric Potential",
            "Current",
            "Time",
            "Frequency",
            "Others",
            "None"};
}

// Category 3 gives 20. A code outside 0 to 11, such as -1 or 12, gives kNoneUnit instead of
// reading past the table.
int CategoryDefaultUnit(int unitType) {
    if (unitType < 0 || unitType >= static_cast<int>(std::size(kCategoryUnit))) return kNoneUnit;
    return kCategoryUnit[unitType];
}

// The lists are filled before their signals are connected, so building the page does not count as
// an edit. chk_UnitEnable and cbo_UnitType are created together, which is why later code can test
// one and use the other.
prp_DevicePage::prp_DevicePage(const char* name, int optionalFields, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QLatin1String(name));
    setWindowTitle(QStringLiteral("Device"));
    txt_DeviceTag = Field(new QLineEdit, "txt_DeviceTag");
    cbo_RegisterType = Field(new QComboBox, "cbo_RegisterType");
    txt_DeviceType = Field(new QLineEdit, "txt_DeviceType");
    txt_MinVersion = Field(new QLineEdit, "txt_MinVersion");
    txt_MaxVersion = Field(new QLineEdit, "txt_MaxVersion");
    const auto mark = [this] { m_changed = true; };
    if (optionalFields & kIconField) {
        chk_IconEnable = Field(new QCheckBox(QStringLiteral("Icon Enable")), "chk_IconEnable");
        connect(chk_IconEnable, &QCheckBox::toggled, this, mark);
    }
    if (optionalFields & kUnitFields) {
        chk_UnitEnable = Field(new QCheckBox(QStringLiteral("Unit Enable")), "chk_UnitEnable");
        cbo_UnitType = Field(new QComboBox, "cbo_UnitType");
        cbo_UnitType->clear();
        cbo_UnitType->addItems(UnitCategoryNames());
        cbo_UnitType->setCurrentIndex(0);
        connect(cbo_UnitType, &QComboBox::currentIndexChanged, this, mark);
        // Switching units off only greys the category list; its selection stays and is shown again
        // when the box is ticked.
        connect(chk_UnitEnable, &QCheckBox::toggled, this, [this](bool on) {
            cbo_UnitType->setEnabled(on);
            m_changed = true;
        });
    }
    cbo_RegisterType->clear();
    cbo_RegisterType->addItems({"Holding", "Input"});
    connect(cbo_RegisterType, &QComboBox::currentIndexChanged, this, mark);
    for (QLineEdit* t : {txt_DeviceTag, txt_DeviceType, txt_MinVersion, txt_MaxVersion})
        connect(t, &QLineEdit::textChanged, this, mark);
    m_changed = false;
}

// Every field the constructor created has to appear in one of the two columns: the layouts are
// what give the fields their parent, and with it their place on the dialog and their deletion
// along with it.
void prp_DevicePage::Arrange(std::initializer_list<QWidget*> left,
                             std::initializer_list<QWidget*> right) {
    static const std::pair<const char*, const char*> kCaptions[] = {
        {"txt_DeviceTag", "Device Tag"},
        {"cbo_RegisterType", "Register Type"},
        {"txt_DeviceType", "Device Types Supported"},
        {"txt_MinVersion", "Device Min Versions"},
        {"txt_MaxVersion", "Device Max Versions"},
        {"cbo_UnitType", "Unit Type"}};
    auto column = [](std::initializer_list<QWidget*> fields) {
        auto* c = new QVBoxLayout;
        for (QWidget* f : fields) {
            // A field whose name is not in kCaptions gets no label, which is how the check boxes
            // pass through.
            for (auto [field, caption] : kCaptions)
                if (f->objectName() == QLatin1String(field))
                    c->addWidget(new QLabel(QLatin1String(caption)));
            c->addWidget(f);
        }
        c->addStretch();
        return c;
    };
    auto* columns = new QHBoxLayout;
    columns->addLayout(column(left));
    columns->addLayout(column(right));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::Apply);
    auto* all = new QVBoxLayout(this);
    all->addLayout(columns);
    all->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (ApplyChanges() != 0) return;  // the page stays open on the control's error
        m_changed = false;
        accept();
    });
    // Cancel only closes the page. Values written earlier with Apply stay in the control.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] {
        if (ApplyChanges() == 0) m_changed = false;
    });
}

// Fields are filled one property at a time, so after an error the earlier ones show the new
// control and the later ones keep their old content. An empty selection leaves all fields as they
// were. Filling uses the same signals as typing and can therefore set m_changed.
std::int32_t prp_DevicePage::SelectionChanged(const QList<ctx_BoundFrame*>& selected) {
    // Stored before the reads, so ApplyChanges writes to this selection even when a read fails.
    // The page keeps bare pointers and does not own the controls.
    m_selected = selected;
    if (selected.isEmpty()) return 0;
    const QObject* c = selected.first();
    QVariant v;
    for (auto [name, text] : {std::pair{"DeviceTypeSupported", txt_DeviceType},
                              {"DeviceMinVersionSupported", txt_MinVersion},
                              {"DeviceMaxVersionSupported", txt_MaxVersion}}) {
        if (const std::int32_t rc = Read(c, name, v)) return rc;
        text->setText(v.toString());
    }
    if (cbo_UnitType) {
        if (const std::int32_t rc = Read(c, "UnitType", v)) return rc;
        cbo_UnitType->setCurrentIndex(Position(cbo_UnitType, v.toInt()));
    }
    if (const std::int32_t rc = Read(c, "RegisterType", v)) return rc;
    cbo_RegisterType->setCurrentIndex(Position(cbo_RegisterType, v.toInt()));
    if (const std::int32_t rc = Read(c, "DeviceTag", v)) return rc;
    txt_DeviceTag->setText(v.toString());
    if (chk_IconEnable) {
        if (const std::int32_t rc = Read(c, "IconEnable", v)) return rc;
        chk_IconEnable->setChecked(v.toBool());
    }
    if (chk_UnitEnable) {
        if (const std::int32_t rc = Read(c, "UnitEnable", v)) return rc;
        chk_UnitEnable->setChecked(v.toBool());
        // Set directly because toggled fires only when the state changes: a box that is already
        // clear and is loaded with false sends no signal, and the list would stay enabled.
        cbo_UnitType->setEnabled(v.toBool());
    }
    return 0;
}

// Stops at the first error without undoing the writes before it. If "RegisterType" fails, the
// supported type and the versions are already in the control, while the tag, icon and unit values
// are not. With nothing selected it reports success, so OK still closes the page.
std::int32_t prp_DevicePage::ApplyChanges() {
    if (m_selected.isEmpty()) return 0;
    ctx_BoundFrame* c = m_selected.first();
    for (auto [name, text] : {std::pair{"DeviceTypeSupported", txt_DeviceType},
                              {"DeviceMinVersionSupported", txt_MinVersion},
                              {"DeviceMaxVersionSupported", txt_MaxVersion}})
        if (const std::int32_t rc = SetControlProperty(c, name, text->text())) return rc;
    // A register type the list could not show is kept rather than overwritten with -1.
    if (const int position = cbo_RegisterType->currentIndex(); position >= 0)
        if (const std::int32_t rc =
                SetControlProperty(c, "RegisterType", static_cast<short>(position)))
            return rc;
    if (const std::int32_t rc = SetControlProperty(c, "DeviceTag", txt_DeviceTag->text()))
        return rc;
    if (chk_IconEnable)
        if (const std::int32_t rc =
                SetControlProperty(c, "IconEnable", chk_IconEnable->isChecked()))
            return rc;
    // The units go last because ApplyUnits makes several dependent writes of its own.
    return chk_UnitEnable ? ApplyUnits(c) : 0;
}

// Ticked with category 3 selected, it writes UnitType 3 and then 20 to DeviceUnit, OutputUnit and
// DefaultUnit. Unticked, it writes the None category and its unit whatever the greyed list shows,
// so the control's former units are replaced.
std::int32_t prp_DevicePage::ApplyUnits(ctx_BoundFrame* c) {
    const bool enabled = chk_UnitEnable->isChecked();
    if (const std::int32_t rc = SetControlProperty(c, "UnitEnable", enabled)) return rc;
    int unitType = UNIT_TYPE::None;
    if (enabled) {
        unitType = cbo_UnitType->currentIndex();
        // A category the list could not show (nothing selected) is kept, and so are the units.
        if (unitType < 0) return 0;
    }
    const int unit = CategoryDefaultUnit(unitType);
    for (auto [name, value] : {std::pair{"UnitType", unitType},
                               {"DeviceUnit", unit},
                               {"OutputUnit", unit},
                               {"DefaultUnit", unit}})
        if (const std::int32_t rc = SetControlProperty(c, name, value)) return rc;
    return 0;
}

prp_GDXOtherControls::prp_GDXOtherControls(QWidget* parent)
    : prp_DevicePage("prp_GDXOtherControls", kIconField, parent) {
    Arrange({txt_DeviceTag, cbo_RegisterType, chk_IconEnable},
            {txt_DeviceType, txt_MinVersion, txt_MaxVersion});
}

prp_GDXImage::prp_GDXImage(QWidget* parent) : prp_DevicePage("prp_GDXImage", 0, parent) {
    Arrange({txt_DeviceTag, cbo_RegisterType}, {txt_DeviceType, txt_MinVersion, txt_MaxVersion});
}

prp_GDXUpDSldDevice::prp_GDXUpDSldDevice(QWidget* parent)
    : prp_DevicePage("prp_GDXUpDSldDevice", kIconField | kUnitFields, parent) {
    Arrange({txt_DeviceTag, txt_DeviceType, txt_MinVersion, txt_MaxVersion},
            {cbo_RegisterType, cbo_UnitType, chk_UnitEnable, chk_IconEnable});
}

namespace {

// Loads the page before handing it over, but does not show it. Page must derive from
// prp_DevicePage and take the parent as its only argument.
template <class Page>
QDialog* Open(ctx_BoundFrame* control, QWidget* parent) {
    auto* page = new Page(parent);
    page->SelectionChanged({control});
    return page;
}

}  // namespace

// A null control matches none of the casts and gives nullptr, like a control without a page. The
// text box builds its own page, so that branch does not go through Open.
QDialog* PropertyPageFor(ctx_BoundFrame* control, QWidget* parent) {
    if (qobject_cast<ctx_GDXLabel*>(control) || qobject_cast<ctx_GDXComboBox*>(control) ||
        qobject_cast<ctx_GDXListBox*>(control) || qobject_cast<ctx_GDXCheckBox*>(control) ||
        qobject_cast<ctx_GDXOptionButton*>(control))
        return Open<prp_GDXOtherControls>(control, parent);
    if (qobject_cast<ctx_GDXImage*>(control)) return Open<prp_GDXImage>(control, parent);
    if (qobject_cast<ctx_GDXUpDown*>(control) || qobject_cast<ctx_GDXSlider*>(control))
        return Open<prp_GDXUpDSldDevice>(control, parent);
    if (auto* box = qobject_cast<ctx_GDXTextBox*>(control)) return box->PropertyPage(parent);
    return nullptr;
}

}  // namespace hv::widgetpack
