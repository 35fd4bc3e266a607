// Frm_Advanced: the advanced echo page of the non-contacting and tank-gauge families (KLT, YSL,
// BSK) on the page frame: empty-tank and full-tank handling, double bounce, tank bottom
// projection, double surface, surface echo tracking, distance filters, antenna and signal
// quality metrics. Nine tabs, one read group each ("ADV00".."ADV80", ids 61..69). Its
// automatic echo settings (bits of Sip-AutoConfMeasFunc) let the device choose groups of
// parameters itself; the manual fields then mirror the values the device uses. UI thread only.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <array>
#include <map>
#include <string>

#include "gdx/pages/devicepage.h"

#pragma GCC visibility push(hidden)

namespace gdx::pages {

class Frm_Advanced : public DevicePage {
    Q_OBJECT
public:
    explicit Frm_Advanced(QWidget* parent = nullptr);
    ~Frm_Advanced() override;

    // A bound widget or plain control of the page by its name; throws for an unknown name.
    QWidget* W(const std::string& name) const;

    void s_LoadAntennaPic();
    void cmd_AntennaAdvanced_Click();
    void cmd_GetBottomProductDC_Click();
    void cmd_GetUpperProductDC_Click();
    // The automatic-setting rule of box i_Box (1 or 2) of tab i_Tab (0, 5 or 6).
    void s_ApplyAutoSetting(int i_Tab, bool b_UserChange, int i_Box);
    // Spreads a fresh value of the shared bit-field registers to every record and box.
    void s_SyncAutoConfMeasFunc(const binding::MultiControlTag& t_Tag);
    void s_SyncTankPresentation(const binding::MultiControlTag& t_Tag);
    // The picture file of an antenna type and the top of the hold-off label, in pixels.
    static std::pair<const char*, int> AntennaPicture(std::int32_t type);

    // The DC chart, opened at the box's DC and asked for a DC of at least 1 (0 when
    // cancelled); the main window sets it.
    std::function<float(float)> GetDC;

    // ---- page state ----
    std::array<binding::MultiControlTag, 18> ta_CheckTags;
    std::array<binding::MultiControlTag, 14> ta_ValueTags;
    bool b_AutoExtraEchoAvailable = false, b_AutoEmptyTankAvailable = false,
         b_AutoEchoTrackAvailable = false, b_AutoAdvEchoTrackAvailable = false,
         b_AutoFilterAvailable = false;
    bool b_UpdatingFromDevice = false;
    bool b_AutoSettingsModified = false;
    bool b_ReadPendingEmptyTank = false, b_ReadPendingEchoTracking = false,
         b_ReadPendingFilter = false;
    bool b_AntennaAdvancedShown = false;
    // The antenna settings are read again at the next activation off line.
    bool gb_ReadOnActivate = false;
    // The lists of the last read, store or group creation.
    PageLists m_lists;

    QGroupBox* fm_AntennaAdvanced = nullptr;
    QPushButton* cmd_AntennaAdvanced = nullptr;
    QLabel* pic_Antenna = nullptr;
    QLabel* lbl_PicHoldOff = nullptr;
    QLabel* lbl_PicPipeDia = nullptr;
    // The picture last loaded into pic_Antenna.
    QString m_antennaPicture;

protected:
    std::vector<QWidget*> TabOrder(int tab) override;
    void AfterBinding() override;
    void AfterFirstVisit() override { FitToTabs(); }
    bool TabAllowed(int tab) override;
    void AnyCallback() override { b_UpdatingFromDevice = false; }
    void BeforeGroupValues(int group) override;
    void GroupValues(int group) override;
    void TabChange(int tab) override;
    void ReadOnline(int tab) override;
    void ReadOffline(int tab) override;
    void StoreTab(int tab) override;
    void DeviceLock(bool state) override;
    bool event(QEvent* e) override;

private:
    void BuildControls();
    void ConnectRules();
    void s_InitControlRecords();
    void DeviceModelText();
    void ctx_cboAntennaType_OutputValueChange();
    void ctx_txtHRegMedFilterSize_OutputValueChange();
    void Depend(const char* box, std::initializer_list<const char*> controls);
    void AntennaFollowUp();
    struct SyncRow {
        int record;
        std::initializer_list<const char*> boxes;
    };
    void SyncRecords(std::initializer_list<SyncRow> rows, double value);
    void TakeDC(const char* box, const char* procedure);
    PageLists GroupListsOf(int tab);
    bool Ticked(const char* box) const;
    void Merge(int record, std::initializer_list<const char*> boxes);

    std::map<std::string, QWidget*> m_controls;
    // The check boxes of each record that show its value without taking part in its merge.
    std::array<binding::ControlList, 18> m_secondList;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
