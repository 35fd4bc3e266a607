// The dielectric-constant tools as the pages open them: the chart or the upper-product
// calculator shown modally over the opener, and a value above 0 handed to the opener's entry
// box as if the user had typed it, for the page's own store. UI thread only.
#pragma once

#include <QWidget>

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
}

namespace gdx::pages::calib {

// The chart stays loaded, hidden, as a child of the opener between uses.
// The DC taken with OK, 0 after Cancel.
float fsn_DCFromChart(QWidget* opener, float current);
void GetDCFromChart(QWidget* opener, hv::widgetpack::ctx_GDXTextBox* target);
// The calculator is made for each use.
void CalcUpperDC(QWidget* opener, hv::widgetpack::ctx_GDXTextBox* target);
// The vapour calculator, made for each use.
void CalcVaporDC(QWidget* opener, hv::widgetpack::ctx_GDXTextBox* target);

}  // namespace gdx::pages::calib

#pragma GCC visibility pop
