// frm_PEPWizard: sets up probe-end projection on a guided-wave gauge. It asks whether the tank
// is empty or filled, runs the matching calibration commands while a progress page lists what
// it waits for, asks for or proposes the product dielectric constant, and Finish switches
// probe-end projection on. Opened modally by the device-specific and the advanced guided-wave
// pages. UI thread only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gdx/binding/binding.h"
#include "gdx/model/sink.h"
#include "gdx/pages/calib/statusread.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
class ctx_GDXCheckBox;
class ctx_GDXComboBox;
}  // namespace hv::widgetpack

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages::calib {

class frm_PEPWizard : public QDialog {
    Q_OBJECT
public:
    explicit frm_PEPWizard(QWidget* owner = nullptr);
    ~frm_PEPWizard() override;

    static void Run(QWidget* owner);

    void Form_Load();
    void cmd_Next0_Click();
    void cmd_Next1_Click();
    void cmd_Next2_Click();
    void cmd_Next3_Click();
    void cmd_Next4_Click();
    void cmd_DCTable_Click();
    void cmd_Cancel_Click();
    void cmd_Help_Click();

    int CurrentPage() const { return m_page; }
    bool Busy() const { return m_busy; }
    const binding::SmartControlGroup& Group(int page) const { return m_groups[std::size_t(page)]; }

    std::array<QWidget*, 6> fm_Frame{};
    std::array<QRadioButton*, 2> opt_TankState{}, opt_Keep{};
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkUsePEP;
    hv::widgetpack::ctx_GDXTextBox *ctx_txtProductDC, *ctx_txtDCDistance, *ctx_txtDCEstimation,
        *ctx_txtEstimationProductDC;
    hv::widgetpack::ctx_GDXComboBox *ctx_cboCenteringDisc, *ctx_cboAnchoring;
    std::array<QPushButton*, 5> cmd_Next{};
    QPushButton *cmd_DCTable, *cmd_FakeNext, *cmd_Help, *cmd_Cancel;
    QLabel *lbl_Help, *lbl_Progress, *lbl_DCWithEstimation;

    static constexpr std::int32_t kGroupBase = 3100;
    static constexpr OneShotGroup kStatusGroup{"READPEPSTATUS", kGroupBase + 200};
    // Pause between two status readings while a device command runs.
    static constexpr std::chrono::milliseconds kPollInterval{400};
    // How long one device command may run, by its status, before the step fails as no answer.
    std::chrono::milliseconds commandBound = kDeviceAnswerTimeout;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void BuildChoicePage(int page, std::array<QRadioButton*, 2>& options, const char* name,
                         const char* question, const char* first, const char* second);
    void BuildProductPage();
    void BuildProbeEndPages();
    void BuildProgressPage();
    void EndPage(int page, const char* key);
    struct Status {
        std::int32_t pep = 0, emptyFailure = 0, filledFailure = 0, command = 0;
    };
    void Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                  const hv::Variant& items, const hv::Variant& qualities);
    binding::ControlList Controls(int page) const;
    void s_ReadFrame(int page);
    void s_StoreFrame(int page);
    void s_ChangeFrame(int step);
    void s_SetTabOrder();
    void s_ShowProgressFrame();
    void s_HideProgressFrame();
    void AddLine(const char* key);
    void AppendDone();
    Status s_ReadPEPStatus();
    // Reads the status until the device command is done, within commandBound.
    Status WaitForCommand();
    // "Sip-TankPresentation" with the PEP check box, the page-0 group's one record.
    binding::MultiControlTag PageZeroRecord() const;
    void SwitchPEP(bool on);
    void s_StartFilledCalibration();
    void s_FilledCalibDCReset();
    void s_RawDCEstimation();
    void Finish(int page);
    void Unload();

    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    std::array<binding::SmartControlGroup, 5> m_groups;
    std::array<bool, 5> m_readOffline{};
    std::vector<int> m_order;
    std::vector<QMetaObject::Connection> m_events;
    Status m_status;
    // The device's "Sip-TankPresentation" as last read or written, and the word to write.
    std::int32_t m_pepWord = 0, m_pepOutput = 0;
    QString m_savedHelp;
    int m_page = 0;
    bool m_busy = false, m_counted = false, m_unloaded = false;
};

}  // namespace gdx::pages::calib

#pragma GCC visibility pop
