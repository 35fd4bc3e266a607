#include "gdx/pages/rows.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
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
#include "gdx/core/language.h"
#include "gdx/core/ui/forms.h"

namespace gdx::pages {

namespace w = hv::widgetpack;

void Into::FailType(QObject* o, const char* wanted) {
    throw std::logic_error("row " + o->objectName().toStdString() + " builds " +
                           o->metaObject()->className() + ", its member is " + wanted);
}

void FailChild(const QObject* form, const char* name) {
    throw GdxError(438, "Object doesn't support this property or method (" +
                            form->objectName().toStdString() + "." + name + ")");
}

namespace {

QWidget* BuildBound(QWidget* parent, const PageRow& r) {
    const char* max = r.maxVersions;
    switch (r.kind) {
        case Ctl::Text:
        case Ctl::Number: {
            const bool number = r.kind == Ctl::Number;
            auto* c = Widget<w::ctx_GDXTextBox>(parent, r.name, r.tag, r.families, r.versions, max);
            c->setProperty("UnitType", number ? r.unitType : kUnitNone);
            if (r.unit != 0) {
                c->setProperty("DeviceUnit", r.unit);
                c->setProperty("OutputUnit", r.unit);
                c->setProperty("DefaultUnit", r.unit);
            }
            c->setProperty("EntryType",
                           number ? w::ctx_GDXTextBox::Numeric : w::ctx_GDXTextBox::Text);
            if (r.digits > 0) c->setProperty("NumberOfDigits", r.digits);
            if (r.length > 0) c->setProperty("MaxLength", r.length);
            if (r.min) c->setProperty("MinValue", *r.min);
            if (r.max) c->setProperty("MaxValue", *r.max);
            c->setProperty("RegisterType", (r.flags & kRowInput) ? 1 : 0);
            return c;
        }
        case Ctl::Combo:
            return Widget<w::ctx_GDXComboBox>(parent, r.name, r.tag, r.families, r.versions, max);
        case Ctl::List:
            return Widget<w::ctx_GDXListBox>(parent, r.name, r.tag, r.families, r.versions, max);
        case Ctl::Check: {
            auto* c =
                Widget<w::ctx_GDXCheckBox>(parent, r.name, r.tag, r.families, r.versions, max);
            if (r.bit >= 0) c->setBitFieldEntryIndex(short(r.bit));
            if (r.key) c->setProperty("Tag", r.key);
            return c;
        }
        case Ctl::Option: {
            auto* c =
                Widget<w::ctx_GDXOptionButton>(parent, r.name, r.tag, r.families, r.versions, max);
            c->setEnumEntryValue(r.value);
            return c;
        }
        case Ctl::Label:
            return Widget<w::ctx_GDXLabel>(parent, r.name, r.tag, r.families, r.versions, max);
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
            if (r.key) b->setProperty("Tag", r.key);
            return b;
        }
        case Ctl::Frame: {
            auto* f = new QGroupBox(r.key ? AppQ(r.key) : QString(), parent);
            f->setObjectName(r.name);
            if (r.key) f->setProperty("Tag", r.key);
            if (r.flags & kRowStacked)
                new QVBoxLayout(f);
            else
                new QFormLayout(f);
            return f;
        }
        case Ctl::Picture: {
            auto* l = new QLabel(parent);
            l->setObjectName(r.name);
            return l;
        }
        default:
            return nullptr;
    }
}

void Place(QLayout* into, QWidget* beside, QWidget* c) {
    auto* form = qobject_cast<QFormLayout*>(into);
    if (form && beside)
        form->addRow(beside, c);
    else if (form)
        form->addRow(c);
    else {
        if (beside) into->addWidget(beside);
        into->addWidget(c);
    }
}

}  // namespace

std::vector<QWidget*> BuildRows(QWidget* container, QLayout* layout,
                                std::span<const PageRow> rows) {
    std::map<std::string, QGroupBox*> frames;
    std::vector<QWidget*> built;
    built.reserve(rows.size());
    for (const PageRow& r : rows) {
        QWidget* parent = container;
        QLayout* into = layout;
        if (r.in) {
            const auto f = frames.find(r.in);
            if (f == frames.end())
                throw std::logic_error(std::string("row ") + r.name + " goes into " + r.in +
                                       ", which no earlier row builds");
            parent = f->second;
            into = f->second->layout();
        }
        QWidget* c = BuildBound(parent, r);
        if (!c) c = BuildPlain(parent, r);
        if (r.kind == Ctl::Frame) frames[r.name] = static_cast<QGroupBox*>(c);
        if (r.flags & kRowReadOnly)
            if (auto* b = qobject_cast<w::ctx_GDXTextBox*>(c)) b->setProperty("ReadOnly", true);
        QWidget* beside = nullptr;
        if (r.label && r.caption)
            beside = Caption(parent, r.label, r.caption);
        else if (r.label)
            beside = Widget<w::ctx_GDXLabel>(parent, r.label, r.tag, r.families,
                                             r.labelVersions ? r.labelVersions : r.versions,
                                             r.maxVersions);
        if (r.flags & kRowHidden) {
            c->hide();
            if (beside) beside->hide();
        } else if (!(r.flags & kRowUnplaced) && into) {
            Place(into, beside, c);
        }
        r.into(c);
        built.push_back(c);
    }
    return built;
}

}  // namespace gdx::pages
