// Dlg_CommProtSelection: the start-up choice of the one protocol gdx is to use, preselected
// from the enabled servers (HART before FF before Modbus), with "do not show again". With more
// than one protocol enabled it also offers, preselected, to keep them all.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "platform/forms/dialog.h"

class QCheckBox;
class QRadioButton;

namespace gdx {

class Dlg_CommProtSelection : public hv::forms::FormDialog {
public:
    explicit Dlg_CommProtSelection(QWidget* owner = nullptr);
    void s_SetProtocol(const std::string& c_ProtName, bool b_ProtEnabled);
    // "hart", "ff", "modbus", or "" when none was chosen.
    std::string fc_GetSelectedProtocol(bool& b_DoNotShowAgain) const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Answer(bool ok);
    // Each option can be chosen only once a server of its protocol is listed; until then it
    // is off and its caption says that no server is installed.
    void s_ShowListedServers();
    QRadioButton *opt_HART, *opt_FF, *opt_Modbus, *opt_Keep;
    QString m_captions[3];
    bool m_listed[3] = {false, false, false};
    bool m_enabled[3] = {false, false, false};
    QCheckBox* chk_ShowDialog;
    std::int32_t m_index = 100;
    bool m_doNotShow = false;
};

}  // namespace gdx
