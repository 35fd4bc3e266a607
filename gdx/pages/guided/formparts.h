// What the guided forms share: making their bound widgets, placing controls in twips, and
// handing a check-box record's value to its boxes. UI thread only.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <string>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/binding.h"
#include "gdx/pages/pagekit.h"

#pragma GCC visibility push(hidden)

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages::guided {

namespace w = hv::widgetpack;

inline constexpr int kTwipsPerPixel = 15;
inline constexpr const char* kFourFamilies = "YSL,BSK,KLT,VRN";

// Places a control at a position in twips within its container.
void MoveTwips(QWidget* c, int left, int top);
int LeftTwips(const QWidget* c);
int TopTwips(const QWidget* c);

// A bound widget: its name, register and support lists, prepared with its defaults.
template <class C>
C* Bound(QWidget* parent, const char* name, const char* tag, const char* types,
         const char* min = "", const char* max = "", bool input = false) {
    auto* c = Widget<C>(parent, name, tag, types, min, max);
    c->setProperty("RegisterType", input ? 1 : 0);
    return c;
}

// A numeric text box of an input register in a unit type (11: none) and unit code.
w::ctx_GDXTextBox* ValueBox(QWidget* parent, const char* name, const char* tag, const char* types,
                            const char* min, int unitType, int unit, bool input = true);

QGroupBox* Frame(QWidget* parent, const char* name, const char* key);
QPushButton* Button(QWidget* parent, const char* name, const char* key);

// Not storing: every box of the record takes its device value and not-available state.
void PushToControls(const binding::MultiControlTag& record);
// A check-box record of one register: its boxes, tag and kind; not found when the device lacks
// the tag, the support flags those of its first box.
binding::MultiControlTag CheckRecord(cls_VIDevice& device, const std::string& tag,
                                     std::int32_t kind, std::initializer_list<QObject*> boxes);

// The settings' counters of open forms and device forms: one up when a form loads, and one
// down, once, when it unloads (`counted` keeps which).
void CountDeviceForm(bool& counted, bool open);

}  // namespace gdx::pages::guided

#pragma GCC visibility pop
