// What the guided forms share: placing controls in twips, handing a check-box record's value
// to its boxes, and counting the open forms. UI thread only.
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

// Gives every control placed in twips under `root` the width its text needs, now that the texts
// are known: a row's later controls, and the same column in the other rows of the container,
// move right where a text would run into them, and the containers grow with what they hold.
// Controls at the same place (alternatives by version) stay together. Pictures keep their
// marks where they are.
void FitPlacedTexts(QWidget* root);

// Not storing: every box of the record takes its device value and not-available state.
void PushToControls(const binding::MultiControlTag& record);
// The settings' counters of open forms and device forms: one up when a form loads, and one
// down, once, when it unloads (`counted` keeps which).
void CountDeviceForm(bool& counted, bool open);

}  // namespace gdx::pages::guided

#pragma GCC visibility pop
