// The General page's fixture: loopgate with the simulated HART transmitter, whose description
// gains the device-tag and unit registers, as the session's active device.
#pragma once

#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <memory>

#include "controls/widgetpack/combobox.h"
#include "gdx/core/language.h"
#include "gdx/pages/general.h"
#include "gdx/pages/tests/page_fixture.h"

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

// The captions of the rows `holder`'s form shows, as a user reads them.
inline QStringList ShownCaptions(QWidget* holder) {
    QStringList captions;
    auto* form = qobject_cast<QFormLayout*>(holder->layout());
    for (int r = 0; form && r < form->rowCount(); ++r)
        if (QLayoutItem* item = form->itemAt(r, QFormLayout::LabelRole))
            if (auto* label = qobject_cast<QLabel*>(item->widget());
                label && label->isVisibleTo(holder))
                captions << label->text();
    return captions;
}

// Whether the captions stand alike: each ends with a colon, or none does.
inline bool ColonsAlike(const QStringList& captions) {
    const auto colons = std::count_if(captions.begin(), captions.end(),
                                      [](const QString& c) { return c.endsWith(':'); });
    return colons == 0 || colons == captions.size();
}

// The shipped English texts in place of the keys.
inline void UseShippedTexts() {
    Ctx().o_Language =
        std::make_unique<gdx::cls_Language>((hv::testing::BuildDir() / "shared").string(), "");
}

class GeneralPage : public PageEndToEnd {
protected:
    void TearDown() override {
        if (page) delete page.data();
        PageEndToEnd::TearDown();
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
    std::string type = "ysl", version = "2B0", registers = kRegisters;
    QPointer<Frm_General> page;
};

}  // namespace gdx_pages_test

#pragma GCC visibility pop
