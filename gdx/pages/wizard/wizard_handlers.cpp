// The handlers of the wizard's frames: tank, antenna, probe and measurement pictures and
// dependent controls, the analog outputs, the date, the long-tag layout, the polling address
// and the display units that follow the device units.
#include <QDate>
#include <QDateTime>
#include <QLocale>

#include "controls/widgetpack/checkbox.h"
#include "controls/widgetpack/combobox.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/optionbutton.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/registerkind.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/attributes.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/units.h"
#include "gdx/model/sink.h"
#include "gdx/model/videvice.h"
#include "gdx/pages/calib/dctools.h"
#include "gdx/pages/pagekit.h"
#include "gdx/pages/tank/tank.h"
#include "gdx/pages/wizard/wizard.h"
#include "gdx/pages/wizard/wizard_detail.h"

namespace gdx::pages {

using model_detail::Check;
using wizard_detail::LoadPicture;

namespace {

// Information icon, OK.
constexpr std::int32_t kStyleInformation = 64;

// Gives the family part of the tank picture file names. An unlisted type, "vrn" among them, gives
// an empty string, which s_LoadTankPicture takes as nothing to draw.
std::string FamilyWord(const std::string& type) {
    if (type == "ysl" || type == "bsk") return "YsoldeBrask";
    if (type == "klt") return "Kelt";
    return {};
}

// Reads a control property as a whole number by way of a double. A value that QVariant cannot
// convert becomes 0, so callers cannot tell it from a real choice of 0.
int IntValue(QObject* c, const char* property = "OutputValue") {
    return Whole(binding::Get(c, property).toDouble());
}

}  // namespace

// ---- frames 2 to 7 ----

void frm_Wizard::ctx_cboMountingType_OutputValueChange() {
    try {
        const int v = IntValue(ctx_cboMountingType);
        std::string word;
        // Choices 0 and 3 share one picture and need neither extra input. A bridle needs the inner
        // diameter alone, a nozzle the diameter and its height, so both switches are set in each
        // of these branches and nothing lingers from the previous choice.
        if (v == 0 || v == 3) {
            word = "Direct";
            binding::Set(ctx_cboInnerDiameter, "EnableControl", false);
            binding::Set(ctx_txtNozzleHeight, "EnableControl", false);
        } else if (v == 1) {
            word = "Bridle";
            binding::Set(ctx_cboInnerDiameter, "EnableControl", true);
            binding::Set(ctx_txtNozzleHeight, "EnableControl", false);
        } else if (v == 2) {
            word = "Nozzle";
            binding::Set(ctx_cboInnerDiameter, "EnableControl", true);
            binding::Set(ctx_txtNozzleHeight, "EnableControl", true);
        }
        LoadPicture(pic_Geometry, "Vorn_Cubical-Flat-" + word + "_Basic.jpg");
    } catch (const std::exception& e) {
        Report(e, "ctx_cboMountingType_OutputValueChange");
    }
}

void frm_Wizard::ctx_cboAntennaType_OutputValueChange() {
    try {
        // The labels and the pipe diameter box go back to a neutral state before the type is read.
        // An antenna without a pipe mark then needs no branch of its own, and a failure further
        // down leaves the pipe input disabled.
        lbl_PicHoldOff->move(5, lbl_PicHoldOff->y());
        lbl_PicPipeDia->move(5, lbl_PicPipeDia->y());
        lbl_PicPipeDia->hide();
        binding::Set(ctx_txtPipeInnerDia, "EnableControl", false);
        const int v = IntValue(ctx_cboAntennaType);
        const AntennaPicture a = YsoldeBraskAntenna(v);
        LoadPicture(pic_Antenna, "YsoldeBrask_" + a.file);
        // The hold-off mark sits at a different height in each picture, so its top comes from the
        // same record as the file name and the two have to be changed together.
        lbl_PicHoldOff->move(lbl_PicHoldOff->x(), a.holdOffTop);
        if (a.pipeMark) {
            lbl_PicPipeDia->move(lbl_PicPipeDia->x(), 132);
            lbl_PicPipeDia->show();
            binding::Set(ctx_txtPipeInnerDia, "EnableControl", true);
        }
    } catch (const std::exception& e) {
        Report(e, "ctx_cboAntennaType_OutputValueChange");
        try {
            LoadPicture(pic_Antenna, "YsoldeBrask_Antenna-Userdefined.jpg");
        } catch (const std::exception&) {
        }
    }
}

void frm_Wizard::ctx_cboProbeType_OutputValueChange() {
    try {
        const int v = IntValue(ctx_cboProbeType);
        // The starting word serves type 0 and any number the switch does not list. Several type
        // numbers share a picture: 3, 10 and 11 all lead to "Vorn_Probe-Coaxial_noUNZ.jpg".
        const char* word = "UserDefined_noUNZ";
        switch (v) {
            case 1:
                word = "RigidTwin_noUNZ";
                break;
            case 2:
                word = "FlexTwin_noUNZ";
                break;
            case 3:
            case 10:
            case 11:
                word = "Coaxial_noUNZ";
                break;
            case 4:
            case 12:
            case 20:
            case 30:
            case 33:
            case 40:
            case 41:
                word = "RigidSingle_noUNZ";
                break;
            case 5:
            case 13:
            case 21:
            case 31:
            case 32:
                word = "FlexSingle_noUNZ";
                break;
            case 42:
            case 43:
                word = "Coaxial-Large_noUNZ";
                break;
            default:
                break;
        }
        LoadPicture(pic_ProbeType, std::string("Vorn_Probe-") + word + ".jpg");
    } catch (const std::exception& e) {
        Report(e, "ctx_cboProbeType_OutputValueChange");
    }
}

void frm_Wizard::ctx_cboTankType_OutputValueChange() {
    try {
        const int shape = IntValue(ctx_cboTankType);
        // Shapes 1 and 4 are the two for which s_LoadTankPicture puts the bottom into the file
        // name; for the others the bottom choice has no effect on the picture, so its box is
        // disabled. A shape added there with a bottom must be added here.
        binding::Set(ctx_cboTankBottomType, "EnableControl", shape == 1 || shape == 4);
        s_LoadTankPicture();
    } catch (const std::exception& e) {
        Report(e, "ctx_cboTankType_OutputValueChange");
    }
}

void frm_Wizard::ctx_chkEnableStillPipeDia_OutputValueChange() {
    try {
        ctx_txtPipeInnerDiaSentry->setProperty(
            "EnableControl", binding::Get(ctx_chkEnableStillPipeDia, "CheckBoxValue").toBool());
        // The check box also decides the picture: on a "klt" device a ticked box replaces the tank
        // shape with the still pipe drawing.
        s_LoadTankPicture();
    } catch (const std::exception& e) {
        Report(e, "ctx_chkEnableStillPipeDia_OutputValueChange");
    }
}

void frm_Wizard::ctx_chkDevPropEnablePipeMeas_OutputValueChange() {
    // On other device types the pipe diameter label and box are left as they are, neither shown
    // nor hidden.
    if (DeviceType() != "klt") return;
    const bool on = binding::Get(ctx_chkDevPropEnablePipeMeas, "CheckBoxValue").toBool();
    ctx_lblPipeDiameter->setVisible(on);
    ctx_txtPipeDiameter->setVisible(on);
}

void frm_Wizard::s_LoadTankPicture() {
    try {
        const std::string t = DeviceType();
        const std::string family = FamilyWord(t);
        // Leaves before any label is touched, so a family without tank pictures keeps the frame
        // unchanged.
        if (family.empty()) return;
        lbl_PicC->hide();
        lbl_PicG->hide();
        lbl_PicR->move(5, lbl_PicR->y());
        std::string part;
        // Top of the lbl_PicR mark for most drawings. The horizontal cylinder and the sphere
        // override it below, because the mark has to fit the drawing loaded with it.
        int top = 170;
        // The still pipe comes before the shape: when it is ticked on a "klt" device, shape and
        // bottom are not read at all.
        if (t == "klt" && binding::Get(ctx_chkEnableStillPipeDia, "CheckBoxValue").toBool()) {
            part = "_TankPipe_";
        } else {
            const int shape = IntValue(ctx_cboTankType);
            const int bottom = IntValue(ctx_cboTankBottomType);
            // Indexed by the bottom choice, where 0 and 1 both mean flat. For "bsk" with shape 4
            // and bottom 3 the name becomes "YsoldeBrask_Cubical-Cone_Basic.jpg".
            static constexpr std::array<const char*, 5> kBottoms{"Flat", "Flat", "Dome", "Cone",
                                                                 "Inclined"};
            // Guards the index into kBottoms. It is tested just for the shapes that use a bottom,
            // so a stray bottom value does not stop the picture of a sphere or a horizontal
            // cylinder.
            const bool bottomKnown = bottom >= 0 && bottom <= 4;
            switch (shape) {
                case 0:
                    part = "_VertCyl-Flat_";
                    break;
                case 1:
                    if (!bottomKnown) return;
                    part = std::string("_VertCyl-") + kBottoms[std::size_t(bottom)] + "_";
                    break;
                case 2:
                    part = "_HorizCyl_";
                    top = 152;
                    break;
                case 3:
                    part = "_Spherical_";
                    top = 165;
                    break;
                case 4:
                    if (!bottomKnown) return;
                    part = std::string("_Cubical-") + kBottoms[std::size_t(bottom)] + "_";
                    break;
                default:
                    // An unknown shape keeps the picture already loaded, and the return also skips
                    // setting the new top of lbl_PicR.
                    return;
            }
        }
        lbl_PicR->move(lbl_PicR->x(), top);
        LoadPicture(pic_TankGeometry, family + part + "Basic.jpg");
    } catch (const std::exception& e) {
        Report(e, "s_LoadTankPicture");
        try {
            LoadPicture(pic_TankGeometry, "Kelt_VertCyl-Flat_Basic.jpg");
        } catch (const std::exception&) {
        }
    }
}

void frm_Wizard::cmd_GetUpperDC_Click(int index) {
    try {
        calib::GetDCFromChart(this, ctx_txtUpperDC[std::size_t(index)]);
    } catch (const std::exception& e) {
        Report(e, "cmd_GetUpperDC_Click");
    }
}

void frm_Wizard::cmd_CalcUpperDC_Click(int index) {
    try {
        if (!Online()) return;
        // One pending option is enough to refuse, whichever it is, and the return inside the loop
        // keeps the message from appearing more than once.
        for (auto* o : ctx_optMeasMode)
            if (binding::Reg(o).Modified()) {
                // The calculator reads the layer of the stored mode.
                gfl_ShellMsgBox(AppText("APPID_FRMTANKGUIDED_MSGSAVEMEASMODE_WIZARD"), 1 | 48, "");
                return;
            }
        calib::CalcUpperDC(this, ctx_txtUpperDC[std::size_t(index)]);
    } catch (const std::exception& e) {
        Report(e, "cmd_CalcUpperDC_Click");
    }
}

void frm_Wizard::ctx_optMeasMode_OutputValueChange(int index) {
    try {
        // The value comes from the option that raised the change and is then copied to the table
        // record and to the sibling options, so that the whole group agrees on one number.
        const double chosen = binding::Reg(ctx_optMeasMode[std::size_t(index)]).Value().toDouble();
        t_MeasMode.OutputValue = chosen;
        // The number of modes handled is capped at four, and an empty control list counts as four.
        // With three controls listed, the fourth option and its frame are not touched by the loop.
        const int count =
            std::min<int>(int(t_MeasMode.Controls.empty() ? 4 : t_MeasMode.Controls.size()), 4);
        for (int i = 0; i < count; ++i) {
            if (i != index) {
                // The sibling's signals are blocked while its value is set; otherwise the write
                // could start this handler again for the sibling and show the wrong frame. The
                // blocker ends with the if block, so signals return before the next option.
                const QSignalBlocker quiet(ctx_optMeasMode[std::size_t(i)]);
                binding::Set(ctx_optMeasMode[std::size_t(i)], "EnumValue", Whole(chosen));
            }
            fm_MeasModeSelected[std::size_t(i)]->hide();
        }
        // Comes after the loop, which hides the chosen frame along with the others.
        fm_MeasModeSelected[std::size_t(index)]->show();
    } catch (const std::exception& e) {
        Report(e, "ctx_optMeasMode_OutputValueChange");
    }
}

void frm_Wizard::ctx_txtUpperDC_OutputValueChange(int index) {
    try {
        const QVariant v = binding::Get(ctx_txtUpperDC[std::size_t(index)], "ModifiedValue");
        // Keeps the upper range boxes of the different modes on one value. The comparison is what
        // ends the exchange: should a write raise this handler for another box, that call finds
        // equal values and writes nothing.
        for (wp::ctx_GDXTextBox* t : ctx_txtUpperDC)
            if (binding::Get(t, "ModifiedValue") != v) binding::Set(t, "ModifiedValue", v);
    } catch (const std::exception& e) {
        Report(e, "ctx_txtUpperDC_OutputValueChange");
    }
}

void frm_Wizard::ctx_cboProdDCRange_OutputValueChange(int index) {
    try {
        const int v = IntValue(ctx_cboProdDCRange[std::size_t(index)], "ModifiedValue");
        // Same mirroring as for the upper range boxes, but compared as whole numbers, so the text
        // "3" and the number 3 count as equal and cause no further write.
        for (wp::ctx_GDXComboBox* c : ctx_cboProdDCRange)
            if (IntValue(c, "ModifiedValue") != v) binding::Set(c, "ModifiedValue", v);
    } catch (const std::exception& e) {
        Report(e, "ctx_cboProdDCRange_OutputValueChange");
    }
}

void frm_Wizard::img_MeasModeNotSupported_Click() {
    try {
        gfl_ShellMsgBox(AppText("APPID_FRMTANKGUIDED_IMGMEASMODEUNSUPPORTED_INFOMSG"),
                        kStyleInformation, "");
    } catch (const std::exception& e) {
        Report(e, "img_MeasModeNotSupported_Click");
    }
}

// ---- frame 8 ----

void frm_Wizard::ctx_optVolCalcMethod_OutputValueChange(int index) {
    try {
        const double chosen =
            binding::Reg(ctx_optVolCalcMethod[std::size_t(index)]).Value().toDouble();
        t_VolTankGeometry.OutputValue = chosen;
        for (int i = 0; i < int(ctx_optVolCalcMethod.size()); ++i)
            if (i != index) {
                const QSignalBlocker quiet(ctx_optVolCalcMethod[std::size_t(i)]);
                binding::Set(ctx_optVolCalcMethod[std::size_t(i)], "EnumValue", Whole(chosen));
            }
        // Both frames are hidden first, then at most one is shown: index 1 opens the strapping
        // table, 2 and above the ideal shapes, and index 0 leaves both closed. The frame takes its
        // title from the caption of the chosen option.
        fm_VolumeCalcMethod_Ideal->hide();
        fm_VolumeCalcMethod_StrapTable->hide();
        const QString caption =
            binding::Get(ctx_optVolCalcMethod[std::size_t(index)], "OptionButtonCaption")
                .toString();
        if (index == 1) {
            fm_VolumeCalcMethod_StrapTable->setTitle(caption);
            fm_VolumeCalcMethod_StrapTable->show();
        } else if (index >= 2) {
            fm_VolumeCalcMethod_Ideal->setTitle(caption);
            fm_VolumeCalcMethod_Ideal->show();
        }
        ctx_lblVolL2->show();
        ctx_txtVolL2->show();
        const std::string t = DeviceType();
        std::string picture;
        // Tells whether the shape has a second length to enter. A sphere has none, and neither
        // does the vertical cylinder on "ysl" and "bsk", which also has its own picture.
        bool l2 = true;
        switch (index) {
            case 2:
                picture = "VCM_Spherical";
                l2 = false;
                break;
            case 3:
                if (t == "ysl" || t == "bsk") {
                    picture = "VCM_VertCylinder_YsoldeBrask";
                    l2 = false;
                } else {
                    picture = "VCM_VertCylinder";
                }
                break;
            case 4:
                picture = "VCM_HorizCylinder";
                break;
            case 5:
                picture = "VCM_VertBullet";
                break;
            case 6:
                picture = "VCM_HorizBullet";
                break;
            default:
                break;
        }
        ctx_lblVolL2->setVisible(l2);
        ctx_txtVolL2->setVisible(l2);
        // Indexes 0 and 1 name no picture; the image then keeps its last content.
        if (!picture.empty()) LoadPicture(img_VolIdealPic, picture + ".jpg");
        // Called last, once the frames, the second length and the picture have settled, since
        // these decide how much room the contents need.
        GrowToContents();
    } catch (const std::exception& e) {
        Report(e, "ctx_optVolCalcMethod_OutputValueChange");
    }
}

void frm_Wizard::ctx_optInterpolationMethod_OutputValueChange(int index) {
    try {
        const double chosen =
            binding::Reg(ctx_optInterpolationMethod[std::size_t(index)]).Value().toDouble();
        t_VolInterpolate.OutputValue = chosen;
        // The siblings are set silently for the same reason as in the measurement mode group: one
        // user choice must not run the handler once per option.
        for (int i = 0; i < int(ctx_optInterpolationMethod.size()); ++i)
            if (i != index) {
                const QSignalBlocker quiet(ctx_optInterpolationMethod[std::size_t(i)]);
                binding::Set(ctx_optInterpolationMethod[std::size_t(i)], "EnumValue",
                             Whole(chosen));
            }
    } catch (const std::exception& e) {
        Report(e, "ctx_optInterpolationMethod_OutputValueChange");
    }
}

void frm_Wizard::ctx_txtVolOffset_OutputValueChange(int index) {
    try {
        const QVariant v = binding::Get(ctx_txtVolOffset[std::size_t(index)], "ModifiedValue");
        // Writes just the boxes that differ, so a change passed back from a mirrored box finds
        // nothing left to do.
        for (wp::ctx_GDXTextBox* t : ctx_txtVolOffset)
            if (binding::Get(t, "ModifiedValue") != v) binding::Set(t, "ModifiedValue", v);
    } catch (const std::exception& e) {
        Report(e, "ctx_txtVolOffset_OutputValueChange");
    }
}

void frm_Wizard::img_StrapTableAvailable_Click() {
    gfl_ShellMsgBox(AppText("APPID_FRMTANK_IMGSTNOTENABLE_ERRMSG"), kStyleInformation,
                    AppText("APPID_FRMTANK_IMGSTNOTENABLE_ERRHEAD"));
}

// ---- frames 9 and 10 ----

void frm_Wizard::ctx_cboAOOutputSource_OutputValueChange(int n) {
    // One handler serves both outputs, with n counted from 0; the name is picked here so that an
    // error report still tells output 1 from output 2.
    const char* procedure = n == 0 ? "ctx_cboAO1OutputSource_OutputValueChange"
                                   : "ctx_cboAO2OutputSource_OutputValueChange";
    try {
        WizardAnalogOut& a = AO[std::size_t(n)];
        const std::string t = DeviceType();
        const int source = IntValue(a.cboOutputSource);
        if (t == "ysl" || t == "bsk") {
            // The range registers are the chosen source's: the one-range entries of the other
            // families would keep an empty place before them on the line.
            a.txtUpperRange->hide();
            a.txtLowerRange->hide();
            for (int k = 0; k < 13; ++k) {
                a.txtURVs[std::size_t(k)]->hide();
                a.txtLRVs[std::size_t(k)]->hide();
            }
            // Checked before the arrays are indexed. By now the thirteen pairs are hidden, so a
            // source outside 0 to 12 ends in a report with no range box on show.
            if (source < 0 || source > 12) throw GdxError(9, "Subscript out of range");
            // The chosen pair is put at fixed tops, so the boxes appear in the same place for any
            // source, the upper value above the lower one.
            AttributesOf(a.txtURVs[std::size_t(source)]).topTwips = 1320;
            AttributesOf(a.txtLRVs[std::size_t(source)]).topTwips = 2040;
            a.txtURVs[std::size_t(source)]->show();
            a.txtLRVs[std::size_t(source)]->show();
        } else if (t == "klt" || t == "vrn") {
            const std::string text =
                o_ActiveDevice->fc_GetOutputSourceUnits(std::to_string(source));
            // The call reports failure through the context's last error, not through its result,
            // so this must be checked before the text is turned into a unit.
            if (Ctx().gl_LastError != 0)
                throw GdxError(Ctx().gl_LastError, "Failed to retrieve Output Source Units");
            std::int32_t type = 0, code = 0;
            gs_GetUnitFromText(text, type, code);
            const std::array<wp::ctx_GDXTextBox*, 4> boxes{a.txtUpperRange, a.txtLowerRange,
                                                           a.txtUSL, a.txtLSL};
            // The device values are read before the units change and written back after it.
            // Whatever the unit properties do to a box in between, it ends with the number the
            // device gave, now under the new unit.
            std::array<QVariant, 4> saved;
            for (std::size_t i = 0; i < boxes.size(); ++i)
                saved[i] = binding::Reg(boxes[i]).DeviceValue();
            for (wp::ctx_GDXTextBox* b : boxes) {
                binding::Set(b, "UnitType", type);
                binding::Set(b, "OutputUnit", code);
                binding::Set(b, "DeviceUnit", code);
                binding::Set(b, "DefaultUnit", code);
                // The output unit was first set to the source's own unit. For types 0 to 3 the
                // application's unit setting takes its place, while any other type goes on showing
                // the device unit.
                if (type >= 0 && type <= 3)
                    binding::Set(b, "OutputUnit", Ctx().o_AppSettings->fl_GetUnits(type));
            }
            for (std::size_t i = 0; i < boxes.size(); ++i)
                binding::Set(boxes[i], "DeviceValue", saved[i]);
            // While a new source is chosen but still pending, the two limit boxes are hidden; they
            // return once the source no longer counts as modified and this handler runs again.
            const bool changed = binding::Reg(a.cboOutputSource).Modified();
            a.txtUSL->setVisible(!changed);
            a.txtLSL->setVisible(!changed);
        }
    } catch (const std::exception& e) {
        Report(e, procedure);
    }
}

// The alarm currents on the picture, each with its unit; a current still unread shows once it
// is read, so each output's picture is written on alike.
void frm_Wizard::s_ShowAlarmCurrents(int n) {
    if (!Online()) return;
    WizardAnalogOut& a = AO[std::size_t(n)];
    for (auto [box, label] : {std::pair{a.txtHighAlarmLimit, a.lbl_HighAlarmLimit},
                              std::pair{a.txtLowAlarmLimit, a.lbl_LowAlarmLimit}}) {
        // An unsupported or failed current is passed over on its own, so the other one can still
        // be shown.
        if (!Supported(box) || binding::Reg(box).Failed()) continue;
        const QString value = box->ShownText(), unit = box->UnitLabelCaption().trimmed();
        if (value.isEmpty()) continue;
        label->setText(unit.isEmpty() ? value : value + ' ' + unit);
        // On a ground of its own: the picture's axis runs under it.
        label->setAutoFillBackground(true);
        label->setBackgroundRole(QPalette::Base);
        // The label must have its final size before the move, because the low current is placed by
        // the label's height.
        label->adjustSize();
        // The high current at the picture's top, the low one at its bottom, each by the end of
        // the current axis it belongs to, not over each other.
        const int margin = 4;
        // The low current is measured up from the picture's bottom: with a picture 200 high and a
        // label 16 high its top is 200 - 16 - 4 = 180. The lower bound of 4 keeps the label from
        // starting above the picture when that is very short.
        label->move(margin,
                    box == a.txtHighAlarmLimit
                        ? margin
                        : std::max(margin, a.pic_AnalogOut->height() - label->height() - margin));
        label->show();
    }
}

void frm_Wizard::s_LoadAlarmModePic(int n) {
    WizardAnalogOut& a = AO[std::size_t(n)];
    try {
        const std::string t = DeviceType();
        const bool nck = t == "ysl" || t == "bsk";
        // An unlisted type is thrown to the catch below, which clears the picture without a report
        // to the user.
        if (!nck && t != "klt" && t != "vrn") throw GdxError(5, "");
        // An alarm mode that failed or is still being read selects no picture, yet the currents
        // are written all the same.
        if (!binding::Reg(a.cboAlarmMode).Failed() && !binding::Reg(a.cboAlarmMode).Waiting()) {
            // The register name depends on the family and carries n as it is, counted from 0: the
            // first output reads "Aout-AlarmModeChannel0" or "Aout-AlarmModeMeas_CH0".
            const std::string tag = nck ? "Aout-AlarmModeChannel" + std::to_string(n)
                                        : "Aout-AlarmModeMeas_CH" + std::to_string(n);
            std::vector<std::string> n1, v1;
            Check(o_ActiveDevice->fl_GetEnumEntries(KindCode(RegisterKind::Holding), tag, n1, v1));
            const int value = IntValue(a.cboAlarmMode);
            // Names and values are parallel lists, and the loop stops at the shorter one. The
            // picture is found through the entry's name, so an entry name and its file name must
            // stay in step. A value without an entry leaves the picture as it was.
            for (std::size_t i = 0; i < n1.size() && i < v1.size(); ++i)
                if (Val(Q(v1[i])) == value) {
                    LoadPicture(a.pic_AnalogOut,
                                "AlarmMode_" + n1[i] + (nck ? "" : "_Kelt") + ".jpg");
                    // The whole picture, with room for the currents written on it.
                    a.pic_AnalogOut->setMinimumSize(
                        a.pic_AnalogOut->pixmap().deviceIndependentSize().toSize());
                    GrowToContents();
                    break;
                }
        }
        // Runs after the picture is loaded and sized, as the low current is placed from the height
        // of pic_AnalogOut.
        s_ShowAlarmCurrents(n);
    } catch (const std::exception&) {
        AttributesOf(a.pic_AnalogOut).picture = "Img_lstAlarm:3";
        a.pic_AnalogOut->setPixmap({});
    }
}

void frm_Wizard::MirrorRange(int from, bool upper, int index) {
    // Ordered by output, then upper before lower, to match the index worked out in the catch:
    // output 1 with the lower range gives 1 * 2 + 1 = 3, the last name.
    static constexpr std::array<const char*, 4> kNames{
        "ctx_txtAO1URVs_OutputValueChange", "ctx_txtAO1LRVs_OutputValueChange",
        "ctx_txtAO2URVs_OutputValueChange", "ctx_txtAO2LRVs_OutputValueChange"};
    try {
        auto& src = upper ? AO[std::size_t(from)].txtURVs : AO[std::size_t(from)].txtLRVs;
        // The index 1 - from turns 0 into 1 and 1 into 0, so from must be one of these two.
        auto& dst = upper ? AO[std::size_t(1 - from)].txtURVs : AO[std::size_t(1 - from)].txtLRVs;
        wp::ctx_GDXTextBox* s = src[std::size_t(index)];
        wp::ctx_GDXTextBox* d = dst[std::size_t(index)];
        // Just a pending edit is carried over. Without this test a value that merely arrives from
        // the device for one output would overwrite the range of the other.
        if (!binding::Reg(s).Modified()) return;
        const QVariant v = binding::Get(s, "ModifiedValue");
        // Equal values are not written again, which stops the two outputs from passing the same
        // value back and forth.
        if (binding::Get(d, "ModifiedValue") != v) binding::Set(d, "ModifiedValue", v);
    } catch (const std::exception& e) {
        Report(e, kNames[std::size_t(from * 2 + (upper ? 0 : 1))]);
    }
}

// ---- frame 1 ----

void frm_Wizard::s_DeviceTagManageDate() {
    try {
        // A date that can be read is rewritten in the display form; text that cannot be read stays
        // as it is.
        if (const auto when = ReadDate(binding::Get(ctx_txtDeviceDate, "OutputValue")))
            binding::Set(ctx_txtDeviceDate, "ModifiedValue", ShowDate(*when));
        // Cleared after the rewrite, so that putting the date into display form does not count as
        // an edit by the user.
        binding::Set(ctx_txtDeviceDate, "DataModified", false);
        b_DateInvalid = false;
        pic_InvalidDateEntry->hide();
    } catch (const std::exception& e) {
        Report(e, "s_DeviceTagManageDate");
    }
}

void frm_Wizard::ctx_txtDeviceDate_LostFocus() {
    bool marked = false;
    // The mark needs a pending edit that the box itself did not reject but that is no date, on a
    // register that was read properly. In any other case the mark is taken away, so leaving the
    // field after a correction clears it.
    if (binding::Reg(ctx_txtDeviceDate).Modified() &&
        !binding::Get(ctx_txtDeviceDate, "InvalidEntry").toBool() &&
        !IsDateText(binding::Get(ctx_txtDeviceDate, "OutputValue").toString()))
        marked = !binding::Reg(ctx_txtDeviceDate).Failed() &&
                 !binding::Reg(ctx_txtDeviceDate).DataNotAvailable();
    pic_InvalidDateEntry->setVisible(marked);
    b_DateInvalid = marked;
}

void frm_Wizard::pic_InvalidDateEntry_Click() {
    if (!pic_InvalidDateEntry->isVisible()) return;
    // Today's date goes into the message as a sample of the expected form, made by the same
    // ShowDate that formats the field. The midnight time is there because ShowDate takes a date
    // with a time.
    const std::string today = S(ShowDate(QDateTime(QDate::currentDate(), QTime(0, 0))));
    const std::string text = cls_Language::fc_SubstituteValuesInString(
        AppText("APPID_FRMGENERAL_TABTAG_DATEENTRY_INVALID"), {today, ""});
    gfl_ShellMsgBox(text, kStyleInformation,
                    binding::DeviceText(binding::Reg(ctx_txtDeviceDate).Tag(), 1));
}

void frm_Wizard::cmd_Today_Click() {
    try {
        // The date is entered as a modified value and, unlike in s_DeviceTagManageDate, the
        // modified flag is not cleared afterwards. The invalid mark is then removed here, without
        // waiting for the field to lose focus.
        binding::Set(ctx_txtDeviceDate, "ModifiedValue",
                     ShowDate(QDateTime(QDate::currentDate(), QTime(0, 0))));
        pic_InvalidDateEntry->hide();
        b_DateInvalid = false;
    } catch (const std::exception&) {
    }
}

void frm_Wizard::s_ShowLongTag(bool show) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{lbl_LongTagEg, ctx_txtLongTag, ctx_lblLongTag})
        w->setVisible(show);
    // The long tag takes a strip of 720 twips, half an inch, and the rows below it move down by
    // that much.
    const int down = show ? 720 : 0;
    // These are the tops without the long tag. Since the shift is added to fixed numbers and not
    // to the current position, repeated calls do not add up: the date box is at 2760 or at 3480.
    const std::array<std::pair<QWidget*, int>, 10> tops{{{ctx_lblDeviceMessage, 1080},
                                                         {ctx_txtDeviceMessage, 1320},
                                                         {lbl_DeviceMsgEg, 1320},
                                                         {ctx_lblDeviceDescriptor, 1800},
                                                         {ctx_txtDeviceDescriptor, 2040},
                                                         {lbl_TagDescriptorEg, 2040},
                                                         {ctx_lblDeviceDate, 2520},
                                                         {ctx_txtDeviceDate, 2760},
                                                         {lbl_DateEg, 2760},
                                                         {cmd_Today, 2720}}};
    for (auto [w, top] : tops) AttributesOf(w).topTwips = top + down;
    // Kept at the same top as the date box it marks; a change to that row in the table has to be
    // made here too.
    AttributesOf(pic_InvalidDateEntry).topTwips = 2760 + down;
}

// ---- frame 0, the polling address ----

void frm_Wizard::txt_Address_Change() {
    if (txt_Address->isReadOnly()) return;
    try {
        const QString text = txt_Address->text();
        // Text that is not a valid number counts as different from the device address, so it is
        // marked as changed as well.
        const bool same =
            gfv_IsValidNumber(S(text)) && Val(text) == o_ActiveDevice->DeviceAddress();
        MarkPlain(txt_Address, !same);
    } catch (const std::exception& e) {
        Report(e, "txt_Address_Change", true);
        // When the check throws, the last character is dropped and the rest of the text stays.
        // Chopping an empty text changes nothing.
        QString text = txt_Address->text();
        text.chop(1);
        txt_Address->setText(text);
    }
}

namespace {
// The address limits by protocol; false for a protocol without any.
bool AddressLimits(const std::string& protocol, const QString& shown, int& low, int& high) {
    // The protocol is compared in lower case, so the caller has to convert it first. The shown
    // text matters for "hart" alone: with "rev 5" in it the top address is 15, otherwise 63. On a
    // false return low and high are left untouched.
    if (protocol == "modbus") {
        low = 1;
        high = 255;
    } else if (protocol == "hart") {
        low = 0;
        high = shown.contains("rev 5") ? 15 : 63;
    } else if (protocol == "ff") {
        low = 17;
        high = 255;
    } else {
        return false;
    }
    return true;
}
}  // namespace

void frm_Wizard::UD_DevAddress_UpClick() {
    StepAddress(true);
}

void frm_Wizard::UD_DevAddress_DownClick() {
    StepAddress(false);
}

void frm_Wizard::StepAddress(bool up) {
    if (txt_Address->isReadOnly()) return;
    int low = 0, high = 0;
    // A protocol without limits leaves the address as it is, since there is no range to step
    // within.
    if (!AddressLimits(Lower(o_ActiveDevice->SMProtocol()), txt_Protocol->text(), low, high))
        return;
    StepAddressBox(txt_Address, low, high, up);
}

// ---- frame 11 ----

void frm_Wizard::s_MatchUnitsToDevice() {
    try {
        // Each box is paired with its unit type number, so the pairs need not be in numeric order:
        // volume is 3 and temperature 2. An exception is dropped here without a message.
        gs_MatchDisplayUnits(*o_ActiveDevice, {{ctx_cboLength, 0},
                                               {ctx_cboVelocity, 1},
                                               {ctx_cboVolume, 3},
                                               {ctx_cboTemperature, 2}});
    } catch (const std::exception&) {
    }
}

}  // namespace gdx::pages
