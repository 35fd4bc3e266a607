// The device properties sheet's text report: the rows of the sheet's family, the checks of the
// chosen path, and the writer of the communication client.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "controls/widgetpack/image.h"
#include "controls/widgetpack/label.h"
#include "controls/widgetpack/listbox.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/binding/register.h"
#include "gdx/core/context.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/model/sink.h"
#include "gdx/reports/deviceproperties.h"
#include "gdx/reports/formsupport.h"

namespace gdx {

namespace {

// Reply of gfl_ShellMsgBox that lets cmd_SaveAs_Click replace an existing file; any other reply
// leaves the file as it is.
constexpr std::int32_t kAnswerYes = 6;

// Takes the caption from the control's register binding, so the label must be bound before a row
// is built from it.
std::string LabelText(const QObject* label) {
    return S(binding::Reg(label).DeviceValue().toString());
}
// A number as the sheet shows it: in its unit's digits and the user's decimal sign (the value
// itself may be a single-precision register's 0.10000000149011612, and a German user's sheet
// reads "-8,5"), with the unit the sheet shows beside it.
std::string ValueText(const QObject* box) {
    const QVariant value = binding::Get(box, "OutputValue");
    const auto* text = qobject_cast<const hv::widgetpack::ctx_GDXTextBox*>(box);
    QString shown = value.toString();
    // Only floating-point values take the box's own text; integers and strings keep their plain
    // conversion.
    if (text && (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float))
        shown = text->ShownText();
    // An empty value gets no unit, so a missing reading does not turn into a lone unit. A shown
    // "12.5" with the caption " mm " gives "12.5 mm".
    if (text && text->UnitEnable() && !shown.isEmpty() &&
        !text->UnitLabelCaption().trimmed().isEmpty())
        shown += " " + text->UnitLabelCaption().trimmed();
    return S(shown);
}
std::string Hex(const QVariant& value) {
    bool ok = false;
    const double d = value.toString().toDouble(&ok);
    // Going through 64 bits keeps a full unsigned 32-bit word convertible, since a direct cast of
    // such a double to int32 would be out of range. 4294967295 becomes -1, the same 32 bits, and
    // gfv_MakeHex receives "-1". Text that is not a number counts as 0.
    const auto v = static_cast<std::int32_t>(static_cast<std::int64_t>(ok ? d : 0));
    return gfv_MakeHex(std::to_string(v));
}
// A configuration word as the file has always written it, then the names of its set bits as
// the sheet lists them, for a reader without the bit table.
std::string WordAndNames(const QVariant& word, const QListWidget* list) {
    // The names are read from the list widget and not worked out from the word, so the list must
    // already be filled for the same value. With items "A" and "B" the hexadecimal text is
    // followed by " (A, B)"; with no items it stands alone.
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    return names.isEmpty() ? Hex(word) : Hex(word) + " (" + S(names.join(", ")) + ")";
}
std::string Flag(bool b) {
    return b ? "Yes" : "No";
}

void Warn() {
    gfl_ShellMsgBox(AppText("APPID_UNABLETOGENERATEDEVICEPROP"), 48, Ctx().ProgramTitle);
}

}  // namespace

// Needs a device, which cmd_SaveAs_Click checks beforehand. Both lists are emptied first, so
// repeated saves do not pile up rows, and a family not handled here leaves them empty.
void Frm_DeviceProperties::s_BuildReportRows() {
    ca_PropertyNames.clear();
    ca_PropertyValues.clear();
    const bool klt = m_family == "klt", vrn = m_family == "vrn";
    // "ysl" and "bsk" share one set of rows.
    const bool ysl = m_family == "ysl" || m_family == "bsk";
    if (!klt && !vrn && !ysl) return;
    cls_VIDevice& dev = *m_device;
    // The one place that appends, so a name and its value have the same index in both lists.
    const auto row = [this](std::string name, std::string value) {
        // A caption's colon would stand before the file's "=".
        while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
        ca_PropertyNames.push_back(std::move(name));
        ca_PropertyValues.push_back(std::move(value));
    };
    // The status pictures and unit codes get their row names from the device's text for the
    // register in their tag, not from a label.
    const auto regText = [&](const QObject* picture) {
        return gfc_DeviceText(dev, binding::Reg(picture).Tag(), kCsrRegister);
    };
    row(S(lbl_DeviceType->text()), S(txt_DeviceType->text()));
    if (ysl) row(S(lbl_UnitID->text()), S(txt_UnitID->text()));
    if (klt || vrn) {
        row(LabelText(ctx_lblDeviceModel), ValueText(ctx_txtDeviceModel));
        row(LabelText(ctx_lblSerialNumber), ValueText(ctx_txtSerialNumber));
    }
    row(LabelText(ctx_lblAntennaType), ValueText(ctx_txtAntenna));
    if (vrn) row(LabelText(ctx_lblProbeLength), ValueText(ctx_txtProbeLength));
    // isVisibleTo asks whether the box would show if the sheet were shown, so the row depends on
    // the box and its parents below the sheet, not on the sheet being on screen.
    if ((klt || ysl) && ctx_txtPipeDiameter->isVisibleTo(this))
        row(LabelText(ctx_lblPipeDiameter), ValueText(ctx_txtPipeDiameter));
    row(S(lbl_Protocol->text()), S(txt_Protocol->text()));
    row(S(lbl_Address->text()), S(txt_Address->text()));
    if (klt || vrn)
        row(AppText("APPID_FRMDEVICEPROP_DIAGSUITE"), Flag(dev.DiagnosticsSuiteAvailable()));
    if (vrn) {
        row(AppText("APPID_FRMDEVICEPROP_SFF"), Flag(dev.SFFCompliant()));
        row(AppText("APPID_FRMDEVICEPROP_QT"), Flag(dev.QTCompliant()));
        row(AppText("APPID_FRMDEVICEPROP_VC"), Flag(dev.VaporCompensationAvailable()));
        row(AppText("APPID_FRMDEVICEPROP_HLS"), Flag(dev.HighLevelSupervisionAvailable()));
    }
    if (ctx_txtFFDDVersion->isVisibleTo(this))
        row(S(lbl_FFDDVersion->text()),
            S(binding::Reg(ctx_txtFFDDVersion).DeviceValue().toString()));
    for (const QObject* picture : std::initializer_list<const QObject*>{
             ctx_imgDeviceStatus, ctx_imgDeviceError, ctx_imgDeviceWarning})
        row(regText(picture), Hex(binding::Reg(picture).DeviceValue()));
    row(LabelText(ctx_lblDeviceHwConfig),
        WordAndNames(binding::Get(ctx_lstDeviceHwConfig, "OutputValue"), lst_DeviceHwConfig));
    if (vrn || ysl)
        row(LabelText(ctx_lblDeviceSwConfig2),
            WordAndNames(binding::Get(ctx_lstDeviceSwConfig2, "OutputValue"), lst_DeviceSwConfig2));
    row(LabelText(ctx_lblBoot), ValueText(ctx_txtBoot));
    row(LabelText(ctx_lblApplication), ValueText(ctx_txtApplication));
    if (klt || vrn) {
        row(LabelText(ctx_lblMinInternalTemp), ValueText(ctx_txtMinInternalTemp));
        row(LabelText(ctx_lblMaxInternalTemp), ValueText(ctx_txtMaxInternalTemp));
    }
    if (vrn || ysl)
        for (const QObject* t : ctx_txtUnitCode) row(regText(t), ValueText(t));
    row(LabelText(ctx_lblOperationTime), ValueText(ctx_txtOperationTime));
    if (klt) row(LabelText(ctx_lblApplicationdifficulty), ValueText(ctx_txtApplicationDiff));
}

bool Frm_DeviceProperties::fb_WriteReport(const std::string& path) {
    // Without a device the result is false, which the caller reports like a failed write.
    return m_device &&
           m_device->fb_WritePropertiesReport(path, ca_PropertyNames, ca_PropertyValues);
}

void Frm_DeviceProperties::cmd_SaveAs_Click() {
    if (!m_device) return;
    dlg_SaveAs.ObjectName = "dlg_SaveAs";
    dlg_SaveAs.Filter = "Text Files (*.txt)|*.txt";
    dlg_SaveAs.DialogTitle = AppQ("APPID_DLG_SAVECONFIGREPORT");
    dlg_SaveAs.InitDir = Ctx().o_AppSettings ? Q(Ctx().o_AppSettings->InstallDirPath()) : QString();
    dlg_SaveAs.CancelError = true;
    if (!dlg_SaveAs.ShowSave(this)) return;
    QString name = dlg_SaveAs.FileName;
    const int dot = name.lastIndexOf('.');
    // The comparison is case-sensitive: "report" becomes "report.txt", and "report.TXT" becomes
    // "report.TXT.txt". A bare "*" turns into "*.txt" and is dropped silently by the next check.
    if ((dot < 0 ? name : name.mid(dot + 1)) != "txt") name += ".txt";
    if (name == "*.txt") return;
    try {
        // A name of just "txt" has no dot and gained no extension above, so its suffix is empty
        // and it ends here with the warning.
        if (name.isEmpty() || QFileInfo(name).suffix().toLower() != "txt") return Warn();
        // The rows are rebuilt before any question is put, so they are refreshed even when the
        // user then declines to overwrite.
        s_BuildReportRows();
        const QFileInfo file(name);
        const std::string path = S(name);
        if (file.exists()) {
            const std::int32_t answer =
                gfl_ShellMsgBox(AppText("APPID_FILE_OVERWRITE"), 4 + 32 + 256, Ctx().ProgramTitle);
            // A file the user may not change stays as it is, whatever the answer.
            if (!file.isWritable() || !file.isFile()) return Warn();
            if (answer != kAnswerYes) return;
            if (!fb_WriteReport(path)) Warn();
            return;
        }
        // Reached only for a new file. A missing directory is reported, not created.
        if (!file.absoluteDir().exists()) {
            gfl_ShellMsgBox(AppText("APPID_FILE_INVALIDPATH"), 64, Ctx().ProgramTitle);
            return;
        }
        if (!fb_WriteReport(path)) Warn();
    } catch (const std::exception&) {
        // An exception while building the rows or writing gives the same warning as a writer that
        // returns false.
        Warn();
    }
}

}  // namespace gdx
