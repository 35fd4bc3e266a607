// What the configuration pages share to build their controls: a bound widgetpack control made
// with its register and support lists, plain captions and frames keyed by language text, and
// the small text checks their rules use. UI thread only.
#pragma once

#include <QAbstractButton>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gdx/binding/binding.h"
#include "gdx/binding/dates.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/videvice.h"

namespace hv::widgetpack {
class ctx_BoundFrame;
class ctx_GDXTextBox;
}  // namespace hv::widgetpack

#pragma GCC visibility push(hidden)

namespace gdx::pages {

inline constexpr int kUnitNone = 11;

std::string Lower(std::string s);
std::string Upper(std::string s);
// The version is the reference or a later one.
bool AtLeast(const std::string& version, const char* reference);

// Names a control and binds it to a register with its support lists.
void Bind(hv::widgetpack::ctx_BoundFrame* c, const char* name, const char* tag, const char* types,
          const char* min = "", const char* max = "");
// A bound text box: numeric unless its unit type is none.
hv::widgetpack::ctx_GDXTextBox* Text(QWidget* parent, const char* name, const char* tag,
                                     const char* types, const char* min, int unit, int digits,
                                     int length, int unitType = kUnitNone, bool input = false,
                                     const char* max = "");
template <class C>
C* Widget(QWidget* parent, const char* name, const char* tag, const char* types,
          const char* min = "", const char* max = "") {
    auto* c = new C(parent);
    c->InitProperties();
    Bind(c, name, tag, types, min, max);
    return c;
}
// The record of a register shown by several controls (the bits of a bit field, the values of an
// enumeration): whether the device defines it, and the support state of `support` (the first
// control when none is given).
binding::MultiControlTag TagRecord(cls_VIDevice& device, const std::string& tag, std::int32_t kind,
                                   binding::ControlList controls, const QObject* support = nullptr);

// The device's read answers reach the page's Callback(values, group, count, items, qualities)
// while the page lives.
template <class Page>
QMetaObject::Connection ConnectCallback(cls_VIDevice* device, Page* page,
                                        void (Page::*callback)(const hv::Variant&, std::int32_t,
                                                               std::int32_t, const hv::Variant&,
                                                               const hv::Variant&)) {
    return QObject::connect(
        device, &cls_VIDevice::Callback, page,
        [page, callback](const hv::Variant& v, std::int32_t, std::int32_t group, std::int32_t n,
                         const hv::Variant& items,
                         const hv::Variant& q) { (page->*callback)(v, group, n, items, q); });
}

QLabel* Caption(QWidget* parent, const char* name, const char* key);
// The look of an explanatory text: wrapped, plain on the page's ground. A border would make it
// read as an entry box a user could type into.
void AsInfoText(QLabel* l);
QGroupBox* Box(QWidget* parent, const char* name, const char* key);
void Add(QWidget* box, std::initializer_list<QWidget*> widgets);

using binding::IsDateText;
using binding::ReadDate;
using binding::ShowDate;
// Stores a date entry alone: a changed entry's text goes to the device as a date value (the
// device's conversion of texts knows only M/D/Y and Y-M-D), and the entry shows the user's
// text again afterwards, changed until the device answers with the new date.
void StoreDateEntry(hv::widgetpack::ctx_GDXTextBox* entry);
// A status picture of a page: a click calls `click` (the default cursor back first), the
// mouse over it shows the page's pointer for status pictures.
void StatusPicture(QLabel* picture, std::function<void()> click);
// The status picture's explanation: the text and a line break, the exclamation icon, the
// title.
void ExplainStatus(const std::string& text, const std::string& title);

// A device value as a whole number; one outside the 32-bit range counts as 0.
std::int32_t Whole(double v);
// Val of the text, rounded to a whole number.
std::int32_t Val(const QString& s);

// With the setting AutoMatchUnits on and a HART device: each unit type (0 length, 1 velocity,
// 2 temperature, 3 volume) takes the display unit named by the device-unit entry that its combo
// box holds as modified value, then every open form hears of the change.
void gs_MatchDisplayUnits(cls_VIDevice& d, const std::vector<std::pair<QObject*, int>>& combos);

// One step of an address box's up-down buttons: a number below `high` (up) or above `low`
// (down) moves by one; a text that is no number becomes "0".
void StepAddressBox(QLineEdit* box, double low, double high, bool up);

// Neither the device type nor the version rules the control out.
bool Supported(const QObject* c);
// Hides each group box of `form` whose bound controls the device type or version all rule
// out and that holds no other control a user works: it would show an empty frame.
void HideFramesWithoutSupportedControls(QWidget* form);
// Each row of a form layout whose control the device has not is hidden with its label; shown
// again once the device has it.
void HideFormRowsOfUnsupportedControls(QWidget* form);
// The keyboard order of a form: every control named "txt", "cbo", "ctx", "opt", "chk", "cmd",
// "pic", "grd" or "lst" loses its stop, then the given ones (null and unsupported skipped)
// are numbered from 0 in order.
void SetFormTabOrder(QWidget* form, const std::vector<QWidget*>& order);

}  // namespace gdx::pages

#pragma GCC visibility pop
