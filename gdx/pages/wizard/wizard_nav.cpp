// The wizard's frame table, sequences and navigation.
#include <QApplication>
#include <QFontMetrics>

#include "controls/widgetpack/label.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/model/rename.h"
#include "gdx/model/sink.h"
#include "gdx/model/user.h"
#include "gdx/model/versions.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/pages/wizard/wizard_detail.h"
#include "platform/forms/wait.h"

namespace gdx::pages {

namespace {

// Four comma-separated type codes. The version lists given beside it in s_InitFrames have four
// fields too, so "1A3,1A3,," names a version for YSL and BSK and leaves those for KLT and VRN
// empty.
constexpr const char* kAll = "YSL,BSK,KLT,VRN";
constexpr const char* kNone = "N/A";

// Restores the normal pointer on every way out of a button handler.
struct PointerBack {
    // Override cursors stack in Qt, so each object must undo exactly the one it set. This matters
    // because Next and Previous are called again through s_ChangeFrame when a frame is skipped,
    // and several of these objects are then alive at once.
    PointerBack() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~PointerBack() { QApplication::restoreOverrideCursor(); }
    PointerBack(const PointerBack&) = delete;
    PointerBack& operator=(const PointerBack&) = delete;
};

}  // namespace

// Lists frame numbers in the order they are visited: i_FramePos counts positions in this list,
// i_CurrentFrame holds the number found there. For klt, position 3 is frame 4. Frame 12 ends each
// sequence, so 13 stands before it. An unknown type leaves the list empty, and then
// fb_IsFrameSupported refuses each frame and MoveButtons offers no Finish.
void frm_Wizard::s_InitDeviceFrameOrder() {
    const std::string t = DeviceType();
    if (t == "ysl" || t == "bsk")
        ia_FrameOrder = {0, 1, 11, 2, 4, 6, 8, 9, 10, 12};
    else if (t == "klt")
        ia_FrameOrder = {0, 1, 11, 4, 6, 8, 9, 10, 13, 12};
    else if (t == "vrn")
        ia_FrameOrder = {0, 1, 11, 3, 5, 7, 8, 9, 10, 13, 12};
    else
        ia_FrameOrder.clear();
}

// Fills m_frames by frame number, not by position in the sequence, and needs o_ActiveDevice to be
// set. The order of the steps matters: the HART revision read in the first decides in the second
// whether the long tag is shown.
void frm_Wizard::s_InitFrames() {
    const std::string form = "frm_Wizard";
    const auto help = [](const char* suffix) {
        return std::string("APPID_FRMWIZARD_FMHELP") + suffix;
    };
    const auto set = [this](int i, std::string screen, std::string key, const char* types,
                            const char* min = "") {
        WizardFrame& f = m_frames[std::size_t(i)];
        f.c_ScreenID = std::move(screen);
        f.c_HelpKey = std::move(key);
        f.Support = {types, min, "", 0};
    };
    set(0, "ScreenID_" + form, help("0"), kAll, "1A3,1A3,,");
    if (c_WizProtocol == "ff")
        set(1, "ScreenID_Frm_General2", help("1"), kNone);
    else
        set(1, "ScreenID_Frm_General2", help("1"), kAll, "2B0,2B0,,");
    cls_VIDevice& d = *o_ActiveDevice;
    const bool hartOnline = Upper(d.Protocol()) == "HART" && d.DeviceState();
    // From here a failing step is skipped for an on-line HART device.
    const auto step = [&](const std::function<void()>& f) {
        // A swallowed exception ends only its own step: entries that step had not reached keep
        // what they held, and the next step still runs. Without an on-line HART device the
        // exception goes on to the caller.
        try {
            f();
        } catch (const std::exception&) {
            if (!hartOnline) throw;
        }
    };
    std::int32_t revision = 0;
    step([&] {
        if (!hartOnline) return;
        revision = d.HartRevision();
        txt_Protocol->setText(revision == 5   ? "HART (rev 5)"
                              : revision == 7 ? "HART (rev 7)"
                                              : "HART ");
    });
    step([&] {
        const std::string t = DeviceType();
        const std::string v = d.DeviceVersion();
        // A vrn from 2E1 or a klt from 2A0 shows the long tag off-line, and on-line only at
        // revision 7. Older ones show it only on-line at revision 7, other types not at all. A
        // failed read leaves revision at 0, which hides it on-line.
        bool show = false;
        if ((t == "vrn" && AtLeast(v, "2E1")) || (t == "klt" && AtLeast(v, "2A0")))
            show = !d.DeviceState() || revision == 7;
        else if (t == "vrn" || t == "klt")
            show = d.DeviceState() && revision == 7;
        s_ShowLongTag(show);
        binding::Set(ctx_txtLongTag, "MaxLength", 32);
    });
    step([&] {
        set(2, "ScreenID_frm_Tank1", help("2"), "YSL,BSK");
        set(3, "ScreenID_frm_TankGuided1", help("PROBE"), "VRN");
        set(4, "ScreenID_frm_Tank2", help("3"), "YSL,BSK,KLT");
        set(5, "ScreenID_frm_TankGuided2", help("GEOMGUIDED"), "VRN");
        set(6, "ScreenID_frm_Tank3", help("4"), "YSL,BSK,KLT");
        set(7, "ScreenID_frm_TankGuided3", help("ENVGUIDED"), "VRN");
        set(8, DeviceType() == "vrn" ? "ScreenID_frm_TankGuided4" : "ScreenID_frm_Tank4", help("5"),
            kAll);
        const bool noOutputs = c_WizProtocol == "ff" || c_WizProtocol == "modbus";
        set(9, "ScreenID_frm_Output2", help("6"), noOutputs ? kNone : kAll);
        set(10, "ScreenID_frm_Output3", help("7"),
            c_WizProtocol != "ff" && d.AOut2Available() ? kAll : kNone);
        if (noOutputs)
            set(11, "ScreenID_frm_General3", help("11"), kNone);
        else
            set(11, "ScreenID_frm_General3", help("11"), kAll, "1A3,1A3,,");
    });
    step([&] {
        set(12, "ScreenID_" + form + "_Finish", help("9"), kAll);
        static constexpr std::array<const char*, 5> kFinish{
            "Finish_General.jpg", "Finish_Tank.jpg", "Finish_Output.jpg", "Finish_EchoCurve.jpg",
            "Finish_Advanced.jpg"};
        for (std::size_t i = 0; i < img_Finish.size(); ++i)
            wizard_detail::TryPicture(img_Finish[i], kFinish[i], "s_InitFrames");
    });
    step([&] {
        set(13, "ScreenID_frm_Output1", help("13"), "KLT,VRN");
        for (wp::ctx_GDXLabel* l : ctx_lblHartVariables)
            binding::Set(l, "LabelCaption", AppQ(S(binding::Get(l, "Tag").toString())));
    });
    // Frame 3, for example, gets the group name frm_Wizard30 and 2503 for its three IDs, so no two
    // frames share a group. While Created is false, cmd_Next_Click does not wait for the frame's
    // data.
    for (int i = 0; i < kWizardFrames; ++i) {
        WizardFrame& f = m_frames[std::size_t(i)];
        f.rec_Group.Created = false;
        f.rec_Group.GroupName = form + std::to_string(10 * i);
        f.rec_Group.TransID = f.rec_Group.CancelID = f.rec_Group.GroupID = 2500 + i;
        f.b_ReadOffline = false;
    }
}

// The sequence is tested first, so a frame not used by this device type is refused even if its
// Support entry would allow it. An exception counts as not supported, and the navigation then
// passes the frame over.
bool frm_Wizard::fb_IsFrameSupported(std::int16_t i_Frame) {
    try {
        if (std::find(ia_FrameOrder.begin(), ia_FrameOrder.end(), i_Frame) == ia_FrameOrder.end())
            return false;
        if (i_Frame < 0 || i_Frame >= kWizardFrames) return false;
        return gfb_CheckIfSupported(m_frames[std::size_t(i_Frame)].Support, o_ActiveDevice.get());
    } catch (const std::exception& e) {
        Report(e, "fb_IsFrameSupported");
        return false;
    }
}

// Shows the frame that i_CurrentFrame and i_FramePos already point to, so callers set both first.
// A frame that does not apply is passed over by calling the button handler of the same direction,
// which moves one position and comes back here. The chain ends at a frame that can be shown or
// where the handler moves no further.
void frm_Wizard::s_ChangeFrame(bool b_Forward) {
    try {
        for (QGroupBox* f : fm_Frame) f->hide();
        const auto skip = [&] {
            if (b_Forward)
                cmd_Next_Click();
            else
                cmd_Prev_Click();
        };
        if (!fb_IsFrameSupported(i_CurrentFrame)) {
            // Walking back past the first frame shown turns forward to it again.
            if (!b_Forward && i_FramePos == 0) return cmd_Next_Click();
            return skip();
        }
        const std::size_t k = std::size_t(i_CurrentFrame);
        setWindowTitle(AppQ("APPID_COMMON_CONFIGURATIONWIZARD") + " - " +
                       AppQ(S(binding::Get(fm_Frame[k], "Tag").toString())));
        // The title names the step: the window is as wide as its longest title, measured in
        // bold (as title bars draw it) beside the frame's own buttons. It only grows, so
        // walking the steps does not make it jump.
        QFont bold = font();
        bold.setBold(true);
        const int needed = QFontMetrics(bold).horizontalAdvance(windowTitle()) + 140;
        if (minimumWidth() < needed) setMinimumWidth(needed);
        lbl_Help->setText(AppQ(m_frames[k].c_HelpKey));
        cls_VIDevice& d = *o_ActiveDevice;
        const std::string t = DeviceType();
        const std::string v = d.DeviceVersion();
        switch (i_CurrentFrame) {
            case kFrDeviceTag:
                if (((t == "vrn" && AtLeast(v, "2E1")) || (t == "klt" && AtLeast(v, "2A0"))) &&
                    (!d.DeviceState() || txt_Protocol->text().contains("rev 7")))
                    lbl_Help->setText(AppQ("APPID_FRMWIZARD_FMHELP1_HART7"));
                break;
            case kFrTankGeometry:
                lbl_Help->setText(lbl_Help->text() + AppQ("APPID_FRMWIZARD_FMHELP31"));
                break;
            case kFrAnalogOut1:
            case kFrAnalogOut2:
                // Analog outputs are configured at polling address 0 only.
                if (Val(txt_Address->text()) != 0) return skip();
                break;
            // The counterpart of the rule for the analog outputs: over HART, address 0 passes this
            // frame over and lets the output frames through, while address 3 does the reverse.
            case kFrHartVariables:
                if (Upper(d.Protocol()) != "HART" || Val(txt_Address->text()) == 0) return skip();
                break;
            case kFrFinish:
                if (t == "vrn" && AtLeast(v, "2A2"))
                    lbl_Help->setText(AppQ(m_frames[k].c_HelpKey + "_VRN"));
                break;
            default:
                break;
        }
        fm_Frame[k]->show();
        s_ReadFrame(i_CurrentFrame);
        s_SetTabOrder();
        GrowToContents();
    } catch (const std::exception& e) {
        Report(e, "s_ChangeFrame");
    }
}

// The window's minimum width is its title's, set by hand, so the layout no longer widens it:
// a frame or sub-frame that needs more room than the window has makes it grow here.
void frm_Wizard::GrowToContents() {
    if (layout()) layout()->activate();
    const QSize want = sizeHint().expandedTo(minimumSizeHint());
    // Width and height grow separately and neither shrinks: a window of 500 by 400 that wants 450
    // by 480 becomes 500 by 480.
    if (width() < want.width() || height() < want.height()) resize(size().expandedTo(want));
}

void frm_Wizard::MoveButtons() {
    // Previous is offered while a frame before this one can be shown.
    bool earlier = false;
    for (std::int16_t p = 0; p < i_FramePos && !earlier; ++p)
        earlier = fb_IsFrameSupported(ia_FrameOrder[std::size_t(p)]);
    cmd_Prev->setEnabled(earlier);
    // The test for an empty sequence is needed because its size less one wraps and, cast to 16
    // bits, gives -1, which position 0 has already passed.
    const bool last =
        !ia_FrameOrder.empty() && i_FramePos >= std::int16_t(ia_FrameOrder.size() - 1);
    cmd_Finish->setVisible(last);
    cmd_Next->setVisible(!last);
}

// A skipped frame makes s_ChangeFrame call this again, so i_CurrentFrame after it is the frame
// finally reached, not necessarily the next in the list. Each nested call runs its own wait and
// button update before the outer one goes on.
void frm_Wizard::cmd_Next_Click() {
    PointerBack pointer;
    try {
        if (fb_ValidateFrame() && i_FramePos < std::int16_t(ia_FrameOrder.size()) - 1) {
            ++i_FramePos;
            i_CurrentFrame = ia_FrameOrder[std::size_t(i_FramePos)];
            // Cleared before the frame is changed, so that an answer arriving while the frame is
            // being read still ends the wait below.
            b_CallbackArrived = false;
            s_ChangeFrame(true);
        }
        if (i_CurrentFrame == kFrUnits) b_UnitsVisited = true;
        // A frame without a group (no register of it on this device) has nothing to wait for.
        if (Online() && i_CurrentFrame != kFrFinish &&
            !ba_FrameDataArrived[std::size_t(i_CurrentFrame)] &&
            m_frames[std::size_t(i_CurrentFrame)].rec_Group.Created) {
            // A device that stops answering leaves the frame waiting after the bound.
            hv::forms::WaitFor([this] { return b_CallbackArrived; }, kDeviceAnswerTimeout,
                               &Ctx().gb_EndProgram);
            if (Ctx().gb_EndProgram) return;
        }
        s_MatchUnitsToDevice();
        MoveButtons();
    } catch (const std::exception& e) {
        Report(e, "cmd_Next_Click");
    }
}

// Mirrors cmd_Next_Click without its wait for the device. The entries must validate here too
// before the position moves, and at position 0 it stays where it is.
void frm_Wizard::cmd_Prev_Click() {
    PointerBack pointer;
    try {
        if (fb_ValidateFrame() && i_FramePos > 0) {
            --i_FramePos;
            i_CurrentFrame = ia_FrameOrder[std::size_t(i_FramePos)];
            s_ChangeFrame(false);
        }
        if (i_CurrentFrame == kFrDeviceProperties && b_UnitsVisited) s_MatchUnitsToDevice();
        MoveButtons();
    } catch (const std::exception& e) {
        Report(e, "cmd_Prev_Click");
    }
}

// Answering No leaves before any flag, button or value has changed. With nothing pending the
// question and the stores are left out, but the wizard is still completed and closed.
void frm_Wizard::cmd_Finish_Click() {
    PointerBack pointer;
    try {
        // The user sees what is about to be written before anything is; No goes back to the
        // wizard with every entry as it was.
        const std::vector<std::string> pending = PendingLines();
        if (!pending.empty()) {
            constexpr std::int32_t kQuestion = 32;
            std::string text = AppText("APPID_FRMWIZARD_FINISH_LIST");
            for (const std::string& line : pending) text += "\n" + line;
            text += "\n\n" + AppText("APPID_FRMWIZARD_FINISH_ASK");
            if (gfl_ShellMsgBox(text, kStyleYesNo | kQuestion,
                                AppText("APPID_COMMON_CONFIGURATIONWIZARD")) != kAnswerYes)
                return;
        }
        m_finishing = true;
        cmd_Cancel->setEnabled(false);
        cmd_Prev->setEnabled(false);
        // Taken before the stores so that the two counts tell whether a line was added: 12 before
        // and 12 after gives the text for nothing stored, 12 and 15 the other one.
        const std::size_t before = gfl_InfoTextCount();
        if (!pending.empty())
            for (std::int16_t i = 0; i < kWizardFrames; ++i) s_StoreFrame(i);
        // CFail counts only if something was to be stored in this run. The message does not keep
        // the wizard open: it is completed and closed below all the same, but without the rename
        // and the closing line.
        if (!pending.empty() && o_ActiveDevice->CFail) {
            gfl_ShellMsgBox(AppText("APPID_FRMINFOWND_STORECFAIL"), 0, AppText("APPID_APPNAME"));
        } else {
            if (Ctx().o_AppSettings->AutoRenameDependingOnTag() && b_TagStored)
                gfl_RenameDeviceToTag(o_User().ActiveDevice());
            // The close says that the wizard ended well; its stores have named their values,
            // and a wizard that changed nothing says so rather than point at lines not there.
            gs_AddInfoText(AppText(gfl_InfoTextCount() != before
                                       ? "APPID_FRMWIZARD_FINISHED_INFO"
                                       : "APPID_FRMWIZARD_FINISHED_NOTHINGSTORED"));
        }
        o_User().s_WizardComplete();
        // Cleared before close(), so that what runs on closing finds the wizard finished.
        b_NotFinished = false;
        close();
    } catch (const std::exception& e) {
        Report(e, "cmd_Finish_Click");
    }
    m_finishing = false;
}

void frm_Wizard::cmd_Cancel_Click() {
    close();
}

void frm_Wizard::cmd_Help_Click() {
    gs_GetHelp(m_frames[std::size_t(i_CurrentFrame)].c_ScreenID);
}

void frm_Wizard::Form_Activate() {
    s_SetTabOrder();
}

}  // namespace gdx::pages
