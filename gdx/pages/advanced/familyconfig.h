// frm_DevSpecificConfig: the device-specific configuration window of the guided-wave family
// (VRN). It shows the functions the device recommends (trim near zone, probe end projection,
// vapour compensation, tank material), which of them are done, and runs the vapour compensation
// calibration. One cyclic read group for the page, a short-lived one for the command status.
// UI thread only.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gdx/binding/binding.h"

class QScrollArea;

#pragma GCC visibility push(hidden)

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages {

class frm_DevSpecificConfig : public QWidget {
    Q_OBJECT
public:
    explicit frm_DevSpecificConfig(QWidget* parent = nullptr);
    ~frm_DevSpecificConfig() override;

    void Form_Load();
    void cmd_Read_Click();
    void cmd_Store_Click();
    void cmd_Close_Click();
    void cmd_Help_Click();
    void cmd_CalibrateVaporCompensation_Click();
    void cmd_TrimNearZone_Click();
    void cmd_ChangeMaxVaporDC_Click();
    void cmd_PEPSetup_Click();
    void s_UpdateDoneDisplay();
    // The distance of the too-close warning, 0.5 m, in the display length unit.
    static std::string DistanceText(std::int32_t lengthUnit);

    // The first page data at load and each status read wait at most this long.
    static constexpr std::chrono::seconds kAnswerBound{60};
    // The calibration's polling of the command status ends after this long.
    static constexpr std::chrono::seconds kCalibrationBound{300};

    QWidget* W(const std::string& name) const;

    QGroupBox* fm_Frame;
    QGroupBox* fm_TrimNearZone;
    QGroupBox* fm_PEP;
    QGroupBox* fm_VaporCompensation;
    QGroupBox* fm_TankMaterial;
    std::array<QLabel*, 3> img_info;
    QLabel *lbl_TNZDone, *lbl_PEPDone, *lbl_VCDone;
    QPushButton *cmd_TrimNearZone, *cmd_PEPSetup, *cmd_ChangeMaxVaporDC,
        *cmd_CalibrateVaporCompensation;
    QPushButton *cmd_Read, *cmd_Store, *cmd_Close, *cmd_Help;

    std::int32_t l_Recommendations = 0;
    std::int32_t l_CommandStatus = 0;
    bool b_PageDataReceived = false, b_StatusReceived = false, b_TNZAllowed = false;
    binding::SmartControlGroup t_PageGroup, t_StatusGroup;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void s_ReadFrame();
    void s_CreateControlArray();
    void s_ReadStatus();
    void s_SetTabOrder();
    void PushDone(const binding::MultiControlTag& done);
    void Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                  const hv::Variant& items, const hv::Variant& qualities);
    void DeviceLock(bool state);
    void Report(const std::exception& e, const char* procedure, const char* key = nullptr,
                bool silent = false);
    void Unload();

    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    std::vector<QMetaObject::Connection> m_deviceEvents;
    std::map<std::string, QWidget*> m_controls;
    binding::ControlList m_controlList, m_linked;
    std::vector<binding::MultiControlTag> m_records;  // recommendations, done
    binding::MultiControlTag m_status;
    bool m_readOffline = false;
    int m_unitsHandler = -1;
    bool m_counted = false;
    bool m_closing = false;
    QScrollArea* m_scroll = nullptr;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
