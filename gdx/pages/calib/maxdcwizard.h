// frm_ChangeMaxDCWizard: sets the vapour compensation of a guided-wave gauge from the tank's
// maximum vapour pressure and temperature, or from the maximum vapour dielectric constant; the
// registers of the other choice get their neutral values. Three pages, each read through its
// own group when it is shown. Opened modally by the device-specific and the advanced
// guided-wave pages. UI thread only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <memory>
#include <vector>

#include "gdx/binding/binding.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
class ctx_GDXLabel;
}  // namespace hv::widgetpack

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages::calib {

class frm_ChangeMaxDCWizard : public QDialog {
    Q_OBJECT
public:
    explicit frm_ChangeMaxDCWizard(QWidget* owner = nullptr);
    ~frm_ChangeMaxDCWizard() override;

    // Loads the wizard for the active device and shows it modally; true when it stored.
    static bool Run(QWidget* owner);

    void Form_Load();
    void cmd_Next_Click();
    void cmd_Prev_Click();
    void cmd_Finish_Click();
    void cmd_Cancel_Click();
    // Escape and the close box cancel, through the question.
    void reject() override;
    int CurrentPage() const { return m_page; }
    bool Stored() const { return m_stored; }
    const binding::SmartControlGroup& Group(int page) const { return m_groups[std::size_t(page)]; }

    std::array<QWidget*, 3> fm_Frame{};
    std::array<QRadioButton*, 2> opt_Enter{};
    hv::widgetpack::ctx_GDXTextBox *ctx_txtMaxPressure, *ctx_txtMaxTemp, *ctx_txtMaxDC;
    QPushButton *cmd_Prev, *cmd_Next, *cmd_Finish, *cmd_Cancel;

    static constexpr std::int32_t kGroupBase = 2900;

private:
    void ShowPage(int page);
    binding::ControlList Controls(int page) const;
    void s_ReadFrame(int page);
    // True when every changed control of the page reached the device.
    bool s_StoreFrame(int page);
    bool fb_ValidateFrame(int page);
    void Unload();

    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    std::array<binding::SmartControlGroup, 3> m_groups;
    std::array<bool, 3> m_readOffline{};
    std::vector<QMetaObject::Connection> m_events;
    int m_page = 0;
    bool m_counted = false, m_unloaded = false, m_stored = false;
};

}  // namespace gdx::pages::calib

#pragma GCC visibility pop
