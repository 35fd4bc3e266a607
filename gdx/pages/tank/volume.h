// VolumeCalculation: the volume part of a tank page, as a panel a page places on its volume
// tab: the method of turning level into volume (none, strapping table, or an ideal tank shape
// with its dimensions), the volume and level offsets, the interpolation method and the
// strapping-table grid, with the register records of the method, the interpolation, the table
// length and the table's points. The page reads and stores the panel's controls and records
// with its own tab; the panel moves the table between its records and the grid. UI thread.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "gdx/binding/binding.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
class ctx_GDXOptionButton;
class ctx_GDXLabel;
}  // namespace hv::widgetpack

namespace gdx {
class cls_VIDevice;
}

namespace gdx::pages {

class grd_ctlStrapTable;

// What a method button shows: which frame, the shape drawing (empty: the drawing stays) and
// whether the second dimension L2 is asked for.
struct VolumeMethodView {
    enum Frame { None, StrapTable, Ideal } frame = None;
    std::string picture;
    bool showL2 = true;
};
// By the button index 0..6 and the device-type code (any case).
VolumeMethodView VolumeMethodViewOf(int index, const std::string& deviceType);

class VolumeCalculation : public QWidget {
    Q_OBJECT
public:
    // `reportAs` is the form name under which the handlers report their failures.
    VolumeCalculation(QWidget* parent, std::string reportAs);

    // The grid's set-up at the page's load, after the bound widgets were prepared: read-only
    // state, table lengths (the device feature "StrapPoints"), tags, the strapping-table
    // option and the interpolation frame. Throws when the description has no numeric
    // "StrapPoints".
    void SetUpGrid();

    // The tab's lists: the controls, then the method, interpolation and length records and
    // the N level and N volume records (2N + 3). Rebuilds the records' set-up; the grid then
    // waits for data.
    binding::ControlList Controls() const;
    std::vector<binding::MultiControlTag> s_CreateRecords(cls_VIDevice& device);
    // The records of a group's or read's array (same layout) kept, then pushed to the grid.
    void TakeRecords(const std::vector<binding::MultiControlTag>& records);
    // Merges the method and interpolation buttons into their records.
    void MergeButtons(bool storing);
    void s_PushStrapToGrid();
    void s_PullGridToStrap(std::vector<binding::MultiControlTag>& records);
    // After the store of a pulled table: what the device refused, shown in the grid.
    void ShowRefused(const std::vector<binding::MultiControlTag>& records);
    // Before a store: validates the grid and pulls it into `records` when it is valid and
    // modified; otherwise the grid stops waiting. True when the grid's values go along.
    bool PrepareStore(std::vector<binding::MultiControlTag>& records);

    // Handlers.
    void ctx_optVolCalcMethod_OutputValueChange(int Index);
    void ctx_optInterpolationMethod_OutputValueChange(int Index);
    void ctx_txtVolOffset_OutputValueChange(int Index);
    void img_StrapTableAvailable_Click();

    std::int32_t N() const;

    QGroupBox* fm_VolumeCalcMethod;
    std::array<hv::widgetpack::ctx_GDXOptionButton*, 7> ctx_optVolCalcMethod;
    QLabel* img_StrapTableAvailable;
    QGroupBox* fm_VolumeCalcMethod_StrapTable;
    QGroupBox* fm_InterpolationMethod;
    std::array<hv::widgetpack::ctx_GDXOptionButton*, 2> ctx_optInterpolationMethod;
    grd_ctlStrapTable* grd_StrapTable;
    std::array<hv::widgetpack::ctx_GDXTextBox*, 2> ctx_txtVolOffset;
    std::array<hv::widgetpack::ctx_GDXLabel*, 2> ctx_lblVolOffset;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtLvlOffset;
    hv::widgetpack::ctx_GDXLabel* ctx_lblLvlOffset;
    QGroupBox* fm_VolumeCalcMethod_Ideal;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtVolL1;
    hv::widgetpack::ctx_GDXLabel* ctx_lblVolL1;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtVolL2;
    hv::widgetpack::ctx_GDXLabel* ctx_lblVolL2;
    QLabel* img_VolIdealPic;

    binding::MultiControlTag t_TankGeometry, t_InterpolateMethod, t_StrapTableLength;
    std::vector<binding::MultiControlTag> ta_StrapLevels, ta_StrapVolumes;

private:
    void Connect();
    void Report(const std::exception& e, const char* procedure);
    std::string m_reportAs;
    bool m_syncingOffset = false;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
