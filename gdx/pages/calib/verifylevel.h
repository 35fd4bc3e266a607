// frm_VerifyLevel: compares the level a gauge reports with a level measured by hand and, when
// they differ, corrects the gauge's calibration distance by the difference. One page whose
// steps (reading, start, offset, adjusted, tank empty, submerged) show different controls.
// Opened modally by the main window's Verify Level command. UI thread only.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gdx/binding/binding.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
}

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages::calib {

class frm_VerifyLevel : public QDialog {
    Q_OBJECT
public:
    explicit frm_VerifyLevel(QWidget* owner = nullptr);
    ~frm_VerifyLevel() override;

    static void Run(QWidget* owner);

    void Form_Load();
    void cmd_Next_Click();
    void cmd_Previous_Click();
    void cmd_Finish_Click();
    void cmd_Close_Click();
    void cmd_Cancel_Click();
    void cmd_Help_Click();
    void chk_Same_Click();

    const binding::SmartControlGroup& Group() const { return m_group; }
    // An update of the device came while the reported level was held and is not shown yet.
    bool HoldsAnUpdate() const { return m_heldUpdate; }
    const std::string& HelpScreenId() const { return m_helpScreenId; }
    double LevelOffset() const { return d_LevelOffset; }

    QWidget* fm_buttons;
    QGroupBox* fm_Frame0;
    QPushButton *cmd_Previous, *cmd_Next, *cmd_Finish, *cmd_Cancel, *cmd_Close, *cmd_Help;
    hv::widgetpack::ctx_GDXTextBox *ctx_txtUllage, *ctx_txtProbeLength, *ctx_txtTankHeight,
        *ctx_txtCalibDist, *ctx_txtProductLevel;
    QLabel *lbl_Level, *lbl_ActualProductLevel, *lbl_Units, *lbl_Offset, *lbl_UnitsOffset;
    QLineEdit *txt_ActualLevel, *txt_Offset;
    QCheckBox* chk_Same;
    QGroupBox* fm_SelectMethod;
    QLabel* lbl_SelectMethod;
    std::array<QRadioButton*, 2> opt_Method{};
    QLabel *img_Warning, *lbl_Warning, *lbl_Warning2;
    std::array<QLabel*, 2> img_info{};
    QLabel *lbl_Adjusted, *lbl_TankEmpty, *lbl_EmptyInfo, *lbl_SubmergedInfo, *pic_Tank, *lbl_Help;

    static constexpr std::int32_t kGroupId = 3600;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildLevelFrame();
    void BuildNotes(QVBoxLayout* column);
    void Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                  const hv::Variant& items, const hv::Variant& qualities);
    void s_InitFrames();
    void s_ReadFrame();
    void s_SetTabOrder();
    // The hourglass from the load to the first values, set and taken once.
    void WaitPointer(bool on);
    void SetHelp(const char* key);
    void Picture(const char* file);
    void Lock(QLineEdit* box, bool locked);
    void ShowAdjusted();
    void Unload();

    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    binding::SmartControlGroup m_group;
    binding::ControlList m_controls;
    std::string m_helpScreenId;
    std::vector<QMetaObject::Connection> m_events;
    std::int32_t l_MeasMode = 0;
    double d_LevelOffset = 0, d_LevelOffsetShown = 0;
    bool b_NewValues = false, b_Adjusting = false, m_readOffline = false;
    // An update came while the reported level was held: it is read again once it may show.
    bool m_heldUpdate = false;
    void s_ReadHeldUpdate();
    bool m_counted = false, m_unloaded = false, m_waitPointer = false;
};

}  // namespace gdx::pages::calib

#pragma GCC visibility pop
