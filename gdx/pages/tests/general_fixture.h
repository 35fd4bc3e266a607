// The General page's fixture: loopgate with the simulated HART transmitter, whose description
// gains the device-tag and unit registers, as the session's active device.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/tests/model_fixture.h"
#include "gdx/pages/general.h"
#include "platform/forms/wait.h"

#pragma GCC visibility push(hidden)

namespace gdx_pages_test {

using gdx::Ctx;
using gdx::pages::Frm_General;
using gdx_test::Variant;
namespace fs = std::filesystem;

inline constexpr const char* kRegisters =
    // At the numbers the shipped descriptions and the family file give them.
    "HREG_Entry21=0,HART-Tag,7143,PCKSTR6,,,,,\n"
    "HREG_Entry22=0,HART-Message,7130,PCKSTR24,,,,,\n"
    "HREG_Entry23=0,HART-Descriptor,7122,PCKSTR12,,,,,\n"
    "HREG_Entry24=0,HART-LengthUnit,150,ENUM,45,0,255,,HART-LengthUnit\n"
    "HREG_Entry25=0,HART-Date,7120,HARTDATE,,,,,\n"
    "HReg_Num=26";
inline constexpr const char* kUnitEntries =
    "\n[HREG_ENUM:HART-LengthUnit]\nENUM_Entry0=ft,44\nENUM_Entry1=m,45\nENUM_Entry2=in,47\n";

// Types `text` into a bound text box as the user would.
inline void TypeInto(hv::widgetpack::ctx_GDXTextBox* c, const QString& text) {
    QLineEdit* e = c->findChild<QLineEdit*>("txt_TextBox");
    e->selectAll();
    QTest::keyClicks(e, text);
    c->s_ForceOutputValueUpdate();
}

class GeneralPage : public gdx_test::ModelEndToEnd {
protected:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "gdx_pages_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        ModelEndToEnd::SetUp();
        Ctx().Shell.MsgBox = [this](const std::string& text, std::int32_t, const std::string&) {
            questions.push_back(text);
            return answer;
        };
    }
    void TearDown() override {
        if (page) delete page.data();
        gdx::o_ActiveDevice().reset();
        ModelEndToEnd::TearDown();
    }
    // The transmitter (by default a YSL of version 2B0) with the added registers, connected
    // and active.
    void StartTransmitter(bool online = true) {
        const std::string file = type + version + ".ini";
        std::string text = gdx_test::ReadAll(ini / "ysl2A0.ini");
        const std::string count = "HReg_Num=21";
        ASSERT_NE(text.find(count), std::string::npos);
        text.replace(text.find(count), count.size(), registers);
        std::ofstream(ini / file, std::ios::binary) << text << kUnitEntries;
        // loopgate takes the registers' types from its own copy, named by the answered version.
        SharedDescriptions({type + "2a0.ini", QString::fromStdString(file).toLower().toStdString()},
                           text + kUnitEntries);
        sim = std::make_unique<hv::linkhub::testclient::SimProgram>(
            "hartsim",
            std::vector<std::string>{"--device", "type=" + type + ",ini=" + (ini / file).string(),
                                     "--no-hartip"});
        ASSERT_FALSE(sim->Pty().empty());
        sim->Command("set hreg 150 44");
        // The date the transmitter keeps (7 March 2024; month, day, 0, year - 1900): a date
        // register of zeros is no date.
        sim->Command("set hreg 7120 775 124");
        ASSERT_NO_FATAL_FAILURE(ConnectActive(type, version, online));
    }
    void Open() {
        page = new Frm_General;
        page->Form_Load();
        page->show();
    }
    bool Until(const std::function<bool()>& done) {
        // A closed page is deleted by the event loop, which the wait does not run.
        const auto doneOrDeleted = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        };
        return hv::forms::WaitFor(doneOrDeleted, std::chrono::seconds(60), nullptr) ==
               hv::forms::WaitResult::Done;
    }
    static void Type(hv::widgetpack::ctx_GDXTextBox* c, const QString& text) { TypeInto(c, text); }
    std::string type = "ysl", version = "2B0", registers = kRegisters;
    QPointer<Frm_General> page;
    std::vector<std::string> questions;
    std::int32_t answer = gdx::kAnswerNo;
};

}  // namespace gdx_pages_test

#pragma GCC visibility pop
