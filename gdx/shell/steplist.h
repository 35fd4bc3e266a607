// Frm_StartupConnect, the guided set-up step list: a child window that shows the active
// device family's commissioning steps in order. Each step's button runs the main window's
// command for it; the session's completion event of the current step ticks it and moves the
// blinking marker on. UI thread only.
#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

#pragma GCC visibility push(hidden)

namespace gdx {

class Mdi_GDX;
class cls_VIDevice;

// The step codes of a family, in list order: vrn from 2A2 on 1, 6, 3, 7, 5; older vrn
// 1, 3, 7, 5; klt 1, 2, 3, 7, 5; any other family 1, 2, 3, 4, 5.
std::vector<std::int16_t> StepCodesOf(const std::string& deviceType, const std::string& version);

inline constexpr std::int16_t kStepsFinished = 100;

class Frm_StartupConnect : public QWidget {
    Q_OBJECT
public:
    explicit Frm_StartupConnect(Mdi_GDX* main);
    ~Frm_StartupConnect() override;

    void s_ResetStepIcons();
    std::int16_t CurrentStep() const { return i_CurrentStep; }
    const std::vector<std::int16_t>& StepCodes() const { return m_codes; }
    // The tick of position n (1-based).
    QLabel* CheckMark(int n) const { return m_ticks.at(static_cast<std::size_t>(n - 1)); }
    QPushButton* StepButton(std::int16_t code) const { return m_buttons.at(code); }

    QLabel* lbl_StepHeader;
    QLabel* lbl_StepInfo;
    QLabel* lbl_More;
    QPushButton* cmd_DeviceDisplayOptions;
    QPushButton* Cmd_Upload;
    QCheckBox* chk_DoNotShowDialog;
    QPushButton* cmd_Close;

private:
    void s_MoveToNextStep(std::int16_t i_Step);
    void ShowCurrentStep();
    void tmr_CurrStepToggle_Timer();
    // The marker over the current step's number, or hidden once the steps are done.
    void PlaceMarker();
    bool event(QEvent* event) override;
    void cmd_Device_Specific_Click();
    void Unload();
    // Closes the child window that holds the list.
    void CloseWindow();

    Mdi_GDX* m_main;
    std::shared_ptr<cls_VIDevice> m_device;
    std::vector<std::int16_t> m_codes;
    std::int16_t i_CurrentStep = 1;
    bool b_BlinkState = false;
    std::map<std::int16_t, QPushButton*> m_buttons;
    std::vector<QLabel*> m_numbers;  // the number pictures of positions 1..5
    std::vector<QLabel*> m_ticks;
    QLabel* m_marker = nullptr;
    QTimer tmr_CurrStepToggle;
    std::vector<QMetaObject::Connection> m_events;
    bool m_unloaded = false;
};

}  // namespace gdx

#pragma GCC visibility pop
