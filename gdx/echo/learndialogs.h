// The measure-and-learn question of the echo-curve window: dlg_MeasureAndLearn asks the
// state of the tank before a measure and learn (empty, or the distance to the surface, which
// it reads from the device first). Modal; the caller loads, shows, reads the result and
// unloads. UI thread only.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "gdx/binding/binding.h"

#pragma GCC visibility push(hidden)

namespace hv::widgetpack {
class ctx_GDXTextBox;
}
namespace gdx {
class cls_VIDevice;
}

namespace gdx::echo {

// The learn kind: 1 the threshold curve, 2 the false echo areas, 3 both.
enum MeasAndLearnType : std::int32_t {
    MAL_NONE = 0,
    MAL_ATP_CURVE = 1,
    MAL_FEA = 2,
    MAL_ATP_CURVE_AND_FEA = 3
};

class dlg_MeasureAndLearn : public QDialog {
    Q_OBJECT
public:
    explicit dlg_MeasureAndLearn(QWidget* owner = nullptr);
    ~dlg_MeasureAndLearn() override;

    void Form_Load();
    // True when OK was accepted, with the tank state and the learn kind.
    bool fb_GetMeasAndLearnParams(bool& b_TankIsEmpty, float& sn_DistToSurface,
                                  std::int32_t& emal_MeasAndLearnType) const;
    void o_ActiveDevEvents_Callback(const hv::Variant& values, std::int32_t groupId,
                                    std::int32_t count, const hv::Variant& items,
                                    const hv::Variant& qualities);
    void opt_TankIsEmpty_Click();
    void opt_DistanceToSurface_Click();
    void cmd_OK_Click();
    void cmd_Cancel_Click();
    void cmd_Advanced_Click();
    void cmd_Help_Click();
    void Form_Unload();

    QLabel* lbl_TankPrecondition;
    QRadioButton* opt_TankIsEmpty;
    QRadioButton* opt_DistanceToSurface;
    QLabel* lbl_DistanceToSurface;
    hv::widgetpack::ctx_GDXTextBox* ctx_txtDistToSurface;
    // Shows the picture of img_lstImages for the distance asked for: "DistToSurf", or
    // "DistToInt" for a vrn that measures an interface.
    QLabel* pic_DistToSurface;
    std::map<QString, QPixmap> img_lstImages;
    QLabel* lbl_PicDistToSurf;
    QLabel* lbl_MeasureAndLearnInfo1;
    QLabel* lbl_MeasureAndLearnInfo2;
    QPushButton* cmd_Advanced;
    QLabel* lbl_Advanced;
    QCheckBox* chk_SuggestATPCurve;
    QCheckBox* chk_FalseEchoAreas;
    QPushButton* cmd_Ok;
    QPushButton* cmd_Cancel;
    QPushButton* cmd_Help;
    // Without an answer to the status read within this time, the options and OK are offered
    // all the same, so the user is not left with Cancel alone.
    QTimer* tmr_StatusGuard;
    static constexpr std::chrono::seconds kStatusBound{60};

    static constexpr std::int32_t kGroupId = 212;
    bool m_bInterfaceMode = false;

private:
    void Offer();
    std::shared_ptr<cls_VIDevice> o_ActiveDevice;
    std::vector<QMetaObject::Connection> m_events;
    binding::SmartControlGroup m_group;
    binding::MultiControlTag m_status;
    bool m_result = false, m_empty = false, m_advanced = false;
    float m_distance = -1.0f;
    std::int32_t m_kind = MAL_NONE;
};

}  // namespace gdx::echo

#pragma GCC visibility pop
