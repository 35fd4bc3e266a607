// What the guided-wave pages share: building their bound widgets, the check boxes of one
// bit-field register merged into its record, and the status lines beside an icon.
// UI thread only.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "controls/widgetpack/common.h"
#include "gdx/binding/binding.h"
#include "gdx/pages/pagekit.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
class ctx_GDXComboBox;
class ctx_GDXCheckBox;
class ctx_GDXLabel;
}  // namespace hv::widgetpack

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages::guided {

// The support of a widget: the one device type and its version limits.
struct Limits {
    const char* min = "";
    const char* max = "";
};

hv::widgetpack::ctx_GDXTextBox* TextBox(QWidget* parent, const char* name, const char* tag,
                                        int unitType, const char* unitCaption, Limits v = {},
                                        bool input = false);
hv::widgetpack::ctx_GDXComboBox* ComboBox(QWidget* parent, const char* name, const char* tag,
                                          Limits v = {});
hv::widgetpack::ctx_GDXCheckBox* CheckBox(QWidget* parent, const char* name, const char* tag,
                                          Limits v = {}, bool input = false);
hv::widgetpack::ctx_GDXLabel* BoundLabel(QWidget* parent, const char* name, const char* tag,
                                         Limits v = {});
// Plain controls that take their text from a language key.
QLabel* KeyLabel(QWidget* parent, const char* name, const char* key);
QLabel* InfoText(QWidget* parent, const char* name, const char* key);
// The look of an information text: wrapped, in a thin box.
void AsInfoText(QLabel* l);
QGroupBox* KeyFrame(QWidget* parent, const char* name, const char* key);
QPushButton* KeyButton(QWidget* parent, const char* name, const char* key);
void AddTo(QWidget* box, std::initializer_list<QWidget*> widgets);

// A record of one bit-field register shown by check boxes. Its type and version flags come
// from the first check box, which gs_LoadSmartControls has prepared.
binding::MultiControlTag BoxRecord(cls_VIDevice& device, const char* tag, std::int32_t registerType,
                                   binding::ControlList boxes);
// Loading hands the record's value to its boxes; storing joins the changed boxes' bits into
// OutputValue and sets Modified.
void MergeBoxes(binding::MultiControlTag& record, bool storing);

}  // namespace gdx::pages::guided

#pragma GCC visibility pop
