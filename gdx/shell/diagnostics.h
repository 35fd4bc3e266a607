// dlg_CheckDiagnostics: shown once after a connect whose device reports status messages. It
// lists the texts of the set bits of the device status register while it is open, offers the
// diagnostics page and can switch itself off for later connects. UI thread only.
#pragma once

#include <QDialog>
#include <QMetaObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/comptr.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

#pragma GCC visibility push(hidden)

namespace gdx {

class cls_VIDevice;

inline constexpr std::int32_t kGroupCheckDiagnostics = 2300;

// The texts of the entries of a bit-field register whose bits are set in `word`, in the
// order of the entries (register kind 1: input registers).
std::vector<std::string> gfv_SetBitTexts(cls_VIDevice& dev, const std::string& tag,
                                         std::int32_t word);

class dlg_CheckDiagnostics : public QDialog {
    Q_OBJECT
public:
    explicit dlg_CheckDiagnostics(QWidget* parent = nullptr);
    ~dlg_CheckDiagnostics() override;

    QLabel* lbl_Header;
    QListWidget* lst_DeviceStatus;
    QLabel* lbl_Diagnostics;
    QPushButton* cmd_Diagnostics;
    QCheckBox* chk_DoNotShowAgain;
    QPushButton* cmd_Close;

    // The dialog was left with the diagnostics button: the page is to open.
    bool DiagnosticsChosen() const { return m_diagnostics; }

protected:
    void done(int r) override;

private:
    void o_ActiveDevEvents_Callback(const hv::Variant& va_Values, std::int32_t l_GroupID,
                                    const hv::Variant& l_Quality);
    void s_RemoveGroups();

    std::shared_ptr<cls_VIDevice> m_device;
    bool m_created = false;
    bool m_diagnostics = false;
    std::vector<QMetaObject::Connection> m_events;
};

}  // namespace gdx

#pragma GCC visibility pop
