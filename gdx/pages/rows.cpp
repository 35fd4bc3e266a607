/*
 * Turns a table of PageRow entries into live widgets, laid out and handed to the page's members in
 * one pass. BuildRows walks the table in order: BuildBound makes the register-backed controls,
 * BuildPlain the Qt ones, and the result then gets its label, is placed according to the layout it
 * meets, and goes to the row's Into. Frames and unplaced labels are remembered by name on the way,
 * so a row can refer just to rows above it. BuildButtonLine reuses the same pass without a layout,
 * while PlaceNotesBelow and ShowDateExample finish a form that already stands.
 */
#include "gdx/pages/rows.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/listbox.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/slider.h"
#include "controls/widgetpack/textbox.h"
#include "controls/widgetpack/updown.h"
#include "gdx/binding/dates.h"
#include "gdx/core/language.h"
#include "gdx/core/registerkind.h"
#include "gdx/core/ui/forms.h"

namespace gdx::pages {

namespace w = hv::widgetpack;

// Reached from Into's setter when the built object does not cast to the member's type. The message
// gives the row's name, the class that was built and the class the member wants, so a wrong kind
// in the table can be traced to its row.
void Into::FailType(QObject* o, const char* wanted) {
    throw std::logic_error("row " + o->objectName().toStdString() + " builds " +
                           o->metaObject()->className() + ", its member is " + wanted);
}

void FailChild(const QObject* form, const char* name) {
    throw GdxError(438, "Object doesn't support this property or method (" +
                            form->objectName().toStdString() + "." + name + ")");
}

namespace {

int KindOf(const PageRow& r) {
    return KindCode((r.flags & kRowInput) ? RegisterKind::Input : RegisterKind::Holding);
}

// Returns null for a kind without a register-backed control, and BuildRows takes that as the sign
// to try BuildPlain. A new bound kind needs a case here and a class derived from ctx_BoundFrame,
// since BuildRows tests for that base.
QWidget* BuildBound(QWidget* parent, const PageRow& r) {
    const char* max = r.maxVersions;
    switch (r.kind) {
        case Ctl::Text:
        case Ctl::Number: {
            const bool number = r.kind == Ctl::Number;
            auto* c = Widget<w::ctx_GDXTextBox>(parent, r.name, r.tag, r.families, r.versions, max);
            // A Text row gets kUnitNone, whatever unitType the row carries.
            c->setUnitType(number ? r.unitType : kUnitNone);
            // unit, min and max are optionals, so these tests ask whether a value was given, not
            // whether it is zero: a unit of 0 or a minimum of 0 is applied. digits and length are
            // plain ints, and there 0 leaves the widget's own setting alone.
            if (r.unit) {
                c->setDeviceUnit(*r.unit);
                c->setOutputUnit(*r.unit);
                c->setDefaultUnit(*r.unit);
            }
            c->setEntryType(number ? w::ctx_GDXTextBox::Numeric : w::ctx_GDXTextBox::Text);
            if (r.digits > 0) c->setNumberOfDigits(short(r.digits));
            if (r.length > 0) c->setMaxLength(short(r.length));
            if (r.min) c->setMinValue(*r.min);
            if (r.max) c->setMaxValue(*r.max);
            if (r.unitCaption) c->setUnitLabelCaption(r.unitCaption);
            c->setRegisterType(KindOf(r));
            return c;
        }
        case Ctl::Combo:
            return Widget<w::ctx_GDXComboBox>(parent, r.name, r.tag, r.families, r.versions, max);
        case Ctl::List:
            return Widget<w::ctx_GDXListBox>(parent, r.name, r.tag, r.families, r.versions, max);
        case Ctl::Check: {
            auto* c =
                Widget<w::ctx_GDXCheckBox>(parent, r.name, r.tag, r.families, r.versions, max);
            // Entry 0 is a real bit, hence the test against the default of -1 and not against
            // zero.
            if (r.bit >= 0) c->setBitFieldEntryIndex(short(r.bit));
            return c;
        }
        case Ctl::Option: {
            auto* c =
                Widget<w::ctx_GDXOptionButton>(parent, r.name, r.tag, r.families, r.versions, max);
            c->setEnumEntryValue(r.value);
            return c;
        }
        case Ctl::Label: {
            auto* c = Widget<w::ctx_GDXLabel>(parent, r.name, r.tag, r.families, r.versions, max);
            if (r.key) SetLanguageKey(c, r.key);
            // Without a register nothing names it but its key.
            if (r.key && !*r.tag) c->setLabelCaption(AppQ(r.key));
            return c;
        }
        case Ctl::Slider:
            return Widget<w::ctx_GDXSlider>(parent, r.name, r.tag, r.families, r.versions, max);
        case Ctl::UpDown:
            return Widget<w::ctx_GDXUpDown>(parent, r.name, r.tag, r.families, r.versions, max);
        case Ctl::Image:
            return Widget<w::ctx_GDXImage>(parent, r.name, r.tag, r.families, r.versions, max);
        default:
            return nullptr;
    }
}

QWidget* BuildPlain(QWidget* parent, const PageRow& r) {
    switch (r.kind) {
        case Ctl::Caption:
            return Caption(parent, r.name, r.key);
        case Ctl::Button: {
            auto* b = new QPushButton(r.key ? AppQ(r.key) : QString(), parent);
            b->setObjectName(r.name);
            if (r.key) SetLanguageKey(b, r.key);
            return b;
        }
        case Ctl::Frame: {
            if (r.flags & kRowPanel) {
                auto* p = new QFrame(parent);
                p->setObjectName(r.name);
                if (r.key) SetLanguageKey(p, r.key);
                new QFormLayout(p);
                return p;
            }
            auto* f = new QGroupBox(r.key ? AppQ(r.key) : QString(), parent);
            f->setObjectName(r.name);
            if (r.key) SetLanguageKey(f, r.key);
            // Rows naming this frame are placed through its layout, so the choice made here
            // decides how they stand later. With kRowOwnLayout the frame has none, layout() gives
            // null, and BuildRows leaves those rows unplaced.
            if (r.flags & (kRowColumn | kRowStacked))
                new QVBoxLayout(f);
            else if (!(r.flags & kRowOwnLayout))
                new QFormLayout(f);
            return f;
        }
        case Ctl::Picture: {
            auto* l = new QLabel(parent);
            l->setObjectName(r.name);
            return l;
        }
        case Ctl::Entry: {
            auto* e = new QLineEdit(parent);
            e->setObjectName(r.name);
            e->setReadOnly((r.flags & kRowReadOnly) != 0);
            return e;
        }
        default:
            return nullptr;
    }
}

// Into a column frame: alone, or on a line with its label on the left.
void PlaceInColumn(QWidget* c, QWidget* beside, QVBoxLayout* column) {
    if (beside) {
        auto* line = new QHBoxLayout;
        line->addWidget(beside);
        line->addWidget(c);
        column->addLayout(line);
    } else {
        column->addWidget(c);
    }
}

// Into a layout other than a form's: the label, then the control.
void PlaceInBox(QLayout* into, QWidget* beside, QWidget* c) {
    if (beside) into->addWidget(beside);
    into->addWidget(c);
}

}  // namespace

std::vector<QWidget*> BuildRows(QWidget* container, QLayout* layout,
                                std::span<const PageRow> rows) {
    // Keyed by row name: a later frame of the same name replaces the earlier one as the target of
    // `in`.
    std::map<std::string, QWidget*> frames;
    std::set<std::string> columns;           // frames whose rows put their label on the left
    std::map<std::string, QWidget*> labels;  // unplaced Label rows, waiting for their control
    std::vector<QWidget*> built;
    built.reserve(rows.size());
    // The open line of rows placed beside each other, and the form it belongs to.
    QHBoxLayout* line = nullptr;
    QFormLayout* lineForm = nullptr;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const PageRow& r = rows[k];
        QWidget* parent = container;
        QLayout* into = layout;
        bool column = false;
        if (r.in) {
            const auto f = frames.find(r.in);
            if (f == frames.end())
                throw std::logic_error(std::string("row ") + r.name + " goes into " + r.in +
                                       ", which no earlier row builds");
            parent = f->second;
            into = f->second->layout();
            column = columns.count(f->first) > 0;
        }
        QWidget* c = BuildBound(parent, r);
        // BuildBound's null fails this cast too, which sends the plain kinds to BuildPlain.
        if (auto* bound = qobject_cast<w::ctx_BoundFrame*>(c)) {
            if (r.key) SetLanguageKey(bound, r.key);
            if (r.flags & kRowInput) bound->setRegisterType(KindOf(r));
        } else {
            c = BuildPlain(parent, r);
        }
        if (r.kind == Ctl::Frame) frames[r.name] = c;
        // A kRowStacked frame also has a vertical layout but is left out of this set, so its rows
        // reach PlaceInBox, which puts the label above the control.
        if (r.kind == Ctl::Frame && (r.flags & kRowColumn)) columns.insert(r.name);
        if (r.kind == Ctl::Label && (r.flags & kRowUnplaced)) labels[r.name] = c;
        if (r.flags & kRowReadOnly)
            if (auto* b = qobject_cast<w::ctx_GDXTextBox*>(c)) b->setReadOnly(true);
        QWidget* beside = nullptr;
        // The null test comes first because a std::string key cannot be made from a null pointer.
        const auto declared = r.label ? labels.find(r.label) : labels.end();
        if (r.label && r.caption) {
            beside = Caption(parent, r.label, r.caption);
        } else if (declared != labels.end()) {
            beside = declared->second;
            // A declared label serves one control. A second row naming it finds nothing here and
            // gets a new bound label of its own.
            labels.erase(declared);
        } else if (r.label) {
            auto* label = Widget<w::ctx_GDXLabel>(parent, r.label, r.tag, r.families,
                                                  r.labelVersions ? r.labelVersions : r.versions,
                                                  r.maxVersions);
            if (r.flags & kRowInput) label->setRegisterType(KindOf(r));
            beside = label;
        }
        if (r.flags & kRowHidden) {
            c->hide();
            if (beside) beside->hide();
        } else if (r.flags & kRowUnplaced || !into) {
            // The page places it.
        } else if (column) {
            PlaceInColumn(c, beside, static_cast<QVBoxLayout*>(into));
        } else if (auto* form = qobject_cast<QFormLayout*>(into)) {
            // Three rows A, B and C, with kRowBeside on B and C, share one form row: A sees B's
            // flag and opens the line, then B and C are added to it. The next placed form row
            // without the flag replaces `line`, which ends the sharing. The form is compared as
            // well, so a row in another frame cannot join.
            if ((r.flags & kRowBeside) && line && lineForm == form) {
                line->addWidget(c);
            } else {
                // The line has to exist before A is added to the form, so the decision looks one
                // row ahead in the table.
                const bool opens = k + 1 < rows.size() && (rows[k + 1].flags & kRowBeside);
                line = opens ? new QHBoxLayout : nullptr;
                lineForm = form;
                if (line) line->addWidget(c);
                if (beside && line)
                    form->addRow(beside, line);
                else if (beside)
                    form->addRow(beside, c);
                else if (line)
                    form->addRow(line);
                else
                    form->addRow(c);
            }
        } else {
            PlaceInBox(into, beside, c);
        }
        // Hidden after placing, so the control keeps its position in the layout and the page just
        // has to show it.
        if ((r.flags & kRowShownLater) && !(r.flags & kRowHidden)) {
            c->hide();
            if (beside) beside->hide();
        }
        // Runs for hidden and unplaced rows too, so their members are set as well. A row without a
        // target does nothing here, and a wrong type throws.
        r.into(c);
        if (beside) {
            r.labelInto(beside);
            // A refused store names the entry by this label.
            c->setProperty("FieldLabel", QVariant::fromValue<QObject*>(beside));
        }
        built.push_back(c);
    }
    return built;
}

void ShowDateExample(QLabel* note) {
    if (!note) return;
    // Its text is made here: a load of the page's texts must not put back the bare "%s".
    SetLanguageKey(note, QString());
    note->setText(Q(cls_Language::fc_SubstituteValuesInString(
        AppText("APPID_FRMGENERAL_TABTAG_DATEEG"), {S(binding::ExampleDate())})));
}

void PlaceNotesBelow(QFormLayout* form,
                     std::initializer_list<std::pair<QWidget*, QWidget*>> entryAndNote) {
    // The position is looked up afresh for each pair, because every inserted note moves the rows
    // below it down by one. An entry in row 3 gets its note in row 4, and an entry formerly in row
    // 4 is then found in row 5.
    for (auto [entry, note] : entryAndNote) {
        int row = -1;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(entry, &row, &role);
        // getWidgetPosition gives row -1 for a widget that is not in the form, and its note is
        // then not inserted.
        if (note && row >= 0) form->insertRow(row + 1, QString(), note);
    }
}

std::vector<QWidget*> BuildButtonLine(QWidget* container, QBoxLayout* column,
                                      std::initializer_list<PageRow> rows) {
    auto* line = new QHBoxLayout;
    column->addLayout(line);
    // The stretch goes in ahead of the buttons and takes up the spare width, which pushes them to
    // the right.
    line->addStretch();
    // With no layout BuildRows creates the buttons but places none. The loop then adds them in
    // table order, left to right.
    std::vector<QWidget*> built = BuildRows(container, nullptr, rows);
    for (QWidget* b : built) line->addWidget(b);
    return built;
}

}  // namespace gdx::pages
