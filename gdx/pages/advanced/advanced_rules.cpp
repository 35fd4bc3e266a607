// The advanced echo page's rules: dependent controls, the shared bit-field registers, the
// automatic settings, the tab groups, reading, storing, the antenna picture and the tab order.
#include <QPixmap>

#include <cmath>
#include <filesystem>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/advanced/advanced.h"

namespace gdx::pages {

using binding::ControlList;
using binding::Get;
using binding::MultiControlTag;
using binding::Reg;
using binding::Set;

namespace {

// A value as a 32-bit integer, nearest with halves to even; outside the range an overflow.
std::int32_t ToLong(double v) {
    // Rounding happens before the range test and, in the default rounding mode, sends 2.5 to 2 and
    // 3.5 to 4. 2147483647.4 therefore still passes, while 2147483647.5 becomes 2147483648 and
    // throws.
    const double r = std::nearbyint(v);
    // NaN would slip through both comparisons, so it is tested separately. The throw has to come
    // before the cast: converting a double outside the 32-bit range to an integer is undefined
    // behaviour in C++.
    if (!std::isfinite(r) || r < -2147483648.0 || r > 2147483647.0) throw GdxError(6, "Overflow");
    return std::int32_t(r);
}

// The mask of a box's bit as a 32-bit integer (bit 31 does not fit).
std::int32_t BitOf(QObject* box) {
    // Index 0 gives 1, index 3 gives 8. Index 31 gives 2147483648, which ToLong refuses with its
    // overflow error, so a caller working through a list of boxes stops at that box.
    return ToLong(std::ldexp(1.0, Get(box, "BitFieldEntryIndex").toInt()));
}

// One raised flag is enough to count the control as not found. Callers test this before they rely
// on the control's value.
bool Found(QObject* c) {
    return !Get(c, "DeviceTypeNotSupported").toBool() &&
           !Get(c, "DeviceVerNotSupported").toBool() && !Get(c, "DeviceTagNotFound").toBool();
}

// One governed manual control of an automatic setting: the used-value control it mirrors and
// the saved record it is restored from (a value record, or a check-box record when `check`).
struct Governed {
    // Name of the entry the user edits; it becomes read-only while the automatic setting is
    // ticked.
    const char* manual;
    // Name of the control that shows the value in use; two manual entries may name the same one,
    // as both jump filter boxes do.
    const char* used;
    // Chooses the array that `record` indexes: ta_CheckTags when true, ta_ValueTags when false.
    bool check;
    // The same number means different registers in the two arrays: 1 is a check-box record for the
    // bottom echo box but a value record for the maximum ullage.
    int record;
};

// Maps a tab and box to its table, or to a null pointer when the pair has no automatic setting.
// The tables are function statics, so the returned pointer stays valid after the call.
const std::vector<Governed>* SettingOf(int tab, int box) {
    static const std::vector<Governed> kEmptyTank{
        {"ctx_txtHRegEmptyTnkDetArea", "ctx_txtIRegEmptyTnkDetArea", false, 3},
        {"ctx_chkHRegBotEchoVisible", "ctx_chkIRegBotEchoVisible", true, 1}};
    // Its check box is restored from check record 1, the same record as the bottom echo box of the
    // empty-tank table. The two boxes stand for different bits of one register value.
    static const std::vector<Governed> kExtraEcho{
        {"ctx_txtHREGEchoMinUllage", "ctx_txtIREGEchoMinUllage", false, 0},
        {"ctx_txtHRegEchoMaxUllage", "ctx_txtIRegEchoMaxUllage", false, 1},
        {"ctx_txtHRegEchoMinAmp", "ctx_txtIRegEchoMinAmp", false, 2},
        {"ctx_chkHRegEnExtraEcho", "ctx_chkIRegEnExtraEcho", true, 1}};
    // The last two rows share check record 9; their boxes pick their own bit out of the one saved
    // value.
    static const std::vector<Governed> kEchoTrack{
        {"ctx_txtHRegEchoTimeOut", "ctx_txtIRegEchoTimeOut", false, 4},
        {"ctx_txtHRegCloseDisWindow", "ctx_txtIRegCloseDisWindow", false, 5},
        {"ctx_txtHRegSearchSpeed", "ctx_txtIRegSearchSpeed", false, 6},
        {"ctx_chkHRegSlowSearch", "ctx_chkIRegSlowSearch", true, 9},
        {"ctx_chkHRegTrackFirstEcho", "ctx_chkIRegTrackFirstEcho", true, 9}};
    // The only table with a combo box. Its row is a value record (`check` is false), yet ValueFor
    // still turns the value into a whole number because the name does not start with ctx_txt.
    static const std::vector<Governed> kAdvEchoTrack{
        {"ctx_txtHRegFFTMatchThres", "ctx_txtIRegFFTMatchThres", false, 11},
        {"ctx_txtHRegMULTMatchThres", "ctx_txtIRegMULTMatchThres", false, 7},
        {"ctx_txtHRegMedFilterSize", "ctx_txtIRegMedFilterSize", false, 8},
        {"ctx_txtHRegMinUpdateRel", "ctx_txtIRegMinUpdateRel", false, 9},
        {"ctx_cboHRegFFTWindowFunc", "ctx_cboIRegFFTWindowFunc", false, 12},
        {"ctx_txtHRegCFARThresh", "ctx_txtIRegCFARThresh", false, 13}};
    // Two manual boxes mirror the single used box ctx_chkIRegUseJmpFilter, but they are restored
    // from different records, 14 and 12. A change to one row therefore does not cover the other.
    static const std::vector<Governed> kFilter{
        {"ctx_txtHRegDisFilFactor", "ctx_txtIRegDisFilFactor", false, 10},
        {"ctx_chkHRegUseJmpFilter", "ctx_chkIRegUseJmpFilter", true, 14},
        {"ctx_chkHRegUseJmpFilter1", "ctx_chkIRegUseJmpFilter", true, 12},
        {"ctx_chkHRegUseLSqrFilter", "ctx_chkIRegUseLSqrFilter", true, 12},
        {"ctx_chkHRegUseAdpFilter", "ctx_chkIRegUseAdpFilter", true, 12}};
    if (tab == 0 && box == 1) return &kEmptyTank;
    if (tab == 0 && box == 2) return &kExtraEcho;
    if (tab == 5 && box == 1) return &kEchoTrack;
    if (tab == 5 && box == 2) return &kAdvEchoTrack;
    if (tab == 6 && box == 1) return &kFilter;
    // The null result makes s_ApplyAutoSetting skip the whole setting part for pairs such as tab
    // 6, box 2.
    return nullptr;
}

// The last return serves whatever is neither tab 0 nor tab 5. s_ApplyAutoSetting calls this after
// SettingOf has accepted the pair, so there it stands for tab 6 alone.
const char* AutoBox(int tab, int box) {
    if (tab == 0) return box == 1 ? "ctx_chkUseAutEmptyTnkHand" : "ctx_chkUseExtraEcho";
    if (tab == 5) return box == 1 ? "ctx_chkUseAutEchoTrack" : "ctx_chkUseAdvAutEchoTrack";
    return "ctx_chkUseAutFilter";
}

// A device value for a manual control: text boxes take it as it is, check boxes and combo
// boxes as a whole 32-bit register value.
QVariant ValueFor(QObject* c, const QVariant& v) {
    // The kind of control is read from its object name, so renaming a text box away from the
    // ctx_txt prefix would have its fractions rounded off below.
    if (c->objectName().startsWith("ctx_txt")) return v;
    // A combo value of 2.0 arrives as the integer 2. A value outside 32 bits throws here and ends
    // the caller's loop.
    return ToLong(v.toDouble());
}

// A record's copy for a group or a read: its own boxes and the boxes that only show it.
MultiControlTag WithBoxes(const MultiControlTag& t, const ControlList& second) {
    // Works on a copy, so the page's record keeps its own shorter control list and the
    // display-only boxes stay out of it.
    MultiControlTag copy = t;
    // A box already in the record's list is not added again; otherwise it would stand in the
    // group's tag twice.
    for (QObject* c : second)
        if (std::find(copy.Controls.begin(), copy.Controls.end(), c) == copy.Controls.end())
            copy.Controls.push_back(c);
    return copy;
}

}  // namespace

// ---- dependent controls ----

void Frm_Advanced::Depend(const char* box, std::initializer_list<const char*> controls) {
    // The names are copied because the array behind an initializer list ends with the call, while
    // the lambda below runs whenever the box changes later.
    std::vector<std::string> names(controls.begin(), controls.end());
    const std::string name = box;
    connect(static_cast<hv::widgetpack::ctx_EditFrame*>(W(box)),
            &hv::widgetpack::ctx_EditFrame::OutputValueChange, this, [this, name, names] {
                // Exceptions are caught inside the slot, since Qt does not support one travelling
                // out through its signal delivery.
                try {
                    const bool on = Ticked(name.c_str());
                    for (const std::string& n : names) {
                        QWidget* c = W(n);
                        // Names with the ctx_ prefix are the page's own control types and take the
                        // EnableControl property; plain labels, buttons and pictures such as
                        // Picture3 or cmd_GetBottomProductDC use Qt's own enabled state.
                        if (n.rfind("ctx_", 0) == 0)
                            Set(c, "EnableControl", on);
                        else
                            c->setEnabled(on);
                    }
                    // The still-pipe tick also decides between the pipe picture and the antenna's
                    // picture, so this one box reloads it.
                    if (name == "ctx_chkEnableStillPipeDia") s_LoadAntennaPic();
                } catch (const std::exception& e) {
                    // The box name is put in front of the procedure name, so the report tells
                    // which of the boxes sharing this lambda failed.
                    gs_ReportException(e, m_frame.name, name + "_OutputValueChange", false);
                }
            });
}

// Needs the controls to exist already: W throws for an unknown name, and the connections are made
// on the widgets it returns. A second call would connect the rules twice.
void Frm_Advanced::ConnectRules() {
    Depend("ctx_chkEnableStillPipeDia", {"ctx_txtPipeInnerDia", "ctx_lblPipeInnerDia"});
    Depend("ctx_chkEnBottomProj",
           {"ctx_lblBotProdDC", "ctx_txtBotProdDC", "cmd_GetBottomProductDC",
            "ctx_lblMaxProjDistance", "ctx_txtMaxProjDistance", "ctx_lblMinProjAmplitude",
            "ctx_txtMinProjAmplitude", "lbl_InsTnkBtmProjection1", "pic_TnkBtmProjection1"});
    Depend("ctx_chkEnDbBounce",
           {"ctx_lblDblBounceOffset", "ctx_txtDblBounceOffset", "lbl_InsDblBounce1", "Picture3"});
    Depend("ctx_chkEnDblSurface",
           {"ctx_lblUpProdDC", "ctx_txtUpProdDC", "ctx_chkTrkLowSurEcho", "lbl_InsDblSurface1",
            "pic_DblSurface", "cmd_GetUpperProductDC"});
    Depend("ctx_chkLvlAbvHoldOff",
           {"ctx_chkLvlAlmNotSetTnkFull", "ctx_lblFullTnkDetArea", "ctx_txtFullTnkDetArea",
            "lbl_InsFulTankHandling1", "pic_FullTnkHandling1"});
    const auto frame = [this](const char* n) {
        return static_cast<hv::widgetpack::ctx_EditFrame*>(W(n));
    };
    connect(frame("ctx_cboAntennaType"), &hv::widgetpack::ctx_EditFrame::OutputValueChange, this,
            [this] {
                try {
                    ctx_cboAntennaType_OutputValueChange();
                } catch (const std::exception& e) {
                    gs_ReportException(e, m_frame.name, "ctx_cboAntennaType_OutputValueChange",
                                       false);
                }
            });
    // No try block is needed around this call, because the handler catches and reports its own
    // errors.
    connect(static_cast<hv::widgetpack::ctx_GDXTextBox*>(W("ctx_txtHRegMedFilterSize")),
            &hv::widgetpack::ctx_GDXTextBox::OutputValueChange, this,
            [this] { ctx_txtHRegMedFilterSize_OutputValueChange(); });
    // Name, tab and box number here must agree with AutoBox and SettingOf. A mismatch would make a
    // tick on one box apply the rule of another.
    const std::tuple<const char*, int, int> autos[] = {{"ctx_chkUseAutEmptyTnkHand", 0, 1},
                                                       {"ctx_chkUseExtraEcho", 0, 2},
                                                       {"ctx_chkUseAutEchoTrack", 5, 1},
                                                       {"ctx_chkUseAdvAutEchoTrack", 5, 2},
                                                       {"ctx_chkUseAutFilter", 6, 1}};
    for (const auto& [name, tab, box] : autos) {
        auto* c = static_cast<hv::widgetpack::ctx_GDXCheckBox*>(W(name));
        const std::string n = name;
        // A tick that differs from the device's value counts as a user change. The structured
        // bindings are captured as `tab = tab` because C++17 does not let a lambda capture them
        // directly.
        connect(c, &hv::widgetpack::ctx_EditFrame::DataModifiedSetTrue, this,
                [this, n, tab = tab, box = box] {
                    try {
                        s_ApplyAutoSetting(tab, true, box);
                        // Set after the rule has run without an exception. StoreTab looks at it
                        // after a successful store and reads the page again, so that the values
                        // the device then uses appear.
                        b_AutoSettingsModified = true;
                    } catch (const std::exception& e) {
                        gs_ReportException(e, m_frame.name, n + "_DataModifiedSetTrue", false);
                    }
                });
        // The modified mark goes away in two cases: a device update, or the user ticking back to
        // the device's value. b_UpdatingFromDevice tells them apart; while it is set, the rule
        // runs as a device update.
        connect(c, &hv::widgetpack::ctx_GDXCheckBox::DataModifiedReset, this,
                [this, n, tab = tab, box = box] {
                    try {
                        s_ApplyAutoSetting(tab, !b_UpdatingFromDevice, box);
                    } catch (const std::exception& e) {
                        gs_ReportException(e, m_frame.name, n + "_DataModifiedReset", false);
                    }
                });
    }
    connect(cmd_AntennaAdvanced, &QPushButton::clicked, this, [this] {
        try {
            cmd_AntennaAdvanced_Click();
        } catch (const std::exception& e) {
            gs_ReportException(e, m_frame.name, "cmd_AntennaAdvanced_Click", false);
        }
    });
    // Both DC buttons go through TakeDC, which catches and reports errors itself.
    connect(static_cast<QPushButton*>(W("cmd_GetBottomProductDC")), &QPushButton::clicked, this,
            [this] { cmd_GetBottomProductDC_Click(); });
    connect(static_cast<QPushButton*>(W("cmd_GetUpperProductDC")), &QPushButton::clicked, this,
            [this] { cmd_GetUpperProductDC_Click(); });
}

void Frm_Advanced::ctx_cboAntennaType_OutputValueChange() {
    QWidget* combo = W("ctx_cboAntennaType");
    // The value is used just when the control is supported and has data; otherwise the connection
    // length keeps its state and the picture stays.
    if (Found(combo) && !Reg(combo).DataNotAvailable()) {
        // Types below 1 are user defined and open the connection length for entry. Type 0 enables
        // it, type 1 (a cone) disables it.
        const bool userDefined = ToLong(Get(combo, "OutputValue").toDouble()) < 1;
        Set(W("ctx_txtTankConnectionLength"), "EnableControl", userDefined);
        Set(W("ctx_lblTankConnctionLength"), "EnableControl", userDefined);
        s_LoadAntennaPic();
    }
    // Outside the test above on purpose of order: an edited antenna type asks for the re-read at
    // the next activation even if the control has no device data.
    if (Reg(combo).Modified()) gb_ReadOnActivate = true;
}

void Frm_Advanced::ctx_txtHRegMedFilterSize_OutputValueChange() {
    try {
        QWidget* box = W("ctx_txtHRegMedFilterSize");
        // Only an entry is corrected: a value the device reports (or none yet) is shown as it
        // is, so reading never leaves an unstored change behind.
        if (!Reg(box).Modified()) return;
        // Works on the typed text, not on a number, since the length test below counts characters.
        const QString text = Get(box, "ModifiedValue").toString().trimmed();
        // Six characters or more, such as "100000", are replaced by 3 before the text is parsed.
        // "99999" has five and goes on.
        if (text.size() >= 6) {
            Set(box, "ModifiedValue", 3);
            return;
        }
        bool ok = false;
        const double v = text.toDouble(&ok);
        // An empty entry or one that is no number ends here; the catch below reports it and the
        // entry stays as typed.
        if (!ok) throw GdxError(13, "Type mismatch");
        // Keeps the filter size odd: an entry of 4 becomes 5, and 7 stays 7. If setting the value
        // raises this signal again, the 5 fails the test and the correction ends.
        if (ToLong(v) % 2 == 0) Set(box, "ModifiedValue", ToLong(std::trunc(v)) + 1);
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, "ctx_txtHRegMedFilterSize_OutputValueChange", false);
    }
}

// ---- the shared bit-field registers ----

// Each record of the register takes the fresh value; each of its boxes keeps its own tick and
// takes every other bit from the value.
void Frm_Advanced::SyncRecords(std::initializer_list<SyncRow> rows, double value) {
    // Writes to the page's records and boxes directly. A conversion error leaves the rows before
    // it updated and the later ones as they were.
    for (const SyncRow& r : rows) {
        auto& t = ta_CheckTags[std::size_t(r.record)];
        // Both values are replaced, so a merge result left from an earlier store does not survive
        // the fresh register value.
        t.DeviceValue = t.OutputValue = value;
        for (const char* b : r.boxes) {
            QWidget* box = W(b);
            // Each box starts from the unchanged register value, not from its neighbour's result.
            // With value 0 and two ticked boxes of masks 1 and 2, the boxes get 1 and 2; Merge is
            // what joins them to 3 at a store.
            const std::int32_t out = ToLong(t.OutputValue), bit = BitOf(box);
            // The tick is read before the box is written, so the box's own bit wins over the
            // register. With value 5, a ticked box of mask 2 gets 7 and an unticked box of mask 4
            // gets 1.
            Set(box, "ModifiedValue", Ticked(b) ? (out | bit) : (out & ~bit));
        }
    }
}

void Frm_Advanced::s_SyncAutoConfMeasFunc(const MultiControlTag& t_Tag) {
    // The register value is handed over as a plain number. That matters because t_Tag may itself
    // be one of the records being overwritten, as it is when ReadOffline calls this.
    SyncRecords({{0, {"ctx_chkUseAutEmptyTnkHand", "ctx_chkUseExtraEcho"}},
                 {11, {"ctx_chkUseAutFilter"}},
                 {8, {"ctx_chkUseAdvAutEchoTrack", "ctx_chkUseAutEchoTrack"}}},
                t_Tag.DeviceValue);
}

void Frm_Advanced::s_SyncTankPresentation(const MultiControlTag& t_Tag) {
    // Covers records on seven tabs, so reading one tab refreshes the register value the others
    // will merge into. A new box for a bit of this register has to be added here, or its record
    // would store stale bits for the rest.
    SyncRecords(
        {{4, {"ctx_chkEnDbBounce"}},
         {6, {"ctx_chkEnDblSurface", "ctx_chkTrkLowSurEcho"}},
         {1, {"ctx_chkHRegBotEchoVisible", "ctx_chkEmptyTnkAlmNotSet", "ctx_chkHRegEnExtraEcho"}},
         {12, {"ctx_chkHRegUseAdpFilter", "ctx_chkHRegUseJmpFilter1", "ctx_chkHRegUseLSqrFilter"}},
         {3, {"ctx_chkLvlAlmNotSetTnkFull", "ctx_chkLvlAbvHoldOff"}},
         {9, {"ctx_chkTrack1EchoLevel", "ctx_chkHRegTrackFirstEcho", "ctx_chkHRegSlowSearch"}},
         {5, {"ctx_chkEnBottomProj"}},
         {7, {"ctx_chkSQM"}}},
        t_Tag.DeviceValue);
}

// ---- automatic settings ----

void Frm_Advanced::s_ApplyAutoSetting(int i_Tab, bool b_UserChange, int i_Box) {
    // Does nothing but the lock step at the end when the pair has no setting or the device lacks
    // the automatic box. SettingOf is asked first, so AutoBox's catch-all name is not used for an
    // unknown pair.
    if (const std::vector<Governed>* setting = SettingOf(i_Tab, i_Box);
        setting && Found(W(AutoBox(i_Tab, i_Box)))) {
        // On line the governed entries are filled from the used values or the saved records; off
        // line their values stay, apart from being put back.
        const bool online = o_ActiveDevice->DeviceState();
        // The user set the box back to what the device holds: its entries go back to what the
        // device holds with it, so that nothing is left for a Store to write.
        const bool setBack = b_UserChange && !Reg(W(AutoBox(i_Tab, i_Box))).Modified();
        if (Ticked(AutoBox(i_Tab, i_Box))) {
            // While the device chooses the values itself, the manual entries are for display.
            for (const Governed& g : *setting) Set(W(g.manual), "ReadOnly", true);
            // A fresh tick by the user copies nothing yet: the used values on the page date from
            // before the store. Copying happens on a device update, or when the user returns to a
            // tick the device already holds.
            if ((!b_UserChange || setBack) && online)
                for (const Governed& g : *setting) {
                    QWidget *manual = W(g.manual), *used = W(g.used);
                    // A failed or missing used value is not copied, but the flags below are. The
                    // manual entry then shows the same failure or gap as the control it mirrors
                    // instead of a made-up number.
                    if (!Reg(used).Failed() && !Reg(used).DataNotAvailable())
                        Set(manual, "DeviceValue", ValueFor(manual, Reg(used).DeviceValue()));
                    Set(manual, "CFail", Reg(used).Failed());
                    Set(manual, "MsgCfail", Get(used, "MsgCfail"));
                    Set(manual, "DataNotAvailable", Reg(used).DataNotAvailable());
                }
            // Drops pending edits of the governed entries, on line and off line alike. StoreTab
            // still merges their check boxes, and this cleared mark is what keeps them out of the
            // merged register value.
            for (const Governed& g : *setting) Set(W(g.manual), "DataModified", false);
        } else {
            // Opened for entry first; the lock step at the end closes them again on a locked
            // device.
            for (const Governed& g : *setting) Set(W(g.manual), "ReadOnly", false);
            // Each tab has one pending flag, shared by its boxes. It is raised by a read, a store
            // or the creation of the tab's group.
            const bool pending = i_Tab == 0   ? b_ReadPendingEmptyTank
                                 : i_Tab == 5 ? b_ReadPendingEchoTracking
                                              : b_ReadPendingFilter;
            for (const Governed& g : *setting) {
                QWidget* manual = W(g.manual);
                if (!online) {
                    // Off line a tick changes no value: the entry's own is the device's.
                    if (setBack) PutBack(manual, Reg(manual).DeviceValue());
                    continue;
                }
                // Three ways to take the saved value: a device update on an entry without edits, a
                // pending read, or a box set back by the user. A plain untick with nothing pending
                // skips this, so the entry keeps the value the device last used as a starting
                // point.
                if (!((!Reg(manual).Modified() && !b_UserChange) || pending || setBack)) continue;
                // The saved record holds the device's manual value, which the entry lost while it
                // was mirroring the used one.
                const MultiControlTag& saved = g.check ? ta_CheckTags[std::size_t(g.record)]
                                                       : ta_ValueTags[std::size_t(g.record)];
                // An invalid QVariant stands for "no usable value": the read failed or the data is
                // not available.
                const QVariant value = !saved.CFail && !saved.DataNotAvailable
                                           ? ValueFor(manual, saved.DeviceValue)
                                           : QVariant();
                // PutBack is called even without a usable value, since the edit has to go in
                // either case. Otherwise the device value is replaced just by a valid one.
                if (setBack)
                    PutBack(manual, value);
                else if (value.isValid())
                    Set(manual, "DeviceValue", value);
                // The flags follow the saved record in either case, which also clears a failure
                // mirrored earlier from the used control.
                Set(manual, "CFail", saved.CFail);
                Set(manual, "MsgCfail", Q(saved.MsgCfail));
                Set(manual, "DataNotAvailable", saved.DataNotAvailable);
            }
            // Unticking hands the choice back to the user, so the whole set is marked as modified,
            // including entries whose values did not change. Merge then takes the check boxes
            // among them as well.
            if (b_UserChange && !setBack)
                for (const Governed& g : *setting) Set(W(g.manual), "DataModified", true);
        }
    }
    // The branches above set ReadOnly without looking at the lock, so a locked page would be open
    // for entry after an untick. Applying the lock last restores it, and this runs even when no
    // setting was found.
    if (o_ActiveDevice->LockState) DeviceLock(true);
}

// ---- tabs and their groups ----

PageLists Frm_Advanced::GroupListsOf(int t) {
    // Not a pure query: besides returning the lists it rewrites control lists of the page's own
    // records and raises the pending flags.
    PageLists l;
    const auto controls = [&](std::initializer_list<const char*> names) {
        for (const char* n : names) l.Controls.push_back(W(n));
    };
    // Copies the record as it stands at this moment, so `entries` or a direct change of its
    // control list has to come first.
    const auto check = [&](int i) {
        l.Tags.push_back(WithBoxes(ta_CheckTags[std::size_t(i)], m_secondList[std::size_t(i)]));
    };
    const auto value = [&](int i) { l.Tags.push_back(ta_ValueTags[std::size_t(i)]); };
    // A record's own list resized and its named entries written (entry numbers from 1).
    const auto entries = [&](int i, std::size_t size,
                             std::initializer_list<std::pair<std::size_t, const char*>> set) {
        // Changes the page's record itself, not the copy for the group, so the new list is still
        // there at the next call.
        ControlList& c = ta_CheckTags[std::size_t(i)].Controls;
        // Growing the list fills the new places with null; shrinking cuts off what is beyond
        // `size`. Places not named in `set` keep their boxes.
        c.resize(size, nullptr);
        for (const auto& [n, name] : set) c[n - 1] = W(name);
        // Unfilled places are removed, so no null pointer reaches a loop over the list. An empty
        // list resized to 3 with entries 2 and 3 written ends with two boxes.
        c.erase(std::remove(c.begin(), c.end(), nullptr), c.end());
    };
    switch (t) {
        case 0: {
            // The flags tell whether the device offers the automatic setting at all; whether it is
            // ticked does not matter here.
            const bool e = b_AutoExtraEchoAvailable, x = b_AutoEmptyTankAvailable;
            // With the setting available the group reads the used values into their own controls,
            // and the manual values come in through the value records below. Without it the manual
            // entries are read directly.
            if (e)
                controls({"ctx_txtIREGEchoMinUllage", "ctx_txtIRegEchoMaxUllage",
                          "ctx_txtIRegEchoMinAmp"});
            else
                controls({"ctx_txtHREGEchoMinUllage", "ctx_txtHRegEchoMaxUllage",
                          "ctx_txtHRegEchoMinAmp"});
            controls({x ? "ctx_txtIRegEmptyTnkDetArea" : "ctx_txtHRegEmptyTnkDetArea"});
            // A manual box joins record 1 when its automatic setting is missing, since no rule
            // will then fill it. With both settings available the list is left as it is.
            if (e && !x) entries(1, 2, {{2, "ctx_chkHRegBotEchoVisible"}});
            if (!e && x) entries(1, 2, {{2, "ctx_chkHRegEnExtraEcho"}});
            if (!e && !x)
                entries(1, 3, {{2, "ctx_chkHRegEnExtraEcho"}, {3, "ctx_chkHRegBotEchoVisible"}});
            if (e) {
                // Value records 0 to 2 keep the manual values from which s_ApplyAutoSetting
                // restores the entries after an untick.
                check(0), check(1), check(2), value(0), value(1), value(2);
                if (x) value(3);
            } else if (x) {
                check(0), check(1), value(3);
            } else {
                check(1);
            }
            // Lets the first values of the new group replace the manual entries even where those
            // are marked as modified.
            b_ReadPendingEmptyTank = true;
            break;
        }
        case 1:
            controls({"ctx_txtFullTnkDetArea"}), check(3);
            break;
        case 2:
            controls({"ctx_txtDblBounceOffset"}), check(4);
            break;
        case 3:
            controls({"ctx_txtBotProdDC", "ctx_txtMaxProjDistance", "ctx_txtMinProjAmplitude"});
            check(5);
            break;
        case 4:
            controls({"ctx_txtUpProdDC"}), check(6);
            break;
        case 5: {
            // The basic and the advanced setting are independent, so four combinations lead to
            // different lists.
            const bool s = b_AutoEchoTrackAvailable, a = b_AutoAdvEchoTrackAvailable;
            const char* r = s ? "ctx_txtIReg" : "ctx_txtHReg";
            // The name is put together from the prefix and the ending: ctx_txtIReg and SearchSpeed
            // give ctx_txtIRegSearchSpeed. These endings have to match the control names exactly,
            // or W throws.
            for (const char* n : {"EchoTimeOut", "CloseDisWindow", "SearchSpeed"})
                l.Controls.push_back(W(std::string(r) + n));
            // Here the prefix goes in the middle, because one of the controls is a combo box:
            // ctx_cbo%1FFTWindowFunc becomes ctx_cboHRegFFTWindowFunc.
            r = a ? "IReg" : "HReg";
            for (const char* n :
                 {"ctx_txt%1FFTMatchThres", "ctx_txt%1MULTMatchThres", "ctx_txt%1MedFilterSize",
                  "ctx_txt%1MinUpdateRel", "ctx_cbo%1FFTWindowFunc", "ctx_txt%1CFARThresh"})
                l.Controls.push_back(W(QString(n).arg(r).toStdString()));
            if (s && !a) entries(9, 3, {{3, "ctx_chkUseAdvAutEchoTrack"}});
            if (!s && a) entries(9, 3, {{3, "ctx_chkUseAutEchoTrack"}});
            if (!s && !a)
                entries(9, 4, {{3, "ctx_chkUseAutEchoTrack"}, {4, "ctx_chkUseAdvAutEchoTrack"}});
            if (s && a) {
                check(8), check(9);
                for (int v : {4, 5, 6, 11, 7, 8, 9}) value(v);
                check(10), value(12), value(13);
            } else if (s) {
                check(8), check(9), value(4), value(5), value(6), check(10);
            } else if (a) {
                check(8), check(9);
                for (int v : {11, 7, 8, 9, 12, 13}) value(v);
            } else {
                check(9);
            }
            b_ReadPendingEchoTracking = true;
            break;
        }
        case 6:
            // The damping value has no automatic counterpart and is read in both cases.
            if (b_AutoFilterAvailable) {
                controls({"ctx_txtIRegDisFilFactor", "ctx_txtDampingValue"});
                check(11), check(12), check(13), check(14), value(10);
            } else {
                controls({"ctx_txtHRegDisFilFactor", "ctx_txtDampingValue"});
                // Without the automatic filter the three manual boxes take the register value
                // straight from record 12. The list is replaced before `check(12)` copies the
                // record.
                ta_CheckTags[12].Controls = {W("ctx_chkHRegUseJmpFilter1"),
                                             W("ctx_chkHRegUseLSqrFilter"),
                                             W("ctx_chkHRegUseAdpFilter")};
                check(12), check(14), value(10);
            }
            b_ReadPendingFilter = true;
            break;
        case 7:
            controls({"ctx_cboAntennaType", "ctx_txtPipeInnerDia", "ctx_txtHoldOffDist",
                      "ctx_txtTankConnectionLength", "ctx_txtUsedHoldOff", "ctx_cboAntennaExtn"});
            // Record 17 is the hold-off distance, which TabChange fills in just before it asks for
            // these lists. The order matters: the copy made here would otherwise carry an old tag.
            check(17), check(16);
            break;
        case 8:
            // This tab has a check box and no value controls, so the control list stays empty.
            check(7);
            break;
        default:
            break;
    }
    // An unknown tab number yields empty lists.
    return l;
}

void Frm_Advanced::TabChange(int t) {
    // Comes first so that the keyboard order fits the new tab on every path, including the early
    // returns below.
    s_SetTabOrder();
    // Off line there are no groups to switch; a tab is read the first time it is shown and keeps
    // its values afterwards.
    if (!Online()) {
        if (!Tabs[std::size_t(t)].Read) {
            cmd_Read_Click();
            // The tab is looked up again after the read, and the one now shown is marked as read.
            const int shown = CurrentTab();
            if (shown >= 0) Tabs[std::size_t(shown)].Read = true;
        }
        return;
    }
    if (t < 0 || t > 8) return;
    // Silences the groups of the other tabs, so that updates come in for the visible tab alone.
    // The right group is switched on again, or created, further down.
    for (std::size_t g = 0; g < Groups.size(); ++g)
        if (Groups[g].Created) o_ActiveDevice->s_EnableCallBack(Groups[g].GroupName, false);
    if (t == 7) {
        // The hold-off record is filled from the text box's support flags and a fresh tag lookup.
        // It has to happen before GroupListsOf copies record 17.
        auto& h = ta_CheckTags[17];
        QWidget* box = W("ctx_txtHoldOffDist");
        h.DeviceTag = "Sip-HoldOffDist";
        h.DeviceTagNotFound = o_ActiveDevice->fb_GetDeviceTagStatus(h.DeviceTag, 0);
        h.DeviceTypeNotSupported = Get(box, "DeviceTypeNotSupported").toBool();
        h.DeviceVerNotSupported = Get(box, "DeviceVerNotSupported").toBool();
        h.RegisterType = 0;
    }
    auto& group = Groups[std::size_t(t)];
    // A group is created once and afterwards just switched on; the lists are not built again in
    // that case.
    if (group.Created) return o_ActiveDevice->s_EnableCallBack(group.GroupName, true);
    // Kept as a member, not a local, so the lists of the newest group stay available to the page
    // after this call.
    m_lists = GroupListsOf(t);
    group = binding::gft_CreateSmartControlGroup(m_lists.Controls, m_lists.Tags, group);
}

void Frm_Advanced::ReadOnline(int t) {
    // Raised before the read starts, so the values that arrive replace edited manual entries too.
    // Without it s_ApplyAutoSetting would leave modified entries alone.
    if (t == 0) b_ReadPendingEmptyTank = true;
    if (t == 5) b_ReadPendingEchoTracking = true;
    if (t == 6) b_ReadPendingFilter = true;
    // A tab whose group exists has it rebuilt; for one without a group, TabChange creates it,
    // which reads the values as well.
    if (Groups[std::size_t(t)].Created)
        Recreate(t);
    else
        TabChange(t);
}

namespace {
// The off-line lists of a tab: value controls, check boxes and the records with their boxes
// and follow-up (0 none, 1 Sip-AutoConfMeasFunc, 2 Sip-TankPresentation).
struct OfflineRecord {
    // Index into ta_CheckTags.
    int record;
    // The boxes showing bits of that record; ReadOffline gives them the whole register value.
    std::initializer_list<const char*> boxes;
    // Names the shared register whose other records must follow this read. 0 leaves the other
    // records untouched.
    int followUp;
};
struct OfflineTab {
    // Manual and used entries stand side by side here, so an off-line read fetches both, whatever
    // the automatic settings say.
    std::initializer_list<const char*> controls;
    std::initializer_list<const char*> boxes;
    std::initializer_list<OfflineRecord> records;
};
const OfflineTab& OfflineListsOf(int t) {
    // Indexed by tab number. The entries are plain aggregates without constructors, which lets the
    // arrays behind the nested lists live as long as the table; a constructor taking these lists
    // would leave them dangling.
    static const OfflineTab kTabs[] = {
        {{"ctx_txtHREGEchoMinUllage", "ctx_txtIREGEchoMinUllage", "ctx_txtHRegEchoMaxUllage",
          "ctx_txtIRegEchoMaxUllage", "ctx_txtHRegEchoMinAmp", "ctx_txtIRegEchoMinAmp",
          "ctx_txtHRegEmptyTnkDetArea", "ctx_txtIRegEmptyTnkDetArea"},
         {"ctx_chkUseAutEmptyTnkHand", "ctx_chkUseExtraEcho", "ctx_chkEmptyTnkAlmNotSet",
          "ctx_chkHRegEnExtraEcho", "ctx_chkHRegBotEchoVisible", "ctx_chkIRegEnExtraEcho",
          "ctx_chkIRegBotEchoVisible"},
         {{0, {"ctx_chkUseAutEmptyTnkHand", "ctx_chkUseExtraEcho"}, 1},
          {1,
           {"ctx_chkEmptyTnkAlmNotSet", "ctx_chkHRegEnExtraEcho", "ctx_chkHRegBotEchoVisible"},
           2},
          {2, {"ctx_chkIRegEnExtraEcho", "ctx_chkIRegBotEchoVisible"}, 0}}},
        {{"ctx_txtFullTnkDetArea"},
         {"ctx_chkLvlAlmNotSetTnkFull", "ctx_chkLvlAbvHoldOff"},
         {{3, {"ctx_chkLvlAlmNotSetTnkFull", "ctx_chkLvlAbvHoldOff"}, 2}}},
        {{"ctx_txtDblBounceOffset"}, {"ctx_chkEnDbBounce"}, {{4, {"ctx_chkEnDbBounce"}, 2}}},
        {{"ctx_txtBotProdDC", "ctx_txtMaxProjDistance", "ctx_txtMinProjAmplitude"},
         {"ctx_chkEnBottomProj"},
         {{5, {"ctx_chkEnBottomProj"}, 2}}},
        {{"ctx_txtUpProdDC"},
         {"ctx_chkEnDblSurface", "ctx_chkTrkLowSurEcho"},
         {{6, {"ctx_chkEnDblSurface", "ctx_chkTrkLowSurEcho"}, 2}}},
        {{"ctx_txtHRegEchoTimeOut", "ctx_txtIRegEchoTimeOut", "ctx_txtHRegCloseDisWindow",
          "ctx_txtIRegCloseDisWindow", "ctx_txtHRegSearchSpeed", "ctx_txtIRegSearchSpeed",
          "ctx_txtHRegFFTMatchThres", "ctx_txtIRegFFTMatchThres", "ctx_txtHRegMULTMatchThres",
          "ctx_txtIRegMULTMatchThres", "ctx_txtHRegMedFilterSize", "ctx_txtIRegMedFilterSize",
          "ctx_txtHRegMinUpdateRel", "ctx_txtIRegMinUpdateRel", "ctx_cboHRegFFTWindowFunc",
          "ctx_cboIRegFFTWindowFunc", "ctx_txtHRegCFARThresh", "ctx_txtIRegCFARThresh"},
         {"ctx_chkUseAutEchoTrack", "ctx_chkUseAdvAutEchoTrack", "ctx_chkTrack1EchoLevel",
          "ctx_chkHRegSlowSearch", "ctx_chkIRegSlowSearch", "ctx_chkHRegTrackFirstEcho",
          "ctx_chkIRegTrackFirstEcho"},
         {{8, {"ctx_chkUseAutEchoTrack", "ctx_chkUseAdvAutEchoTrack"}, 1},
          {9, {"ctx_chkTrack1EchoLevel", "ctx_chkHRegSlowSearch", "ctx_chkHRegTrackFirstEcho"}, 2},
          {10, {"ctx_chkIRegSlowSearch", "ctx_chkIRegTrackFirstEcho"}, 0}}},
        {{"ctx_txtHRegDisFilFactor", "ctx_txtIRegDisFilFactor", "ctx_txtDampingValue"},
         {"ctx_chkUseAutFilter", "ctx_chkHRegUseLSqrFilter", "ctx_chkHRegUseAdpFilter",
          "ctx_chkIRegUseLSqrFilter", "ctx_chkIRegUseAdpFilter", "ctx_chkHRegUseJmpFilter",
          "ctx_chkIRegUseJmpFilter", "ctx_chkHRegUseJmpFilter1"},
         {{11, {"ctx_chkUseAutFilter"}, 1},
          {12,
           {"ctx_chkHRegUseLSqrFilter", "ctx_chkHRegUseAdpFilter", "ctx_chkHRegUseJmpFilter1"},
           2},
          {13,
           {"ctx_chkIRegUseLSqrFilter", "ctx_chkIRegUseAdpFilter", "ctx_chkIRegUseJmpFilter"},
           0},
          {14, {"ctx_chkHRegUseJmpFilter"}, 0}}},
        {{"ctx_cboAntennaType", "ctx_txtPipeInnerDia", "ctx_txtTankConnectionLength",
          "ctx_txtHoldOffDist", "ctx_cboAntennaExtn"},
         {"ctx_chkEnableStillPipeDia"},
         {{16, {"ctx_chkEnableStillPipeDia"}, 0}}},
        {{}, {"ctx_chkSQM"}, {{7, {"ctx_chkSQM"}, 2}}},
    };
    // There is no range check here; ReadOffline admits just 0 to 8 before it calls.
    return kTabs[t];
}
}  // namespace

void Frm_Advanced::ReadOffline(int t) {
    if (t < 0 || t > 8) return;
    const OfflineTab& tab = OfflineListsOf(t);
    // Cleared first, since the loops below append and would otherwise add to the lists of an
    // earlier read or store.
    m_lists = {};
    for (const char* c : tab.controls) m_lists.Controls.push_back(W(c));
    for (const char* c : tab.boxes) m_lists.Linked.push_back(W(c));
    for (const OfflineRecord& r : tab.records) {
        // The record is copied so that the read fills the copy; the page's record changes later,
        // after its support and data have been checked.
        MultiControlTag copy = ta_CheckTags[std::size_t(r.record)];
        copy.Controls.clear();  // the page pushes the values to the boxes itself
        m_lists.Tags.push_back(copy);
    }
    // The edit mark of the pipe diameter is looked at before the read, which brings fresh values
    // into that control.
    if (t == 7 && Reg(W("ctx_txtPipeInnerDia")).Modified()) gb_ReadOnActivate = true;
    binding::gs_ReadSmartControls(m_lists.Controls, m_lists.Linked, m_lists.Tags);
    // Needs the antenna type just read, so it has to follow the read.
    if (t == 7) AntennaFollowUp();
    // Counts through the tags in the order in which they were added above, so record and result
    // belong together by position alone.
    std::size_t k = 0;
    for (const OfflineRecord& r : tab.records) {
        auto& page = ta_CheckTags[std::size_t(r.record)];
        // The counter moves on before the `continue` lines below; a skipped record therefore does
        // not shift the results of the following ones.
        const MultiControlTag& read = m_lists.Tags[k++];
        if (!page.Supported()) continue;
        // Without data the boxes and the record are marked, the earlier register value is left in
        // place, and no follow-up spreads it.
        if (read.DataNotAvailable) {
            for (const char* b : r.boxes) Set(W(b), "DataNotAvailable", true);
            page.DataNotAvailable = true;
            continue;
        }
        // Clears the mark of an earlier read without data.
        page.DataNotAvailable = false;
        page.DeviceValue = page.OutputValue = read.DeviceValue;
        for (const char* b : r.boxes) {
            Set(W(b), "DataNotAvailable", false);
            // A box receives the full register value, not its single bit; its bit index says which
            // part it stands for.
            Set(W(b), "DeviceValue", ToLong(page.DeviceValue));
        }
        // Runs after the boxes have their new values. The sync keeps the ticks it finds, so
        // running it earlier would lay the old ticks over the fresh register.
        if (r.followUp == 1) s_SyncAutoConfMeasFunc(page);
        if (r.followUp == 2) s_SyncTankPresentation(page);
    }
    // The automatic rules come last because they depend on the ticks just read. Called with no
    // user change and no device, they set the entries read-only or open, and clear edits under a
    // ticked box.
    if (t == 0) s_ApplyAutoSetting(0, false, 1), s_ApplyAutoSetting(0, false, 2);
    if (t == 5) s_ApplyAutoSetting(5, false, 1), s_ApplyAutoSetting(5, false, 2);
    if (t == 6) s_ApplyAutoSetting(6, false, 1);
}

void Frm_Advanced::AntennaFollowUp() {
    QWidget* type = W("ctx_cboAntennaType");
    // Leaves the connection length and the picture alone when the antenna type is unsupported or
    // was not read.
    if (!Found(type) || Reg(type).DataNotAvailable()) return;
    // Takes the value the device reported, in contrast to the change handler, which goes by the
    // current output value.
    const bool userDefined = Reg(type).DeviceValue().toDouble() < 1;
    Set(W("ctx_txtTankConnectionLength"), "EnableControl", userDefined);
    Set(W("ctx_lblTankConnctionLength"), "EnableControl", userDefined);
    s_LoadAntennaPic();
}

// ---- storing ----

void Frm_Advanced::Merge(int record, std::initializer_list<const char*> boxes) {
    auto& r = ta_CheckTags[std::size_t(record)];
    // Starts again from the device's value, so a second store does not build on the first merge
    // and bits without a box on this page keep their state.
    r.OutputValue = r.DeviceValue;
    // Stays false when no box was edited, so the record does not count as changed.
    r.Modified = false;
    for (const char* b : boxes) {
        QWidget* box = W(b);
        // An unedited box contributes nothing; its bit comes from the device value.
        if (!Reg(box).Modified()) continue;
        // The value is fetched again for each box, so the edits add up. From 9, ticking mask 2
        // gives 11, and unticking mask 8 then gives 3.
        const std::int32_t bit = BitOf(box), v = ToLong(r.OutputValue);
        r.OutputValue = Ticked(b) ? (v | bit) : (v & ~bit);
        r.Modified = true;
    }
}

void Frm_Advanced::StoreTab(int t) {
    // Turns true when an accepted hold-off edit goes into the store; the re-read at the end
    // depends on it.
    bool holdOffWritten = false;
    PageLists l;
    const auto controls = [&](std::initializer_list<const char*> names) {
        for (const char* n : names) l.Controls.push_back(W(n));
    };
    const auto linked = [&](std::initializer_list<const char*> names) {
        for (const char* n : names) l.Linked.push_back(W(n));
    };
    // Copies the records, so Merge has to run for a record before this adds it. A later merge
    // would not reach the store.
    const auto records = [&](std::initializer_list<int> indexes) {
        for (int i : indexes) l.Tags.push_back(ta_CheckTags[std::size_t(i)]);
    };
    // A governed group enters unless its box is available and ticked.
    const auto governed = [&](bool available, const char* box) {
        // An automatic setting the device does not have cannot govern anything, so the manual
        // values are stored whatever its box shows.
        return !available || !Ticked(box);
    };
    switch (t) {
        case 0: {
            Merge(0, {"ctx_chkUseAutEmptyTnkHand", "ctx_chkUseExtraEcho"});
            // Merges the governed boxes too, even when their setting is ticked. They add nothing
            // in that case, since s_ApplyAutoSetting has cleared their modified marks.
            Merge(1, {"ctx_chkEmptyTnkAlmNotSet", "ctx_chkHRegEnExtraEcho",
                      "ctx_chkHRegBotEchoVisible"});
            // The values that come back after the store then replace the manual entries, edited or
            // not.
            b_ReadPendingEmptyTank = true;
            // The two settings are judged separately: extra echo can be automatic while the
            // empty-tank area is still stored by hand.
            const bool e = governed(b_AutoExtraEchoAvailable, "ctx_chkUseExtraEcho");
            const bool x = governed(b_AutoEmptyTankAvailable, "ctx_chkUseAutEmptyTnkHand");
            if (e)
                controls({"ctx_txtHREGEchoMinUllage", "ctx_txtHRegEchoMaxUllage",
                          "ctx_txtHRegEchoMinAmp"});
            if (x) controls({"ctx_txtHRegEmptyTnkDetArea"});
            linked(
                {"ctx_chkUseAutEmptyTnkHand", "ctx_chkUseExtraEcho", "ctx_chkEmptyTnkAlmNotSet"});
            if (e) linked({"ctx_chkHRegEnExtraEcho"});
            if (x) linked({"ctx_chkHRegBotEchoVisible"});
            // Record 1 goes in regardless of the settings, because it also carries the alarm box,
            // which neither setting governs.
            records({0, 1});
            break;
        }
        case 1:
            Merge(3, {"ctx_chkLvlAlmNotSetTnkFull", "ctx_chkLvlAbvHoldOff"});
            controls({"ctx_txtFullTnkDetArea"});
            linked({"ctx_chkLvlAlmNotSetTnkFull", "ctx_chkLvlAbvHoldOff"});
            records({3});
            break;
        case 2:
            Merge(4, {"ctx_chkEnDbBounce"});
            controls({"ctx_txtDblBounceOffset"});
            linked({"ctx_chkEnDbBounce"});
            records({4});
            break;
        case 3:
            Merge(5, {"ctx_chkEnBottomProj"});
            controls({"ctx_txtBotProdDC", "ctx_txtMaxProjDistance", "ctx_txtMinProjAmplitude"});
            linked({"ctx_chkEnBottomProj"});
            records({5});
            break;
        case 4:
            Merge(6, {"ctx_chkEnDblSurface", "ctx_chkTrkLowSurEcho"});
            controls({"ctx_txtUpProdDC"});
            linked({"ctx_chkEnDblSurface", "ctx_chkTrkLowSurEcho"});
            records({6});
            break;
        case 5:
            // The two automatic boxes share record 8, so one merge covers both and keeps the rest
            // of the register.
            Merge(8, {"ctx_chkUseAutEchoTrack", "ctx_chkUseAdvAutEchoTrack"});
            Merge(9,
                  {"ctx_chkTrack1EchoLevel", "ctx_chkHRegSlowSearch", "ctx_chkHRegTrackFirstEcho"});
            b_ReadPendingEchoTracking = true;
            if (governed(b_AutoEchoTrackAvailable, "ctx_chkUseAutEchoTrack"))
                controls({"ctx_txtHRegEchoTimeOut", "ctx_txtHRegCloseDisWindow",
                          "ctx_txtHRegSearchSpeed"});
            if (governed(b_AutoAdvEchoTrackAvailable, "ctx_chkUseAdvAutEchoTrack"))
                controls({"ctx_txtHRegFFTMatchThres", "ctx_txtHRegMULTMatchThres",
                          "ctx_txtHRegMedFilterSize", "ctx_txtHRegMinUpdateRel",
                          "ctx_cboHRegFFTWindowFunc", "ctx_txtHRegCFARThresh"});
            linked({"ctx_chkUseAutEchoTrack", "ctx_chkUseAdvAutEchoTrack", "ctx_chkTrack1EchoLevel",
                    "ctx_chkHRegSlowSearch", "ctx_chkHRegTrackFirstEcho"});
            // Record 9 is included even with automatic tracking, since the box
            // ctx_chkTrack1EchoLevel in it stays manual.
            records({8, 9});
            break;
        case 6: {
            Merge(11, {"ctx_chkUseAutFilter"});
            // The two jump filter boxes belong to different records, 14 and 12, and are merged
            // separately.
            Merge(14, {"ctx_chkHRegUseJmpFilter"});
            Merge(12, {"ctx_chkHRegUseJmpFilter1", "ctx_chkHRegUseLSqrFilter",
                       "ctx_chkHRegUseAdpFilter"});
            b_ReadPendingFilter = true;
            const bool f = governed(b_AutoFilterAvailable, "ctx_chkUseAutFilter");
            // The damping value is not governed by the automatic filter and is stored in either
            // case.
            controls({"ctx_txtDampingValue"});
            if (f) controls({"ctx_txtHRegDisFilFactor"});
            linked({"ctx_chkUseAutFilter"});
            if (f)
                linked({"ctx_chkHRegUseJmpFilter", "ctx_chkHRegUseLSqrFilter",
                        "ctx_chkHRegUseAdpFilter", "ctx_chkHRegUseJmpFilter1"});
            records({11});
            // Unlike on the tabs with ungoverned boxes in the same record, records 14 and 12 hold
            // nothing but governed boxes here, so they are left out as a whole when the filter is
            // automatic.
            if (f) records({14, 12});
            break;
        }
        case 7: {
            Merge(16, {"ctx_chkEnableStillPipeDia"});
            controls({"ctx_cboAntennaType", "ctx_txtTankConnectionLength", "ctx_txtPipeInnerDia",
                      "ctx_cboAntennaExtn"});
            QWidget* holdOff = W("ctx_txtHoldOffDist");
            // A refused hold-off goes to the store too, which names it and writes the rest.
            if (Reg(holdOff).Modified()) {
                // The hold-off joins the store just when it was edited; the other antenna values
                // are listed regardless.
                l.Controls.push_back(holdOff);
                // A refused entry does not count as written and so does not cause the re-read
                // below.
                holdOffWritten = !Reg(holdOff).Refused();
            }
            // An edited pipe diameter asks for the antenna settings to be read again at the next
            // activation. It is noted before the store, while the edit mark is still there.
            if (Reg(W("ctx_txtPipeInnerDia")).Modified()) gb_ReadOnActivate = true;
            linked({"ctx_chkEnableStillPipeDia"});
            records({16});
            break;
        }
        case 8:
            Merge(7, {"ctx_chkSQM"});
            linked({"ctx_chkSQM"});
            records({7});
            break;
        default:
            // An unknown tab leaves without storing, and m_lists keeps its former content.
            return;
    }
    m_lists = std::move(l);
    // A store that failed keeps its edits: no re-read over them.
    if (binding::StoreFailed(
            binding::gfla_StoreSmartControls(m_lists.Controls, m_lists.Linked, m_lists.Tags)))
        return;
    // Two cases need a read after a good store: a written hold-off of 0 or less, and a store made
    // off line.
    if ((holdOffWritten && Get(W("ctx_txtHoldOffDist"), "OutputValue").toDouble() <= 0) ||
        !o_ActiveDevice->DeviceState())
        cmd_Read_Click();
    // The automatic box may have changed which values the device uses, so they are fetched again.
    // After a failed store this is not reached, and the flag stays set for the next attempt.
    if (b_AutoSettingsModified) {
        cmd_Read_Click();
        b_AutoSettingsModified = false;
    }
}

// ---- antenna ----

std::pair<const char*, int> Frm_Advanced::AntennaPicture(std::int32_t type) {
    // Cone types are 1 to 5 and, further down, 30 to 34. Numbers in the gaps, such as 0, 7 or 25,
    // fall through to the user-defined picture.
    if (type >= 1 && type <= 5) return {"Antenna-Cone.jpg", 106};
    if (type >= 10 && type <= 12) return {"Antenna-ProcessSeal.jpg", 130};
    if (type == 20) return {"Antenna-Rod_Short.jpg", 106};
    if (type == 21) return {"Antenna-Rod_Long.jpg", 106};
    if (type >= 30 && type <= 34) return {"Antenna-Cone.jpg", 106};
    return {"Antenna-Userdefined.jpg", 106};
}

void Frm_Advanced::s_LoadAntennaPic() {
    try {
        // Without settings the install folder is an empty path, which leaves the relative folder
        // "images".
        const auto& settings = Ctx().o_AppSettings;
        const std::filesystem::path folder =
            std::filesystem::path(settings ? settings->InstallDirPath() : std::string()) / "images";
        // Reports success so the callers below move the labels just when the picture has really
        // changed. The file for a cone is Kelt_Antenna-Cone.jpg in the images folder.
        const auto load = [&](const char* file) {
            const QString path = Q((folder / (std::string("Kelt_") + file)).string());
            QPixmap picture;
            // Loads into a local picture first; a missing file leaves the label and
            // m_antennaPicture as they were.
            if (!picture.load(path)) return false;
            pic_Antenna->setPixmap(picture);
            m_antennaPicture = path;
            return true;
        };
        // The still pipe takes precedence: with it ticked the antenna type is not even looked at.
        if (Ticked("ctx_chkEnableStillPipeDia")) {
            if (!load("Antenna-Pipe.jpg")) return;
            lbl_PicPipeDia->show();
            lbl_PicHoldOff->move(lbl_PicHoldOff->x(), 106);
            return;
        }
        // Hidden before the antenna picture is loaded, so the pipe label is gone even if that load
        // fails.
        lbl_PicPipeDia->hide();
        // ToLong throws for a value outside the 32-bit range; the catch below swallows it and the
        // picture stays.
        const auto [file, top] =
            AntennaPicture(ToLong(Get(W("ctx_cboAntennaType"), "OutputValue").toDouble()));
        if (!load(file)) return;
        // Only the height changes with the picture; the horizontal position is kept.
        lbl_PicHoldOff->move(lbl_PicHoldOff->x(), top);
    } catch (const std::exception&) {
        // A missing picture or an antenna type that is no number leaves the picture as it is.
    }
}

void Frm_Advanced::cmd_AntennaAdvanced_Click() {
    // The flag is the page's own note of the state, so the frame and the button text below are
    // both derived from it.
    b_AntennaAdvancedShown = !b_AntennaAdvancedShown;
    fm_AntennaAdvanced->setVisible(b_AntennaAdvancedShown);
    // The button names what the next click does: with the advanced frame open it offers the basic
    // view.
    cmd_AntennaAdvanced->setText(
        AppQ(b_AntennaAdvancedShown ? "APPID_CMDBASIC" : "APPID_CMDADVANCED"));
    // TabOrder leaves two of the fields out while the frame is hidden, so the order has to be
    // built again after the change.
    s_SetTabOrder();
}

// The DC chart's DC, when one was taken, as the box's new entry.
void Frm_Advanced::TakeDC(const char* box, const char* procedure) {
    try {
        // Calling an empty std::function would throw, so without a chart the click has no effect.
        if (!GetDC) return;
        QWidget* target = W(box);
        const float dc = GetDC(Get(target, "OutputValue").toFloat());
        // 0 is what a cancelled chart returns; the entry then stays unchanged and is not marked as
        // edited.
        if (dc <= 0) return;
        // Goes in as a user's entry and not as a device value, so a later store can write it.
        Set(target, "ModifiedValue", double(dc));
        binding::Call(target, "s_ForceOutputValueUpdate");
    } catch (const std::exception& e) {
        gs_ReportException(e, m_frame.name, procedure, false);
    }
}

void Frm_Advanced::cmd_GetBottomProductDC_Click() {
    TakeDC("ctx_txtBotProdDC", "cmd_GetBottomProductDC_Click");
}

void Frm_Advanced::cmd_GetUpperProductDC_Click() {
    TakeDC("ctx_txtUpProdDC", "cmd_GetUpperProductDC_Click");
}

// ---- tab order ----

std::vector<QWidget*> Frm_Advanced::TabOrder(int t) {
    // Indexed by tab number, with the names in the order the keyboard focus visits them. The
    // used-value controls are absent.
    static const std::initializer_list<const char*> kOrder[] = {
        {"ctx_chkEmptyTnkAlmNotSet", "ctx_chkUseExtraEcho", "ctx_chkHRegEnExtraEcho",
         "ctx_txtHREGEchoMinUllage", "ctx_txtHRegEchoMaxUllage", "ctx_txtHRegEchoMinAmp",
         "ctx_chkUseAutEmptyTnkHand", "ctx_chkHRegBotEchoVisible", "ctx_txtHRegEmptyTnkDetArea"},
        {"ctx_chkLvlAbvHoldOff", "ctx_chkLvlAlmNotSetTnkFull", "ctx_txtFullTnkDetArea"},
        {"ctx_chkEnDbBounce", "ctx_txtDblBounceOffset"},
        {"ctx_chkEnBottomProj", "ctx_txtBotProdDC", "cmd_GetBottomProductDC",
         "ctx_txtMaxProjDistance", "ctx_txtMinProjAmplitude"},
        {"ctx_chkEnDblSurface", "ctx_txtUpProdDC", "cmd_GetUpperProductDC", "ctx_chkTrkLowSurEcho"},
        {"ctx_chkTrack1EchoLevel", "ctx_chkUseAutEchoTrack", "ctx_txtHRegEchoTimeOut",
         "ctx_txtHRegCloseDisWindow", "ctx_chkHRegSlowSearch", "ctx_txtHRegSearchSpeed",
         "ctx_chkHRegTrackFirstEcho", "ctx_chkUseAdvAutEchoTrack", "ctx_txtHRegFFTMatchThres",
         "ctx_txtHRegMULTMatchThres", "ctx_txtHRegMedFilterSize", "ctx_txtHRegMinUpdateRel",
         "ctx_cboHRegFFTWindowFunc", "ctx_txtHRegCFARThresh"},
        {"ctx_txtDampingValue", "ctx_chkUseAutFilter", "ctx_txtHRegDisFilFactor",
         "ctx_chkHRegUseJmpFilter", "ctx_chkHRegUseJmpFilter1", "ctx_chkHRegUseLSqrFilter",
         "ctx_chkHRegUseAdpFilter"},
        {"ctx_cboAntennaType", "ctx_cboAntennaExtn", "ctx_chkEnableStillPipeDia",
         "ctx_txtPipeInnerDia", "ctx_txtHoldOffDist", "ctx_txtTankConnectionLength",
         "cmd_AntennaAdvanced"},
        {"ctx_chkSQM"},
    };
    std::vector<QWidget*> order;
    // Guards the array access below; an unknown tab gets an empty order.
    if (t < 0 || t > 8) return order;
    for (const char* n : kOrder[t]) {
        const std::string name = n;
        // isHidden asks whether the frame itself was hidden. isVisible would also be false while a
        // parent is not on screen, and the two fields would then drop out of an open frame's
        // order.
        if ((name == "ctx_txtHoldOffDist" || name == "ctx_txtTankConnectionLength") &&
            fm_AntennaAdvanced->isHidden())
            continue;
        order.push_back(W(name));
    }
    return order;
}

}  // namespace gdx::pages
