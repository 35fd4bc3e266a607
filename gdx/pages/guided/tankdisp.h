// frm_TankDisp, the device display: a read-only live view of the active device beside a drawn
// tank, on four tabs (level, temperature, analog outputs, signal quality). All values come
// from one cyclic read group "DISP1" (id 84); its only device action is the reset of the
// signal-quality history. UI thread only.
#pragma once

#include <QTabWidget>
#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gdx/binding/binding.h"
#include "gdx/model/activate.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/guided/ctl_tank.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
}

namespace gdx::pages {

class ctl_AOutBargraph;

inline constexpr std::int32_t kGroupDISP1 = 84;

class frm_TankDisp : public QWidget {
    Q_OBJECT
public:
    explicit frm_TankDisp(QWidget* parent = nullptr);
    ~frm_TankDisp() override;

    // The load: the active device, its tabs, tags and group. An error passes to the opener.
    void Form_Load();
    void Form_Activate();
    // The unstored-changes question: true when the window is to stay open.
    bool Form_QueryUnload();
    void cmd_Help_Click();
    void cmd_ResetSQM_Click();

    // Sets the range boxes' unit of output 1 or 2 from the unit of the 0-based source index.
    void s_GetOutputSourceUnit(std::int16_t& i_Index, std::int16_t& i_OutputNumber);
    void s_LoadTankPicture();

    // The state the load built and the updates keep, for the opener and for checks.
    bool TabAvailable(int i) const { return tab_DeviceDisplay->isTabVisible(i); }
    const binding::SmartControlGroup& Group() const { return m_group; }
    const binding::ControlList& Controls() const { return m_controls; }
    const std::vector<binding::MultiControlTag>& Records() const { return m_records; }
    std::int32_t LastMeasurementMode() const { return m_lastMeasMode; }
    const TwipLine& Leader(const std::string& name) const { return m_leaders.at(name); }
    bool LeaderShown(const std::string& name) const { return m_leaders.at(name).Visible; }

    QTabWidget* tab_DeviceDisplay;
    ctl_Tank* ctl_Tank1;
    ctl_AOutBargraph* ctl_AOutBargraph1;
    ctl_AOutBargraph* ctl_AOutBargraph2;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

private:
    struct SourceEntries {
        std::int16_t count = 0;
        std::array<std::string, 32> texts;
        std::array<std::int16_t, 32> values{};
    };

    hv::widgetpack::ctx_GDXTextBox* Box(const char* name) const;
    QWidget* Child(const char* name) const;
    void BuildLevelTab(QWidget* tab);
    void BuildTemperatureTab(QWidget* tab);
    void BuildOutputTab(QWidget* tab);
    void BuildSignalQualityTab(QWidget* tab);
    void s_ApplyDeviceOptions();
    void PrepareOutputSource(int n);
    void Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                  const hv::Variant& items, const hv::Variant& qualities);
    void s_UpdateValues();
    void s_RefreshOutputSource(int n, std::size_t recordPosition);
    void s_UpdateTankPicture();
    void s_RenderLevelTab();
    void s_ShowSQMNotice();
    void s_ShowVolumes();
    // The values shown stand one below the other in their column, without a gap where a value
    // is left out; the leaders follow the rows they start at.
    void s_StackRows();
    void Form_Resize();
    int ContentWidthTwips() const;
    // The height that shows the whole tank picture below the tabs and above the buttons.
    int ContentHeightTwips() const;
    void Unload();
    void ReportTrapped(const std::exception& e, const char* procedure);

    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    binding::SmartControlGroup m_group;
    binding::ControlList m_controls;
    std::vector<binding::MultiControlTag> m_records;
    std::array<binding::MultiControlTag, 2> m_sourceRecords;
    std::array<SourceEntries, 2> m_sourceEntries;
    binding::MultiControlTag m_sqmInUse, m_tankPresentation, m_vaporStatus;
    std::int32_t m_lastMeasMode = -1;
    // The device calculates no volume: its volume calculation is None.
    bool m_noVolume = false;
    static constexpr int kDesignWidthTwips = 10695;
    int m_widthTwips = kDesignWidthTwips;  // the least width: what the shown tabs need
    std::map<std::string, TwipLine> m_leaders;
    QWidget* m_leaderLayer = nullptr;
    std::vector<QMetaObject::Connection> m_deviceEvents;
    int m_unitsHandler = -1;
    bool m_counted = false;
    bool m_closing = false;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
