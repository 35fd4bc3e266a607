// Frm_DeviceProperties: the read-only sheet of the active device's identity, versions and
// configuration, read in the group "DEVPROP" on line and from the stored configuration off
// line; "Save as..." writes it as a text report through the communication client. One
// program-wide instance, opened by the main window. UI thread only.
#pragma once

#include <QMetaObject>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdx/binding/binding.h"
#include "gdx/core/ui/commondialog.h"
#include "gdx/model/videvice.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace hv::widgetpack {
class ctx_GDXCheckBox;
class ctx_GDXComboBox;
class ctx_GDXImage;
class ctx_GDXLabel;
class ctx_GDXListBox;
class ctx_GDXTextBox;
}  // namespace hv::widgetpack

#pragma GCC visibility push(hidden)

namespace gdx {

inline constexpr std::int32_t kDevPropGroupId = 82;

// A packed version number as its text: hexadecimal groups 1, 41, 03, 00 give "1A3"; a value
// of fewer than six hexadecimal digits comes back as it is; "#Unexpected error" on a failure.
QVariant fv_FormatVersionNumber(const QVariant& value);

class Frm_DeviceProperties : public QWidget {
    Q_OBJECT
public:
    explicit Frm_DeviceProperties(QWidget* parent = nullptr);
    ~Frm_DeviceProperties() override;

    QPushButton *cmd_SaveAs, *cmd_Close, *cmd_Help, *cmd_Advanced;
    QLabel *lbl_DeviceType, *lbl_Protocol, *lbl_Address, *lbl_UnitID, *lbl_FFDDVersion, *lbl_Device,
        *lbl_DeviceStatus, *pic_devframe;
    QLineEdit *txt_DeviceType, *txt_Protocol, *txt_Address, *txt_UnitID;
    QGroupBox *fm_DevProp, *fm_Advanced, *fm_Software, *fm_UnitCode;
    // The options the device has, listed under their heading as the configuration lists are.
    QLabel* lbl_Options;
    QFrame* fm_Options;
    std::vector<QLabel*> Options;
    QListWidget *lst_DeviceHwConfig, *lst_DeviceSwConfig2;

    hv::widgetpack::ctx_GDXTextBox *ctx_txtProbeLength, *ctx_txtFFDDVersion, *ctx_txtDeviceModel,
        *ctx_txtAntenna, *ctx_txtPipeDiameter, *ctx_txtSerialNumber, *ctx_txtMinInternalTemp,
        *ctx_txtMaxInternalTemp, *ctx_txtOperationTime, *ctx_txtApplicationDiff,
        *ctx_txtApplication, *ctx_txtBoot;
    std::vector<hv::widgetpack::ctx_GDXTextBox*> ctx_txtUnitCode;  // 1 to 4 at 0 to 3
    hv::widgetpack::ctx_GDXLabel *ctx_lblProbeLength, *ctx_lblDeviceModel, *ctx_lblAntennaType,
        *ctx_lblPipeDiameter, *ctx_lblSerialNumber, *ctx_lblMinInternalTemp,
        *ctx_lblMaxInternalTemp, *ctx_lblOperationTime, *ctx_lblApplicationdifficulty,
        *ctx_lblApplication, *ctx_lblBoot, *ctx_lblDeviceHwConfig, *ctx_lblDeviceSwConfig2;
    std::vector<hv::widgetpack::ctx_GDXLabel*> ctx_lblUnitCode;
    hv::widgetpack::ctx_GDXImage *ctx_imgDeviceStatus, *ctx_imgDeviceError, *ctx_imgDeviceWarning;
    hv::widgetpack::ctx_GDXListBox *ctx_lstDeviceHwConfig, *ctx_lstDeviceSwConfig2;
    hv::widgetpack::ctx_GDXCheckBox* ctx_chkEnableStillPipeDia;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboAntennaType;
    CommonDialog dlg_SaveAs;

    bool AdvancedView() const { return m_advancedView; }
    void cmd_Advanced_Click();
    // Writes the text report (the rows are kept in ca_PropertyNames and ca_PropertyValues).
    void cmd_SaveAs_Click();
    std::vector<std::string> ca_PropertyNames, ca_PropertyValues;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void BuildControls();
    QLayout* BuildIdentityColumn();
    QGroupBox* BuildAdvancedFrame();
    void BuildButtons();
    void Form_Load();
    void s_FollowDevice(cls_VIDevice& dev);
    // The family's rows and options; returns the register of its antenna or probe type.
    const char* s_ShowFamily(cls_VIDevice& dev);
    void s_ShowIdentity(cls_VIDevice& dev);
    void s_PrepareAntennaTag(cls_VIDevice& dev, const char* antennaTag);
    void s_PrepareStillPipeTag(cls_VIDevice& dev);
    void s_StartReading(cls_VIDevice& dev);
    void s_RestoreView();
    void s_SetToolTips();
    // Grows the sheet until every row shows at its size; the sheet is kept at least that large.
    void s_FitRows();
    void o_ActiveDevEvents_Callback(const hv::Variant& va_Values, std::int32_t l_GroupID,
                                    std::int32_t l_Count, const hv::Variant& l_ItemIndex,
                                    const hv::Variant& l_Quality);
    void s_ManageAntennaAndPipeDiameter();
    void s_PopulateConfigList(hv::widgetpack::ctx_GDXListBox* source, QListWidget* target,
                              const char* procedure);
    void s_RemoveGroup();
    void s_SetProtocolText(std::int32_t hartRevision, bool always);
    void s_ReadOffline();
    void s_BuildReportRows();
    bool fb_WriteReport(const std::string& path);
    void s_Unload();

    std::shared_ptr<cls_VIDevice> m_device;
    std::string m_family;
    binding::ControlList m_controls, m_linkedControls;
    std::vector<binding::MultiControlTag> m_multiTags;
    binding::MultiControlTag m_antennaTag, m_stillPipeTag;
    EntryTable m_antennaEntries, m_difficultyEntries;
    binding::SmartControlGroup m_group;
    bool m_advancedView = false;
    bool m_unloaded = false;
    std::vector<QMetaObject::Connection> m_events;
};

}  // namespace gdx

#pragma GCC visibility pop
