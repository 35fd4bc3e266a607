// frm_TankGuided, the tank page of the guided-wave family: probe, geometry, environment and
// volume, one read group per tab ("frm_TankGuided" and 0, 10, 20, 30; ids 2200 to 2203), with
// the registers shown by check boxes, option buttons or no control kept as the page's records.
// UI thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "gdx/pages/devicepage.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
}

namespace gdx::pages {

class grd_ctlStrapTable;

inline constexpr std::int32_t kGroupTankGuided = 2200;

class frm_TankGuided : public DevicePage {
    Q_OBJECT
public:
    explicit frm_TankGuided(QWidget* parent = nullptr);
    ~frm_TankGuided() override;

    void cmd_ProbeAdvanced_Click();
    void cmd_GeometryAdvanced_Click();
    void cmd_EnvironmentAdvanced_Click();
    void ctx_cboMountingType_OutputValueChange();
    void s_TLDSupported(bool supported);
    void ctx_optVolCalcMethod_OutputValueChange(int index);
    void ctx_optMeasMode_OutputValueChange(int index);
    // The read mode's frame and fields, as its choice gives them, unless the user chose one.
    void ShowReadMode();
    void cmd_CalcUpperDC_Click(hv::widgetpack::ctx_GDXTextBox* box);
    void ctx_cboProbeType_OutputValueChange();
    void ctx_txtVolOffset_OutputValueChange(int index);
    void img_MeasModeNotSupported_Click(int index);

    // The largest number of strapping points, from the device feature "StrapPoints".
    int StrapPoints() const { return m_strapPoints; }
    bool SectionOpen(int section) const { return m_open[std::size_t(section)]; }
    // The lists of a tab as the page builds them.
    PageLists Lists(int tab) { return TabLists(tab, false); }

protected:
    PageLists TabLists(int tab, bool forStore) override;
    std::vector<QWidget*> TabOrder(int tab) override;
    void AfterBinding() override;
    void GroupValues(int group) override;
    void AfterOfflineRead(int tab, PageLists& lists) override;
    void StoreTab(int tab) override;
    void ReadOnline(int tab) override;
    void DeviceLock(bool state) override;
    void OutputUnitsChanged() override;

public:
    grd_ctlStrapTable* grd_StrapTable = nullptr;

private:
    // The picture of each measurement mode, in the mode's frame.
    struct ModePicture {
        const char *name, *file;
    };
    static constexpr ModePicture kModePictures[] = {
        {"img_MeasModeLiquid", "Vorn_MeasMode_LiquidLevel.jpg"},
        {"img_MeasModeSolid", "Vorn_MeasMode_SolidLevel.jpg"},
        {"img_MeasModeSubmerged", "Vorn_MeasMode_Submerged.jpg"},
        {"img_MeasModeLevelInterface", "Vorn_MeasMode_LevelInterface.jpg"}};

    void s_PushStrapToGrid();
    void s_PullGridToStrap(std::vector<binding::MultiControlTag>& records);
    QWidget* C(const char* name) const;
    void BuildProbeTab();
    void DCButtons(QWidget* parent, hv::widgetpack::ctx_GDXTextBox* box, int index, int top);
    void BuildGeometryTab();
    void BuildEnvironmentTab();
    void BuildEnvironmentAdvanced();
    void BuildVolumeTab();
    void TakeRecords(int tab, const std::vector<binding::MultiControlTag>& records);
    void Toggle(int section);
    void s_ShiftControlsInFrame(int offset);
    // The probe picture's marks where their distances lie on the drawn probe.
    void s_PlaceProbeMarks();
    void s_ShiftEnvironmentControls(int offset);
    // The environment tab's frames, one under the other, share their left and right edges.
    void s_EvenEnvironmentFrames();
    void SaveSections();
    // The pair of one register's widgets (stem + 0 and 1) takes the sender's value; `whole`
    // compares and writes it as a whole number.
    void KeepInStep(const char* stem, int index, bool whole);

    // The page's own records: used hold-off, zero below probe end, measurement mode,
    // environment, thin layer, interface status, volume method, strapping length.
    binding::MultiControlTag m_usedHoldOff, m_zeroBelowEnd, m_measMode, m_environment, m_thinLayer,
        m_interfaceStatus, m_volumeMethod, m_strapLength;
    std::vector<binding::MultiControlTag> m_strapLevels, m_strapVolumes;
    std::array<bool, 3> m_open{};
    int m_strapPoints = 0;
    std::int32_t m_processSeal = 0;
    bool m_sectionsSaved = false;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
