// frm_LoopTest: holds one analog output of the active device at a fixed current the user
// chooses, to test the 4-20 mA loop. The output current is read once and shown; the same box
// then takes the current to set. Start fixes it (a later Start changes it), Stop gives the
// output back to the measurement, and closing the form while the current is fixed stops it.
// One instance at a time, modeless. UI thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdx/binding/binding.h"

class QGroupBox;
class QLabel;
class QPushButton;

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
class ctx_GDXLabel;
}  // namespace hv::widgetpack

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages {

class frm_LoopTest : public QWidget {
    Q_OBJECT
public:
    // The open form, or a new one loaded (Form_Load run).
    static frm_LoopTest* Instance();
    // The open form or null.
    static frm_LoopTest* Open();
    ~frm_LoopTest() override;

    void s_Init(std::int32_t l_AOutChannel);
    void cmd_Start_Click();
    void cmd_Stop_Click();
    void cmd_Close_Click();

    bool b_Initialised = false;
    std::int32_t l_Channel = 0;
    bool b_FixedCurrentActive = false;
    binding::SmartControlGroup LoopTestGroup;

    QGroupBox* fm_FixedCurrent;
    hv::widgetpack::ctx_GDXLabel* ctx_lblAOutCurrent;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtAOutCurrent;
    QPushButton* cmd_Start;
    QPushButton* cmd_Stop;
    QPushButton* cmd_Help;
    QPushButton* cmd_Close;
    QLabel* lbl_Status;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    frm_LoopTest();
    void Form_Load();
    void Form_Unload();
    void ShowStatus(const char* key);
    void Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                  const hv::Variant& items, const hv::Variant& qualities);
    std::int32_t fl_SetFixedCurrent(std::int32_t channel, double current);
    std::int32_t fl_ExitFixedCurrentMode(std::int32_t channel);
    // The failure of a device command: the status, then the report with the key's text.
    void Failed(std::int32_t number, const char* key, const char* procedure);

    std::shared_ptr<cls_VIDevice> o_ActiveDevEvents;
    std::vector<QMetaObject::Connection> m_events;
    int m_unitsHandler = -1;
    bool m_counted = false;
    bool m_unloaded = false;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
