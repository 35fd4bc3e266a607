// The binding tests' fixtures: the device model's fixtures with an offscreen QApplication, so
// that forms of real widgetpack controls can be bound.
#pragma once

#include <QApplication>
#include <QLocale>

#include <QTest>

#include "controls/widgetpack/textbox.h"
#include "gdx/model/tests/model_fixture.h"

#pragma GCC visibility push(hidden)

namespace gdx_test {

inline void Boxes(QWidget*, const QString&, const QString&, QMessageBox::Icon) {}

template <class Base>
class WithWidgets : public Base {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "gdx_binding_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            new QApplication(argc, argv);
        }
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
