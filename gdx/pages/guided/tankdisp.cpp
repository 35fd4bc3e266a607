/*
 * Shows the active device's measured values on four tabs: level, temperatures, analog outputs and
 * signal quality. The constructor builds the controls for all families from tables; Form_Load then
 * hides what the device lacks, chooses family-dependent registers and opens one callback group.
 * Each accepted callback ends in s_UpdateValues, which refreshes the layout, the tank picture, the
 * output sources and the bars. The layout depends on m_lastMeasMode and m_noVolume. The leader
 * lines in m_leaders are shared: s_StackRows sets their ends at the fields, s_UpdateTankPicture
 * those at the tank. Unload ends the group and the device events.
 */
#include "gdx/pages/guided/tankdisp.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTabBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <tuple>
#include <vector>

#include "controls/widgetpack/label.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/core/units.h"
#include "gdx/model/user.h"
#include "gdx/pages/devicepage.h"
#include "gdx/pages/guided/formparts.h"
#include "gdx/pages/guided/infocontrols.h"
#include "gdx/pages/rows.h"
#include "gdx/reports/formsupport.h"
#include "platform/forms/vb.h"

namespace gdx::pages {

using namespace guided;

namespace {

constexpr const char* kForm = "frm_TankDisp";
// These unit types use the same numbering as the table in s_GetOutputSourceUnit: 0 for lengths, 1
// for velocities, 6 for mV, 7 for mA. A change in one place has to be made in the other.
constexpr int kLength = 0, kVelocity = 1, kTemperature = 2, kVolume = 3, kPotential = 6,
              kCurrent = 7, kTime = 8, kNone = 11;
constexpr int kMm = 0, kMps = 8, kDegC = 15, kM3 = 20, kMv = 36, kMa = 37, kSec = 38, kNoUnit = 52;
// A version list runs parallel to the family list it is used with, entry by entry. For example
// kSQMVersions beside "VRN,KLT" pairs VRN with 2A2 and KLT with 1C6, so reordering one list
// without the other changes which devices are supported.
constexpr const char* kLevelVersions = "1A3,1A3,,";
constexpr const char* kSQMVersions = "2A2,1C6";

constexpr unsigned kIn = kRowInput;

// A row placed in twips: the control at its place, its label at its own (unset: just above).
struct Placed {
    PageRow row;
    int left, top;
    // A value of -1 means "not given"; BuildPlaced then puts the label at the left edge of its
    // control and 240 twips above it.
    int labelLeft = -1, labelTop = -1;
};

// A value the device measures, shown in its unit.
PageRow Value(const char* box, const char* label, const char* tag, int unitType, int unit,
              const char* types, const char* min) {
    // Each value starts as an input register with five digits. Callers change the returned row
    // where they need something else, as the signal quality tab does with one digit.
    return {.name = box,
            .kind = Ctl::Number,
            .tag = tag,
            .families = types,
            .versions = min,
            .label = label,
            .unit = unit,
            .unitType = unitType,
            .digits = 5,
            .flags = kIn};
}

// The level tab's values.
const Placed kLevelFields[] = {
    {Value("ctx_txtUllage", "ctx_lblUllage", "Standard-Ullage", kLength, kMm, kFourFamilies,
           kLevelVersions),
     120, 480},
    {Value("ctx_txtVolume", "ctx_lblVolume", "Standard-Volume", kVolume, kM3, kFourFamilies,
           kLevelVersions),
     120, 2040},
    {Value("ctx_txtLevelRate", "ctx_lblLevelrate", "Standard-LevelRate", kVelocity, kMps,
           kFourFamilies, kLevelVersions),
     120, 3480},
    {Value("ctx_txtSignalStrength", "ctx_lblSignalStrength", "Standard-SignalStrength", kPotential,
           kMv, kFourFamilies, kLevelVersions),
     120, 4200},
    {Value("ctx_txtLevel", "ctx_lblLevel", "Standard-Level", kLength, kMm, kFourFamilies,
           kLevelVersions),
     120, 5040},
    {Value("ctx_txtInternalTemperature", "ctx_lblInternalTemperature",
           "Standard-InternalTemperature", kTemperature, kDegC, "KLT,VRN", ""),
     120, 1200},
    {Value("ctx_txtVaporDC", "ctx_lblVaporDC", "Standard-VaporDC", kNone, kNoUnit, "VRN", "2A2"),
     120, 2760},
    {Value("ctx_txtInterfaceDist", "ctx_lblInterfaceDist", "Standard-InterfaceDistance", kLength,
           kMm, "VRN", ""),
     8160, 480},
    {Value("ctx_txtUpperProdThick", "ctx_lblUpperProdThick", "Standard-UpperProductThickness",
           kLength, kMm, "VRN", ""),
     8160, 1200},
    {Value("ctx_txtVolumeUpper", "ctx_lblVolumeUpper", "Standard-VolumeUpper", kVolume, kM3, "VRN",
           ""),
     8160, 2040, 8160, 1800},
    {Value("ctx_txtVolumeLower", "ctx_lblVolumeLower", "Standard-VolumeLower", kVolume, kM3, "VRN",
           ""),
     8160, 2640},
    {Value("ctx_txtInterfaceLevelRate", "ctx_lblInterfaceLevelRate", "Standard-InterfaceLevelRate",
           kVelocity, kMps, "VRN", ""),
     8160, 3480},
    {Value("ctx_txtInterfaceSignalStrength", "ctx_lblInterfaceSignalStrength",
           "Standard-InterfaceSignalStrength", kPotential, kMv, "VRN", ""),
     8160, 4200},
    {Value("ctx_txtInterfaceLevel", "ctx_lblInterfaceLevel", "Standard-InterfaceLevel", kLength,
           kMm, "VRN", ""),
     8160, 5040},
};

// Builds the rows into `parent` and puts each where its table says; the labels show no icon.
std::vector<QWidget*> BuildPlaced(QWidget* parent, std::span<const Placed> placed) {
    // BuildRows takes plain rows, so they are copied out of the placed ones first. It gives the
    // controls back in the order of the rows, which is why index k can pair each control with its
    // place.
    std::vector<PageRow> rows;
    for (const Placed& p : placed) rows.push_back(p.row);
    std::vector<QWidget*> built = BuildRows(parent, nullptr, rows);
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const Placed& p = placed[k];
        MoveTwips(built[k], p.left, p.top);
        // Images, and boxes that have no label, end here; the rest of the loop places the label.
        if (!p.row.label) continue;
        auto* l = Child<QWidget>(parent, p.row.label);
        binding::Set(l, "IconEnable", false);
        // A field at 120, 480 with no label place of its own gets its label at 120, 240.
        MoveTwips(l, p.labelLeft < 0 ? p.left : p.labelLeft,
                  p.labelTop < 0 ? p.top - 240 : p.labelTop);
    }
    return built;
}

// The leader lines at their design places: ullage, level, thickness, interface level.
const std::pair<const char*, TwipLine> kLeaders[] = {
    {"lin_Ullage1", {2400, 600, 2760, 600, true}},
    {"lin_Ullage2", {2760, 600, 2760, 1330, true}},
    {"lin_Ullage3", {2760, 1335, 3000, 1335, true}},
    {"shp_dot1", {2400, 600, 2400, 600, true}},
    {"lin_Level1", {2400, 5160, 2760, 5160, true}},
    {"lin_Level2", {2760, 4215, 2760, 5165, true}},
    {"lin_Level3", {2760, 4215, 3000, 4215, true}},
    {"shp_dot2", {2400, 5160, 2400, 5160, true}},
    {"lin_Thick1", {7440, 1320, 7800, 1320, false}},
    {"lin_Thick2", {7440, 1320, 7440, 2050, false}},
    {"lin_Thick3", {7200, 2040, 7440, 2040, false}},
    {"shp_dotThick", {7800, 1320, 7800, 1320, false}},
    {"lin_InterfaceLevel1", {7440, 5160, 7800, 5160, false}},
    {"lin_InterfaceLevel2", {7440, 4200, 7440, 5160, false}},
    {"lin_InterfaceLevel3", {7200, 4200, 7440, 4200, false}},
    {"shp_dotInterfaceLevel", {7800, 5160, 7800, 5160, false}},
};
// The leaders that belong to the interface layout. They start invisible in kLeaders, and
// s_RenderLevelTab turns them on for measurement mode 1 alone.
constexpr const char* kInterfaceLeaders[] = {
    "lin_Thick1",          "lin_Thick2",          "lin_Thick3",          "shp_dotThick",
    "lin_InterfaceLevel1", "lin_InterfaceLevel2", "lin_InterfaceLevel3", "shp_dotInterfaceLevel"};

// The right column's fields that the immersed-probe layout moves to the left.
constexpr const char* kInterfaceFields[] = {
    "VolumeUpper",        "InterfaceDist",           "VolumeLower",
    "InterfaceLevelRate", "InterfaceSignalStrength", "InterfaceLevel"};

// The leader lines and dots of the level tab, drawn over it.
class LeaderLayer : public QWidget {
public:
    // Keeps a reference to the form's map and not a copy, so a changed line appears with the next
    // update() of this layer.
    LeaderLayer(QWidget* parent, const std::map<std::string, TwipLine>& lines)
        : QWidget(parent), m_lines(lines) {
        // The layer lies over the whole level tab; without this attribute it would take the mouse
        // clicks meant for the controls beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The map runs in name order, so the "lin_" entries are drawn before the "shp_" dots and
        // the dots lie on top of the line ends.
        for (const auto& [name, l] : m_lines) {
            if (!l.Visible) continue;
            const QPointF a(l.X1 / kTwipsPerPixel, l.Y1 / kTwipsPerPixel);
            // The name decides the shape: "shp_" entries are dots around their first point, with a
            // radius of two pixels, and their second point is not used. Everything else is a line.
            if (name.starts_with("shp_")) {
                p.setBrush(Qt::black);
                p.drawEllipse(a, 2, 2);
            } else {
                p.setPen(QPen(Qt::black, 1));
                p.drawLine(a, QPointF(l.X2 / kTwipsPerPixel, l.Y2 / kTwipsPerPixel));
            }
        }
    }

private:
    const std::map<std::string, TwipLine>& m_lines;
};

float Single(const QVariant& v) {
    // QVariant gives 0 for content that is not a number, so a bar graph fed from such a value
    // stands at 0%.
    return float(v.toDouble());
}

}  // namespace

// Builds all tabs and controls without looking at a device; which of them are shown is settled in
// Form_Load.
frm_TankDisp::frm_TankDisp(QWidget* parent) : QWidget(parent) {
    setObjectName(kForm);
    binding::Set(this, "Tag", "APPID_COMMON_DEVICEDISPLAY");
    setAttribute(Qt::WA_DeleteOnClose);
    tab_DeviceDisplay = new QTabWidget(this);
    tab_DeviceDisplay->setObjectName("tab_DeviceDisplay");
    // The order of this list fixes the tab numbers. Form_Load relies on it for its support table
    // and captions, and s_ApplyDeviceOptions for the number 2 of the output tab.
    const char* frames[] = {"fm_MeasuredVal", "fm_TempDisplay", "fm_AnalogOut1", "fm_SQM"};
    for (const char* f : frames) {
        auto* page = new QWidget;
        page->setObjectName(f);
        tab_DeviceDisplay->addTab(page, QString());
    }
    BuildLevelTab(tab_DeviceDisplay->widget(0));
    BuildTemperatureTab(tab_DeviceDisplay->widget(1));
    BuildOutputTab(tab_DeviceDisplay->widget(2));
    BuildSignalQualityTab(tab_DeviceDisplay->widget(3));

    // Registers the display reads without showing them.
    QPushButton *close = nullptr, *help = nullptr;
    w::ctx_GDXTextBox* mode = nullptr;
    // These controls belong to the form and not to a tab. Hidden as they are, they still take part
    // in the callback group, and s_UpdateValues reads the measurement mode, the volume method and
    // the vapour options from them.
    BuildRows(
        this, nullptr,
        {{.name = "ctx_chkVapor",
          .kind = Ctl::Check,
          .tag = "VaporCompInfo-VaporCompStatus.Configuration_Supported",
          .families = "VRN",
          .versions = "2A2",
          .flags = kIn | kRowHidden},
         {.name = "ctx_chkTankPresentation",
          .kind = Ctl::Check,
          .tag = "Sip-TankPresentation.Use_Vapor_Compensation",
          .families = "VRN",
          .versions = "2A2",
          .flags = kRowHidden},
         {.name = "ctx_txtMeasMode",
          .kind = Ctl::Number,
          .tag = "Sip-MeasMode",
          .families = "VRN",
          .flags = kRowHidden,
          .into = mode},
         // Whether the device calculates a volume at all.
         {.name = "ctx_txtVolCalcMethod",
          .kind = Ctl::Number,
          .tag = "Vol-TankGeometry",
          .families = kFourFamilies,
          .versions = kLevelVersions,
          .flags = kRowHidden},
         {.name = "cmd_Close", .kind = Ctl::Button, .key = "APPID_CMDCLOSE", .into = close},
         {.name = "cmd_Help", .kind = Ctl::Button, .key = "APPID_COMMON_HELP", .into = help}});
    binding::Set(mode, "UnitEnable", false);
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    connect(help, &QPushButton::clicked, this, [this] { cmd_Help_Click(); });
}

frm_TankDisp::~frm_TankDisp() {
    // All cleaning up hangs on the destructor; closing the window leads here because the form
    // deletes itself on close.
    Unload();
}

// Fills the level tab: the tank, the fields of both columns, the status pictures and, last, the
// layer with the leader lines.
void frm_TankDisp::BuildLevelTab(QWidget* tab) {
    ctl_Tank1 = new ctl_Tank(tab);
    ctl_Tank1->setObjectName("ctl_Tank1");
    MoveTwips(ctl_Tank1, 3000, 120);
    BuildPlaced(tab, kLevelFields);
    auto* vaporDC = Box("ctx_txtVaporDC");
    binding::Set(vaporDC, "UnitEnable", false);
    binding::Set(vaporDC, "NumberOfDigits", 0);
    // Starts hidden and is handled apart from the other fields: s_UpdateValues shows it when the
    // vapour options call for it, and s_RenderLevelTab passes over it.
    vaporDC->hide();
    auto* vaporLabel = Child("ctx_lblVaporDC");
    binding::Set(vaporLabel, "RegisterType", 0);
    vaporLabel->hide();
    const Placed status[] = {
        {{.name = "ctx_imgLevelStatus",
          .kind = Ctl::Image,
          .tag = "Standard-MeasStatus",
          .families = kFourFamilies,
          .versions = kLevelVersions,
          .flags = kIn},
         3180,
         390},
        {{.name = "ctx_imgVolStatus",
          .kind = Ctl::Image,
          .tag = "VolumeInfoArea-CalcStatus",
          .families = kFourFamilies,
          .versions = kLevelVersions,
          .flags = kIn},
         1920,
         2040},
        {{.name = "ctx_imgLevelInvalid",
          .kind = Ctl::Image,
          .tag = "Standard-DeviceStatus",
          .families = kFourFamilies,
          .flags = kIn},
         1920,
         5040},
    };
    BuildPlaced(tab, status);
    // The table is copied into m_leaders because the ends of the lines move at run time; kLeaders
    // keeps the design's places.
    for (const auto& [name, line] : kLeaders) m_leaders[name] = line;
    m_leaderLayer = new LeaderLayer(tab, m_leaders);
    m_leaderLayer->setGeometry(0, 0, 11000 / kTwipsPerPixel, 6000 / kTwipsPerPixel);
    // Raised above the controls built before it, or they would cover the lines.
    m_leaderLayer->raise();
}

void frm_TankDisp::BuildTemperatureTab(QWidget* tab) {
    // Only the gauges have temperature sensors.
    constexpr const char* kSensorTypes = "YSL,BSK";
    constexpr const char* kSensorVersions = "1B7,1B7";
    constexpr const char* kAverageVersions = "1C4,1C4";
    QLabel *picture = nullptr, *caption = nullptr;
    BuildRows(tab, nullptr,
              {{.name = "pic_TankTempSensors", .kind = Ctl::Picture, .into = picture},
               {.name = "lbl_Sensor",
                .kind = Ctl::Caption,
                .key = "APPID_FRMDEVICEDISPLAY_LBLSENSORTEMP",
                .into = caption}});
    picture->setGeometry(2400 / kTwipsPerPixel, 360 / kTwipsPerPixel, 3000 / kTwipsPerPixel,
                         4500 / kTwipsPerPixel);
    // No drawing of the sensors ships: an empty frame beside the values would stand for one.
    picture->hide();
    caption->move(8, 4);
    // The average and the six sensors from the bottom up, each with its status.
    // A sensor's number stands beside its value; the average's caption, too long for that,
    // stands above it.
    const auto temperature = [&](const char* box, const char* label, const char* tag,
                                 const char* types, const char* min, int top, bool above = false) {
        // With above set, the label stands at the box's own left edge and 240 twips higher;
        // otherwise it stands at 60, level with the box. The average at 600 thus has its label at
        // 360.
        return Placed{Value(box, label, tag, kTemperature, kDegC, types, min), 360, top,
                      above ? 360 : 60, above ? top - 240 : top};
    };
    // The sensors' states are input registers, as the output page reads them: an image bound
    // to a holding register would never show the state.
    const auto state = [&](const char* image, const char* tag, const char* types, const char* min,
                           int top) {
        return Placed{{.name = image,
                       .kind = Ctl::Image,
                       .tag = tag,
                       .families = types,
                       .versions = min,
                       .flags = kIn},
                      2000,
                      top};
    };
    // Sensor 1 is the lowest at 4395 and sensor 6 the highest at 1440, so the rows run up the tab
    // as the sensors do in the tank.
    const Placed rows[] = {
        temperature("ctx_txtAvgTemp", "ctx_lblAvgTemp", "Temp_Info-Average_Liq_Temp", kSensorTypes,
                    kAverageVersions, 600, true),
        temperature("ctx_txtSensor1", "ctx_lblTempSensor1", "Temp_Info-Temp_1", kSensorTypes,
                    kSensorVersions, 4395),
        state("ctx_imgTempSensor1", "Temp_Info-Status_1", kSensorTypes, kSensorVersions, 4395),
        temperature("ctx_txtSensor2", "ctx_lblTempSensor2", "Temp_Info-Temp_2", kSensorTypes,
                    kSensorVersions, 3795),
        state("ctx_imgTempSensor2", "Temp_Info-Status_2", kSensorTypes, kSensorVersions, 3795),
        temperature("ctx_txtSensor3", "ctx_lblTempSensor3", "Temp_Info-Temp_3", kSensorTypes,
                    kSensorVersions, 3195),
        state("ctx_imgTempSensor3", "Temp_Info-Status_3", kSensorTypes, kSensorVersions, 3195),
        temperature("ctx_txtSensor4", "ctx_lblTempSensor4", "Temp_Info-Temp_4", kSensorTypes,
                    kSensorVersions, 2595),
        state("ctx_imgTempSensor4", "Temp_Info-Status_4", kSensorTypes, kSensorVersions, 2595),
        temperature("ctx_txtSensor5", "ctx_lblTempSensor5", "Temp_Info-Temp_5", kSensorTypes,
                    kSensorVersions, 2025),
        state("ctx_imgTempSensor5", "Temp_Info-Status_5", kSensorTypes, kSensorVersions, 2025),
        temperature("ctx_txtSensor6", "ctx_lblTempSensor6", "Temp_Info-Temp_6", kSensorTypes,
                    kSensorVersions, 1440),
        state("ctx_imgTempSensor6", "Temp_Info-Status_6", kSensorTypes, kSensorVersions, 1440),
    };
    // Each temperature with its unit: the tab's caption names none.
    const std::vector<QWidget*> built = BuildPlaced(tab, rows);
    // BuildPlaced returns boxes and images alike; the cast picks out the text boxes, and the
    // status images are left alone.
    for (QWidget* c : built)
        if (qobject_cast<w::ctx_GDXTextBox*>(c)) binding::Set(c, "UnitEnable", true);
}

void frm_TankDisp::BuildOutputTab(QWidget* tab) {
    // The names and registers of one output's controls.
    struct Output {
        const char *frame, *key, *percent, *urv, *urvLabel, *lrv, *lrvLabel, *current,
            *currentLabel, *source, *sourceLabel, *status;
        // The range and the current, of every family with the output.
        const char *upperTag, *lowerTag, *currentTag, *rangeTypes, *rangeMin;
        // Output 2's percentage and status are not for the guided-wave family.
        const char *percentTag, *statusTag, *types, *min;
    };
    // The entries are positional and have to follow the member order of Output exactly: nearly all
    // members are strings, so a swapped pair would compile and bind a control to the wrong
    // register.
    constexpr Output outputs[] = {
        {"fm_AnalogOutput1",
         "APPID_COMMON_ANALOGOUT1",
         "ctx_txtAO1Percent",
         "ctx_txtURVAO1",
         "ctx_lblURVAO1",
         "ctx_txtLRVAO1",
         "ctx_lblLRVAO1",
         "ctx_txtAO1Current",
         "ctx_lblAOCurr1",
         "ctx_txtAO1",
         "ctx_lblAO1",
         "ctx_imgAO1Status",
         "AOutInfo-UpperRangeAout0",
         "AOutInfo-LowerRangeAout0",
         "AOutInfo-Current",
         "YSL,BSK,KLT,VRN",
         "1A3,1A3,,",
         "AOutInfo-PercentOfRangeAout0",
         "AOutInfo-StatusAout0",
         kFourFamilies,
         kLevelVersions},
        {"fm_AnalogOutput2",
         "APPID_COMMON_ANALOGOUT2",
         "ctx_txtAO2Percent",
         "ctx_txtURVAO2",
         "ctx_lblURVAO2",
         "ctx_txtLRVAO2",
         "ctx_lblLRVAO2",
         "ctx_txtAO2Current",
         "ctx_lblAOCurr2",
         "ctx_txtAO2",
         "ctx_lblAO2",
         "ctx_imgAO2Status",
         "AOutInfo-UpperRangeAout1",
         "AOutInfo-LowerRangeAout1",
         "AOutInfo-CurrentAout1",
         "YSL,BSK,KLT,VRN",
         "1A3,1A3,,",
         "AOutInfo-PercentOfRangeAout1",
         "AOutInfo-StatusAout1",
         "YSL,BSK,KLT",
         "1A3,1A3,"},
    };
    // Both outputs get the same frame, bar and fields, with the names taken from their table
    // entry. The second frame starts at 8 + 5200 / 15 = 354 pixels, clear of the first, which ends
    // at 341.
    for (int n = 0; n < 2; ++n) {
        const Output& o = outputs[n];
        QGroupBox* f = nullptr;
        BuildRows(tab, nullptr,
                  {{.name = o.frame,
                    .kind = Ctl::Frame,
                    .key = o.key,
                    .flags = kRowOwnLayout,
                    .into = f}});
        f->setGeometry(n == 0 ? 8 : 8 + 5200 / kTwipsPerPixel, 8, 5000 / kTwipsPerPixel,
                       5600 / kTwipsPerPixel);
        auto* bar = new ctl_AOutBargraph(f);
        bar->setObjectName(n == 0 ? "ctl_AOutBargraph1" : "ctl_AOutBargraph2");
        bar->setGeometry(240 / kTwipsPerPixel, 1560 / kTwipsPerPixel, 1335 / kTwipsPerPixel,
                         3375 / kTwipsPerPixel);
        (n == 0 ? ctl_AOutBargraph1 : ctl_AOutBargraph2) = bar;
        w::ctx_GDXTextBox *percent = nullptr, *source = nullptr;
        const auto range = [&o](const char* box, const char* label, const char* tag, int unitType,
                                int unit) {
            return Value(box, label, tag, unitType, unit, o.rangeTypes, o.rangeMin);
        };
        PageRow percentRow =
            Value(o.percent, nullptr, o.percentTag, kNone, kNoUnit, o.types, o.min);
        // The percentage has no field of its own on the tab; the hidden box receives the register,
        // and s_UpdateValues passes its value on to the bar.
        percentRow.flags |= kRowHidden;
        percentRow.into = percent;
        // The range limits are built without a unit because it depends on the source the device
        // has assigned to the output; s_GetOutputSourceUnit sets it once the source is known.
        const Placed rows[] = {
            {percentRow, 0, 0},
            {range(o.urv, o.urvLabel, o.upperTag, kNone, kNoUnit), 1800, 1440},
            {range(o.lrv, o.lrvLabel, o.lowerTag, kNone, kNoUnit), 1800, 4800},
            {range(o.current, o.currentLabel, o.currentTag, kCurrent, kMa), 1800, 3120},
            {{.name = o.source,
              .kind = Ctl::Text,
              .families = kFourFamilies,
              .versions = kLevelVersions,
              .length = 100,
              .into = source},
             240,
             600},
            // The label names the output's source register, a holding register.
            {{.name = o.sourceLabel,
              .kind = Ctl::Label,
              .families = kFourFamilies,
              .versions = kLevelVersions},
             240,
             600 - 240},
            // The output's state is an input register, as on the output page.
            {{.name = o.status,
              .kind = Ctl::Image,
              .tag = o.statusTag,
              .families = o.types,
              .versions = o.min,
              .flags = kIn},
             3800,
             600},
        };
        BuildPlaced(f, rows);
        binding::Set(percent, "UnitEnable", false);
        binding::Set(percent, "IconEnable", false);
        binding::Set(Child(o.sourceLabel), "IconEnable", false);
        // The source's name box keeps the length category it was designed with.
        binding::Set(source, "UnitType", kLength);
        binding::Set(source, "UnitEnable", false);
    }
}

// Builds the tab's controls, but the measured values and the elapsed time have no register yet:
// the names differ between the two families, and Form_Load sets them. The reset button sits in the
// top left corner.
void frm_TankDisp::BuildSignalQualityTab(QWidget* tab) {
    constexpr const char* types = "VRN,KLT";
    QPushButton* reset = nullptr;
    QLabel *elapsedLabel = nullptr, *info = nullptr;
    w::ctx_GDXTextBox* elapsed = nullptr;
    BuildRows(tab, nullptr,
              {{.name = "ctx_chkSQMUse",
                .kind = Ctl::Check,
                .tag = "Sip-TankPresentation.Calculate_Signal_Quality_Metrics",
                .families = types,
                .flags = kRowHidden},
               {.name = "ctx_chkSQMSupported",
                .kind = Ctl::Check,
                .tag = "SysInfo-UsedTankPresentation.Calculate_Signal_Quality_Metrics",
                .families = types,
                .flags = kIn | kRowHidden},
               {.name = "cmd_ResetSQM",
                .kind = Ctl::Button,
                .key = "APPID_FRMDEVICEDISPLAY_RESETSQMHISTORY",
                .into = reset},
               {.name = "lbl_SQMElapsed",
                .kind = Ctl::Caption,
                .key = "APPID_FRMTANKDISPLAY_SQM_ELAPSED",
                .into = elapsedLabel}});
    reset->move(8, 8);
    connect(reset, &QPushButton::clicked, this, [this] { cmd_ResetSQM_Click(); });
    elapsedLabel->move(8, 48);
    PageRow elapsedRow = Value("ctx_txtElapsed", nullptr, "", kTime, kSec, types, kSQMVersions);
    // The caption is fixed here, and ShowInSeconds puts unit and caption in again once the form
    // has loaded its texts.
    elapsedRow.unitCaption = "s";
    elapsedRow.into = elapsed;
    BuildPlaced(tab, std::array{Placed{elapsedRow, 3000, 720}});
    // The signal quality and the surface noise margin: the current value, the least and the
    // largest since the history's reset.
    const char* keys[] = {"APPID_FRMDEVICEDISPLAY_CURRENTVALUE", "APPID_FRMDEVICEDISPLAY_MINVALUE",
                          "APPID_FRMDEVICEDISPLAY_MAXVALUE"};
    // Each group gives its frame, its left edge and two lists of three names. Box, caption and key
    // with the same index form one row, so all three lists have to keep the order current, least,
    // largest.
    for (const auto& [name, key, left, boxes, labels] :
         {std::tuple{"fm_SignalQuality", "APPID_FRMDEVICEDISPLAY_SIGNALQUALITY", 120,
                     std::array{"ctx_txtCurrentValue", "ctx_txtMinMeasuredValue",
                                "ctx_txtMaxMeasuredValue"},
                     std::array{"lbl_CurVal", "lbl_MinVal", "lbl_MaxVal"}},
          std::tuple{"fm_SurfaceNoiseMargin", "APPID_FRMDEVICEDISPLAY_SURFACENOISEMARGIN", 5100,
                     std::array{"ctx_txtCurrentValue1", "ctx_txtMinMeasuredValue1",
                                "ctx_txtMaxMeasuredValue1"},
                     std::array{"lbl_CurVal1", "lbl_MinVal1", "lbl_MaxVal1"}}}) {
        QGroupBox* f = nullptr;
        BuildRows(
            tab, nullptr,
            {{.name = name, .kind = Ctl::Frame, .key = key, .flags = kRowOwnLayout, .into = f}});
        f->setGeometry(left / kTwipsPerPixel, 1200 / kTwipsPerPixel, 4800 / kTwipsPerPixel,
                       2400 / kTwipsPerPixel);
        for (int row = 0; row < 3; ++row) {
            PageRow box =
                Value(boxes[std::size_t(row)], nullptr, "", kNone, kNoUnit, types, kSQMVersions);
            // One decimal, as the Advanced page shows the alert limits these are held against.
            box.digits = 1;
            // The rows stand 600 twips apart, at 360, 960 and 1560. Their captions start 60 twips,
            // or four pixels, lower than the boxes.
            const std::vector<QWidget*> built =
                BuildPlaced(f, std::array{Placed{box, 2200, 360 + row * 600}});
            binding::Set(built[0], "UnitEnable", false);
        }
        for (int row = 0; row < 3; ++row)
            BuildRows(f, nullptr,
                      {{.name = labels[std::size_t(row)], .kind = Ctl::Caption, .key = keys[row]}})
                .front()
                ->move(120 / kTwipsPerPixel, (420 + row * 600) / kTwipsPerPixel);
    }
    QLabel* notice = nullptr;
    BuildRows(tab, nullptr,
              {{.name = "img_info0", .kind = Ctl::Picture, .into = info},
               {.name = "lbl_SQMSupported",
                .kind = Ctl::Caption,
                .key = "APPID_TANKDISP_SQMNOTSUPPORTED",
                .into = notice}});
    info->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    MoveTwips(info, 120, 3900);
    MoveTwips(notice, 480, 3900);
}

// Finds a text box by its exact name and throws when there is none, so callers can use the result
// without a null test.
hv::widgetpack::ctx_GDXTextBox* frm_TankDisp::Box(const char* name) const {
    auto* b = findChild<w::ctx_GDXTextBox*>(name);
    if (!b) throw GdxError(kErrUnknown, std::string("No control ") + name);
    return b;
}

QWidget* frm_TankDisp::Child(const char* name) const {
    // The exact name is tried first; the slower scan through all children runs when that fails.
    // s_RenderLevelTab depends on it: it asks for "ctx_lblLevelRate", while the table spells the
    // name with a small r.
    auto* c = findChild<QWidget*>(name);
    // Control names are matched without regard to case ("ctx_lblLevelrate").
    if (!c)
        for (QWidget* w : findChildren<QWidget*>())
            if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) c = w;
    if (!c) throw GdxError(kErrUnknown, std::string("No control ") + name);
    return c;
}

namespace {

// The time since the history's reset is a count of seconds, whatever unit the description gives
// its register (the shipped ones give none).
void ShowInSeconds(w::ctx_GDXTextBox* box) {
    // Device and output unit are set alike, so the count is shown as it comes, with no conversion:
    // 90 stays 90 s. Form_Load and the units handler both call this after their general label
    // updates, so that the seconds stand.
    binding::Set(box, "DeviceUnit", kSec);
    binding::Set(box, "OutputUnit", kSec);
    binding::Set(box, "UnitEnable", true);
    binding::Set(box, "UnitLabelCaption", AppQ("UNIT_TIME_SEC"));
}

}  // namespace

// Attaches the form to the active device. Family-dependent tags come first, then the loading of
// controls and texts, then the callback group and at last layout and size. Exceptions are not
// caught here and reach the caller.
void frm_TankDisp::Form_Load() {
    Hourglass hourglass;
    // -1 stands for "mode not read yet". The layout treats it like modes 0 and 2 until the first
    // callback brings a value.
    m_lastMeasMode = -1;
    m_noVolume = false;
    o_User().s_DeviceDisplayOpen();
    o_ActiveDevice = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    if (!o_ActiveDevice) throw GdxError(91, "Object variable or With block variable not set");
    cls_VIDevice& d = *o_ActiveDevice;
    m_deviceEvents = gfv_FollowDevice(
        this, d,
        [this](const hv::Variant& v, std::int32_t group, std::int32_t n, const hv::Variant& items,
               const hv::Variant& q) { Callback(v, group, n, items, q); });
    if (auto& settings = Ctx().o_AppSettings) {
        // After a change of units the general update relabels all controls, so the elapsed time
        // has to be put back to seconds.
        m_unitsHandler = settings->OnOutputUnitsChange([this] {
            try {
                binding::gs_UpdateUnitLabels(this);
                ShowInSeconds(Box("ctx_txtElapsed"));
            } catch (const std::exception& e) {
                gs_ReportException(e, kForm, "o_AppSettingsEvent_OutputUnitsChange", false);
            }
        });
    }
    CountDeviceForm(m_counted, true);
    // One entry for each tab, in tab order.
    const FeatureSupport support[] = {{kFourFamilies, kLevelVersions, ""},
                                      {"YSL,BSK", "1B7,1B7", ","},
                                      {kFourFamilies, kLevelVersions, ""},
                                      {"VRN,KLT", kSQMVersions, ""}};
    for (int i = 0; i < tab_DeviceDisplay->count(); ++i)
        ShowTab(tab_DeviceDisplay, i, gfb_CheckIfSupported(support[i], &d));
    // The signal quality needs the option and a software that keeps its history: the option
    // alone offered Reset History on a Vorn before 2A2, whose description has no such command.
    ShowTab(tab_DeviceDisplay, 3,
            gfb_CheckIfSupported(support[3], &d) && d.DiagnosticsSuiteAvailable());
    // Has to follow the calls of ShowTab above: it may hide the output tab of a device that has
    // neither output, which the support table alone would show.
    s_ApplyDeviceOptions();
    const char* tabKeys[] = {"APPID_COMMON_LEVEL", "APPID_COMMON_LBLTEMPER",
                             "APPID_COMMON_ANALOG_OUT", "APPID_COMMON_SQM"};
    for (int i = 0; i < 4; ++i) tab_DeviceDisplay->setTabText(i, AppQ(tabKeys[i]));
    Child("ctx_imgLevelStatus")
        ->metaObject()
        ->invokeMethod(Child("ctx_imgLevelStatus"), "s_ChangeBackColor", Q_ARG(int, 0xFFFFFF));
    for (const char* l : {"ctx_lblLevel", "ctx_lblInterfaceLevel"})
        binding::Set(Child(l), "LabelFontBold", true);
    for (const char* b : {"ctx_txtLevel", "ctx_txtInterfaceLevel"}) {
        binding::Set(Box(b), "TextFontBold", true);
        binding::Set(Box(b), "UnitsFontBold", true);
    }
    // One group, DISP1, carries all values of the form. Callback compares its GroupID, and Unload
    // destroys the group under the same name and number.
    m_group = {};
    m_group.GroupName = "DISP1";
    m_group.TransID = m_group.CancelID = m_group.GroupID = kGroupDISP1;
    tab_DeviceDisplay->setCurrentIndex(0);
    // The source register differs by family, so the tags are put on the boxes ahead of
    // gs_LoadSmartControls. The records filled here go into the group further down.
    if (d.AOut1Available()) PrepareOutputSource(1);
    if (d.AOut2Available()) PrepareOutputSource(2);

    // Compared in small letters, as everywhere in this form, so the spelling of the type's case
    // does not matter.
    const std::string type = hv::forms::LCase(d.DeviceType());
    if (type == "vrn" || type == "klt") {
        const bool v = type == "vrn";
        // The two families name the same quantities differently: the current quality is
        // "Standard-SignalQuality" on a VRN and "Standard-SQM_SignalQuality" on a KLT. For other
        // families the table is skipped.
        const std::pair<const char*, const char*> tags[] = {
            {"ctx_txtCurrentValue", v ? "Standard-SignalQuality" : "Standard-SQM_SignalQuality"},
            {"ctx_txtMinMeasuredValue",
             v ? "DevInfo-MinSignalQuality" : "DevInfo-SQM_MinSignalQuality"},
            {"ctx_txtMaxMeasuredValue",
             v ? "DevInfo-MaxSignalQuality" : "DevInfo-SQM_MaxSignalQuality"},
            {"ctx_txtCurrentValue1",
             v ? "Standard-SurfaceNoiseMargin" : "Standard-SQM_SurfaceNoiseMargin"},
            {"ctx_txtMinMeasuredValue1",
             v ? "DevInfo-MinSurfaceNoiseMargin" : "DevInfo-SQM_MinSurfaceNoiseMargin"},
            {"ctx_txtMaxMeasuredValue1",
             v ? "DevInfo-MaxSurfaceNoiseMargin" : "DevInfo-SQM_MaxSurfaceNoiseMargin"},
            {"ctx_txtElapsed",
             v ? "DevInfo-ElapsedOpTimeSQMReset" : "DevInfo-SQM_ElapsedOpTimeReset"},
        };
        for (const auto& [box, tag] : tags) binding::Set(Box(box), "DeviceTag", tag);
    }
    binding::gs_LoadSmartControls(this);
    gs_LoadLanguageStrings(this);
    ShowInSeconds(Box("ctx_txtElapsed"));
    // The labels stand where the design put them, each as wide as the caption it now has.
    for (auto* l : findChildren<w::ctx_GDXLabel*>())
        l->resize(std::max(l->width(), l->sizeHint().width()), l->height());
    setWindowTitle(Q(gfc_GetFormCaption("APPID_COMMON_DEVICEDISPLAY")));

    // Collects the single-value controls of the group. A new field needs an entry here as well as
    // in its layout table, or it is not part of the group and gets no values from the callback.
    m_controls.clear();
    for (const char* c :
         {"ctx_txtUllage", "ctx_txtLevelRate", "ctx_txtSignalStrength", "ctx_txtVolume",
          "ctx_txtLevel", "ctx_imgLevelStatus", "ctx_txtInternalTemperature", "ctx_imgVolStatus",
          "ctx_txtMeasMode", "ctx_txtVolumeUpper", "ctx_txtVolumeLower", "ctx_txtInterfaceDist",
          "ctx_txtUpperProdThick", "ctx_txtInterfaceLevelRate", "ctx_txtInterfaceSignalStrength",
          "ctx_txtInterfaceLevel", "ctx_imgLevelInvalid", "ctx_txtVaporDC", "ctx_txtAvgTemp"})
        m_controls.push_back(Child(c));
    for (int i = 1; i <= 6; ++i) {
        m_controls.push_back(Child(("ctx_txtSensor" + std::to_string(i)).c_str()));
        m_controls.push_back(Child(("ctx_imgTempSensor" + std::to_string(i)).c_str()));
    }
    for (const char* c : {"ctx_txtCurrentValue", "ctx_txtMinMeasuredValue",
                          "ctx_txtMaxMeasuredValue", "ctx_txtCurrentValue1",
                          "ctx_txtMinMeasuredValue1", "ctx_txtMaxMeasuredValue1", "ctx_txtElapsed"})
        m_controls.push_back(Child(c));
    for (int n = 1; n <= 2; ++n) {
        // A device without the output has none of its registers put into the group.
        if (!(n == 1 ? d.AOut1Available() : d.AOut2Available())) continue;
        const std::string s = std::to_string(n);
        for (const std::string& c :
             {"ctx_txtAO" + s + "Current", "ctx_imgAO" + s + "Status", "ctx_txtAO" + s + "Percent",
              "ctx_txtURVAO" + s, "ctx_txtLRVAO" + s})
            m_controls.push_back(Child(c.c_str()));
    }
    m_controls.push_back(Child("ctx_txtVolCalcMethod"));
    // Several check boxes can show bits of one register, so each register becomes one record with
    // its boxes. The 1 goes with the rows built as inputs, the 0 with those built without that
    // flag.
    m_sqmInUse = TagRecord(d, "SysInfo-UsedTankPresentation", 1, {Child("ctx_chkSQMSupported")});
    m_tankPresentation = TagRecord(d, "Sip-TankPresentation", 0,
                                   {Child("ctx_chkSQMUse"), Child("ctx_chkTankPresentation")});
    m_vaporStatus = TagRecord(d, "VaporCompInfo-VaporCompStatus", 1, {Child("ctx_chkVapor")});
    // The output sources must come first. s_RefreshOutputSource finds them in the group by
    // position: output 1 at 0, and output 2 at 1, or at 0 when output 1 is absent.
    m_records.clear();
    if (d.AOut1Available()) m_records.push_back(m_sourceRecords[0]);
    if (d.AOut2Available()) m_records.push_back(m_sourceRecords[1]);
    m_records.push_back(m_sqmInUse);
    m_records.push_back(m_tankPresentation);
    m_records.push_back(m_vaporStatus);
    m_group = binding::gft_CreateSmartControlGroup(m_controls, m_records, m_group);
    for (const auto* r : {&m_sqmInUse, &m_tankPresentation, &m_vaporStatus}) PushToControls(*r);
    // Needed for all families but the VRN, for which s_RenderLevelTab loads the picture itself;
    // for the others that method just stacks the rows.
    s_LoadTankPicture();
    s_RenderLevelTab();

    static const char* kPrefixes[] = {"txt", "cbo", "ctx", "opt", "chk",
                                      "cmd", "pic", "grd", "lst"};
    // Takes the value fields and buttons out of the tab order by the first three letters of their
    // names; "ctx_txtLevel" goes by its "ctx". The loop catches "cmd" too, so the three buttons
    // are put back after it.
    for (QWidget* c : findChildren<QWidget*>()) {
        const QString p = c->objectName().left(3).toLower();
        for (const char* k : kPrefixes)
            if (p == k) SetTabStop(c, false);
    }
    for (const char* b : {"cmd_ResetSQM", "cmd_Close", "cmd_Help"}) SetTabStop(Child(b), true);
    // Measured after the layout, since it depends on which fields are shown. The extra 20 and 40
    // pixels are added on top of the content's size, and the stored window state is loaded last.
    m_widthTwips = ContentWidthTwips();
    resize(m_widthTwips / kTwipsPerPixel + 20, ContentHeightTwips() / kTwipsPerPixel + 40);
    fl_LoadWindowState(this);
    // These labels show a number and not a text, so the sensor's number is given to them as their
    // value.
    for (int i = 1; i <= 6; ++i)
        binding::Set(Child(("ctx_lblTempSensor" + std::to_string(i)).c_str()), "DeviceValue",
                     QString::number(i));
}

// Enables or greys out what depends on the device's options and not on its family or version. It
// fetches the device again and does nothing without one.
void frm_TankDisp::s_ApplyDeviceOptions() {
    auto d = o_User().fo_GetDeviceFromList(o_User().ActiveDevice());
    if (!d) return;
    for (int n = 1; n <= 2; ++n) {
        const bool on = n == 1 ? d->AOut1Available() : d->AOut2Available();
        const std::string s = std::to_string(n);
        QWidget* f = Child(("fm_AnalogOutput" + s).c_str());
        f->setEnabled(on);
        f->setVisible(on);
        for (const std::string& c :
             {"ctx_lblAO" + s, "ctx_txtAO" + s, "ctx_lblAOCurr" + s, "ctx_txtAO" + s + "Current"})
            binding::Set(Child(c.c_str()), "EnableControl", on);
    }
    // With both output frames hidden the tab would be empty, so the tab itself goes as well.
    if (!d->AOut1Available() && !d->AOut2Available()) ShowTab(tab_DeviceDisplay, 2, false);
    const bool temp = d->TempSensorsAvailable();
    Child("fm_TempDisplay")->setEnabled(temp);
    Child("lbl_Sensor")->setEnabled(temp);
    binding::Set(Child("ctx_lblAvgTemp"), "EnableControl", temp);
    binding::Set(Child("ctx_txtAvgTemp"), "EnableControl", temp);
    for (int i = 1; i <= 6; ++i) {
        binding::Set(Child(("ctx_txtSensor" + std::to_string(i)).c_str()), "EnableControl", temp);
        binding::Set(Child(("ctx_lblTempSensor" + std::to_string(i)).c_str()), "EnableControl",
                     temp);
    }
}

// Binds output n (1 or 2) to the register that holds its source, and keeps the register's possible
// values with their texts. s_RefreshOutputSource uses that list to turn the number read into a
// name.
void frm_TankDisp::PrepareOutputSource(int n) {
    cls_VIDevice& d = *o_ActiveDevice;
    const std::string s = std::to_string(n);
    auto* box = Box(("ctx_txtAO" + s).c_str());
    QWidget* label = Child(("ctx_lblAO" + s).c_str());
    binding::MultiControlTag& r = m_sourceRecords[std::size_t(n - 1)];
    SourceEntries& e = m_sourceEntries[std::size_t(n - 1)];
    // Record and entries are cleared first, so nothing of an earlier device is left when this one
    // has no source register.
    r = {};
    e = {};
    const std::string type = hv::forms::LCase(d.DeviceType());
    std::string tag;
    // Output 1 reads "Aout-VarNumberChannel0" on a YSL or BSK and "HART-PV" on a KLT or VRN. Any
    // other type leaves the tag empty and takes the "not found" branch below.
    if (type == "ysl" || type == "bsk")
        tag = n == 1 ? "Aout-VarNumberChannel0" : "Aout-VarNumberChannel1";
    else if (type == "klt" || type == "vrn")
        tag = n == 1 ? "HART-PV" : "HART-SV";
    if (!tag.empty()) {
        binding::Set(box, "DeviceTag", Q(tag));
        binding::Set(label, "DeviceTag", Q(tag));
        const EntryTable t = d.ft_GetEnumEntries(tag, 0);
        e.count = t.count;
        e.texts = t.names;
        e.values = t.values;
        r.DeviceTag = tag;
    }
    // A register without a list of values cannot be shown as a name, so box and record are marked
    // as not found. With a count of zero the later lookup has nothing to match.
    if (e.count < 1) {
        binding::Set(box, "DeviceTagNotFound", true);
        r.DeviceTagNotFound = true;
    } else {
        binding::Set(box, "DeviceTag", Q(r.DeviceTag));
        binding::Set(box, "DeviceTagNotFound", false);
        binding::Set(box, "MessageHeader", Q(gfc_DeviceText(d, r.DeviceTag, 1)));
        r.DeviceTagNotFound = false;
        // The box already knows whether its family and version are supported; the record takes
        // both answers over, so that its own Supported() can use them.
        r.DeviceTypeNotSupported = binding::Get(box, "DeviceTypeNotSupported").toBool();
        r.DeviceVerNotSupported = binding::Get(box, "DeviceVerNotSupported").toBool();
        r.RegisterType = 0;
    }
    r.Controls = {box};
    binding::Set(Box(("ctx_txtAO" + s + "Current").c_str()), "DeviceValue", 0);
}

void frm_TankDisp::Callback(const hv::Variant& values, std::int32_t groupId, std::int32_t count,
                            const hv::Variant& items, const hv::Variant& qualities) {
    // The device's callbacks can concern other groups too, and may arrive before this one has been
    // created; both kinds are dropped.
    if (groupId != m_group.GroupID || !m_group.Created) return;
    try {
        // The values must be in the controls before s_UpdateValues runs, as that method reads them
        // back from there. A false result ends the callback without a refresh.
        if (!binding::gs_ApplyCallback(m_group, values, groupId, count, items, qualities)) return;
        s_UpdateValues();
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "o_ActiveDevEvents_Callback", false);
    }
}

// Works out everything that depends on more than one register after a callback. The measurement
// mode comes first because it changes the layout, then the volumes; the bars, the notice and the
// vapour field follow.
void frm_TankDisp::s_UpdateValues() {
    cls_VIDevice& d = *o_ActiveDevice;
    auto* mode = Box("ctx_txtMeasMode");
    if (Supported(mode) && !binding::Reg(mode).Failed()) {
        const double value = binding::Reg(mode).DeviceValue().toDouble();
        if (value != double(m_lastMeasMode)) {
            // A value that cannot be turned into a whole number keeps the old mode. Laying out
            // again just on a change avoids loading the picture at every callback.
            m_lastMeasMode = hv::forms::CLng(value).value_or(m_lastMeasMode);
            s_RenderLevelTab();
        }
    }
    s_ShowVolumes();
    QWidget* invalid = Child("ctx_imgLevelInvalid");
    // Keeps one bit of the device status, 32768, and drops the rest: a status of 32773 becomes
    // 32768 and a status of 5 becomes 0. Masking the result a second time changes nothing.
    binding::Set(
        invalid, "DeviceValue",
        hv::forms::CLng(binding::Reg(invalid).DeviceValue().toDouble()).value_or(0) & 32768);
    for (const char* t : {"ctx_txtAvgTemp", "ctx_txtSensor1", "ctx_txtSensor2", "ctx_txtSensor3",
                          "ctx_txtSensor4", "ctx_txtSensor5", "ctx_txtSensor6"}) {
        auto* b = Box(t);
        const QVariant v = binding::Reg(b).DeviceValue();
        bool number = false;
        const double x = v.toDouble(&number);
        // Readings of -300 or less, in the register's own unit, are shown as the "not applicable"
        // text, which needs the box in text mode. A value of -299.9 still counts as a number, and
        // the other branch returns the box to numeric.
        if (number && x <= -300) {
            binding::Set(b, "EntryType", w::ctx_GDXTextBox::Text);
            binding::Set(b, "DeviceValue", AppQ("APPID_FRMDISPLAY_NOTAPPLICABLE"));
        } else {
            binding::Set(b, "EntryType", w::ctx_GDXTextBox::Numeric);
            binding::Set(b, "EnableControl", true);
        }
    }
    if (d.AOut1Available()) {
        s_RefreshOutputSource(1, 0);
        for (const char* c : {"ctx_txtAO1", "ctx_txtURVAO1", "ctx_txtLRVAO1"})
            binding::Set(Child(c), "ReadOnly", true);
    }
    if (d.AOut2Available()) {
        // The second argument is the record's place in the group, and it moves up when output 1
        // was not put in.
        s_RefreshOutputSource(2, d.AOut1Available() ? 1 : 0);
        for (const char* c : {"ctx_txtAO2", "ctx_txtURVAO2", "ctx_txtLRVAO2"})
            binding::Set(Child(c), "ReadOnly", true);
    }
    s_UpdateTankPicture();
    ctl_AOutBargraph1->setPercentValue(
        Single(binding::Reg(Box("ctx_txtAO1Percent")).DeviceValue()));
    ctl_AOutBargraph2->setPercentValue(
        Single(binding::Reg(Box("ctx_txtAO2Percent")).DeviceValue()));
    // A device that gives no percentage for an output (the Vorn's second) would show an empty
    // bar at 0% beside the output's current.
    ctl_AOutBargraph1->setVisible(Supported(Box("ctx_txtAO1Percent")));
    ctl_AOutBargraph2->setVisible(Supported(Box("ctx_txtAO2Percent")));
    s_ShowSQMNotice();
    // The field is shown when the lower volume is hidden and both vapour options are set.
    // isHidden() tells the state set for the box itself, even while another tab is in front.
    const bool vapor = Box("ctx_txtVolumeLower")->isHidden() &&
                       binding::Get(Child("ctx_chkTankPresentation"), "CheckBoxValue").toBool() &&
                       binding::Get(Child("ctx_chkVapor"), "CheckBoxValue").toBool();
    // True just when the field's state differs from the wanted one, so the rows are stacked again
    // after a real change and not at every callback.
    if (Child("ctx_txtVaporDC")->isHidden() == vapor) {
        Child("ctx_txtVaporDC")->setVisible(vapor);
        Child("ctx_lblVaporDC")->setVisible(vapor);
        s_StackRows();
    }
}

// Translates the source number in the group's record into its name. The unit of the range follows
// when that name has changed.
void frm_TankDisp::s_RefreshOutputSource(int n, std::size_t position) {
    const binding::MultiControlTag& r = m_sourceRecords[std::size_t(n - 1)];
    const SourceEntries& e = m_sourceEntries[std::size_t(n - 1)];
    // The position comes from the caller's count of available outputs; this keeps it within the
    // records the group really holds.
    if (position >= m_group.MultiTags.size()) return;
    const binding::MultiControlTag& g = m_group.MultiTags[position];
    if (!r.Supported() || g.CFail) return;
    auto* box = Box(("ctx_txtAO" + std::to_string(n)).c_str());
    binding::Set(box, "DataNotAvailable", false);
    const double value = g.DeviceValue;
    // Looks for the entry whose value equals the register. At most 32 entries are tried, and a
    // number with no entry leaves the box as it was.
    for (std::int16_t i = 0; i < e.count && i < 32; ++i) {
        if (double(e.values[std::size_t(i)]) != value) continue;
        const QVariant before = binding::Reg(box).DeviceValue();
        binding::Set(box, "DeviceValue",
                     Q(gfc_DeviceText(*o_ActiveDevice, e.texts[std::size_t(i)], 2)));
        // The unit lookup asks the device's description and resets both range boxes, so it is done
        // when the text has changed and not at every callback.
        if (binding::Reg(box).DeviceValue() != before) {
            std::int16_t index = i, output = std::int16_t(n);
            s_GetOutputSourceUnit(index, output);
        }
        return;
    }
}

// Gives the upper and lower range boxes the unit of the source with this index. Outputs other than
// 1 and 2 are ignored.
void frm_TankDisp::s_GetOutputSourceUnit(std::int16_t& i_Index, std::int16_t& i_OutputNumber) {
    if (i_OutputNumber != 1 && i_OutputNumber != 2) return;
    const std::string n = std::to_string(i_OutputNumber);
    QWidget* boxes[] = {Box(("ctx_txtURVAO" + n).c_str()), Box(("ctx_txtLRVAO" + n).c_str())};
    const std::string unit = o_ActiveDevice->fc_GetOutputSourceUnits(std::to_string(i_Index));
    // The lookup reports failure through the shared error number, so it has to be read right after
    // the call. On failure a note is added and both boxes get -999 in place of a unit.
    if (Ctx().gl_LastError != 0) {
        gs_AddInfoText(cls_Language::fc_SubstituteValuesInString(
            AppText("APPID_FRMOUTPUT_INI_SOURCEUNITNOTFOUND"), {std::to_string(i_Index)}));
        for (QWidget* b : boxes) {
            binding::Set(b, "DefaultUnit", -999);
            binding::Set(b, "OutputUnit", -999);
        }
        return;
    }
    static const std::pair<const char*, int> kTypes[] = {
        {"m", 0},    {"m/s", 1}, {"C", 2},  {"m3", 3}, {"psi", 4},
        {"m3/h", 5}, {"mV", 6},  {"mA", 7}, {"s", 8},  {"Hz", 9}};
    // Turns the unit's text into the unit type of both boxes. A text missing from the table leaves
    // the type as it was.
    for (const auto& [text, type] : kTypes)
        if (unit == text)
            for (QWidget* b : boxes) binding::Set(b, "UnitType", type);
    std::int32_t unitType = 0, unitCode = 0;
    gs_GetUnitFromText(unit, unitType, unitCode);
    for (QWidget* b : boxes) {
        const int type = binding::Get(b, "UnitType").toInt();
        // Types 0 to 5 are shown in the unit the user has chosen in the settings: a source in "m"
        // keeps metres as device unit but may be shown in another length. From type 6 on, as with
        // "mV" or "mA", all three units are the device's.
        if (type >= 0 && type <= 5) {
            binding::Set(b, "OutputUnit",
                         Ctx().o_AppSettings ? Ctx().o_AppSettings->fl_GetUnits(type) : unitCode);
            binding::Set(b, "DefaultUnit", unitCode);
            binding::Set(b, "DeviceUnit", unitCode);
        } else {
            binding::Set(b, "OutputUnit", unitCode);
            binding::Set(b, "DefaultUnit", unitCode);
            binding::Set(b, "DeviceUnit", unitCode);
        }
        // The value was set while the box still had its former units; giving it in again applies
        // the new ones to it.
        binding::Set(b, "DeviceValue", binding::Reg(b).DeviceValue());
    }
}

void frm_TankDisp::ReportTrapped(const std::exception& e, const char* procedure) {
    gs_ReportException(e, kForm, procedure, false);
}

// Chooses and loads the tank drawing for the family and, on a VRN, for the measurement mode.
// Errors are reported and not passed on, so the display goes on without a new picture.
void frm_TankDisp::s_LoadTankPicture() {
    try {
        // Mode 1 is the drawing control's general case; a VRN in measurement mode 1 changes it to
        // 2 below. The two numberings are not the same.
        ctl_Tank1->setMeasurementMode(1);
        const std::string type = hv::forms::LCase(o_ActiveDevice->DeviceType());
        std::string name;
        if (type == "ysl" || type == "bsk") {
            name = "YsoldeBrask_DeviceDisplayLevel";
        } else if (type == "klt") {
            name = "Kelt_DeviceDisplayLevel";
        } else if (type == "vrn") {
            name =
                m_lastMeasMode == 3 ? "Vorn_DeviceDisplayLevelImmersed" : "Vorn_DeviceDisplayLevel";
            if (m_lastMeasMode == 1) ctl_Tank1->setMeasurementMode(2);
        }
        const std::string folder =
            Ctx().o_AppSettings ? Ctx().o_AppSettings->InstallDirPath() : std::string();
        const std::string file = folder + "/images/" + name + ".jpg";
        QPixmap picture;
        // load() reports failure by its result alone. Turning that into an exception sends it
        // through the same report as other errors and skips the update below.
        if (!picture.load(Q(file))) throw GdxError(53, "File not found: " + file);
        ctl_Tank1->s_SetPicture(picture);
        s_UpdateTankPicture();
    } catch (const std::exception& e) {
        ReportTrapped(e, "s_LoadTankPicture");
    }
}

// Passes height, level, rate and interface to the tank control, then moves the leader ends to
// where that control now draws its surfaces.
void frm_TankDisp::s_UpdateTankPicture() {
    try {
        const std::string type = hv::forms::LCase(o_ActiveDevice->DeviceType());
        // Each box's device value in one unit for the whole drawing, millimetres (a rate in
        // metres per second): the registers each count in the unit of their description, a
        // Vorn's level in 0.1 mm beside its ullage in metres.
        const auto value = [this](const char* box, std::int32_t unitType = kLength,
                                  std::int32_t unit = kMm) {
            QWidget* b = Box(box);
            bool ok = false;
            const double v = binding::Reg(b).DeviceValue().toDouble(&ok);
            const std::int32_t from = binding::Get(b, "DeviceUnit").toInt();
            // A box without a number counts as 0. A level of 70000 in 0.1 mm becomes 7000 mm and
            // an ullage of 3 m becomes 3000 mm, so the two can be added.
            return ok ? float(v * gfd_GetUnitFactor(unitType, from, unit)) : 0.0f;
        };
        float height = 0, level = 0, rate = 0, interface = 0;
        // The ordinary layout: all YSL, BSK and KLT, and a VRN in modes 0, 1, 2 or not read yet. A
        // VRN in a mode other than these and 3 leaves all four values at 0.
        const bool levelRow = type == "ysl" || type == "bsk" || type == "klt" ||
                              (type == "vrn" && (m_lastMeasMode < 0 || m_lastMeasMode == 0 ||
                                                 m_lastMeasMode == 2 || m_lastMeasMode == 1));
        if (levelRow) {
            // No register gives the tank height here; it is the sum of the empty and the filled
            // part, such as 3000 + 7000 = 10000 mm.
            height = value("ctx_txtUllage") + value("ctx_txtLevel");
            level = value("ctx_txtLevel");
            rate = value("ctx_txtLevelRate", kVelocity, kMps);
            if (type == "vrn" && m_lastMeasMode == 1) interface = value("ctx_txtInterfaceLevel");
        } else if (type == "vrn" && m_lastMeasMode == 3) {
            // In mode 3 the interface registers take the place of ullage, level and rate, just as
            // their fields take the left column.
            height = value("ctx_txtInterfaceDist") + value("ctx_txtInterfaceLevel");
            level = value("ctx_txtInterfaceLevel");
            rate = value("ctx_txtInterfaceLevelRate", kVelocity, kMps);
        }
        if (ctl_Tank1->TankHeight() != height) ctl_Tank1->setTankHeight(height);
        ctl_Tank1->setLevel(level);
        ctl_Tank1->setLevelRate_m_per_s(rate);
        ctl_Tank1->setInterfaceLevel(interface);
        const int top = TopTwips(ctl_Tank1);
        // The connector is measured from the tank control's top, so that top is added to get a
        // place on the tab: 120 + 1210 = 1330. One end of the upright line and the whole short
        // line at the tank get this height, which keeps them joined.
        const auto follow = [&](const char* second, bool lower, const char* third, int connector) {
            const double y = top + connector;
            TwipLine& s = m_leaders.at(second);
            (lower ? s.Y2 : s.Y1) = y;
            TwipLine& t = m_leaders.at(third);
            t.Y1 = t.Y2 = y;
        };
        follow("lin_Ullage2", true, "lin_Ullage3", ctl_Tank1->ConnectorDistance());
        follow("lin_Level2", false, "lin_Level3", ctl_Tank1->ConnectorLevel());
        follow("lin_Thick2", true, "lin_Thick3", ctl_Tank1->ConnectorUpperProductThickness());
        follow("lin_InterfaceLevel2", false, "lin_InterfaceLevel3",
               ctl_Tank1->ConnectorInterfaceLevel());
        m_leaderLayer->update();
    } catch (const std::exception& e) {
        ReportTrapped(e, "s_UpdateTankPicture");
    }
}

// Shows the fields that fit the VRN's measurement mode. It first restores the full two-column
// design and then takes away or moves what the mode does not use, so the result does not depend on
// the mode before.
void frm_TankDisp::s_RenderLevelTab() {
    try {
        if (hv::forms::LCase(o_ActiveDevice->DeviceType()) != "vrn") return s_StackRows();
        const auto field = [this](const std::string& stem, bool shown) {
            Child(("ctx_txt" + stem).c_str())->setVisible(shown);
            Child(("ctx_lbl" + stem).c_str())->setVisible(shown);
        };
        const auto place = [this](const std::string& stem, int left) {
            QWidget* box = Child(("ctx_txt" + stem).c_str());
            QWidget* label = Child(("ctx_lbl" + stem).c_str());
            MoveTwips(box, left, TopTwips(box));
            MoveTwips(label, left, TopTwips(label));
        };
        for (const Placed& f : kLevelFields) {
            // The vapour field follows its own rule in s_UpdateValues; showing it here would
            // override that.
            if (std::string(f.row.name) == "ctx_txtVaporDC") continue;
            Child(f.row.name)->show();
            Child(f.row.label)->show();
        }
        // An earlier mode 3 may have moved these fields to the left, so they are taken back to the
        // right column first.
        for (const char* s : kInterfaceFields) place(s, 8160);
        MoveTwips(Child("ctx_lblVolumeUpper"), 8160, 1800);
        MoveTwips(Child("ctx_txtVolumeUpper"), 8160, 2040);
        for (const char* l : kInterfaceLeaders) m_leaders.at(l).Visible = false;
        const std::int32_t mode = m_lastMeasMode;
        // Modes without an interface, and a mode not read yet: all fields of the right column are
        // hidden.
        if (mode < 0 || mode == 0 || mode == 2) {
            for (const char* s :
                 {"VolumeUpper", "InterfaceDist", "UpperProdThick", "VolumeLower",
                  "InterfaceLevelRate", "InterfaceSignalStrength", "InterfaceLevel"})
                field(s, false);
        } else if (mode == 1) {
            for (const char* l : kInterfaceLeaders) m_leaders.at(l).Visible = true;
        } else if (mode == 3) {
            for (const char* s :
                 {"UpperProdThick", "Ullage", "Volume", "LevelRate", "SignalStrength", "Level"})
                field(s, false);
            // The interface fields move into the left column. s_StackRows then sorts them in by
            // their design height, giving distance at 480, internal temperature at 1200, upper
            // volume at 1920 and so on.
            for (const char* s : kInterfaceFields) place(s, 120);
            MoveTwips(Child("ctx_lblVolumeUpper"), 120, 1800);
            MoveTwips(Child("ctx_txtVolumeUpper"), 120, 2040);
        }
        // Comes after the choice by mode, which would otherwise show the volumes again.
        if (m_noVolume)
            for (const char* s : {"Volume", "VolumeUpper", "VolumeLower"}) field(s, false);
        // Stacking reads which boxes are shown and in which column they stand, so it must wait
        // until both are settled. The picture follows, since it depends on the mode as well.
        s_StackRows();
        s_LoadTankPicture();
        // Interface fields shown by a new mode widen the window; it grows to keep them.
        if (const int wanted = ContentWidthTwips(); wanted != m_widthTwips) {
            m_widthTwips = wanted;
            Form_Resize();
        }
    } catch (const std::exception& e) {
        ReportTrapped(e, "s_RenderLevelTab");
    }
}

// A device whose volume calculation is None still gives a volume register, which holds no
// volume of the tank: the volumes and their status are not shown then.
void frm_TankDisp::s_ShowVolumes() {
    auto* method = Box("ctx_txtVolCalcMethod");
    const auto& r = binding::Reg(method);
    bool number = false;
    const double value = r.DeviceValue().toDouble(&number);
    // True when the method register was really read and holds 0. With a failed, missing or
    // unsupported register the answer is false, and the volumes are shown as usual.
    const bool none = Supported(method) && !binding::Get(method, "DeviceTagNotFound").toBool() &&
                      !r.Failed() && !r.DataNotAvailable() && number && value == 0;
    if (none == m_noVolume) return;
    // Stored before the layout runs, because s_RenderLevelTab reads it. The status picture is set
    // here, as that method handles just boxes and labels.
    m_noVolume = none;
    Child("ctx_imgVolStatus")->setVisible(!none);
    // The Vorn's layout by its measurement mode decides which volumes stand; it leaves them out
    // when there are none.
    if (hv::forms::LCase(o_ActiveDevice->DeviceType()) == "vrn") return s_RenderLevelTab();
    Child("ctx_txtVolume")->setVisible(!none);
    Child("ctx_lblVolume")->setVisible(!none);
    s_StackRows();
}

// Closes the gaps that hidden or missing fields leave in the two columns, then ties the leader
// lines to the new places of their fields.
void frm_TankDisp::s_StackRows() {
    constexpr int kFirstTop = 480, kStep = 720, kLeaderBelowTop = 120;
    // A status picture stands beside its value.
    const std::pair<const char*, const char*> beside[] = {{"ctx_txtVolume", "ctx_imgVolStatus"},
                                                          {"ctx_txtLevel", "ctx_imgLevelInvalid"}};
    // Both columns are whole pixels at 15 twips, 8 and 544, so a place read back from a widget
    // compares equal to them. A column that is no multiple of 15 might not match.
    for (const int column : {120, 8160}) {
        int top = kFirstTop;
        // In the design's order: a column's rows keep it when the Vorn's immersed layout moves
        // the interface values to the left.
        std::vector<const Placed*> rows;
        for (const Placed& f : kLevelFields) {
            QWidget* box = Child(f.row.name);
            // A bound control the device lacks draws nothing.
            const bool lacking = box->property("DeviceTypeNotSupported").toBool() ||
                                 box->property("DeviceVerNotSupported").toBool();
            if (!box->isHidden() && !lacking && LeftTwips(box) == column) rows.push_back(&f);
        }
        // Sorted by the design's top and not by the present one, which an earlier stacking has
        // changed.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Placed* a, const Placed* b) { return a->top < b->top; });
        for (const Placed* f : rows) {
            // The first box stands at 480, the next at 1200, then 1920, and each label 240 above
            // its box. A KLT showing six fields thus ends with its level at 4080 in place of the
            // design's 5040.
            MoveTwips(Child(f->row.name), column, top);
            MoveTwips(Child(f->row.label), column, top - 240);
            for (const auto& [box, image] : beside)
                if (std::string(box) == f->row.name) MoveTwips(Child(image), 1920, top);
            top += kStep;
        }
    }
    const auto start = [this](const char* box, const char* first, const char* dot,
                              const char* second, bool lower) {
        // The line starts 120 below the box's top, near the middle of the field: a box at 480
        // gives 600, the design's height for the ullage line. The short line, its dot and the near
        // end of the upright line share this height.
        const double y = TopTwips(Child(box)) + kLeaderBelowTop;
        TwipLine& a = m_leaders.at(first);
        a.Y1 = a.Y2 = y;
        TwipLine& d = m_leaders.at(dot);
        d.Y1 = d.Y2 = y;
        TwipLine& s = m_leaders.at(second);
        (lower ? s.Y2 : s.Y1) = y;
    };
    start("ctx_txtUllage", "lin_Ullage1", "shp_dot1", "lin_Ullage2", false);
    start("ctx_txtLevel", "lin_Level1", "shp_dot2", "lin_Level2", true);
    start("ctx_txtUpperProdThick", "lin_Thick1", "shp_dotThick", "lin_Thick2", false);
    start("ctx_txtInterfaceLevel", "lin_InterfaceLevel1", "shp_dotInterfaceLevel",
          "lin_InterfaceLevel2", true);
    m_leaderLayer->update();
}

// Says why there is no signal quality to see. With the option switched off the text says so;
// switched on but not in use by the device, it says "not supported". With both set, or without the
// diagnostics suite, nothing is shown.
void frm_TankDisp::s_ShowSQMNotice() {
    QWidget* image = Child("img_info0");
    auto* label = findChild<QLabel*>("lbl_SQMSupported");
    bool shown = false;
    if (o_ActiveDevice->DiagnosticsSuiteAvailable()) {
        if (binding::Get(Child("ctx_chkSQMUse"), "CheckBoxValue").toBool()) {
            label->setText(AppQ("APPID_TANKDISP_SQMNOTSUPPORTED"));
            shown = !binding::Get(Child("ctx_chkSQMSupported"), "CheckBoxValue").toBool();
        } else {
            label->setText(AppQ("APPID_TANKDISP_SQMTURNEDOFF"));
            shown = true;
        }
    }
    image->setVisible(shown);
    label->setVisible(shown);
}

// Clears the signal quality history after a question, and does nothing while DeviceState() is
// false. The No button is the default, so a stray Enter does not lose the history.
void frm_TankDisp::cmd_ResetSQM_Click() {
    try {
        if (!o_ActiveDevice || !o_ActiveDevice->DeviceState()) return;
        if (gfl_ShellMsgBox(AppText("APPID_SQMRESET_SURE"), kStyleYesNoCancel | 32 | kStyleDefault2,
                            "") != kAnswerYes)
            return;
        std::int32_t result = 0;
        {
            // The inner block ends the Hourglass before the next message box opens.
            Hourglass hourglass;
            result = o_ActiveDevice->fl_ResetSQMHistory();
        }
        // An error number from the command is thrown so that it meets the same report as an
        // exception; the catch reads the number back from it.
        if (result != 0) throw GdxError(result, "");
        gfl_ShellMsgBox(AppText("APPID_FRMDEVICEDISPLAY_RESETSQMCOMPLETED"), kStyleInformation,
                        AppText("APPID_FRMDEVICEDISPLAY_RESETSQMHISTORY"));
        gs_AddInfoMessage("APPID_FRMDEVICEDISPLAY_RESETSQMCOMPLETED");
    } catch (const std::exception& e) {
        const auto* g = dynamic_cast<const GdxError*>(&e);
        std::string description = AppText("APPID_FRMDEVICEDISPALY_RESETSQMFAILED");
        gs_ReportError(g ? g->Number() : kErrUnknown, description, kForm, "cmd_ResetSQM_Click",
                       false);
    }
}

void frm_TankDisp::cmd_Help_Click() {
    // Each tab has its own help topic, counted from 1: the temperature tab, with index 1, asks for
    // "ScreenID_frm_TankDisp2". Hidden tabs keep their index, so the topic does not shift with the
    // device.
    gs_GetHelp("ScreenID_" + std::string(kForm) +
               std::to_string(tab_DeviceDisplay->currentIndex() + 1));
}

void frm_TankDisp::Form_Activate() {
    // The main window's list follows the active child window itself.
}

// True means "do not close". The question is put just when there are edits that were not stored.
bool frm_TankDisp::Form_QueryUnload() {
    if (!HoldsUnstoredEdits(this)) return false;
    return !gfb_CloseLosingChanges();
}

void frm_TankDisp::closeEvent(QCloseEvent* e) {
    // Once Unload has begun there is nothing left to ask, so the close goes through.
    if (!m_closing && Form_QueryUnload()) return e->ignore();
    e->accept();
}

bool frm_TankDisp::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) Form_Activate();
    // The base class still gets the event; the activation is looked at on the way and not
    // consumed.
    return QWidget::event(e);
}

void frm_TankDisp::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Form_Resize();
}

int frm_TankDisp::ContentWidthTwips() const {
    // The design's width holds a right column of interface fields that only a Vorn shows: a
    // window without them ends where its widest tab's controls end.
    int right = 0;
    for (int i = 0; i < tab_DeviceDisplay->count(); ++i) {
        QWidget* page = tab_DeviceDisplay->widget(i);
        // Fields on a hidden tab must not widen the window.
        if (!tab_DeviceDisplay->isTabVisible(i)) continue;
        for (QWidget* c : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // A bound control the device lacks draws nothing.
            const bool lacking = c->property("DeviceTypeNotSupported").toBool() ||
                                 c->property("DeviceVerNotSupported").toBool();
            // The leader layer is left out because its fixed 11000 twips would count as content on
            // every device. isVisibleTo(page) also counts fields on a tab that is not in front,
            // where isVisible() would give false.
            if (c != m_leaderLayer && !lacking && c->isVisibleTo(page))
                right = std::max(right, c->geometry().right() + 1);
        }
    }
    // The two buttons set a lower limit: at 80 pixels each they need 2 * 80 * 15 + 600 = 3000
    // twips. Content ending at pixel 300 asks for 300 * 15 + 360 = 4860, and the larger of the two
    // counts, up to the design's width.
    const int buttons = 2 * findChild<QWidget*>("cmd_Close")->width() * kTwipsPerPixel + 600;
    return std::clamp(std::max(right * kTwipsPerPixel + 360, buttons), 1, kDesignWidthTwips);
}

int frm_TankDisp::ContentHeightTwips() const {
    // The tab bar's height is the style's and the font's: a fixed height cut the tank's bottom
    // where the bar is taller than the design's.
    constexpr int kButtonRow = 840, kMargin = 120, kPageFrame = 4;
    const int bar = tab_DeviceDisplay->tabBar()->sizeHint().height() + kPageFrame;
    const int tank = TopTwips(ctl_Tank1) + ctl_Tank1->height() * kTwipsPerPixel + kMargin;
    // The window is at least 6975 twips high. With the tank's lower edge and margin at 5040 and a
    // tab bar of 30 pixels, the sum is 5040 + 450 + 840 = 6330, so the minimum applies.
    return std::max(6975, tank + bar * kTwipsPerPixel + kButtonRow);
}

// Fits the tabs to the window and keeps the two buttons in the lower right corner. It runs on
// every resize, and from s_RenderLevelTab when a new mode changes the width needed.
void frm_TankDisp::Form_Resize() {
    std::int32_t w = 0, h = 0;
    // Fills w and h with the size to lay out, in twips. A false result ends the method before
    // anything is moved.
    if (!gfb_CheckMinimumFormSize(this, m_widthTwips, ContentHeightTwips(), w, h)) return;
    const auto px = [](double twips) { return int(std::lround(twips / kTwipsPerPixel)); };
    tab_DeviceDisplay->setGeometry(0, 0, px(w - 25), px(h - 840));
    QWidget* close = findChild<QWidget*>("cmd_Close");
    QWidget* help = findChild<QWidget*>("cmd_Help");
    const int top = tab_DeviceDisplay->y() + tab_DeviceDisplay->height() + px(75);
    // Counted back from the right edge. At 9000 twips, or 600 pixels, with buttons of 80, Close
    // starts at 600 - 160 - 18 = 422 and Help at 422 + 80 + 7 = 509.
    const int left = px(w) - 2 * close->width() - px(275);
    close->move(left, top);
    help->move(left + close->width() + px(105), top);
}

// Takes back what Form_Load set up, once. Each step tests what was really done, so it also serves
// a form whose load stopped halfway.
void frm_TankDisp::Unload() {
    if (m_closing) return;
    m_closing = true;
    // Cut before the group is destroyed, so no late callback reaches a form that is being taken
    // down.
    for (const auto& c : m_deviceEvents) disconnect(c);
    try {
        // Caught on the spot because this runs from the destructor, where an escaping exception
        // would end the program.
        if (m_group.Created && o_ActiveDevice) o_ActiveDevice->s_DestroyGroup("DISP1", kGroupDISP1);
    } catch (const std::exception& e) {
        gs_ReportException(e, kForm, "Form_Unload", true);
    }
    m_group.Created = false;
    m_controls.clear();
    m_records.clear();
    auto& settings = Ctx().o_AppSettings;
    if (settings && m_unitsHandler >= 0) settings->RemoveOutputUnitsChange(m_unitsHandler);
    CountDeviceForm(m_counted, false);
    fl_SaveWindowState(this);
    // Let go last, as destroying the group above still needs the device.
    o_ActiveDevice.reset();
}

}  // namespace gdx::pages
