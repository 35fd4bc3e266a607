#include "gdx/pages/pagekit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

#include "controls/widgetpack/frame.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/binding.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/registerkind.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/units.h"
#include "gdx/model/versions.h"
#include "gdx/model/videvice.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

namespace w = hv::widgetpack;

std::string Lower(std::string s) {
    return hv::forms::LCase(s);
}
std::string Upper(std::string s) {
    return hv::forms::UCase(s);
}

bool AtLeast(const std::string& version, const char* reference) {
    return gfl_VersionComp(version, reference) >= 0;
}

void Bind(w::ctx_BoundFrame* c, const char* name, const char* tag, const char* types,
          const char* min, const char* max) {
    c->setObjectName(name);
    c->setDeviceTag(tag);
    c->setDeviceTypeSupported(types);
    c->setDeviceMinVersionSupported(min);
    c->setDeviceMaxVersionSupported(max);
}

w::ctx_GDXTextBox* Text(QWidget* parent, const char* name, const char* tag, const char* types,
                        const char* min, int unit, int digits, int length, int unitType, bool input,
                        const char* max) {
    auto* c = new w::ctx_GDXTextBox(parent);
    c->InitProperties();
    Bind(c, name, tag, types, min, max);
    c->setUnitType(unitType);
    c->setDeviceUnit(unit);
    c->setOutputUnit(unit);
    c->setDefaultUnit(unit);
    c->setEntryType(unitType == kUnitNone ? w::ctx_GDXTextBox::Text : w::ctx_GDXTextBox::Numeric);
    if (digits > 0) c->setNumberOfDigits(short(digits));
    if (length > 0) c->setMaxLength(short(length));
    c->setRegisterType(KindCode(input ? RegisterKind::Input : RegisterKind::Holding));
    return c;
}

binding::MultiControlTag TagRecord(cls_VIDevice& device, const std::string& tag, std::int32_t kind,
                                   binding::ControlList controls, const QObject* support) {
    binding::MultiControlTag r;
    r.DeviceTag = tag;
    r.RegisterType = kind;
    r.DeviceTagNotFound = device.fb_GetDeviceTagStatus(tag, kind);
    if (!support && !controls.empty()) support = controls.front();
    if (support) {
        r.DeviceTypeNotSupported = binding::Get(support, "DeviceTypeNotSupported").toBool();
        r.DeviceVerNotSupported = binding::Get(support, "DeviceVerNotSupported").toBool();
    }
    r.Controls = std::move(controls);
    return r;
}

QLabel* Caption(QWidget* parent, const char* name, const char* key) {
    auto* l = new QLabel(AppQ(key), parent);
    l->setObjectName(name);
    SetLanguageKey(l, key);
    return l;
}

void AsInfoText(QLabel* l) {
    l->setWordWrap(true);
    l->setFrameShape(QFrame::NoFrame);
}

QGroupBox* Box(QWidget* parent, const char* name, const char* key) {
    auto* f = new QGroupBox(AppQ(key), parent);
    f->setObjectName(name);
    SetLanguageKey(f, key);
    new QVBoxLayout(f);
    return f;
}

void Add(QWidget* box, std::initializer_list<QWidget*> widgets) {
    for (QWidget* x : widgets) box->layout()->addWidget(x);
}

void StoreDateEntry(w::ctx_GDXTextBox* entry) {
    std::vector<binding::MultiControlTag> none;
    const QVariant typed = entry->OutputValue();
    const auto when =
        entry->DataModified() && !entry->InvalidEntry() ? ReadDate(typed) : std::nullopt;
    if (when) entry->setModifiedValue(*when);
    binding::gfla_StoreSmartControls({entry}, {}, none);
    if (when && entry->OutputValue() == QVariant(*when)) entry->setModifiedValue(typed);
}

namespace {

class PictureClicks : public QObject {
public:
    PictureClicks(QLabel* picture, std::function<void()> click)
        : QObject(picture), m_click(std::move(click)) {
        picture->setMouseTracking(true);
        picture->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* picture = static_cast<QWidget*>(watched);
        if (e->type() == QEvent::MouseMove) {
            picture->setCursor(Qt::WhatsThisCursor);
        } else if (e->type() == QEvent::MouseButtonRelease) {
            picture->unsetCursor();
            if (m_click) m_click();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_click;
};

}  // namespace

void StatusPicture(QLabel* picture, std::function<void()> click) {
    // A picture the page gave none shows the warning mark, at the size of a text line.
    if (picture->pixmap().isNull()) {
        const int size = picture->fontMetrics().height();
        picture->setText(QString());
        picture->setPixmap(
            picture->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    }
    new PictureClicks(picture, std::move(click));
}

void ExplainStatus(const std::string& text, const std::string& title) {
    gfl_ShellMsgBox(text + "\r\n", kStyleExclamation, title);
}

std::int32_t Whole(double v) {
    return std::isfinite(v) && v >= -2147483648.0 && v <= 2147483647.0 ? std::int32_t(v) : 0;
}

std::int32_t Val(const QString& s) {
    return Whole(std::round(hv::forms::Val(s.toStdString())));
}

void gs_MatchDisplayUnits(cls_VIDevice& d, const std::vector<std::pair<QObject*, int>>& combos) {
    auto& settings = *Ctx().o_AppSettings;
    if (!settings.AutoMatchUnits() || Upper(d.Protocol()) != "HART") return;
    for (auto [c, kind] : combos) {
        const EntryTable e = d.ft_GetEnumEntries(binding::Reg(c).Tag(), 0);
        std::string name;
        const int value = binding::Get(c, "ModifiedValue").toInt();
        for (int i = 0; i < e.count && i < 32; ++i)
            if (e.values[std::size_t(i)] == value) {
                name = e.names[std::size_t(i)];
                break;
            }
        bool notMatched = false;
        gs_AutoMatchUnits(kind, name, notMatched);
    }
    settings.s_RaiseEventOutputUnitChange();
}

void StepAddressBox(QLineEdit* box, double low, double high, bool up) {
    const std::string text = box->text().toStdString();
    if (!gfv_IsValidNumber(text)) return box->setText("0");
    const double v = hv::forms::Val(text);
    if (up && v < high) box->setText(QString::number(v + 1));
    if (!up && v > low) box->setText(QString::number(v - 1));
}

bool Supported(const QObject* c) {
    // Plain widgets (buttons, boxes) have no support lists and are always supported.
    const auto* b = qobject_cast<const w::ctx_BoundFrame*>(c);
    return !b || (!b->DeviceTypeNotSupported() && !b->DeviceVerNotSupported());
}

void HideFramesWithoutSupportedControls(QWidget* form) {
    for (QGroupBox* box : form->findChildren<QGroupBox*>()) {
        bool bound = false, kept = false;
        for (QWidget* w : box->findChildren<QWidget*>()) {
            // The inner controls of a bound control follow its support.
            bool inner = false;
            for (QWidget* p = w->parentWidget(); p && p != box && !inner; p = p->parentWidget())
                inner = qobject_cast<hv::widgetpack::ctx_BoundFrame*>(p) != nullptr;
            if (inner) continue;
            if (qobject_cast<hv::widgetpack::ctx_BoundFrame*>(w)) {
                bound = true;
                kept = kept || Supported(w);
            } else if (const auto* line = qobject_cast<QLineEdit*>(w)) {
                // A read-only box only shows what the bound controls give it.
                kept = !line->isReadOnly();
            } else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                       qobject_cast<QComboBox*>(w)) {
                kept = true;
            }
            if (kept) break;
        }
        if (bound && !kept) box->hide();
    }
}

void HideFormRowsOfUnsupportedControls(QWidget* form) {
    // Kept on the field, so that a row is shown again for a device that has its control, and
    // a row the page hides itself is left to the page.
    static const char* kHidden = "RowHiddenUnsupported";
    for (QFormLayout* f : form->findChildren<QFormLayout*>()) {
        for (int r = 0; r < f->rowCount(); ++r) {
            QLayoutItem* field = f->itemAt(r, QFormLayout::FieldRole);
            auto* w =
                field ? qobject_cast<hv::widgetpack::ctx_BoundFrame*>(field->widget()) : nullptr;
            if (!w) continue;
            // An unsupported control takes no room, but its row kept the form's spacing and
            // its label's height: a gap among the rows.
            if (!Supported(w)) {
                f->setRowVisible(r, false);
                w->setProperty(kHidden, true);
            } else if (w->property(kHidden).toBool()) {
                f->setRowVisible(r, true);
                w->setProperty(kHidden, false);
            }
        }
    }
}

void SetFormTabOrder(QWidget* form, const std::vector<QWidget*>& order) {
    static const char* kPrefixes[] = {"txt", "cbo", "ctx", "opt", "chk",
                                      "cmd", "pic", "grd", "lst"};
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const QString p = w->objectName().left(3).toLower();
        for (const char* k : kPrefixes)
            if (p == k) SetTabStop(w, false);
    }
    std::int16_t n = 0;
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (!w || !Supported(w)) continue;
        AttributesOf(w).tabIndex = n++;
        w->setFocusPolicy(Qt::StrongFocus);
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

}  // namespace gdx::pages
