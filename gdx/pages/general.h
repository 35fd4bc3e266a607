// Frm_General: the General page of the active device on the page frame: its identity (tag,
// message, descriptor, date, long tag), the units of its remote display and of its digital
// communication, the remote display and LCD settings, and its communication settings (polling
// address, burst command, fieldbus block modes). Five tabs, seven read groups "GNRL0" to
// "GNRL32". UI thread only.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "gdx/core/registerkind.h"
#include "gdx/pages/devicepage.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
class ctx_GDXComboBox;
class ctx_GDXCheckBox;
class ctx_GDXListBox;
class ctx_GDXLabel;
}  // namespace hv::widgetpack

namespace gdx::pages {

// The read groups by index into Groups, with their names and ids.
enum GeneralGroup { kGnrl0, kGnrl1, kGnrl20, kGnrl21, kGnrl30, kGnrl31, kGnrl32 };

class Frm_General : public DevicePage {
    Q_OBJECT
public:
    explicit Frm_General(QWidget* parent = nullptr);
    ~Frm_General() override;

    // The address check of the store: false after its message, the box set back.
    bool fb_ValidateDeviceAddress();
    void txt_DevAddress_Change();
    void UD_DevAddress_UpClick();
    void UD_DevAddress_DownClick();
    // The read lists of the current tab for a read without groups.
    PageLists s_CreateReadControlArray();

    // Burst mode.
    // The burst command numbers by the position of cbo_BurstCmdNum1H7.
    static constexpr std::array<int, 6> kBurstCommands{1, 2, 3, 9, 33, 48};
    // The command number of a list position; -1 for none.
    static int BurstCommandOfIndex(int index);
    // Whether the active device or another one bursts, and the button's caption.
    void s_ApplyBurstState();
    void cmd_BurstMode_Click();
    void cbo_BurstCmdNum1H7_Click();
    // After a store of the burst command: white once taken, red when the device refused it.
    void s_BurstCommandStored();

    // HART revision change.
    // "HART5" or "HART7" padded with blanks to the 32 characters of the device message.
    static std::string RevisionMessage(std::int32_t target);
    void cmd_ChangeHARTRev_Click();
    void CallbackMsg_SendDeviceCommandComplete(const std::string& szDeviceID, std::int32_t lCommand,
                                               std::int32_t lStatus);
    void o_ActiveDevEvents_HartRevChanged(std::int32_t l_HartRevision);
    bool b_MsgWriteDone = false, b_ModemModified = false;
    std::int32_t l_MsgStatus = 0;

    // Device tag, message and date.
    void ctx_txtDeviceDate_LostFocus();
    void cmd_Today_Click();
    void pic_InvalidDateEntry_Click();
    void ctx_txtDeviceMessage_Event9();
    // A status picture's click: the not-available text titled with its register's text.
    void s_StatusPictureClick(QLabel* picture);

    // Fieldbus node address and block modes.
    // The device object's fieldbus members as the page calls them (0 or the error number);
    // they stand in one place so that a test can take their place.
    struct FieldbusMembers {
        std::function<std::int32_t(std::int32_t&mode, const std::string&block)> GetBlockMode,
            SetBlockMode;
        std::function<std::int32_t(std::int32_t& address)> SetDeviceAddress;
    };
    FieldbusMembers ff;
    static constexpr const char* kTransducerBlock = "TRANSDUCER 1100";
    static constexpr const char* kResourceBlock = "RESOURCE 1000";
    // 0 done at an address of 247 or lower, 1 done at 248 or higher, -1 declined, else the
    // error number.
    std::int32_t fl_ChangeFFAddress(std::int32_t newAddress);
    // 0 done, -1 declined, else the error code.
    std::int32_t s_ChangeFFMode(std::int32_t mode);
    std::int32_t s_ChangeFFResBlockMode(std::int32_t mode, bool skipConfirmation);
    void s_FFMode_SetModified(bool modified);
    void s_FFResBlockMode_SetModified(bool modified);
    void s_FFMode_SetReadOnly(bool readOnly);
    void s_FFResBlockMode_SetReadOnly(bool readOnly);
    void s_FFMode_SetCFail();
    void s_FFResBlockMode_SetCFail();
    void cbo_FFMode_Click();
    void cbo_FFResBlockMode_Click();
    void img_FFMode_Click();
    void img_FFResBlockMode_Click();
    void s_DestroyReadGroups();
    std::string c_FFModeMsg, c_FFResBlockModeMsg;

    // Display, LCD and percent of range.
    void ctx_chkCustomizeDisplayParameters_Change();
    void ctx_lstChooseParameters_Change();
    // The remote display's controls take input when the display is connected and, on line,
    // once its display mode has been read: the mode decides what they show and what a store
    // writes.
    void s_EnableDisplayControls();
    bool m_displayModeRead = false;  // since the display mode's read group was made
    void ctx_cboInputVariable_Change();
    void cbo_InputVar_Click();
    void s_SetDisplayNotConnected();
    void s_EnablePercentOfRange();
    void s_InputVar_SetReadOnly(bool readOnly);
    bool fb_IsInputVarUnchanged() const;
    // The unit type and device unit of an input-variable value; none for a value without one.
    struct UnitClass {
        std::int32_t type, base;
    };
    static std::optional<UnitClass> InputVarClass(int v);
    bool b_InputVarByCode = false;
    std::int32_t l_LengthUnit = 0, l_VolumeUnit = 0, l_LevelRateUnit = 0, l_TemperatureUnit = 0;
    double d_UpperDeviceValue = 0, d_LowerDeviceValue = 0;

    // ---- controls (names as the page's) ----
    // Tab 0, communication.
    QLabel* lbl_DevAddress;
    QLineEdit* txt_DevAddress;
    QToolButton* UD_DevAddressUp;
    QToolButton* UD_DevAddressDown;
    QLabel* lbl_UnitID;
    QLineEdit* txt_UnitID;
    QLineEdit* txt_Protocol;
    QLineEdit* txt_Port;
    QPushButton* cmd_Settings;
    QPushButton* cmd_ChangeHARTRev;
    QPushButton* cmd_ModbusSetup;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtDevAddress;
    QGroupBox* fm_FFMode;
    QComboBox* cbo_FFMode;
    QComboBox* cbo_FFResBlockMode;
    QLabel* lbl_FFMode;
    QLabel* lbl_ResBlockMode;
    QLabel* img_FFMode;
    QLabel* img_FFResBlockMode;
    QGroupBox* fm_BurstMode;
    QPushButton* cmd_BurstMode;
    QComboBox* cbo_BurstCmdNum1H7;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtBurstCmdNum1H7;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboBurstModeCmdNo;
    hv::widgetpack::ctx_GDXLabel* ctx_lblBurstModeCmdNo;
    // Tab 1, device tag.
    hv::widgetpack::ctx_GDXTextBox* ctx_txtDeviceTag;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtDeviceMessage;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtDeviceDescriptor;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtDeviceDate;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtLongTag;
    QPushButton* cmd_Today;
    QLabel* pic_InvalidDateEntry;
    QLabel* img_DeviceTag;
    // The status pictures beside the remote display's units and status.
    QLabel* img_RDULengthUnit;
    QLabel* img_RDUVelocityUnit;
    QLabel* img_RDUVolumeUnit;
    QLabel* img_RDUTempUnit;
    QLabel* img_RDUStatus;
    // Tab 2, units.
    QPushButton* cmd_AppPref;
    QGroupBox* fm_DisplayUnit;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboRDULengthUnit;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboRDUVelocityUnit;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboRDUVolumeUnit;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboRDUTemperatureUnit;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtRDUStatus;
    QGroupBox* fm_DigitalCommUnits;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboDCULengthUnit;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboDCUVelocityUnit;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboDCUVolumeUnit;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboDCUTemperatureUnit;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtDCUHardwareModem;
    QGroupBox* fm_ModBusDCU;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboDCUUnits;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtHWModemModBus;
    QGroupBox* fm_FFDigitalCommUnits;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboDCU_FFLengthUnit;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboDCU_FFVelocityUnit;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboDCU_FFVolumeUnit;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboDCU_FFTempUnit;
    // Tab 3, remote display.
    QGroupBox* fm_CustomizeDispParam;
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkCustomizeDisplayParameters;
    hv::widgetpack::ctx_GDXListBox* ctx_lstChooseParameters;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtToggleTime;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtDisplayStatus;
    // Tab 4, LCD.
    QGroupBox* fm_Percentage;
    QComboBox* cbo_InputVar;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboInputVariable;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtUpper;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtLower;
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkQuickStartupMode;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboLCDlanguage;
    hv::widgetpack::ctx_GDXListBox* ctx_lstLCDItems;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtLCDStatus;
    QLineEdit* txt_LCDStatus;

    // ---- page state ----
    std::string c_Protocol;
    bool b_Hart = false, b_Modbus = false, b_FF = false;
    std::int32_t l_DevAddress = 0;
    bool b_BurstModeOn = false, b_OtherDeviceBursting = false;
    std::int32_t l_BurstUnitID = 0;
    bool b_InTabRead = false;
    binding::MultiControlTag t_DefaultWinTag, t_SingleValItemTag, t_LcdSettingsTag;

protected:
    PageLists TabLists(int tab, bool forStore) override;
    PageLists GroupLists(int group) override;
    std::vector<QWidget*> TabOrder(int tab) override;
    void BeforeBinding() override;
    void AfterBinding() override;
    void AfterFirstVisit() override;
    bool TabAllowed(int tab) override;
    void AnyCallback() override;
    void GroupValues(int group) override;
    void TabChange(int tab) override;
    void ReadOnline(int tab) override;
    void ReadOffline(int tab) override;
    void StoreTab(int tab) override;
    bool HasUnstoredChanges() override;
    void DeviceDisconnected() override;
    void DeviceLock(bool state) override;
    void OutputUnitsChanged() override;

private:
    void BuildControls();
    void BuildCommunicationTab();
    void BuildIdentityTab();
    void BuildUnitsTab();
    void BuildDisplayTab();
    void BuildLcdTab();
    std::string DeviceType() const;  // lower case
    bool PercentOfRange() const;
    void SetHartRevLayout(bool hart7);
    void StepAddress(bool up);
    void DateRule();
    // After a store or a failed read: when the device does not answer at its address, the user
    // is told so in words with the line and the address, and Retry runs `again`.
    void TellSilence(const std::function<void()>& again);
    bool m_silenceTold = false;  // told once until the device answers again
    bool m_storing = false;      // a Store runs: it tells a silence itself, with its own Retry
    // The date entry's explanation of an invalid date.
    void ExplainInvalidDate();
    // A block-mode combo with its image, status text, label, block and the device object's
    // field of its mode (general_ff.cpp).
    struct BlockCombo {
        QComboBox* combo;
        QLabel* image;
        std::string* message;
        QLabel* label;
        const char* block;
        std::int32_t cls_VIDevice::*mode;
        const char* name;  // the state procedures' stem in reports
    };
    BlockCombo Block(bool transducer);
    void SetModified(const BlockCombo& b, bool modified);
    void SetReadOnly(const BlockCombo& b, bool readOnly);
    void SetCFail(const BlockCombo& b);
    void BlockClick(const BlockCombo& b);
    std::int32_t ChangeBlockMode(const BlockCombo& b, std::int32_t mode, bool ask,
                                 const char* procedure);
    bool AskBlockModeChange();
    void BuildFieldbus();
    // Runs the store's fieldbus steps of the Communication tab; false when the store is to
    // end (declined, or the device disconnected after an address of 248 or higher).
    bool StoreFieldbus();
    void RefreshAddress();
    void AddressRule();
    void BurstRule();
    void DisplayModeRule(bool online, const binding::MultiControlTag* read);
    void RemoteDisplayMarking();
    void LcdStatus(bool online);
    bool StoreAddress();
    void StoreDeviceTag();
    void GatherUnits(PageLists& lists);
    void GatherDisplay(PageLists& lists);
    void GatherLcd(PageLists& lists);
    std::string StatusText(bool ok) const;
    // The display rules (general_display.cpp).
    void ConnectDisplayRules();
    void KeepPresentationUnits();
    std::int32_t KeptUnit(std::int32_t unitType) const;  // the presentation unit last applied
    int InputVarItems() const;                // the list's items before the catch-all item
    int InputVarValueAt(int position) const;  // -1 for the catch-all item or none
    void SetInputVarLocked(bool locked);
    void s_ApplyPercentValues();
    void s_SelectInputVar(bool online);
    bool m_fillingInputVar = false;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
