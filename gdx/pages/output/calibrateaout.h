// frm_CalibrateAOut: the 4 and 20 mA trim of one analog output of the active device against an
// ampere meter in the loop. The device holds the output at 4 mA, the user types the current he
// reads, the device corrects its zero; then the same at 20 mA for the gain. The output stays at
// the fixed current until the dialog closes. UI thread only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

#pragma GCC visibility push(hidden)

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages {

class frm_CalibrateAOut : public QDialog {
    Q_OBJECT
public:
    explicit frm_CalibrateAOut(QWidget* owner = nullptr);
    ~frm_CalibrateAOut() override;

    void Form_Load();
    void Cmd_Step2_Click();
    void Cmd_Step3_Click();
    void Cmd_Step4_Click();
    void Cmd_Step5_Click();
    void s_EnableStep(std::int16_t i_Step, bool b_Enable);
    // A typed reading in microamperes when it lies within the limits (both inclusive).
    static std::optional<std::int32_t> ReadingOf(const std::string& text, std::int32_t low,
                                                 std::int32_t high);

    std::int32_t l_Aout = 0;
    bool b_ConstantCurrentMode = false;

    QGroupBox* Fm_Step2;
    QGroupBox* Fm_Step3;
    QGroupBox* Fm_Step4;
    QGroupBox* Fm_Step5;
    QPushButton* Cmd_Step2;
    QPushButton* Cmd_Step3;
    QPushButton* Cmd_Step4;
    QPushButton* Cmd_Step5;
    QLineEdit* Txt_Current4ma;
    QLineEdit* Txt_Current20ma;
    QLabel* Lbl_ActualCurrent4ma;
    QLabel* Lbl_Units4ma;
    QLabel* Lbl_ActualCurrent20ma;
    QLabel* Lbl_Units20ma;
    QPushButton* Cmd_Help;
    QPushButton* Cmd_Close;

protected:
    void done(int r) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Steps 3 and 5: check the reading, send it, move on.
    void Calibrate(QLineEdit* box, std::int32_t low, std::int32_t high, bool zero);
    void Form_Unload();

    std::shared_ptr<cls_VIDevice> o_Device;
    bool m_unloaded = false;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
