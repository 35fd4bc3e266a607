#include "gdx/pages/pagekit.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

#include "controls/widgetpack/textbox.h"
#include "gdx/core/context.h"
#include "gdx/core/settings.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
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

void Bind(QObject* c, const char* name, const char* tag, const char* types, const char* min,
          const char* max) {
    c->setObjectName(name);
    c->setProperty("DeviceTag", tag);
    c->setProperty("DeviceTypeSupported", types);
    c->setProperty("DeviceMinVersionSupported", min);
    c->setProperty("DeviceMaxVersionSupported", max);
}

w::ctx_GDXTextBox* Text(QWidget* parent, const char* name, const char* tag, const char* types,
                        const char* min, int unit, int digits, int length, int unitType, bool input,
                        const char* max) {
    auto* c = new w::ctx_GDXTextBox(parent);
    c->InitProperties();
    Bind(c, name, tag, types, min, max);
    c->setProperty("UnitType", unitType);
    c->setProperty("DeviceUnit", unit);
    c->setProperty("OutputUnit", unit);
    c->setProperty("DefaultUnit", unit);
    c->setProperty("EntryType",
                   unitType == kUnitNone ? w::ctx_GDXTextBox::Text : w::ctx_GDXTextBox::Numeric);
    if (digits > 0) c->setProperty("NumberOfDigits", digits);
    if (length > 0) c->setProperty("MaxLength", length);
    c->setProperty("RegisterType", input ? 1 : 0);
    return c;
}

QLabel* Caption(QWidget* parent, const char* name, const char* key) {
    auto* l = new QLabel(AppQ(key), parent);
    l->setObjectName(name);
    l->setProperty("Tag", key);
    return l;
}

QGroupBox* Box(QWidget* parent, const char* name, const char* key) {
    auto* f = new QGroupBox(AppQ(key), parent);
    f->setObjectName(name);
    f->setProperty("Tag", key);
    new QVBoxLayout(f);
    return f;
}

void Add(QWidget* box, std::initializer_list<QWidget*> widgets) {
    for (QWidget* x : widgets) box->layout()->addWidget(x);
}

bool IsDateText(const QString& text) {
    const QString t = text.trimmed();
    const QLocale locale;
    if (locale.toDate(t, QLocale::ShortFormat).isValid() ||
        locale
            .toDateTime(t, locale.dateFormat(QLocale::ShortFormat) + " " +
                               locale.timeFormat(QLocale::LongFormat))
            .isValid())
        return true;
    for (const char* f : {"dd.MM.yyyy", "MM/dd/yyyy", "yyyy-MM-dd", "dd/MM/yyyy", "d.M.yyyy",
                          "M/d/yyyy", "dd-MM-yyyy", "d MMM yyyy", "MMM d, yyyy"})
        if (QDate::fromString(t, f).isValid()) return true;
    return QDate::fromString(t, Qt::ISODate).isValid();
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
        const EntryTable e = d.ft_GetEnumEntries(S(c->property("DeviceTag").toString()), 0);
        std::string name;
        const int value = c->property("ModifiedValue").toInt();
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
    return !c->property("DeviceTypeNotSupported").toBool() &&
           !c->property("DeviceVerNotSupported").toBool();
}

void SetFormTabOrder(QWidget* form, const std::vector<QWidget*>& order) {
    static const char* kPrefixes[] = {"txt", "cbo", "ctx", "opt", "chk",
                                      "cmd", "pic", "grd", "lst"};
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const QString p = w->objectName().left(3).toLower();
        for (const char* k : kPrefixes)
            if (p == k) {
                w->setProperty("TabStop", false);
                w->setFocusPolicy(Qt::ClickFocus);
            }
    }
    std::int16_t n = 0;
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (!w || !Supported(w)) continue;
        w->setProperty("TabIndex", n++);
        w->setProperty("TabStop", true);
        w->setFocusPolicy(Qt::StrongFocus);
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

}  // namespace gdx::pages
