// The echo-curve window's recordings: the Record button's dialog and start, the file tab's
// open command with its tree of data sets, and the showing and playing of recorded frames.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLocale>
#include <QStyle>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>

#include "controls/vesselview/echopeaks.h"
#include "controls/vesselview/fea.h"
#include "controls/vesselview/lines.h"
#include "controls/vesselview/objecttypes.h"
#include "controls/vesselview/tankecho.h"
#include "controls/vesselview/vesselviewctrl.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/ui/commondialog.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/echo/echowindow.h"
#include "gdx/echo/filedialogs.h"
#include "gdx/echo/peakinfo.h"
#include "gdx/echo/plotheader.h"
#include "gdx/model/user.h"
#include "gdx/model/videvice.h"
#include "platform/forms/vb.h"
#include "platform/win/paths.h"

namespace gdx::echo {

using namespace hv::vesselview;

namespace {

constexpr std::int32_t kStyleCritical = 16;
// The hex literal does not fit a signed 32-bit value, so the cast turns it into the negative
// number that a qint32 status holds; without it the comparison in s_InitialiseDeviceTreeView would
// mix signed and unsigned.
constexpr std::int32_t kStgAccessDenied = std::int32_t(0x80030005);
constexpr int kImageRole = Qt::UserRole + 1;

// The recorded family by the first word of a data set's id string.
struct FamilyWord {
    // Must be lower case: s_LoadFrameFromFile lowers the first word of the id string before it
    // compares.
    const char* word;
    const char* family;
};
// A word that is not listed here falls back to KLT in s_LoadFrameFromFile. A new family needs a
// line here and one in kFamilyViews, or its four optional legend rows stay hidden.
constexpr FamilyWord kFamilyWords[] = {
    {"kelt", "KLT"}, {"ysl", "YSL"}, {"brask", "BSK"}, {"vorn", "VRN"}};

// What the file view shows of a recorded family: the captions of two legend rows and the
// rows (with their chart elements) shown again.
struct FamilyView {
    // Matched against FamilyWord::family by exact text, so both tables must spell a family alike.
    const char* family;
    const char* atpCaption;
    const char* maxMeasCaption;
    // True only brings the row back into the legend. Whether its chart element is drawn still
    // depends on the row's check box, through s_ApplyViewOption.
    bool falseEchoAreas, amplThresh, interfaceThresh, referenceThresh;
};
constexpr FamilyView kFamilyViews[] = {
    {"KLT", "APPID_COMMON_ATPCURVE", "APPID_FRMSPECTRA_LBLMAXMEASDIST", true, false, false, false},
    {"VRN", "APPID_COMMON_ATPCURVE", "APPID_FRMSPECTRA_LBLPROBEEND", false, false, true, true},
    {"BSK", "APPID_FRMSPECTRA_LBLATPPOINTS", "APPID_FRMSPECTRA_LBLMAXMEASDIST", true, true, false,
     false},
    {"YSL", "APPID_FRMSPECTRA_LBLATPPOINTS", "APPID_FRMSPECTRA_LBLMAXMEASDIST", true, true, false,
     false},
};

// The file legend's rows by the element bits of a frame.
struct LegendBit {
    EchoViewFlag row;
    // May combine several bits; one of them in a frame is enough to switch the row on. A frame
    // with OT_THRESH_POINTS but no OT_THRESH_CURVE still lights the ATPCurve row.
    std::int32_t bits;
};
constexpr LegendBit kLegendBits[] = {
    {EchoViewFlag::EchoCurve, OT_TANK_ECHO},
    {EchoViewFlag::EchoPeaks, OT_ECHO_PEAKS},
    {EchoViewFlag::AmplThresh, OT_GENERAL_THRESH},
    {EchoViewFlag::InterfaceThresh, OT_INTERFACE_THRESH},
    {EchoViewFlag::ReferenceThresh, OT_REFERENCE_THRESH},
    {EchoViewFlag::ATPCurve, OT_THRESH_CURVE | OT_THRESH_POINTS},
    {EchoViewFlag::FalseEchoAreas, OT_FALSE_ECHO_AREAS},
    {EchoViewFlag::HoldOffDist, OT_HOLDOFF_DIST},
    {EchoViewFlag::ZeroReference, OT_ZERO_REF},
    {EchoViewFlag::MaxMeasDist, OT_TANK_BOTTOM},
};

// A data set's time stamp (days since 30 December 1899, local time) as the tree and the plot
// header show it.
QString StampText(double days) {
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    // A day fraction is seldom exact in binary, so the product can land just below a whole
    // millisecond. Rounding rather than cutting off keeps such a stamp from slipping into the
    // minute before, which the short format would show. Half a day gives 43200000 ms.
    const QDateTime t = base.addMSecs(qint64(std::llround(days * 86400000.0)));
    return QLocale().toString(t, QLocale::ShortFormat);
}

}  // namespace

// ---- recording ----

void frm_SpectraCurves::cmd_Record_Click() {
    // 1. The proposed file name.
    std::string name = "DevicePlots.dat";
    // Without an active device the plain default name stays. With one, the parts are joined as
    // name_type_version_#unit.dat, for example TK1_Radar_5_#12.dat; a type that has no known name
    // goes in as its raw device type.
    if (o_User().ActiveDevice() >= 1 && o_ActiveDevice) {
        name = o_ActiveDevice->LogicalDeviceName() + "_" +
               gfc_FindDeviceTypeName(o_ActiveDevice->DeviceType())
                   .value_or(o_ActiveDevice->DeviceType()) +
               "_" + o_ActiveDevice->DeviceVersion() + "_#" +
               std::to_string(o_ActiveDevice->DeviceUnitID()) + ".dat";
    }
    m_cPlotFileName = m_cFileModeFileName = name;

    // 2 and 3.
    bool mode = false, maxRate = false;
    std::int32_t rate = 0;
    std::string folder, file, description;
    bool ok = false;
    {
        // The dialog lives only in this block. Its results are copied out through
        // fb_GetRecordSpectrumParams while it still exists, and ok tells whether they may be used.
        frm_RecordSpectrum dlg(this, ctxKvr_ConfigViewSpectra);
        dlg.s_Init(name, m_cRecordDescription);
        dlg.exec();
        ok = dlg.fb_GetRecordSpectrumParams(mode, maxRate, rate, folder, file, description);
    }
    m_lPlayCount = m_lRecordFrame = 0;
    // Tested after the dialog because the device is used without further checks below, and a modal
    // dialog keeps events running in which it could change. Up to here the mode, rate, folder and
    // description of the last recording are untouched, so cancelling keeps them.
    if (!ok || !o_ActiveDevice) return;
    m_bRecordMovie = mode;
    m_bRecordMaxRate = maxRate;
    m_lRecordRate = rate;
    m_cPlotFilePath = folder;
    m_cPlotFileName = m_cFileModeFileName = file;
    m_cRecordDescription = description;

    // 4 to 6.
    ctxKvr_ConfigViewSpectra->SetDataFileName(Q(hv::JoinPath(folder, file)));
    s_ClearStatusBar(1);
    lbl_ctlPlotHeaderCV->SetCaptionDescription(Q(description));
    s_SetReadMode();

    // 9: the data set.
    if (o_ActiveDevice->LogicalDeviceName().size() >= 32)
        gfl_ShellMsgBox(Text("APPID_FRMSPECTRACURVES_DEVICENAMECROPPED"), kStyleExclamation, "");
    // The data set has to exist before a frame is written. On failure the exception leaves the
    // handler before m_bRecordToFile is set, so no movie recording starts and no snapshot is
    // written.
    const std::int32_t status = fl_CreateRecordDataSet(mode ? "MOVIE" : "SNAPSHOT");
    if (status != 0) throw GdxError(status, Text("APPID_FRMSPECTRA_RECORDFAILED"));

    // A snapshot is complete after one write and never sets m_bRecordToFile. A movie writes
    // nothing here; it only arms the read cycle.
    if (!mode) {
        // 7: the frame shown, at once.
        s_WriteRecordedFrame();
        return;
    }
    // 8: the read cycle records each frame from now on.
    cmd_PlayOnline_Click();
    // Zeroed again after the read cycle has been started, and before m_bRecordToFile goes up, so
    // that the recording counts from frame 0. The status text adds one and therefore begins with
    // frame 1.
    m_lPlayCount = m_lRecordFrame = m_iFramesFailedInARow = 0;
    m_bRecordToFile = true;
    setWindowTitle(Q(gfc_GetFormCaption("APPID_FRMSPECTRA_CAPTION") + " " +
                     Text("APPID_FRMSPECTRA_RECORDINGTOFILE")));
    m_cStatusText = Text("APPID_FRMSPECTRA_READINGFRAME") + std::to_string(m_lRecordFrame + 1);
    s_RefreshStatusBar();
}

void frm_SpectraCurves::cmd_Description_Click() {
    bool ok = false;
    const QString text = QInputDialog::getText(this, AppQ("APPID_FRMSPECTRA_CMDEDITDESC"),
                                               AppQ("APPID_FRMSPECTRA_MSGENTERDESCRIPTION"),
                                               QLineEdit::Normal, Q(m_cRecordDescription), &ok);
    // Cancel and an empty entry both keep the old description. The new text is only held in memory
    // here, and the next Record dialog gets it as its proposal.
    if (ok && !text.isEmpty()) m_cRecordDescription = S(text);
    lbl_ctlPlotHeaderCV->SetCaptionDescription(Q(m_cRecordDescription));
}

// ---- opening recorded data ----

void frm_SpectraCurves::cmd_OpenFile_Click() {
    auto& settings = *Ctx().o_AppSettings;
    CommonDialog dlg;
    dlg.ObjectName = "Dlg_FileSpectra";
    dlg.InitDir = Q(settings.SpectraPlotFilePath());
    dlg.FileName = Q(m_cFileModeFileName);
    dlg.DialogTitle = AppQ("APPID_FRMSPECTRA_OPENFILE");
    dlg.Filter = "Dat Files (*.dat)|*.dat";
    dlg.CancelError = true;
    if (!dlg.ShowOpen(this)) return;
    // isFile is false for a folder as well as for a missing path, so both get the message and
    // nothing has been changed yet.
    const QFileInfo chosen(dlg.FileName);
    if (!chosen.isFile()) {
        gfl_ShellMsgBox(Text("APPID_FRMSPECTRA_INVALIDFILE_ERRMSG"), kStyleInformation,
                        Text("APPID_FILE_NOT_FOUND"));
        return;
    }
    // A file that is refused leaves the file view as it was.
    const QString previousFile = ctxKvr_FileSpectra->DataFileName();
    const std::string previousPath = m_cFileModePath, previousName = m_cFileModeFileName;
    ctxKvr_FileSpectra->SetDataFileName(chosen.absoluteFilePath());
    m_cFileModeFileName = S(chosen.fileName());
    m_cFileModePath = S(chosen.absolutePath());
    settings.SpectraPlotFilePath(m_cFileModePath);
    // s_InitialiseDeviceTreeView only ever sets this flag, so it must be cleared before the dialog
    // is built. A leftover from an earlier refusal would reject a good file.
    m_bTreeFailed = false;
    // A file the user may not change offers no delete.
    m_bFileReadOnly = !chosen.isWritable();
    frm_OpenSpectrumFromFile tree(this, m_bFileReadOnly);
    // Read between building the dialog and exec: a refused file has already had its message where
    // one is due, and the dialog is never shown.
    if (m_bTreeFailed) {
        ctxKvr_FileSpectra->SetDataFileName(previousFile);
        m_cFileModePath = previousPath;
        m_cFileModeFileName = previousName;
        return;
    }
    tree.exec();
}

// Fills the dialog's tree in three levels, file, gauge and data set, and builds m_taDataSets
// alongside it. A failure sets m_bTreeFailed and returns early; cmd_OpenFile_Click reads that flag
// and puts the previous file back.
void frm_SpectraCurves::s_InitialiseDeviceTreeView(frm_OpenSpectrumFromFile* dialog) {
    auto* c = ctxKvr_FileSpectra;
    if (c->DataFileName().isEmpty())
        c->SetDataFileName(
            Q(hv::JoinPath(Ctx().o_AppSettings->SpectraPlotFilePath(), "DevicePlots.dat")));
    QTreeWidget* tree = dialog->tre_Devices;
    tree->clear();
    auto* root = new QTreeWidgetItem(tree, {c->DataFileName()});
    root->setData(0, kImageRole, "File");
    root->setIcon(0, tree->style()->standardIcon(QStyle::SP_FileIcon));
    root->setExpanded(true);
    m_bTreeInitialised = true;
    // Shared exit for a status other than zero. Access denied gets its own text, as the file
    // itself may be sound; other codes are reported as not a valid file.
    const auto refuse = [this](qint32 status) {
        m_bTreeFailed = true;
        gfl_ShellMsgBox(Text(status == kStgAccessDenied ? "APPID_FRMSPECTRA_MSGDATPERMISSIONDENIED"
                                                        : "APPID_FRMSPECTRA_MSGNOTVALIDFILE"),
                        kStyleCritical, "");
    };
    // Starts as failure, so a conversion that returns status 0 but leaves the result unset is
    // still refused.
    qint32 result = -1;
    const qint32 status = c->ConvertOldDataFile("SNAPSHOT", true, false, &result);
    if (status != 0) return refuse(status);
    if (result == -1) {
        m_bTreeFailed = true;
        gfl_ShellMsgBox(Text("APPID_FRMSPECTRA_MSGCONVERTFAILED"), kStyleCritical, "");
        return;
    }
    // Refused like -1, but without a message box from this method.
    if (result == -2) {
        m_bTreeFailed = true;
        return;
    }
    QString gauges;
    if (const qint32 s = c->GetGauges(&gauges); s != 0) return refuse(s);
    std::vector<DataSetEntry> entries;
    std::vector<QTreeWidgetItem*> gaugeNodes;
    // Splitting an empty string would give one empty entry and so a gauge node without a name. The
    // test keeps a file without gauges down to its root node.
    const QStringList gaugeList = gauges.isEmpty() ? QStringList() : gauges.split('\t');
    for (const QString& g : gaugeList) {
        auto* node = new QTreeWidgetItem(root, {g});
        node->setData(0, Qt::UserRole, g);
        node->setData(0, kImageRole, "Gauge");
        node->setIcon(0, tree->style()->standardIcon(QStyle::SP_DirIcon));
        node->setExpanded(true);
        gaugeNodes.push_back(node);
    }
    // gaugeNodes was filled in the order of gaugeList, so index k names the same gauge in both.
    for (std::size_t k = 0; k < gaugeNodes.size(); ++k) {
        const QString& g = gaugeList[qsizetype(k)];
        QString sets;
        if (const qint32 s = c->GetDataSets(g, "", &sets); s != 0) return refuse(s);
        // The gauge keeps its node, without children. The test also avoids the single empty entry
        // of a split, which toInt would turn into data set 0.
        if (sets.isEmpty()) continue;
        for (const QString& number : sets.split('\t')) {
            DataSetEntry e;
            e.gauge = S(g);
            e.dataSet = number.toInt();
            QString tag, id, comment;
            qint32 frames = 0;
            double stamp = 0;
            // A data set whose information cannot be read makes the file unfit to show.
            if (const qint32 s =
                    c->ReadDataSetInfo(g, e.dataSet, &tag, &id, &comment, &frames, &stamp);
                s != 0)
                return refuse(s);
            const QString upper = tag.toUpper();
            // A known tag wins in either case, so "movie" becomes MOVIE. Otherwise the frame count
            // decides: 1 frame gives SNAPSHOT, 12 frames give MOVIE. Later code can thus compare
            // e.tag with these two words alone.
            e.tag = upper == "MOVIE" || upper == "SNAPSHOT" ? S(upper)
                    : frames < 2                            ? "SNAPSHOT"
                                                            : "MOVIE";
            e.idString = S(id);
            e.comment = S(comment);
            e.frames = frames;
            e.timeStamp = stamp;
            // Without a description, the time and the device alone: no colon before nothing.
            const bool described = !comment.trimmed().isEmpty();
            // With the description "Fill test" and the id "kelt 1" a movie of 12 frames reads,
            // after its time, ": Fill test  [kelt 1] (12 ...)"; without a description it reads "
            // [kelt 1] (12 ...)".
            QString label = described ? comment + "  [" + id + "]" : "[" + id + "]";
            if (e.tag == "MOVIE")
                label += " (" + QString::number(frames) + " " +
                         AppQ("APPID_FRMOPENSPECTRAFROMFILE_FRAMES") + ")";
            auto* node = new QTreeWidgetItem(
                gaugeNodes[k], {StampText(stamp) + (described ? ": " : "  ") + label});
            // Key of the node: the letter N and the index this entry is about to get. It must be
            // taken before push_back, and it holds only while m_taDataSets keeps its order.
            node->setData(0, Qt::UserRole, "N" + QString::number(entries.size()));
            node->setData(0, kImageRole, Q(e.tag));
            node->setIcon(0, tree->style()->standardIcon(e.tag == "MOVIE" ? QStyle::SP_MediaPlay
                                                                          : QStyle::SP_FileIcon));
            entries.push_back(std::move(e));
        }
    }
    // Replaced only when the whole file has been read. Each refusal above returns earlier, so the
    // old list still fits the old file that cmd_OpenFile_Click restores, and m_iDataSet keeps
    // pointing at the right entry.
    m_taDataSets = std::move(entries);
}

void frm_SpectraCurves::s_ReadDataSetFromFile(std::int32_t entry) {
    try {
        // Indexes outside the list are ignored without a message.
        if (entry < 0 || std::size_t(entry) >= m_taDataSets.size()) return;
        s_LoadFrameFromFile(0, true, entry);
    } catch (const std::exception& e) {
        Report(e, "s_ReadDataSetFromFile", false);
    }
}

// Deletes the data set in the file first and throws if that fails, before anything in memory has
// changed. The entry is emptied but not erased, since m_iDataSet and the keys of the tree nodes
// are indexes into m_taDataSets and would shift.
void frm_SpectraCurves::s_DeleteDataset(std::int32_t entry) {
    if (entry < 0 || std::size_t(entry) >= m_taDataSets.size()) return;
    DataSetEntry& e = m_taDataSets[std::size_t(entry)];
    if (const qint32 s = ctxKvr_FileSpectra->DeleteDataSet(Q(e.gauge), e.dataSet); s != 0)
        throw GdxError(s, Text("APPID_FRMSPECTRA_MSGNOTVALIDFILE"));
    // Its frames are gone from the file: the view must not show or play them any longer.
    e.frames = 0;
    // Data sets are listed per gauge, so the number alone does not identify the recording; gauge
    // and description have to agree too before its description is dropped.
    if (e.gauge == RecordGaugeName() && e.dataSet == m_lRecordDataSet &&
        e.comment == m_cRecordDescription)
        s_ForgetRecording();
    if (entry == m_iDataSet) s_CloseShownDataSet();
}

void frm_SpectraCurves::s_ForgetRecording() {
    m_cRecordDescription.clear();
    lbl_ctlPlotHeaderCV->SetCaptionDescription(QString());
}

// Puts the file tab into its state with nothing shown. An m_iDataSet of -1 is the mark the play
// and description handlers test before they index m_taDataSets.
void frm_SpectraCurves::s_CloseShownDataSet() {
    // Stopped first, so that no later tick advances the frame of a data set that is no longer
    // shown.
    tmr_FilePlayTimer->stop();
    m_iDataSet = -1;
    m_lCurrentFrame = -1;
    s_ClearFileSpectrumPlot(ctxKvr_FileSpectra);
    grd_FilePeakInfo->s_Clear();
    grd_FilePeakInfo->s_Update();
    for (QWidget* w :
         std::initializer_list<QWidget*>{cmd_PlayFromFile, cmd_StopPlayFromFile, sld_FrameSelector,
                                         cmd_FileModeSettings, cmd_FileModeDescription})
        w->setEnabled(false);
    cmd_OpenFile->setEnabled(true);
    lbl_ctlPlotHeaderFile->SetCaptionDevice(QString());
    lbl_ctlPlotHeaderFile->SetCaptionTime(QString());
    lbl_ctlPlotHeaderFile->SetCaptionDescription(QString());
    m_cStatusPane[4].clear();
    s_RefreshStatusBar();
    ctxKvr_FileSpectra->InvalidatePlotArea();
}

// ---- showing and playing recorded frames ----

void frm_SpectraCurves::s_SetFileLegendFromElements(std::int32_t l_Elements) {
    for (const LegendBit& b : kLegendBits) {
        QCheckBox* box = chk_FileMode[std::size_t(b.row)];
        const bool in = (l_Elements & b.bits) != 0;
        box->setChecked(in);
        box->setEnabled(in);
        // Called outright because setChecked emits no change signal when the box already has that
        // state, and the chart element must follow the row in that case too.
        s_ApplyViewOption(box);
    }
}

bool frm_SpectraCurves::s_LoadFrameFromFile(std::int32_t l_Frame, bool b_NewDataSet) {
    return s_LoadFrameFromFile(l_Frame, b_NewDataSet, m_iDataSet);
}

// Shows frame F of a data set. With N set it first switches the view to that entry and starts at
// frame 0, whatever F says. With N false the caller must already have set m_lCurrentFrame to F, as
// both are used below. Standard exceptions are reported here and turned into false, which
// s_PlayFromFile uses to end the play.
bool frm_SpectraCurves::s_LoadFrameFromFile(std::int32_t F, bool N, std::int32_t entry) {
    try {
        if (entry < 0 || std::size_t(entry) >= m_taDataSets.size()) return false;
        const DataSetEntry& e = m_taDataSets[std::size_t(entry)];
        auto* c = ctxKvr_FileSpectra;
        const QString gauge = Q(e.gauge);
        qint32 elements = 0;
        double stamp = 0;
        if (N) {
            // A data set whose first frame cannot be read is refused before the view changes.
            if (e.frames > 0) {
                if (const qint32 s = c->ReadFrameInfo(gauge, e.dataSet, 0, &elements, &stamp);
                    s != 0)
                    throw GdxError(s, Text("APPID_FRMSPECTRA_MSGNOTVALIDFILE"));
            }
            // From here on the view belongs to the new data set. If a later read fails, the method
            // returns false with this entry still selected.
            m_iDataSet = entry;
            m_lCurrentFrame = 0;
            F = 0;
            s_ClearFileSpectrumPlot(c);
            {
                // Without the blocker, moving the slider would run sld_FrameSelector_Change and
                // load a frame in the middle of the switch.
                const QSignalBlocker block(sld_FrameSelector);
                sld_FrameSelector->setMaximum(1);
                sld_FrameSelector->setValue(0);
            }
            s_ClearStatusBar(2);
            cmd_FileModeDescription->setEnabled(true);
            lbl_ctlPlotHeaderFile->SetCaptionDevice(gauge + " [" + Q(e.idString) + "]");
            lbl_ctlPlotHeaderFile->SetCaptionTime(StampText(e.timeStamp));
            lbl_ctlPlotHeaderFile->SetCaptionDescription(Q(e.comment));
            const bool movie = e.tag == "MOVIE";
            // One frame gives nothing to play or step through, so a movie needs at least two
            // before its controls are enabled.
            const bool play = movie && e.frames >= 2;
            for (QWidget* w :
                 std::initializer_list<QWidget*>{cmd_PlayFromFile, cmd_StopPlayFromFile,
                                                 sld_FrameSelector, cmd_FileModeSettings})
                w->setEnabled(play && w != cmd_StopPlayFromFile);
            if (!movie) {
                m_cStatusPane[4] =
                    Text("APPID_COMMON_SNAPSHOT_LOWERCASE") + " " + S(StampText(e.timeStamp));
                s_SetFileLegendFromElements(elements);
            } else {
                cmd_StopRead->setEnabled(false);
                // Showing a movie also ends recording to file; showing a snapshot leaves the flag
                // alone.
                m_bRecordToFile = false;
                cmd_OpenFile->setEnabled(true);
                const QSignalBlocker block(sld_FrameSelector);
                // Slider positions are frame indexes from 0, so 5 frames give a maximum of 4. With
                // fewer than two frames the maximum of 1 set above remains, on a disabled slider.
                if (e.frames >= 2) sld_FrameSelector->setMaximum(e.frames - 1);
                sld_FrameSelector->setValue(0);
                s_SetFileLegendFromElements(elements);
                if (e.frames == 0) m_cStatusPane[4] = Text("APPID_COMMON_FRAME") + " 0/0";
            }
            s_RefreshStatusBar();
            if (e.frames > 0) {
                std::string family = "KLT";
                // The first word of the id string, lowered: "  Kelt 200" gives "kelt" and so the
                // family KLT. SectionSkipEmpty keeps repeated blanks from yielding an empty word.
                const std::string word = hv::forms::LCase(hv::forms::Trim(
                    S(Q(e.idString).trimmed().section(' ', 0, 0, QString::SectionSkipEmpty))));
                for (const FamilyWord& f : kFamilyWords)
                    if (word == f.word) family = f.family;
                m_cFileFamily = family;
                using Fl = EchoViewFlag;
                const auto row = [this](Fl f) { return chk_FileMode[std::size_t(f)]; };
                // Everything that depends on the family is hidden first, then the matching
                // kFamilyViews line shows its own rows again. Rows of the family shown before
                // would otherwise remain.
                for (Fl f :
                     {Fl::FalseEchoAreas, Fl::AmplThresh, Fl::InterfaceThresh, Fl::ReferenceThresh})
                    row(f)->setVisible(false);
                c->FalseEchoAreas()->Visible = false;
                for (short i : {0, 1, 2}) c->HorizLine(i)->Visible = false;
                c->VertLine(2)->Visible = IsSet(row(Fl::ZeroReference));
                for (const FamilyView& v : kFamilyViews) {
                    if (family != v.family) continue;
                    row(Fl::ATPCurve)->setText(AppQ(v.atpCaption));
                    row(Fl::MaxMeasDist)->setText(AppQ(v.maxMeasCaption));
                    const std::pair<Fl, bool> shown[] = {{Fl::FalseEchoAreas, v.falseEchoAreas},
                                                         {Fl::AmplThresh, v.amplThresh},
                                                         {Fl::InterfaceThresh, v.interfaceThresh},
                                                         {Fl::ReferenceThresh, v.referenceThresh}};
                    for (const auto& [f, on] : shown) {
                        if (!on) continue;
                        row(f)->setVisible(true);
                        s_ApplyViewOption(row(f));
                    }
                }
                // Comes after the loop because the caption of the MaxMeasDist row has just been
                // set for the family; the line in the chart takes the same text.
                c->VertLine(1)->Description = row(Fl::MaxMeasDist)->text();
                s_ShowSwatchesOfRows();
            }
        }
        // 2: every frame.
        if (F >= e.frames) return true;
        {
            const QSignalBlocker block(sld_FrameSelector);
            sld_FrameSelector->setValue(F);
        }
        // Shown counting from 1: F = 0 of 12 frames reads 1/12. A single frame gets no counter,
        // which leaves the snapshot text set above in place.
        if (e.frames > 1) {
            m_cStatusPane[4] = Text("APPID_COMMON_FRAME") + " " + std::to_string(F + 1) + "/" +
                               std::to_string(e.frames);
            s_RefreshStatusBar();
        }
        // Supplies this frame's own elements and time stamp. The elements decide what ReadFrame
        // fetches, so this call has to come first.
        if (const qint32 s = c->ReadFrameInfo(gauge, e.dataSet, m_lCurrentFrame, &elements, &stamp);
            s != 0)
            throw GdxError(s, Text("APPID_FRMSPECTRA_MSGNOTVALIDFILE"));
        lbl_ctlPlotHeaderFile->SetCaptionTime(StampText(stamp));
        if (elements != 0) {
            c->TankEcho()->NewEcho();
            c->EchoPeaks()->NewPeaks();
        }
        // Asked before the frame is read. A zoom made by the user survives stepping and playing
        // within a data set, while a new data set goes back to the full range.
        const bool zoomed = !N && c->IsZoomed();
        if (const qint32 s = c->ReadFrame(gauge, e.dataSet, F, elements); s != 0)
            throw GdxError(s, Text("APPID_FRMSPECTRA_MSGNOTVALIDFILE"));
        // Has to follow ReadFrame and precede the peak table, whose second distance is measured
        // from this reference: with a reference of 10 and a peak distance of 3, the table gets 3
        // and 7.
        if (elements & OT_ZERO_REF) c->SetZeroRef(c->VertLine(2)->Value);
        if (!zoomed) {
            c->SetZoomMaxDist(c->MaxDist());
            c->SetZoomMaxAmpl(c->MaxAmpl());
            c->SetZoomMinDist(c->MinDist());
            c->SetZoomMinAmpl(c->MinAmpl());
        }
        s_SetFileSpectrumScale(elements, m_lCurrentFrame);
        grd_FilePeakInfo->s_Clear();
        const double reference = c->ZeroRef();
        auto* peaks = c->EchoPeaks();
        for (short i = 0; i < peaks->GetNumberPeaks(); ++i) {
            const auto* p = peaks->PeakAt(i);
            // The two validity flags are independent: one peak can fill an output row, add a peak
            // row, do both or do neither.
            if (p->MeasDistValid) {
                if (p->PeakType == 2)
                    grd_FilePeakInfo->s_AddMeasOutput(0, p->MeasDist, reference - p->MeasDist);
                else if (p->PeakType == 11)
                    grd_FilePeakInfo->s_AddMeasOutput(1, p->MeasDist, reference - p->MeasDist);
            }
            if (p->PeakDistValid)
                grd_FilePeakInfo->s_AddPeak(p->PeakType, p->PeakDist, reference - p->PeakDist,
                                            p->PeakAmpl);
        }
        grd_FilePeakInfo->s_Update();
        c->InvalidatePlotArea();
        return true;
    } catch (const std::exception& ex) {
        Report(ex, "s_LoadFrameFromFile", false);
        return false;
    }
}

void frm_SpectraCurves::cmd_PlayFromFile_Click() {
    if (m_iDataSet < 0) return;
    cmd_PlayFromFile->setEnabled(false);
    cmd_OpenFile->setEnabled(false);
    tab_SpectraCurves->setTabEnabled(0, false);
    tab_SpectraCurves->setTabEnabled(1, false);
    // s_PlayFromFile adds one before it loads, so -1 makes a finished movie start again at frame
    // 0. With 10 frames, a current frame of 9 restarts, while 4 goes on with 5.
    if (m_lCurrentFrame >= m_taDataSets[std::size_t(m_iDataSet)].frames - 1) m_lCurrentFrame = -1;
    s_PlayFromFile();
}

// One step of the play: arm the timer, advance, load. Each tick comes back here until the frames
// run out, a read fails or the user stops.
void frm_SpectraCurves::s_PlayFromFile() {
    try {
        if (m_iDataSet < 0) return;
        const std::int32_t frames = m_taDataSets[std::size_t(m_iDataSet)].frames;
        tmr_FilePlayTimer->setInterval(
            int(hv::forms::RoundHalfEven(double(Ctx().o_AppSettings->FilePlayRate()))));
        // Started before the frame is loaded, so the loading time counts towards the interval.
        // Both ways of ending the play below must therefore stop it again, which
        // cmd_StopPlayFromFile_Click does.
        tmr_FilePlayTimer->start();
        m_lCurrentFrame += 1;
        if (m_lCurrentFrame >= frames) {
            // The advance has gone one past the end: with 10 frames it is 10 and goes back to 9,
            // the frame still on screen.
            m_lCurrentFrame = frames - 1;
            cmd_StopPlayFromFile->setEnabled(false);
            cmd_StopPlayFromFile_Click();
        } else {
            cmd_StopPlayFromFile->setEnabled(true);
            // A frame that cannot be read ends the play: every later tick would fail alike.
            if (!s_LoadFrameFromFile(m_lCurrentFrame, false)) cmd_StopPlayFromFile_Click();
        }
    } catch (const std::exception& e) {
        tmr_FilePlayTimer->stop();
        Report(e, "s_PlayFromFile", false);
    }
}

void frm_SpectraCurves::tmr_FilePlayTimer_Timer() {
    // Makes the timer work as a single shot. s_PlayFromFile starts it again with the rate then in
    // the settings, so a changed rate takes effect during play.
    tmr_FilePlayTimer->stop();
    s_PlayFromFile();
}

// Serves the button and also s_PlayFromFile, at the last frame and after a failed read.
void frm_SpectraCurves::cmd_StopPlayFromFile_Click() {
    cmd_PlayFromFile->setEnabled(true);
    cmd_OpenFile->setEnabled(true);
    cmd_StopPlayFromFile->setEnabled(false);
    tmr_FilePlayTimer->stop();
    // The other two tabs come back only for a device whose DeviceState is set, and tab 0 only if
    // that device is not read-only. Otherwise they stay disabled after the play.
    if (o_ActiveDevice && o_ActiveDevice->DeviceState()) {
        tab_SpectraCurves->setTabEnabled(1, true);
        if (!o_ActiveDevice->DeviceReadOnly) tab_SpectraCurves->setTabEnabled(0, true);
    }
}

void frm_SpectraCurves::sld_FrameSelector_Change() {
    const std::int32_t v = sld_FrameSelector->value();
    if (v == m_lCurrentFrame) return;
    // Only a step to the next frame continues the trails. From frame 4, moving to 5 keeps them;
    // moving to 9 or back to 3 takes the trail length to zero and back and empties peaks and curve
    // before the load.
    if (v != m_lCurrentFrame + 1) {
        auto* c = ctxKvr_FileSpectra;
        c->EchoPeaks()->SetMaxTrailLength(0);
        c->EchoPeaks()->SetMaxTrailLength(m_iMaxTrailLength);
        c->EchoPeaks()->SetNumberPeaks(0);
        c->TankEcho()->SetNumberPoints(1);
    }
    // Must be set before the load, which reads the frame's elements and time stamp by
    // m_lCurrentFrame.
    m_lCurrentFrame = v;
    s_LoadFrameFromFile(v, false);
}

void frm_SpectraCurves::cmd_FileModeSettings_Click() {
    frm_FileModeSettings dlg(this);
    dlg.exec();
}

void frm_SpectraCurves::cmd_FileModeDescription_Click() {
    if (m_iDataSet < 0) return;
    DataSetEntry& e = m_taDataSets[std::size_t(m_iDataSet)];
    bool ok = false;
    const QString text = QInputDialog::getText(this, AppQ("APPID_FRMSPECTRA_CMDEDITDESC"),
                                               AppQ("APPID_FRMSPECTRA_EDITDESCPROMPT"),
                                               QLineEdit::Normal, Q(e.comment), &ok);
    // Cancel and an empty entry both leave the description as it is, so it can be replaced here
    // but not cleared.
    if (!ok || text.isEmpty()) return;
    ctxKvr_FileSpectra->UpdateDataSetId(Q(e.gauge), e.dataSet, std::nullopt, std::nullopt, text);
    e.comment = S(text);
    lbl_ctlPlotHeaderFile->SetCaptionDescription(text);
}

}  // namespace gdx::echo
