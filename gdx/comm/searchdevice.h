// Frm_SearchDevice, the device search: the enabled channels, a scan of an address range, of
// every address or by HART tag through the device model, the found devices in a grid whose
// names may be edited, and the take-over of the chosen row. Every wait is one identification
// (bounded by the device model's kDeviceAnswerTimeout) and ends at once when the program ends;
// Stop, Cancel and closing stop the scan before its next address.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "gdx/model/user.h"
#include "platform/forms/dialog.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTableWidget;
class QTimer;

// Hidden like the device model it hands identities to.
#pragma GCC visibility push(hidden)

namespace gdx {

// Makes the window the shell's device search of the connect procedures: prepared for a listed
// device without an address (its position) or a new search (-1), shown modally over `owner`.
void gs_InstallSearchDevice(QWidget* owner);

// The highest address a range may hold: HART 63; Modbus 247, the top of the protocol's unicast
// addresses (248 to 255 are reserved).
inline constexpr std::int32_t kHartMaxAddress = 63;
inline constexpr std::int32_t kModbusMaxAddress = 247;

class Frm_SearchDevice : public hv::forms::FormDialog {
    Q_OBJECT
public:
    explicit Frm_SearchDevice(QWidget* owner = nullptr);
    ~Frm_SearchDevice() override;

    // Presets the window for an off-line device (position from 1; negative: none) and a
    // protocol (empty: the stored one).
    void s_Init(std::int32_t l_OfflineDeviceIndex, const std::string& c_DefaultProtocol);
    // True when the range may be searched; otherwise the user was told why.
    bool fb_ValidateAddressRange(const std::string& c_StartAddress, const std::string& c_EndAddress,
                                 const std::string& c_SelectedProtocol);
    bool Scanning() const { return mb_Scanning; }

    void Cmd_StartScan_Click();
    void Cmd_StopScan_Click();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    void s_InitFlexGrid();
    void s_LoadEnabledProtocols();
    static std::string fc_GetProtocolFromListItem(const std::string& item);
    std::string SelectedProtocol() const;
    void Ctx_Protocol_Click();
    void Cmd_MoreLess_Click();
    void cmd_Settings_Click();
    void cmd_Cancel_Click();
    void AddressChange(QLineEdit* box);
    void SelectScanType(std::int32_t scanType);

    std::int32_t fl_SearchAddressRange(std::int32_t first, std::int32_t last,
                                       const std::string& protocol);
    std::int32_t fl_StartScan(std::int32_t first, std::int32_t last, const std::string& protocol);
    std::int32_t fl_SearchAll();
    std::int32_t fl_SearchTag(const std::string& tag);
    std::int32_t fl_StartScanTag(const std::string& tag);
    void s_AddToList(const DeviceIdentity& id);
    std::int32_t FoundQuestion(const std::string& text);
    void SetStatus(const std::string& text);
    void StepProgress();
    void TakeOverRow(int row);
    bool EndIfProgramEnds();

    void s_cmd_ok_click();
    std::int32_t fl_CheckFFDeviceProperties(DeviceIdentity& id, bool& b_Continue,
                                            bool& b_AddressChanged);

    void Ctx_MSFlexGrid_DblClick();
    void Ctx_MSFlexGrid_Click();
    bool Ctx_MSFlexGrid_KeyDown(int key, Qt::KeyboardModifiers shift, const QString& text);
    bool txt_DeviceTag_KeyDown(int key);
    void txt_DeviceTag_Change();
    void txt_DeviceTag_LostFocus();
    void CancelEdit();
    QString Cell(int row, int col) const;
    void SetCell(int row, int col, const QString& text);
    void ShowNoDevicesRow();

    QComboBox* Ctx_Protocol;
    QPushButton *Cmd_Settings, *Cmd_MoreLess, *Cmd_StartScan, *Cmd_StopScan, *Cmd_Ok, *Cmd_Cancel,
        *Cmd_Help;
    QGroupBox* Fm_ScanType;
    QRadioButton *Opt_ScanAll, *Opt_ScanRange, *opt_ScanTag;
    QLineEdit *Txt_StartAddress, *Txt_EndAddress, *txt_Tag, *txt_DeviceTag;
    QTableWidget* Ctx_MSFlexGrid;
    QStatusBar* Sta_SearchStatus;
    QProgressBar* Prg_SearchStatus;
    QTimer* tmr_Progressbar;

    bool mb_Advanced = false;
    bool mb_Activated = false;
    bool mb_CommitName = false;
    bool mb_EditPending = false;
    int mi_EditRow = 0;
    bool mb_InEditorLostFocus = false;
    bool mb_Scanning = false;
    bool mb_StopScan = false;
    bool mb_UserStopped = false;
    bool mb_Unloaded = false;
    std::int32_t ml_ScanResult = 0;
    std::int32_t ml_OfflineDeviceIndex = -1;
};

}  // namespace gdx

#pragma GCC visibility pop
