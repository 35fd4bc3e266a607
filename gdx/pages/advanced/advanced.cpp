/*
 * Builds and drives a nine-tab settings page from static tables: the rows name each widget with
 * its register, container and supported device versions, and the code turns them into widgets held
 * in a map by name. The constructor lays the page out once; after binding, the page builds its own
 * tag records from those widgets, and as each group of values arrives GroupValues() copies the
 * group's records into them by position. Record numbers, table order and group numbers therefore
 * depend on each other across the methods. Check boxes for automatic handling decide which manual
 * settings stay read-only when the page is unlocked.
 */
#include "gdx/pages/advanced/advanced.h"

#include <QEvent>
#include <QFormLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <string_view>
#include <vector>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/versions.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/rows.h"

namespace gdx::pages {

namespace w = hv::widgetpack;
using binding::Get;
using binding::Reg;
using binding::Set;

namespace {

// A support row: device types, minimum and maximum versions, aligned by position.
struct Sup {
    // Comma-separated, and the position ties the three strings together: in kC4 the third type,
    // KLT, pairs with the third minimum, 0C2, while YSL and BSK both pair with 1C4.
    const char* types;
    const char* min;
    const char* max;
};
// The maximum strings keep their commas so that they hold as many positions as there are types. A
// row that gains a type needs one more position in both version strings.
constexpr Sup kA13{"YSL,BSK,KLT", "1A3,1A3,0C2", ",,"};
constexpr Sup kB0{"YSL,BSK,KLT", "2B0,2B0,0C2", ",,"};
constexpr Sup kB7{"YSL,BSK,KLT", "1B7,1B7,0C2", ",,"};
constexpr Sup kB2{"YSL,BSK,KLT", "1B2,1B2,0C2", ",,"};
constexpr Sup kB3{"YSL,BSK,KLT", "1B3,1B3,0C2", ",,"};
constexpr Sup kC4{"YSL,BSK,KLT", "1C4,1C4,0C2", ",,"};
// These rows leave KLT out, so a control that uses one of them lists YSL and BSK alone; kKlt and
// kKltAll below do the opposite.
constexpr Sup kYbA13{"YSL,BSK", "1A3,1A3", ","};
constexpr Sup kYbB0{"YSL,BSK", "2B0,2B0", ","};
constexpr Sup kYbB7{"YSL,BSK", "1B7,1B7", ","};
constexpr Sup kYbB8{"YSL,BSK", "2B8,2B8", ","};
constexpr Sup kKlt{"KLT", "0C2", ""};
constexpr Sup kKltAll{"KLT", "", ""};

struct ControlRow {
    // The prefix picks the widget kind in Rows(), and the whole name is the key that W() looks up.
    // Names must be unique across the tables, because a second widget of the same name would
    // replace the first in m_controls.
    const char* name;
    // Text before a dot is the register and text after it is one part of that register, so many
    // check boxes share Sip-TankPresentation. s_InitControlRecords() gathers such boxes under the
    // register name without the dotted part.
    const char* tag;
    // Set on the SysInfo, MeasInfo and DevInfo rows and clear on the Sip, Echo and
    // DefaultProtected ones; Rows() turns it into kRowInput.
    bool input;
    // Names a container from kContainers. It also takes part in pairing a label with its entry:
    // the two must share the same parent.
    const char* parent;
    Sup support;
};

// Every bound widget of the page with its register, kind, container and support row.
constexpr ControlRow kControls[] = {
    // Tab 0, empty tank handling.
    {"ctx_chkUseAutEmptyTnkHand", "Sip-AutoConfMeasFunc.Empty_Tank_Handling", false,
     "fm_UseAutEmptyTnkHand", kB0},
    {"ctx_lblEmptyTnkDetArea", "Echo-EmptyTankDetectArea", false, "fm_UseAutEmptyTnkHand", kA13},
    {"ctx_txtHRegEmptyTnkDetArea", "Echo-EmptyTankDetectArea", false, "fm_UseAutEmptyTnkHand",
     kA13},
    {"ctx_txtIRegEmptyTnkDetArea", "SysInfo-UsedEmptyTankDetectionArea", true,
     "fm_UseAutEmptyTnkHand", kB0},
    {"ctx_chkHRegBotEchoVisible",
     "Sip-TankPresentation.Bottom_echo_always_visible_if_tank_is_empty", false,
     "fm_UseAutEmptyTnkHand", kA13},
    {"ctx_chkIRegBotEchoVisible",
     "SysInfo-UsedTankPresentation.Bottom_echo_always_visible_if_tank_is_empty", true,
     "fm_UseAutEmptyTnkHand", kB0},
    {"ctx_chkUseExtraEcho", "Sip-AutoConfMeasFunc.Extra_Echo_Detection", false, "fm_UseExtraEcho",
     kB0},
    {"ctx_chkHRegEnExtraEcho", "Sip-TankPresentation.Use_Extra_echo_detection", false,
     "fm_EnExtraEcho", kB0},
    {"ctx_chkIRegEnExtraEcho", "SysInfo-UsedTankPresentation.Use_Extra_echo_detection", true,
     "fm_EnExtraEcho", kB0},
    {"ctx_lblEchoMinUllage", "Echo-EE_MinPos", false, "fm_EnExtraEcho", kB7},
    {"ctx_txtHREGEchoMinUllage", "Echo-EE_MinPos", false, "fm_EnExtraEcho", kB7},
    {"ctx_txtIREGEchoMinUllage", "SysInfo-UsedExtraEchoMinUllage", true, "fm_EnExtraEcho", kB0},
    {"ctx_lblEchoMaxUllage", "Echo-EE_MaxPos", false, "fm_EnExtraEcho", kB7},
    {"ctx_txtHRegEchoMaxUllage", "Echo-EE_MaxPos", false, "fm_EnExtraEcho", kB7},
    {"ctx_txtIRegEchoMaxUllage", "SysInfo-UsedExtraEchoMaxUllage", true, "fm_EnExtraEcho", kB0},
    {"ctx_lblEchoMinAmp", "Echo-EE_MinAmpl", false, "fm_EnExtraEcho", kB7},
    {"ctx_txtHRegEchoMinAmp", "Echo-EE_MinAmpl", false, "fm_EnExtraEcho", kB7},
    {"ctx_txtIRegEchoMinAmp", "SysInfo-UsedExtraEchoMinAmpl", true, "fm_EnExtraEcho", kB0},
    {"ctx_chkEmptyTnkAlmNotSet", "Sip-TankPresentation.Dont_set_invalid_level_when_empty", false,
     "fm_EmptyTankHandling", kB7},
    // Tab 1, full tank handling.
    {"ctx_lblEmptyTnkDet", "Echo-EmptyTankDetectArea", false, "pic_FullTnkHandling1", kA13},
    {"ctx_lblFullTnkDet", "Echo-FullTankDetectArea", false, "pic_FullTnkHandling1", kA13},
    {"ctx_lblHoldOffDistance",
     "Sip-HoldOffDist",
     false,
     "pic_FullTnkHandling1",
     {"YSL,BSK,KLT", "1A3,1A3,", ",,"}},
    {"ctx_lblHoldOffDistanceUNZ", "Sip-HoldOffDist", false, "pic_FullTnkHandling1", kA13},
    {"ctx_chkLvlAbvHoldOff", "Sip-TankPresentation.Level_above_min_distance_possible", false,
     "Frame2", kA13},
    {"ctx_chkLvlAlmNotSetTnkFull", "Sip-TankPresentation.Dont_set_invalid_level_when_full", false,
     "Frame2", kB7},
    {"ctx_lblFullTnkDetArea", "Echo-FullTankDetectArea", false, "Frame2", kA13},
    {"ctx_txtFullTnkDetArea", "Echo-FullTankDetectArea", false, "Frame2", kA13},
    // Tab 2, double bounce.
    {"ctx_lblDblBounceOffset1", "Echo-DoubleBounceOffset", false, "Picture2", kB2},
    {"ctx_chkEnDbBounce", "Sip-TankPresentation.Tank_contains_double_bounces", false, "Frame3",
     kB2},
    {"ctx_lblDblBounceOffset", "Echo-DoubleBounceOffset", false, "Frame3", kB2},
    {"ctx_txtDblBounceOffset", "Echo-DoubleBounceOffset", false, "Frame3", kB2},
    // Tab 3, tank bottom projection.
    {"ctx_chkEnBottomProj", "Sip-TankPresentation.Bottom_Projection", false, "Frame4", kC4},
    {"ctx_lblBotProdDC", "Echo-BottomProductDC", false, "Frame4", kB0},
    {"ctx_txtBotProdDC", "Echo-BottomProductDC", false, "Frame4", kB0},
    {"ctx_lblMaxProjDistance", "Echo-MaxProjDist", false, "Frame4", kC4},
    {"ctx_txtMaxProjDistance", "Echo-MaxProjDist", false, "Frame4", kC4},
    {"ctx_lblMinProjAmplitude", "Echo-MinProjAmpl", false, "Frame4", kC4},
    {"ctx_txtMinProjAmplitude", "Echo-MinProjAmpl", false, "Frame4", kC4},
    // Tab 4, double surface.
    {"ctx_chkEnDblSurface", "Sip-TankPresentation.Double_Surface", false, "fm_DblSurface", kB3},
    {"ctx_lblUpProdDC", "Echo-UpperProductDC", false, "fm_DblSurface", kB0},
    {"ctx_txtUpProdDC", "Echo-UpperProductDC", false, "fm_DblSurface", kB0},
    {"ctx_chkTrkLowSurEcho", "Sip-TankPresentation.Select_Lower_Surface", false, "fm_DblSurface",
     kB3},
    // Tab 5, surface echo tracking: the basic settings.
    {"ctx_chkUseAutEchoTrack", "Sip-AutoConfMeasFunc.Surface_Echo_Tracking", false, "Frame6", kB0},
    {"ctx_lblEchoTimeOut", "Sip-EchoTimeOut", false, "Frame6", kA13},
    {"ctx_txtHRegEchoTimeOut", "Sip-EchoTimeOut", false, "Frame6", kA13},
    {"ctx_txtIRegEchoTimeOut", "SysInfo-UsedEchoTimeout", true, "Frame6", kB0},
    {"ctx_lblCloseDisWindow", "Echo-CloseDist", false, "Frame6", kA13},
    {"ctx_txtHRegCloseDisWindow", "Echo-CloseDist", false, "Frame6", kA13},
    {"ctx_txtIRegCloseDisWindow", "SysInfo-UsedCloseDist", true, "Frame6", kB0},
    {"ctx_chkHRegSlowSearch", "Sip-TankPresentation.Slow_Search", false, "Frame6", kB2},
    {"ctx_chkIRegSlowSearch", "SysInfo-UsedTankPresentation.Slow_Search", true, "Frame6", kB2},
    {"ctx_lblSearchSpeed", "Echo-SearchSpeed", false, "Frame6", kB2},
    {"ctx_txtHRegSearchSpeed", "Echo-SearchSpeed", false, "Frame6", kB2},
    {"ctx_txtIRegSearchSpeed", "SysInfo-UsedSlowSearchSpeed", true, "Frame6", kB0},
    {"ctx_chkHRegTrackFirstEcho",
     "Sip-TankPresentation.Always_Track_First_Echo",
     false,
     "Frame6",
     {"KLT", "1C0", ""}},
    {"ctx_chkIRegTrackFirstEcho",
     "SysInfo-UsedTankPresentation.Always_Track_First_Echo",
     true,
     "Frame6",
     {"KLT", "1C0", ""}},
    // Tab 5: the advanced settings.
    {"ctx_chkUseAdvAutEchoTrack", "Sip-AutoConfMeasFunc.Advanced_Echo_Tracking", false, "Frame10",
     kB0},
    {"ctx_lblFFTMatchThres", "Echo-FFT_MatchThreshold", false, "Frame10", kA13},
    {"ctx_txtHRegFFTMatchThres", "Echo-FFT_MatchThreshold", false, "Frame10", kA13},
    {"ctx_txtIRegFFTMatchThres", "SysInfo-UsedFFT_MatchThresh", true, "Frame10", kB0},
    {"ctx_lblMULTMatchThres", "Echo-MULT_MatchThreshold", false, "Frame10", kYbA13},
    {"ctx_txtHRegMULTMatchThres", "Echo-MULT_MatchThreshold", false, "Frame10", kYbA13},
    {"ctx_txtIRegMULTMatchThres", "SysInfo-UsedMULT_MatchThresh", true, "Frame10", kYbB0},
    {"ctx_lblMedFilterSize", "Echo-MedFilterSize", false, "Frame10", kYbA13},
    {"ctx_txtHRegMedFilterSize", "Echo-MedFilterSize", false, "Frame10", kYbA13},
    {"ctx_txtIRegMedFilterSize", "SysInfo-UsedMedFilterSize", true, "Frame10", kYbB0},
    {"ctx_lblMinUpdateRel", "Echo-MinUpdateRel", false, "Frame10", kA13},
    {"ctx_txtHRegMinUpdateRel", "Echo-MinUpdateRel", false, "Frame10", kA13},
    {"ctx_txtIRegMinUpdateRel", "SysInfo-UsedMinUpdateRel", true, "Frame10", kB0},
    {"ctx_lblFFTWindowFunc", "Sip-FFT_WindowFunc", false, "Frame10", kYbB8},
    {"ctx_cboHRegFFTWindowFunc", "Sip-FFT_WindowFunc", false, "Frame10", kYbB8},
    {"ctx_cboIRegFFTWindowFunc", "SysInfo-UsedFFTWindowFunc", true, "Frame10", kYbB8},
    {"ctx_lblCFARThresh", "Sip-CFARThreshold", false, "Frame10", kYbB8},
    {"ctx_txtHRegCFARThresh", "Sip-CFARThreshold", false, "Frame10", kYbB8},
    {"ctx_txtIRegCFARThresh", "SysInfo-UsedCFARThreshold", true, "Frame10", kYbB8},
    {"ctx_chkTrack1EchoLevel",
     "Sip-TankPresentation.Always_Track_First_Echo",
     false,
     "fm_SurfaceEchoTracking",
     {"YSL,BSK,KLT", "2A1,2A1,0C2", ",,1B6"}},
    // Tab 6, filter settings.
    {"ctx_chkUseAutFilter", "Sip-AutoConfMeasFunc.Distance_Filtering", false, "fm_UseAurFilter",
     kB0},
    {"ctx_lblDisFilFactor", "Sip-DistFiltFactor", false, "fm_UseAurFilter", kYbA13},
    {"ctx_txtHRegDisFilFactor", "Sip-DistFiltFactor", false, "fm_UseAurFilter", kYbA13},
    {"ctx_txtIRegDisFilFactor", "SysInfo-UsedDistFilterFactor", true, "fm_UseAurFilter", kYbB0},
    {"ctx_chkHRegUseJmpFilter",
     "Sip-Config.Activate_JUMP_Filter",
     false,
     "fm_UseAurFilter",
     {"YSL,BSK", "1B7,1B7", "2A1,2A1"}},
    {"ctx_chkHRegUseJmpFilter1", "Sip-TankPresentation.Use_jump_filter", false, "fm_UseAurFilter",
     kB0},
    {"ctx_chkIRegUseJmpFilter", "SysInfo-UsedTankPresentation.Use_jump_filter", true,
     "fm_UseAurFilter", kB0},
    {"ctx_chkHRegUseLSqrFilter", "Sip-TankPresentation.Use_LS_Filter", false, "fm_UseAurFilter",
     kYbB7},
    {"ctx_chkIRegUseLSqrFilter", "SysInfo-UsedTankPresentation.Use_LS_Filter", true,
     "fm_UseAurFilter", kYbB0},
    {"ctx_chkHRegUseAdpFilter", "Sip-TankPresentation.Use_Adaptive_filter", false,
     "fm_UseAurFilter", kYbB7},
    {"ctx_chkIRegUseAdpFilter", "SysInfo-UsedTankPresentation.Use_Adaptive_filter", true,
     "fm_UseAurFilter", kYbB0},
    {"ctx_lblDampingValue", "Sip-DampingValue", false, "fm_FilterSettings", kKlt},
    {"ctx_txtDampingValue", "Sip-DampingValue", false, "fm_FilterSettings", kKlt},
    // Tab 7, antenna.
    {"ctx_lblAntennaType", "DefaultProtected-AntennaType", false, "fm_Antenna", kKlt},
    {"ctx_cboAntennaType", "DefaultProtected-AntennaType", false, "fm_Antenna", kKlt},
    {"ctx_lblAntennaExtn", "DefaultProtected-AntennaExtension", false, "fm_Antenna", kKlt},
    {"ctx_cboAntennaExtn", "DefaultProtected-AntennaExtension", false, "fm_Antenna", kKlt},
    {"ctx_lblDeviceModel", "DevInfo-DeviceModel", true, "fm_Antenna", kKlt},
    {"ctx_txtDeviceModel", "DevInfo-DeviceModel", true, "fm_Antenna", kKlt},
    {"ctx_chkEnableStillPipeDia", "Sip-Config.Pipe_Measurement", false, "fm_Enablestillpipe", kKlt},
    {"ctx_lblPipeInnerDia", "Sip-PipeDiameter", false, "fm_Enablestillpipe", kKlt},
    {"ctx_txtPipeInnerDia", "Sip-PipeDiameter", false, "fm_Enablestillpipe", kKlt},
    {"ctx_lblTankConnctionLength", "Sip-TCL", false, "fm_AntennaAdvanced", kKlt},
    {"ctx_txtTankConnectionLength", "Sip-TCL", false, "fm_AntennaAdvanced", kKlt},
    {"ctx_lblHoldOffDist", "Sip-HoldOffDist", false, "fm_AntennaAdvanced", kKlt},
    {"ctx_txtHoldOffDist", "Sip-HoldOffDist", false, "fm_AntennaAdvanced", kKlt},
    {"ctx_txtUsedHoldOff", "MeasInfo-UsedHoldOffDist", true, "fm_AntennaAdvanced", kKlt},
    // Tab 8, signal quality metrics.
    {"ctx_chkSQM", "Sip-TankPresentation.Calculate_Signal_Quality_Metrics", false, "fm_SQM",
     kKltAll},
};

// Containers: name, parent (a tab number as text for the tab's own frame), caption key.
struct ContainerRow {
    // The same struct serves kPlain, where the first character of the name separates buttons (c)
    // from captions.
    const char* name;
    // Only the first character is tested for a digit, so tab numbers must stay within one digit
    // and no container name may begin with one.
    const char* parent;
    // An empty key is handed on as null for containers. For the buttons in kPlain the key is not
    // used, since BuildControls() sets their text itself.
    const char* key;
};
// Each parent stands above the containers inside it, so a container already has its row by the
// time another one names it.
constexpr ContainerRow kContainers[] = {
    {"fm_EmptyTankHandling", "0", ""},
    {"fm_UseAutEmptyTnkHand", "fm_EmptyTankHandling", ""},
    {"fm_UseExtraEcho", "fm_EmptyTankHandling", ""},
    {"fm_EnExtraEcho", "fm_UseExtraEcho", ""},
    {"fm_FullTankHandling", "1", ""},
    {"fm_FullTankHandle", "fm_FullTankHandling", ""},
    {"Frame2", "fm_FullTankHandle", ""},
    {"pic_FullTnkHandling1", "Frame2", ""},
    {"fm_DoubleBounce", "2", ""},
    {"Frame3", "fm_DoubleBounce", ""},
    {"Picture3", "Frame3", ""},
    {"Picture2", "Frame3", ""},
    {"fm_TankBottomProj", "3", ""},
    {"Frame4", "fm_TankBottomProj", ""},
    {"pic_TnkBtmProjection1", "Frame4", ""},
    {"fm_DoubleSurface", "4", ""},
    {"fm_DblSurface", "fm_DoubleSurface", ""},
    {"pic_DblSurface", "fm_DblSurface", ""},
    {"fm_SurfaceEchoTracking", "5", ""},
    {"Frame10", "fm_SurfaceEchoTracking", ""},
    {"Frame6", "fm_SurfaceEchoTracking", ""},
    {"fm_FilterSettings", "6", ""},
    {"fm_UseAurFilter", "fm_FilterSettings", ""},
    {"fm_Antenna", "7", ""},
    {"fm_Enablestillpipe", "fm_Antenna", ""},
    {"fm_AntennaAdvanced", "fm_Antenna", "APPID_FRMCOMMON_CMDADVNCD"},
    {"fm_SQM", "8", ""},
};

// Plain labels and buttons: name, container, Tag key.
constexpr ContainerRow kPlain[] = {
    {"lbl_InsEmptyTankHandling2", "fm_UseExtraEcho", "APPID_FRMADV_ETH_LBLINS2"},
    {"lbl_InsEmptyTankHandlingl1", "fm_EmptyTankHandling", "APPID_FRMADV_ETH_LBLINS1"},
    {"lbl_InsFulTankHandling1", "Frame2", "APPID_FRMADV_FTH_LBLINS1"},
    {"lbl_DblBounce", "Picture3", "APPID_COMMON_DBLBOUNCE"},
    {"lbl_SurfaceEcho", "Picture3", "APPID_COMMON_LBLSURFECHO"},
    {"Label1", "Picture2", ""},
    {"lbl_InsDblBounce1", "Frame3", "APPID_FRMADV_DB_LBLINS1"},
    {"cmd_GetBottomProductDC", "Frame4", ""},
    {"lbl_BtmProjDisabled", "pic_TnkBtmProjection1", "APPID_FRMADV_TBP_LBLBOTPROJDISABLED"},
    {"lbl_BtmProjEnabled", "pic_TnkBtmProjection1", "APPID_FRMADV_TBP_LBLBOTPROJENABLED"},
    {"lbl_InsTnkBtmProjection1", "Frame4", "APPID_FRMADV_TBP_LBLINS1"},
    {"cmd_GetUpperProductDC", "fm_DblSurface", ""},
    {"lbl_LowerSurface", "pic_DblSurface", "APPID_FRMADV_DS_LBLLOWSURF"},
    {"lbl_UppProdDC", "pic_DblSurface", "APPID_FRMADV_DS_LBLUPPRODDC"},
    {"lbl_UpperSurface", "pic_DblSurface", "APPID_FRMADV_DS_LBLUPSURFACE"},
    {"lbl_InsDblSurface1", "fm_DblSurface", "APPID_FRMADV_DS_LBLINS1"},
};

// The rows of the page's tables, in the order the page has always laid them out: the
// containers, then the bound controls, then the plain labels and buttons, each into its
// container. A tab's own frame goes onto its tab afterwards.
std::vector<PageRow> Rows() {
    std::vector<PageRow> rows;
    for (const ContainerRow& c : kContainers) {
        const std::string_view name = c.name;
        // A digit as parent marks a tab's outermost frame: "7" for fm_Antenna means tab 7, while
        // "fm_Antenna" for fm_Enablestillpipe means nesting in that frame.
        const bool top = c.parent[0] >= '0' && c.parent[0] <= '9';
        // A container that is no frame is a design-time picture with labels on it.
        const bool panel = !name.starts_with("fm_") && !name.starts_with("Frame");
        // A top frame gets no parent name and is flagged unplaced, because BuildControls() adds it
        // to the layout of its own tab page once the rows exist.
        rows.push_back({.name = c.name,
                        .kind = Ctl::Frame,
                        .key = *c.key ? c.key : nullptr,
                        .in = top ? nullptr : c.parent,
                        .flags = (top ? kRowUnplaced : 0u) | (panel ? kRowPanel : 0u)});
    }
    // An index loop, because each row looks at both neighbours. The order of kControls is thus
    // part of the layout: a row inserted between a label and its entry would break up the pair.
    for (std::size_t i = 0; i < std::size(kControls); ++i) {
        const ControlRow& r = kControls[i];
        const std::string_view name = r.name;
        // A label stands beside the entry of its register that follows it: one line each.
        const ControlRow* next = i + 1 < std::size(kControls) ? &kControls[i + 1] : nullptr;
        // For example, ctx_lblEchoMinAmp and the ctx_txtHRegEchoMinAmp after it share
        // Echo-EE_MinAmpl and fm_EnExtraEcho, so the label is left unplaced and the entry carries
        // it. A check box never takes a label this way.
        const bool besideNext = name.starts_with("ctx_lbl") && next &&
                                std::string_view(next->tag) == r.tag &&
                                std::string_view(next->parent) == r.parent &&
                                !std::string_view(next->name).starts_with("ctx_chk");
        const ControlRow* previous = i > 0 ? &kControls[i - 1] : nullptr;
        // The same test seen from the entry, looking back. Both tests must agree, or a label would
        // be flagged unplaced with no entry naming it. The used-value box that comes third, such
        // as ctx_txtIRegEchoMinAmp, follows a text box and gets no label.
        const bool labelled = previous && std::string_view(previous->name).starts_with("ctx_lbl") &&
                              std::string_view(previous->tag) == r.tag &&
                              std::string_view(previous->parent) == r.parent &&
                              !name.starts_with("ctx_chk");
        // Check is the default for names with none of the prefixes tested below, which here means
        // the ctx_chk rows. ctx_txtDeviceModel is the one text box that isn't numeric, because
        // DeviceModelText() writes the name of the model into it.
        Ctl kind = Ctl::Check;
        if (name.starts_with("ctx_txt"))
            kind = name == "ctx_txtDeviceModel" ? Ctl::Text : Ctl::Number;
        else if (name.starts_with("ctx_lbl"))
            kind = Ctl::Label;
        else if (name.starts_with("ctx_cbo"))
            kind = Ctl::Combo;
        // The label is passed by name and not by pointer, since no widget exists yet. Two digits
        // are set on each bound row, whatever its kind.
        rows.push_back({.name = r.name,
                        .kind = kind,
                        .tag = r.tag,
                        .families = r.support.types,
                        .versions = r.support.min,
                        .maxVersions = r.support.max,
                        .label = labelled ? previous->name : nullptr,
                        .in = r.parent,
                        .digits = 2,
                        .flags = (r.input ? kRowInput : 0u) | (besideNext ? kRowUnplaced : 0u)});
    }
    // A button gets a null key here and receives its text, icon and tool tip later in
    // BuildControls().
    for (const ContainerRow& p : kPlain)
        rows.push_back({.name = p.name,
                        .kind = p.name[0] == 'c' ? Ctl::Button : Ctl::Caption,
                        .key = p.name[0] == 'c' ? nullptr : p.key,
                        .in = p.parent});
    // Added apart from kPlain because this button has a caption key, which the loop above would
    // drop. It also stays out of the loop in BuildControls() that gives the kPlain buttons the
    // chart icon and text.
    rows.push_back({.name = "cmd_AntennaAdvanced",
                    .kind = Ctl::Button,
                    .key = "APPID_CMDADVANCED",
                    .in = "fm_Antenna"});
    rows.push_back({.name = "pic_Antenna", .kind = Ctl::Picture, .in = "fm_Antenna"});
    return rows;
}

}  // namespace

Frm_Advanced::Frm_Advanced(QWidget* parent)
    : DevicePage({"Frm_Advanced", "APPID_FRMADVANCED", "APPID_FRMADVANCED_TAB_", 9, 9135, 7185,
                  9135, 7200, "APPID_FRMADV_STORE_FAIL_ERRMSG", "APPID_FRMADV_READ_FAILED_ERRMSG"},
                 parent) {
    tab_Form->setObjectName("tab_Advanced");
    // The position in this array is the tab number. On tab 2, for instance, YSL counts from 1B2,
    // BSK from 2B0 and KLT from 0C2.
    const std::array<Sup, 8> tabs{{{"YSL,BSK,KLT", "1A3,1A3,0C2", ",,"},
                                   {"YSL,BSK,KLT", "1A3,1A3,0C2", ",,"},
                                   {"YSL,BSK,KLT", "1B2,2B0,0C2", ",,"},
                                   {"YSL,BSK,KLT", "1C4,2B0,0C2", ",,"},
                                   {"YSL,BSK,KLT", "1B3,2B0,0C2", ",,"},
                                   {"YSL,BSK,KLT", "1A3,1A3,0C2", ",,"},
                                   {"YSL,BSK,KLT", "1A3,1A3,0C2", ",,"},
                                   {"N/A", "", ""}}};
    for (std::size_t i = 0; i < tabs.size(); ++i)
        Tabs[i].Support = {tabs[i].types, tabs[i].min, tabs[i].max};
    // These two tabs take their captions from keys of their own.
    Tabs[2].CaptionKey = "APPID_COMMON_DBLBOUNCE";
    Tabs[7].CaptionKey = "APPID_COMMON_ANTENNA";
    // Tab 8 shows exactly when the device has the diagnostics suite (TabAllowed).
    Groups.resize(9);
    // Each tab owns exactly one group with the same index, which is why the group number in
    // GroupValues() can be read as the tab number. Tab 5, for example, gets the group name ADV50
    // and the number 66 for its three IDs.
    for (int i = 0; i < 9; ++i) {
        Tabs[std::size_t(i)].Groups = {i};
        auto& g = Groups[std::size_t(i)];
        g.GroupName = "ADV" + std::to_string(i) + "0";
        g.TransID = g.CancelID = g.GroupID = 61 + i;
    }
    // BuildControls() must come first: it fills m_controls, and W() throws for a name that isn't
    // there yet.
    BuildControls();
    ConnectRules();
}

Frm_Advanced::~Frm_Advanced() = default;

// Looks a widget up by its object name. An unknown name raises GdxError 9 instead of giving null,
// so callers use the result without a check, and a misspelled name in a table or list shows up on
// its first use.
QWidget* Frm_Advanced::W(const std::string& name) const {
    const auto it = m_controls.find(name);
    if (it == m_controls.end()) throw GdxError(9, "Subscript out of range: " + name);
    return it->second;
}

// Creates the widgets in steps that rely on each other: page layouts, rows, top frames onto their
// tabs, then texts and visibility. The map is filled straight after the rows because each later
// step finds its widgets through W().
void Frm_Advanced::BuildControls() {
    // A layout built with a page as its parent installs itself there and is owned by it. Without
    // this step layout() would give null when the top frames are added.
    for (int i = 0; i < 9; ++i) new QVBoxLayout(TabPage(i));
    // The rows of all tabs are built in one call with page 0; the top frames move to their own
    // pages in the next loop, taking their contents with them.
    for (QWidget* c : BuildRows(TabPage(0), nullptr, Rows()))
        m_controls[c->objectName().toStdString()] = c;
    // The digit becomes the page index: '7' - '0' gives 7. Adding a frame to a page's layout also
    // makes that page its parent.
    for (const ContainerRow& c : kContainers)
        if (c.parent[0] >= '0' && c.parent[0] <= '9')
            TabPage(c.parent[0] - '0')->layout()->addWidget(W(c.name));
    // The lbl_Ins labels wrap onto several lines instead of widening the page. The cast is
    // unchecked and relies on BuildRows() making a QLabel for a Caption row.
    for (const ContainerRow& p : kPlain)
        if (std::string_view(p.name).starts_with("lbl_Ins"))
            static_cast<QLabel*>(W(p.name))->setWordWrap(true);
    // The chart buttons say what they open, at the size of their words.
    for (const ContainerRow& p : kPlain)
        if (p.name[0] == 'c') {
            // The cast relies on each kPlain name that begins with c having been built as a Button
            // row.
            auto* b = static_cast<QPushButton*>(W(p.name));
            b->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
            b->setText(AppQ("TOOLTIP_COMMON_DCCHART"));
            b->setToolTip(AppQ("TOOLTIP_COMMON_DCCHART"));
            // A fixed policy holds the button at its size hint, so the layout does not stretch it
            // over the width of its row.
            b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        }
    // The drawings' marks without their drawings would stand as bare bars of words: the
    // drawing panels go until there is a drawing to put them on.
    for (const ContainerRow& c : kContainers) {
        // Uses the same name test as Rows() does for kRowPanel, so the two must change together.
        // It picks out Picture2, Picture3 and the pic_ containers.
        const std::string_view name = c.name;
        if (name.starts_with("fm_") || name.starts_with("Frame")) continue;
        // Hiding the panel hides the labels inside it as well. They remain in m_controls, so
        // AfterBinding() can still reach them by name.
        W(c.name)->hide();
    }
    // The antenna picture with its labels, and the Basic/Advanced switch.
    cmd_AntennaAdvanced = static_cast<QPushButton*>(W("cmd_AntennaAdvanced"));
    pic_Antenna = static_cast<QLabel*>(W("pic_Antenna"));
    // Leaves room for the three labels below, which sit at fixed positions down to y = 150 in a
    // height of at least 180.
    pic_Antenna->setMinimumSize(200, 180);
    // The picture is the parent of these labels, so it owns them and they move and hide with it.
    // They are placed by coordinates, not by a layout.
    auto* tcl = new QLabel(pic_Antenna);
    tcl->setObjectName("lbl_PicTCL");
    SetLanguageKey(tcl, "Sip-TCL");
    tcl->move(4, 60);
    lbl_PicHoldOff = new QLabel(pic_Antenna);
    lbl_PicHoldOff->setObjectName("lbl_PicHoldOff");
    SetLanguageKey(lbl_PicHoldOff, "Sip-HoldOffDist");
    lbl_PicHoldOff->move(4, 106);
    lbl_PicPipeDia = new QLabel(pic_Antenna);
    lbl_PicPipeDia->setObjectName("lbl_PicPipeDia");
    SetLanguageKey(lbl_PicPipeDia, "Sip-PipeDiameter");
    lbl_PicPipeDia->move(4, 150);
    // These labels don't come from Rows(), so they are entered in the map by hand; otherwise W()
    // would throw for them.
    for (QWidget* x : std::initializer_list<QWidget*>{tcl, lbl_PicHoldOff, lbl_PicPipeDia})
        m_controls[x->objectName().toStdString()] = x;
    fm_AntennaAdvanced = static_cast<QGroupBox*>(W("fm_AntennaAdvanced"));
    // The advanced antenna settings start out hidden.
    fm_AntennaAdvanced->hide();
    // The stretch has to follow the frames, so that it takes up the spare height below them and
    // they stay at the top. The cast holds because each page got a QVBoxLayout at the start.
    for (int i = 0; i < 9; ++i) static_cast<QBoxLayout*>(TabPage(i)->layout())->addStretch();
    // The surface echo tracking tab holds the most rows of the page (the window functions and
    // the CFAR threshold of the latest versions): closer rows keep the page within the window.
    for (const char* frame : {"Frame10", "Frame6"})
        if (auto* form = qobject_cast<QFormLayout*>(W(frame)->layout()))
            form->setVerticalSpacing(2);
}

// Reads the box's CheckBoxValue property, not the value of its register. A name without a widget
// throws through W().
bool Frm_Advanced::Ticked(const char* box) const {
    return Get(W(box), "CheckBoxValue").toBool();
}

namespace {
// Stricter than Supported() alone: the control's tag must not be marked as not found either.
bool Found(QObject* c) {
    return Supported(c) && !Get(c, "DeviceTagNotFound").toBool();
}
}  // namespace

// The check-box records: register, kind, first list, second list, support flags from.
struct CheckRecordRow {
    // Null marks a slot without a register of its own. The slot still counts, because records are
    // addressed by their position in the table.
    const char* tag;
    // 1 on the rows for SysInfo-UsedTankPresentation, 0 on the others; handed to TagRecord()
    // unchanged.
    int kind;
    // Becomes the Controls list of the record itself.
    std::initializer_list<const char*> first;
    // Goes into m_secondList at the same index as the record, not into the record.
    std::initializer_list<const char*> second;
    // The widget whose support state is passed to TagRecord() for the whole record. Null on a row
    // with a register means that the choice depends on the device.
    const char* supportFrom;
};

// Rebuilds the page's check and value records for the active device. It reads the support and
// not-found state from the widgets, so that state has to be set before this runs.
void Frm_Advanced::s_InitControlRecords() {
    // The row number is the record number used in GroupValues(): 0 to 2 belong to tab 0, 3 to 6 to
    // tabs 1 to 4, 7 to tab 8, 8 to 10 to tab 5 and 11 to 14 to tab 6. A row inserted in the
    // middle would shift those that follow.
    const std::array<CheckRecordRow, 18> rows{{
        {"Sip-AutoConfMeasFunc",
         0,
         {"ctx_chkUseAutEmptyTnkHand", "ctx_chkUseExtraEcho"},
         {},
         "ctx_chkUseAutEmptyTnkHand"},
        {"Sip-TankPresentation",
         0,
         {"ctx_chkEmptyTnkAlmNotSet"},
         {"ctx_chkHRegEnExtraEcho", "ctx_chkHRegBotEchoVisible"},
         "ctx_chkHRegBotEchoVisible"},
        {"SysInfo-UsedTankPresentation",
         1,
         {"ctx_chkIRegEnExtraEcho", "ctx_chkIRegBotEchoVisible"},
         {},
         "ctx_chkIRegEnExtraEcho"},
        {"Sip-TankPresentation",
         0,
         {"ctx_chkLvlAlmNotSetTnkFull", "ctx_chkLvlAbvHoldOff"},
         {},
         "ctx_chkLvlAbvHoldOff"},
        {"Sip-TankPresentation", 0, {"ctx_chkEnDbBounce"}, {}, "ctx_chkEnDbBounce"},
        {"Sip-TankPresentation", 0, {"ctx_chkEnBottomProj"}, {}, "ctx_chkEnBottomProj"},
        {"Sip-TankPresentation",
         0,
         {"ctx_chkEnDblSurface", "ctx_chkTrkLowSurEcho"},
         {},
         "ctx_chkEnDblSurface"},
        {"Sip-TankPresentation", 0, {"ctx_chkSQM"}, {}, "ctx_chkSQM"},
        {"Sip-AutoConfMeasFunc",
         0,
         {"ctx_chkUseAutEchoTrack", "ctx_chkUseAdvAutEchoTrack"},
         {},
         "ctx_chkUseAutEchoTrack"},
        {"Sip-TankPresentation",
         0,
         {"ctx_chkTrack1EchoLevel", "ctx_chkHRegSlowSearch", "ctx_chkHRegTrackFirstEcho"},
         {},
         "ctx_chkHRegSlowSearch"},
        {"SysInfo-UsedTankPresentation",
         1,
         {"ctx_chkIRegSlowSearch", "ctx_chkIRegTrackFirstEcho"},
         {},
         "ctx_chkIRegSlowSearch"},
        {"Sip-AutoConfMeasFunc", 0, {"ctx_chkUseAutFilter"}, {}, "ctx_chkUseAutFilter"},
        {"Sip-TankPresentation",
         0,
         {},
         {"ctx_chkHRegUseLSqrFilter", "ctx_chkHRegUseAdpFilter", "ctx_chkHRegUseJmpFilter1"},
         nullptr},
        {"SysInfo-UsedTankPresentation",
         1,
         {"ctx_chkIRegUseLSqrFilter", "ctx_chkIRegUseAdpFilter", "ctx_chkIRegUseJmpFilter"},
         {},
         "ctx_chkIRegUseJmpFilter"},
        {"Sip-Config", 0, {"ctx_chkHRegUseJmpFilter"}, {}, "ctx_chkHRegUseJmpFilter"},
        {nullptr, 0, {}, {}, nullptr},
        {"Sip-Config", 0, {"ctx_chkEnableStillPipeDia"}, {}, "ctx_chkEnableStillPipeDia"},
        {nullptr, 0, {}, {}, nullptr},
    }};
    const std::string type = Lower(o_ActiveDevice->DeviceType());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CheckRecordRow& r = rows[i];
        binding::ControlList first;
        for (const char* c : r.first) first.push_back(W(c));
        // AfterBinding() calls this method on each run, so the old list is emptied first;
        // otherwise its controls would pile up as duplicates.
        m_secondList[i].clear();
        for (const char* c : r.second) m_secondList[i].push_back(W(c));
        auto& t = ta_CheckTags[i];
        // A slot without a register is reset to an empty record. Slot 17 gets its content later,
        // when GroupValues() copies the first record of group 7 into it.
        if (!r.tag) {
            t = {};
            t.Controls = std::move(first);
            continue;
        }
        const char* from = r.supportFrom;
        // The jump filter has two boxes on different registers. A version that compares above 2A1,
        // or a KLT of any version, uses ctx_chkHRegUseJmpFilter1; the rest use
        // ctx_chkHRegUseJmpFilter, whose own support row ends at 2A1 and doesn't list KLT.
        if (!from)
            from = gfl_VersionComp(o_ActiveDevice->DeviceVersion(), "2A1") > 0 || type == "klt"
                       ? "ctx_chkHRegUseJmpFilter1"
                       : "ctx_chkHRegUseJmpFilter";
        t = TagRecord(*o_ActiveDevice, r.tag, r.kind, std::move(first), W(from));
    }
    // The position is the index into ta_ValueTags that GroupValues() uses: 0 to 2 for extra echo,
    // 3 for the empty tank area, 4 to 6 for basic tracking, 7 to 9 and 11 to 13 for advanced
    // tracking, and 10 for the distance filter.
    static constexpr std::array<const char*, 14> kValueControls{
        "ctx_txtHREGEchoMinUllage",   "ctx_txtHRegEchoMaxUllage",  "ctx_txtHRegEchoMinAmp",
        "ctx_txtHRegEmptyTnkDetArea", "ctx_txtHRegEchoTimeOut",    "ctx_txtHRegCloseDisWindow",
        "ctx_txtHRegSearchSpeed",     "ctx_txtHRegMULTMatchThres", "ctx_txtHRegMedFilterSize",
        "ctx_txtHRegMinUpdateRel",    "ctx_txtHRegDisFilFactor",   "ctx_txtHRegFFTMatchThres",
        "ctx_cboHRegFFTWindowFunc",   "ctx_txtHRegCFARThresh"};
    for (std::size_t i = 0; i < kValueControls.size(); ++i) {
        QWidget* c = W(kValueControls[i]);
        auto& t = ta_ValueTags[i];
        // Clearing the record first drops values left from an earlier binding; the lines below
        // then fill in the tag and the three state flags.
        t = {};
        t.DeviceTag = Reg(c).Tag();
        t.DeviceTagNotFound = Get(c, "DeviceTagNotFound").toBool();
        t.DeviceTypeNotSupported = Get(c, "DeviceTypeNotSupported").toBool();
        t.DeviceVerNotSupported = Get(c, "DeviceVerNotSupported").toBool();
        t.RegisterType = 0;
    }
    // These flags tell GroupValues() how a group's records are laid out, so they must be set
    // before values arrive for groups 0, 5 and 6.
    b_AutoExtraEchoAvailable = Supported(W("ctx_chkUseExtraEcho"));
    b_AutoEmptyTankAvailable = Supported(W("ctx_chkUseAutEmptyTnkHand"));
    b_AutoEchoTrackAvailable = Supported(W("ctx_chkUseAutEchoTrack"));
    b_AutoAdvEchoTrackAvailable = Supported(W("ctx_chkUseAdvAutEchoTrack"));
    b_AutoFilterAvailable = Supported(W("ctx_chkUseAutFilter"));
}

// Brings the page in line with the newly bound device: clears leftover flags, rebuilds the
// records, hides the boxes for used values and sets the dependent antenna controls.
void Frm_Advanced::AfterBinding() {
    b_AutoSettingsModified = false;
    // Drops a pending read request, so the next window activation doesn't start a read that was
    // asked for before this binding.
    gb_ReadOnActivate = false;
    QWidget* model = W("ctx_txtDeviceModel");
    Set(model, "DeviceType", Q(o_ActiveDevice->DeviceType()));
    Set(model, "DeviceVersion", Q(o_ActiveDevice->DeviceVersion()));
    // The model box gets its text on KLT devices alone, the type named in its support row.
    if (Lower(o_ActiveDevice->DeviceType()) == "klt") DeviceModelText();
    s_InitControlRecords();
    // Replaces the label text set through the language key in BuildControls() with the text that
    // DeviceText() gives for the register.
    lbl_PicHoldOff->setText(Q(binding::DeviceText("Sip-HoldOffDist", 1)));
    lbl_PicPipeDia->setText(Q(binding::DeviceText("Sip-PipeDiameter", 1)));
    fm_AntennaAdvanced->setTitle(AppQ("APPID_FRMCOMMON_CMDADVNCD"));
    // The boxes for used values on tabs 0 and 5 start out hidden after each binding.
    for (const char* c :
         {"ctx_txtIREGEchoMinUllage", "ctx_txtIRegEchoMaxUllage", "ctx_txtIRegEchoMinAmp",
          "ctx_txtIRegEmptyTnkDetArea", "ctx_chkIRegEnExtraEcho", "ctx_chkIRegBotEchoVisible",
          "ctx_txtIRegEchoTimeOut", "ctx_txtIRegCloseDisWindow", "ctx_txtIRegSearchSpeed",
          "ctx_txtIRegFFTMatchThres", "ctx_txtIRegMULTMatchThres", "ctx_txtIRegMedFilterSize",
          "ctx_txtIRegMinUpdateRel", "ctx_chkIRegSlowSearch", "ctx_chkIRegTrackFirstEcho",
          "ctx_cboIRegFFTWindowFunc", "ctx_txtIRegCFARThresh"})
        W(c)->setVisible(false);
    // The same for tabs 6 and 7. ctx_txtUsedHoldOff is hidden too, yet its register still counts:
    // GroupValues() compares it with the configured hold-off distance.
    for (const char* c :
         {"ctx_txtIRegDisFilFactor", "ctx_chkIRegUseLSqrFilter", "ctx_chkIRegUseAdpFilter",
          "ctx_chkIRegUseJmpFilter", "ctx_txtUsedHoldOff"})
        W(c)->setVisible(false);
    // The pipe diameter and its label are enabled just while the still pipe box is ticked.
    const bool pipe = Ticked("ctx_chkEnableStillPipeDia");
    Set(W("ctx_txtPipeInnerDia"), "EnableControl", pipe);
    Set(W("ctx_lblPipeInnerDia"), "EnableControl", pipe);
    ctx_cboAntennaType_OutputValueChange();
    s_LoadAntennaPic();
    // These five labels sit on the drawing panels; 0xFFFFFF gives them a white background.
    for (const char* c : {"ctx_lblHoldOffDistance", "ctx_lblHoldOffDistanceUNZ",
                          "ctx_lblFullTnkDet", "ctx_lblEmptyTnkDet", "ctx_lblDblBounceOffset1"})
        binding::Call(W(c), "s_ChangeBackColor", 0xFFFFFF);
}

// Turns the numeric device model into its display name by finding the enum value equal to it and
// taking the name at the same index. With values 3, 7 and 12 and model 7, the match is at index 1
// and names[1] is shown.
void Frm_Advanced::DeviceModelText() {
    std::vector<std::string> names, values;
    o_ActiveDevice->fl_GetEnumEntries(1, "DevInfo-DeviceModel", names, values);
    const std::int32_t model = o_ActiveDevice->DeviceModel();
    // Without a match the model number itself serves as the index: model 2 in a list of three
    // names would show names[2]. A negative or too large number fails the range test below and
    // gives an empty text.
    std::int64_t p = model;
    for (std::size_t i = 0; i < values.size(); ++i) {
        char* end = nullptr;
        const double v = std::strtod(values[i].c_str(), &end);
        // The pointer test skips entries that hold no number; strtod returns 0 for those, which
        // would otherwise match model 0. The loop doesn't stop at a match, so the last of several
        // equal values wins.
        if (end != values[i].c_str() && v == double(model)) p = std::int64_t(i);
    }
    // A model that names no entry leaves the box empty.
    const std::string text = p >= 0 && p < std::int64_t(names.size())
                                 ? binding::DeviceText(names[std::size_t(p)], 2)
                                 : std::string();
    Set(W("ctx_txtDeviceModel"), "DeviceValue", Q(text));
}

// Tabs 0 to 7 are let through here without a test; tab 8 depends on the diagnostics suite of the
// active device.
bool Frm_Advanced::TabAllowed(int tab) {
    return tab != 8 || o_ActiveDevice->DiagnosticsSuiteAvailable();
}

bool Frm_Advanced::event(QEvent* e) {
    // Runs a requested read once, when the window becomes active while the page is offline. If one
    // of the conditions fails, the flag stays set and a later activation can still trigger the
    // read.
    if (e->type() == QEvent::WindowActivate && !Online() && gb_ReadOnActivate) {
        cmd_Read_Click();
        gb_ReadOnActivate = false;
    }
    // The event goes on to the base class in either case, so activation is still handled there.
    return DevicePage::event(e);
}

// Locking makes the page's controls read-only in one call. Unlocking opens them and then closes
// again the manual settings that a ticked automatic box governs.
void Frm_Advanced::DeviceLock(bool state) {
    binding::gs_SetSmartControlsReadOnly(this, state);
    if (state) return;
    struct Relock {
        const char* box;
        std::initializer_list<const char*> controls;
    };
    // Built once and shared by all instances of the page, which works because it holds widget
    // names and not pointers; each call resolves them through W().
    static const Relock relock[] = {
        {"ctx_chkUseAutEmptyTnkHand", {"ctx_txtHRegEmptyTnkDetArea", "ctx_chkHRegBotEchoVisible"}},
        {"ctx_chkUseExtraEcho",
         {"ctx_txtHREGEchoMinUllage", "ctx_txtHRegEchoMaxUllage", "ctx_txtHRegEchoMinAmp",
          "ctx_chkHRegEnExtraEcho"}},
        {"ctx_chkUseAutEchoTrack",
         {"ctx_txtHRegEchoTimeOut", "ctx_txtHRegCloseDisWindow", "ctx_txtHRegSearchSpeed"}},
        {"ctx_chkUseAdvAutEchoTrack",
         {"ctx_txtHRegFFTMatchThres", "ctx_txtHRegMULTMatchThres", "ctx_txtHRegMedFilterSize",
          "ctx_txtHRegMinUpdateRel", "ctx_cboHRegFFTWindowFunc", "ctx_txtHRegCFARThresh"}},
        {"ctx_chkUseAutFilter",
         {"ctx_txtHRegDisFilFactor", "ctx_chkHRegUseJmpFilter", "ctx_chkHRegUseJmpFilter1",
          "ctx_chkHRegUseLSqrFilter", "ctx_chkHRegUseAdpFilter"}},
    };
    // With ctx_chkUseAutFilter ticked, for example, the filter factor and the four filter boxes
    // stay read-only after unlocking. A box that the device doesn't support, or whose tag wasn't
    // found, locks nothing, even if it is ticked.
    for (const Relock& r : relock)
        if (Found(W(r.box)) && Ticked(r.box))
            for (const char* c : r.controls) Set(W(c), "ReadOnly", true);
}

void Frm_Advanced::BeforeGroupValues(int g) {
    // Set for the three groups that have automatic boxes and cleared at the start of
    // GroupValues(), so it stays true between the two calls.
    b_UpdatingFromDevice = g == 0 || g == 5 || g == 6;
}

// Takes over the values of one group: copies its records into the page's records, then updates the
// controls that depend on them. Which position goes where depends on the group and on the
// automatic functions the device supports.
void Frm_Advanced::GroupValues(int g) {
    b_UpdatingFromDevice = false;
    auto& group = Groups[std::size_t(g)];
    // Group record n (from 1) into a page record.
    const auto copy = [&](binding::MultiControlTag& to, std::size_t n) {
        // The index counts from 1. A record the group doesn't have is passed over, and the page's
        // record keeps its old content.
        if (n < 1 || n > group.MultiTags.size()) return;
        // Works on a copy, so the group's own record keeps its control list. The page's list has
        // to be put into the copy before the assignment, or it would be overwritten.
        binding::MultiControlTag from = group.MultiTags[n - 1];
        from.Controls = to.Controls;  // the page's own lists stay
        to = from;
    };
    // The two lists pair up by position and must have the same length, because the second iterator
    // has no end test. {0, 1, 2} with {1, 2, 3} puts group record 1 into page record 0, and so on.
    const auto checks = [&](std::initializer_list<int> page, std::initializer_list<int> from) {
        auto f = from.begin();
        for (int p : page) copy(ta_CheckTags[std::size_t(p)], std::size_t(*f++));
    };
    // The same pairing for ta_ValueTags.
    const auto values = [&](std::initializer_list<int> page, std::initializer_list<int> from) {
        auto f = from.begin();
        for (int p : page) copy(ta_ValueTags[std::size_t(p)], std::size_t(*f++));
    };
    // For tabs with a single Sip-TankPresentation record. It takes over just the value, as both
    // device and output value, and leaves the rest of the record alone. If the group has no
    // records, the sync runs with the value already there.
    const auto tankPresentation = [&](int record) {
        auto& t = ta_CheckTags[std::size_t(record)];
        if (!group.MultiTags.empty())
            t.DeviceValue = t.OutputValue = group.MultiTags[0].DeviceValue;
        s_SyncTankPresentation(t);
    };
    switch (g) {
        case 7: {
            // Must come before the hold-off comparison below, which reads its configured value
            // from this record.
            checks({17}, {1});
            QWidget* type = W("ctx_cboAntennaType");
            // If the antenna type failed, isn't supported or has no data, the enable state and the
            // picture stay as they were.
            if (!Reg(type).Failed() && Found(type) && !Reg(type).DataNotAvailable()) {
                // A type value below 1 counts as user defined: 0 opens the tank connection length
                // for input, while 1 or more disables it together with its label.
                const bool userDefined = Reg(type).DeviceValue().toDouble() < 1;
                Set(W("ctx_txtTankConnectionLength"), "EnableControl", userDefined);
                Set(W("ctx_lblTankConnctionLength"), "EnableControl", userDefined);
                s_LoadAntennaPic();
            }
            // The smaller of the configured and the used hold-off distance.
            const double used = Reg(W("ctx_txtUsedHoldOff")).DeviceValue().toDouble();
            // With 0.4 used and 0.5 configured the box shows 0.4; if they are equal, the
            // configured value is taken.
            const double configured = ta_CheckTags[17].DeviceValue;
            Set(W("ctx_txtHoldOffDist"), "DeviceValue", used < configured ? used : configured);
            break;
        }
        case 0:
            // The group holds fewer records when an automatic function isn't supported, so
            // positions shift. With both supported, the values for records 0 to 3 start at
            // position 4; with empty tank handling alone, record 3 comes from position 3 and
            // records 0 to 2 stay as they were.
            if (b_AutoExtraEchoAvailable && b_AutoEmptyTankAvailable) {
                checks({0, 1, 2}, {1, 2, 3});
                values({0, 1, 2, 3}, {4, 5, 6, 7});
            } else if (b_AutoExtraEchoAvailable) {
                checks({0, 1, 2}, {1, 2, 3});
                values({0, 1, 2}, {4, 5, 6});
            } else if (b_AutoEmptyTankAvailable) {
                checks({0, 1}, {1, 2});
                values({3}, {3});
            } else {
                checks({1}, {1});
            }
            // Both syncs run on the freshly copied records and come before the automatic settings
            // are applied. In the calls that follow, 1 stands for empty tank handling and 2 for
            // extra echo detection.
            s_SyncAutoConfMeasFunc(ta_CheckTags[0]);
            s_SyncTankPresentation(ta_CheckTags[1]);
            if (b_AutoEmptyTankAvailable) s_ApplyAutoSetting(0, false, 1);
            if (b_AutoExtraEchoAvailable) s_ApplyAutoSetting(0, false, 2);
            b_ReadPendingEmptyTank = false;
            break;
        case 1:
        case 2:
        case 3:
        case 4:
            // Groups 1 to 4 map to check records 3 to 6, so group 3, the bottom projection, uses
            // record 5.
            tankPresentation(g + 2);
            break;
        case 5:
            // The same scheme for echo tracking: the supported automatic functions decide at which
            // position the value records begin.
            if (b_AutoEchoTrackAvailable && b_AutoAdvEchoTrackAvailable) {
                checks({8, 9}, {1, 2});
                values({4, 5, 6}, {3, 4, 5});
                // The FFT threshold comes first of the four in the group but sits at index 11 in
                // kValueControls, hence 11 before 7, 8 and 9.
                values({11, 7, 8, 9}, {6, 7, 8, 9});
                values({12, 13}, {11, 12});
            } else if (b_AutoEchoTrackAvailable) {
                checks({8, 9}, {1, 2});
                values({4, 5, 6}, {3, 4, 5});
            } else if (b_AutoAdvEchoTrackAvailable) {
                checks({8, 9}, {1, 2});
                values({11, 7, 8, 9, 12, 13}, {3, 4, 5, 6, 7, 8});
            } else {
                checks({9}, {1});
            }
            s_SyncAutoConfMeasFunc(ta_CheckTags[8]);
            s_SyncTankPresentation(ta_CheckTags[9]);
            // Within group 5, 1 stands for the basic echo tracking and 2 for the advanced one.
            if (b_AutoEchoTrackAvailable) s_ApplyAutoSetting(5, false, 1);
            if (b_AutoAdvEchoTrackAvailable) s_ApplyAutoSetting(5, false, 2);
            b_ReadPendingEchoTracking = false;
            break;
        case 6:
            // With automatic filtering there are four check records and the filter factor is at
            // position 5. Without it records 11 and 13 get nothing from the group, and the factor
            // moves up to position 3.
            if (b_AutoFilterAvailable) {
                checks({11, 12, 13, 14}, {1, 2, 3, 4});
                values({10}, {5});
            } else {
                checks({12, 14}, {1, 2});
                values({10}, {3});
            }
            s_SyncAutoConfMeasFunc(ta_CheckTags[11]);
            s_SyncTankPresentation(ta_CheckTags[12]);
            if (b_AutoFilterAvailable) s_ApplyAutoSetting(6, false, 1);
            b_ReadPendingFilter = false;
            break;
        case 8:
            // The signal quality tab uses record 7, outside the g + 2 rule of groups 1 to 4; that
            // rule would give 10, which belongs to echo tracking.
            tankPresentation(7);
            break;
        default:
            break;
    }
}

}  // namespace gdx::pages
