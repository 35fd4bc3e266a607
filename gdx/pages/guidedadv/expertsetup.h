// frm_ExpertSetup: the service-mode page of the guided-wave family (VRN) for expert settings:
// the reference pulse policy, the fiducial elimination, peak tracking, the intersection peak
// offset, the QS mode and the probe type. Two tabs, read groups "frm_ExpertSetup0" (3500)
// and "frm_ExpertSetup10" (3501). UI thread only.
#pragma once

#include <QComboBox>
#include <QLabel>

#include "gdx/pages/devicepage.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
class ctx_GDXComboBox;
class ctx_GDXCheckBox;
class ctx_GDXLabel;
}  // namespace hv::widgetpack

namespace gdx::pages {

class Frm_ExpertSetup : public DevicePage {
    Q_OBJECT
public:
    explicit Frm_ExpertSetup(QWidget* parent = nullptr);
    ~Frm_ExpertSetup() override;

    void cbo_PeakTracking_Click();
    void s_SetPeakTrackingLocked(bool b_Locked);
    bool PeakTrackingLocked() const { return m_peakTrackingLocked; }

    // The peak-tracking choice the device's values give: 0 default, 1 level, 2 level and
    // interface.
    std::int16_t PeakTrackingMode = 0;
    binding::MultiControlTag CheckTag, QsModeTag;

    // Tab 0.
    hv::widgetpack::ctx_GDXComboBox *ctx_cboReferencePulse, *ctx_cboFidElimActive;
    QLabel *lbl_NearZoneInfoText, *lbl_NearZoneWarningText;
    // Tab 1.
    hv::widgetpack::ctx_GDXTextBox* ctx_txtIntersectionPeakOffset;
    hv::widgetpack::ctx_GDXComboBox* ctx_cboProbeType;
    hv::widgetpack::ctx_GDXCheckBox *ctx_chkThresholdIntersection, *ctx_chkThinLayer,
        *ctx_chkEnableQsMode;
    QLabel* lbl_PeakTracking;
    QComboBox* cbo_PeakTracking;
    QLabel* lbl_ctlInfoText1;

protected:
    PageLists TabLists(int tab, bool forStore) override;
    std::vector<QWidget*> TabOrder(int tab) override;
    void AfterBinding() override;
    void AfterFirstVisit() override;
    void GroupValues(int group) override;
    void ReadOnline(int tab) override;
    void ReadOffline(int tab) override;
    void AfterOfflineRead(int tab, PageLists& lists) override;
    void StoreTab(int tab) override;
    void DeviceLock(bool state) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void InitSpecificControls();
    void UpdatePeakTrackingValues();
    void ColourPeakTracking();
    bool ThinLayer() const;  // the device has the thin-layer estimation (2G0 or later)
    bool LockedNow() const;

    bool m_peakTrackingLocked = false;
};

}  // namespace gdx::pages

#pragma GCC visibility pop
