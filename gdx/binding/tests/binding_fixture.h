// The binding tests' fixtures: the device model's fixtures with an offscreen QApplication, so
// that forms of real widgetpack controls can be bound.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QLocale>

#include <QTest>

#include "controls/widgetpack/textbox.h"
#include "gdx/core/ui/tests/support.h"
#include "gdx/model/tests/model_fixture.h"

#pragma GCC visibility push(hidden)

namespace gdx_test {

inline void Boxes(QWidget*, const QString&, const QString&, QMessageBox::Icon) {}

// One text box of `form`, bound to a register of `kind` (0 holding, 1 input) in the
// register's own unit.
inline hv::widgetpack::ctx_GDXTextBox* Box(
    QWidget& form, const char* name, const char* tag, int kind = 0,
    int entryType = hv::widgetpack::ctx_GDXTextBox::Numeric) {
    auto* c = new hv::widgetpack::ctx_GDXTextBox(&form);
    c->InitProperties();
    c->setObjectName(name);
    c->setProperty("DeviceTag", tag);
    c->setProperty("RegisterType", kind);
    c->setProperty("UnitType", 99);  // not one of the user's unit choices: the register's unit
    c->setProperty("EntryType", entryType);
    return c;
}

// Types `text` into a bound text box as the user would.
inline void TypeInto(hv::widgetpack::ctx_GDXTextBox* c, const QString& text) {
    QLineEdit* e = c->findChild<QLineEdit*>("txt_TextBox");
    e->selectAll();
    QTest::keyClicks(e, text);
    c->s_ForceOutputValueUpdate();
}

template <class Base>
class WithWidgets : public Base {
protected:
    void SetUp() override {
        gdx::test::MakeApplication();
        QLocale::setDefault(QLocale::c());
        hv::widgetpack::SetMessageBoxFunction(Boxes);
        Base::SetUp();
    }
    void TearDown() override {
        gdx::o_ActiveDevice().reset();
        Base::TearDown();
    }
};

using BindingOffline = WithWidgets<gdx_test::Model>;
using BindingEndToEnd = WithWidgets<gdx_test::ModelEndToEnd>;

}  // namespace gdx_test

#pragma GCC visibility pop
