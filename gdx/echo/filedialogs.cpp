/*
 * Builds the dialogs that collect a recording target, a stored data set, a playback rate, a read
 * range, a yes/no answer and an amplitude threshold. Constructors create the controls by name, lay
 * them out, load the captions and connect the buttons. In the recording, range and threshold
 * dialogs, OK checks the input, copies it into members and sets m_ok, which the fb_Get methods
 * return after closing. The file dialog instead calls its spectrum window directly, and the rate
 * dialog writes to the shared application settings.
 */
#include "gdx/echo/filedialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

#include "controls/vesselview/vesselviewctrl.h"
#include "controls/widgetpack/textbox.h"
#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/formutils.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/shell.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/commondialog.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/msgbox.h"
#include "gdx/core/ui/windowstate.h"
#include "gdx/echo/echowindow.h"
#include "platform/forms/vb.h"
#include "platform/win/paths.h"

namespace gdx::echo {

namespace {

// Message box styles are bits joined with |, as the delete confirmation does with its buttons,
// icon and default button.
constexpr std::int32_t kStyleCritical = 16;
// The distances an echo-curve read may span, in metres.
constexpr double kReadFromMin = -10.0;
constexpr double kReadToMax = 100.0;
constexpr std::int32_t kStyleQuestion = 32;
// The storage "access denied" HRESULT. The cast turns it into the negative 32-bit number that a
// signed status carries, so the two compare equal.
constexpr std::int32_t kStgAccessDenied = std::int32_t(0x80030005);

// Adds the OK, Cancel and Help buttons to a dialog's bottom row and hands them back through the
// pointers. The stretch goes in first, so a button already in the row, such as Delete, stays at
// the left while these three move right. OK becomes the default button, so Enter triggers it from
// an entry field.
QPushButton* Buttons(hv::forms::FormDialog* d, QBoxLayout* row, const char* ok, QPushButton** okOut,
                     QPushButton** cancel, QPushButton** help) {
    row->addStretch();
    *okOut = d->Control<QPushButton>(ok, "APPID_CMDOK");
    *cancel = d->Control<QPushButton>("cmd_Cancel", "APPID_CMDCANCEL");
    *help = d->Control<QPushButton>("cmd_Help", "APPID_COMMON_HELP");
    for (auto* b : {*okOut, *cancel, *help}) row->addWidget(b);
    (*okOut)->setDefault(true);
    return *okOut;
}

// The help topic is built from the object name: a form named Frm_Spectra asks for
// ScreenID_Frm_Spectra. Renaming a form therefore changes the topic it opens.
void Help(const QWidget* form) {
    gs_GetHelp("ScreenID_" + S(form->objectName()));
}

// A help file that cannot be opened is reported as the dialog's failure, or told in a box.
enum class HelpFailure { Report, Message };
void ConnectHelp(hv::forms::FormDialog* d, QPushButton* help,
                 HelpFailure failure = HelpFailure::Report) {
    // The dialog is the connection's context, so the link ends with it and the captured pointer is
    // not used afterwards. Exceptions are caught inside the handler because Qt does not support
    // them leaving a slot.
    QObject::connect(help, &QPushButton::clicked, d, [d, failure] {
        try {
            Help(d);
        } catch (const std::exception& e) {
            if (failure == HelpFailure::Message)
                gfl_ShellMsgBox(AppText("APPID_HELP_LOAD_ERRMSG"), kStyleInformation, "");
            else
                gs_ReportException(e, S(d->objectName()), "cmd_Help_Click", false);
        }
    });
}

// Turns typed text into a number, or into nothing when the text is not a valid one. The check
// comes before the conversion, so callers test a single optional instead of handling a conversion
// error.
std::optional<double> Number(const QString& text) {
    if (!gfv_IsValidNumber(S(text))) return std::nullopt;
    return hv::forms::CDbl(S(text));
}

}  // namespace

// ---- frm_RecordSpectrum ----

frm_RecordSpectrum::frm_RecordSpectrum(QWidget* owner, hv::vesselview::CVesselViewCtrl* chart)
    : FormDialog("frm_RecordSpectrum", "APPID_FRMRECORDSPECTRUM_CAPTION", owner), m_chart(chart) {
    opt_StartRecordSave =
        Control<QRadioButton>("opt_StartRecordSave", "APPID_FRMRECORDSPECTRUM_OPTMOVIE");
    opt_SaveToFile = Control<QRadioButton>("opt_SaveToFile", "APPID_FRMRECORDSPECTRUM_OPTSNAPSHOT");
    fm_RecordRate = Control<QGroupBox>("fm_RecordRate", "APPID_FRMRECORDSPECTRUM_FMRATE");
    opt_MaxRecordRate =
        Control<QRadioButton>("opt_MaxRecordRate", "APPID_FRMRECORDSPECTRUM_OPTMAXRATE");
    opt_UserDefinedRecordRate =
        Control<QRadioButton>("opt_UserDefinedRecordRate", "APPID_FRMRECORDSPECTRUM_OPTUSERRATE");
    txt_RecordRate = Control<QLineEdit>("txt_RecordRate");
    auto* lbl_Seconds = Control<QLabel>("lbl_Seconds", "APPID_FRMRECORDSPECTRUM_LBLSECONDS");
    auto* lbl_FileName = Control<QLabel>("lbl_FileName", "APPID_FRMRECORDSPECTRUM_LBLFILE");
    Txt_FileName = Control<QLineEdit>("Txt_FileName");
    Cmd_Browse = Control<QPushButton>("Cmd_Browse", "APPID_COMMON_CMDBROWSE");
    auto* lbl_Description =
        Control<QLabel>("lbl_Description", "APPID_FRMRECORDSPECTRUM_LBLDESCRIPTION");
    txt_Description = Control<QLineEdit>("txt_Description");

    // The two modes sit in their own group: the rate options must not exclude them.
    auto* modes = new QWidget(this);
    auto* ml = new QVBoxLayout(modes);
    ml->setContentsMargins(0, 0, 0, 0);
    opt_StartRecordSave->setParent(modes);
    opt_SaveToFile->setParent(modes);
    ml->addWidget(opt_StartRecordSave);
    ml->addWidget(opt_SaveToFile);
    // Radio buttons exclude each other among siblings of one parent. Moving the two rate options
    // into the group box makes them a pair of their own, and disabling the box later disables the
    // options, the field and the label together.
    auto* rl = new QGridLayout(fm_RecordRate);
    opt_MaxRecordRate->setParent(fm_RecordRate);
    opt_UserDefinedRecordRate->setParent(fm_RecordRate);
    txt_RecordRate->setParent(fm_RecordRate);
    lbl_Seconds->setParent(fm_RecordRate);
    rl->addWidget(opt_MaxRecordRate, 0, 0, 1, 3);
    rl->addWidget(opt_UserDefinedRecordRate, 1, 0);
    rl->addWidget(txt_RecordRate, 1, 1);
    rl->addWidget(lbl_Seconds, 1, 2);
    txt_RecordRate->setMaximumWidth(80);

    auto* all = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(modes);
    top->addWidget(fm_RecordRate, 1);
    all->addLayout(top);
    all->addWidget(lbl_FileName);
    auto* file = new QHBoxLayout;
    file->addWidget(Txt_FileName, 1);
    file->addWidget(Cmd_Browse);
    all->addLayout(file);
    all->addWidget(lbl_Description);
    all->addWidget(txt_Description);
    auto* row = new QHBoxLayout;
    Buttons(this, row, "cmd_OK", &cmd_OK, &cmd_Cancel, &cmd_Help);
    all->addLayout(row);
    Txt_FileName->setMinimumWidth(420);

    // These handlers test isChecked first, so a call for a button that is not the selected one
    // leaves the enabled state alone. A snapshot has no rate, so that mode disables the whole rate
    // box; the rate options switch only the text field.
    hv::forms::OnClick(opt_StartRecordSave, [this] {
        if (opt_StartRecordSave->isChecked()) fm_RecordRate->setEnabled(true);
    });
    hv::forms::OnClick(opt_SaveToFile, [this] {
        if (opt_SaveToFile->isChecked()) fm_RecordRate->setEnabled(false);
    });
    hv::forms::OnClick(opt_UserDefinedRecordRate, [this] {
        if (opt_UserDefinedRecordRate->isChecked()) txt_RecordRate->setEnabled(true);
    });
    hv::forms::OnClick(opt_MaxRecordRate, [this] {
        if (opt_MaxRecordRate->isChecked()) txt_RecordRate->setEnabled(false);
    });
    // QLineEdit has no signal for losing the focus as such, so the dialog watches the field's
    // events itself in eventFilter.
    txt_RecordRate->installEventFilter(this);
    connect(Cmd_Browse, &QPushButton::clicked, this, [this] { Cmd_Browse_Click(); });
    connect(cmd_OK, &QPushButton::clicked, this, [this] { cmd_OK_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] {
        m_ok = false;
        reject();
    });
    ConnectHelp(this, cmd_Help);

    // A failure to load the captions is reported but does not stop the constructor, so the
    // defaults below are still set.
    try {
        gs_LoadLanguageStrings(this);
        setWindowTitle(Q(gfc_GetFormCaption("APPID_FRMRECORDSPECTRUM_CAPTION")));
    } catch (const std::exception& e) {
        gs_ReportException(e, "frm_RecordSpectrum", "Form_Load", false);
    }
    // A recording from the Record button is most often a movie.
    opt_StartRecordSave->setChecked(true);
    // The starting state has to agree with the handlers above: maximum rate is selected, so the
    // field is disabled. The 5 is already there for a user who switches to an own rate.
    opt_MaxRecordRate->setChecked(true);
    txt_RecordRate->setText("5");
    txt_RecordRate->setEnabled(false);
    hv::forms::FitWindowTitle(this);
}

// Only looks at the rate field losing the focus. The event is then passed on to the base class,
// since the field still needs it for its own cursor and selection handling.
bool frm_RecordSpectrum::eventFilter(QObject* o, QEvent* e) {
    if (o == txt_RecordRate && e->type() == QEvent::FocusOut) txt_RecordRate_LostFocus();
    return FormDialog::eventFilter(o, e);
}

// Fills the dialog before it is shown. The caller gives a bare file name; the field shows it
// joined to the folder in the settings, while m_fileName keeps the bare name for Browse to
// propose.
void frm_RecordSpectrum::s_Init(const std::string& c_FileName, const std::string& c_Description) {
    try {
        m_fileName = c_FileName;
        m_description = c_Description;
        Txt_FileName->setText(
            Q(hv::JoinPath(Ctx().o_AppSettings->SpectraPlotFilePath(), c_FileName)));
        txt_Description->setText(Q(c_Description));
    } catch (const std::exception& e) {
        gs_ReportException(e, "frm_RecordSpectrum", "s_Init", false);
    }
}

// Hands over what OK accepted. Without an accepted OK it returns false and leaves the caller's
// variables untouched, so they must not be read as results then.
bool frm_RecordSpectrum::fb_GetRecordSpectrumParams(bool& b_RecordMode, bool& b_MaxRecordRate,
                                                    std::int32_t& l_RecordRate,
                                                    std::string& c_FilePath,
                                                    std::string& c_FileName,
                                                    std::string& c_Description) const {
    if (!m_ok) return false;
    b_RecordMode = m_mode;
    b_MaxRecordRate = m_maxRate;
    l_RecordRate = m_rate;
    c_FilePath = m_folder;
    c_FileName = m_fileName;
    c_Description = m_description;
    return true;
}

// Checks the rate when the field is left. Text that is no number, or a number outside
// kMinRecordRate to kMaxRecordRate, brings a message and is replaced by 5; both limits themselves
// are allowed.
void frm_RecordSpectrum::txt_RecordRate_LostFocus() {
    const auto v = Number(txt_RecordRate->text());
    if (v && *v >= kMinRecordRate && *v <= kMaxRecordRate) return;
    gfl_ShellMsgBox(AppText("APPID_FRMRECORD_RECORDRATE_ERRMSG"), kStyleInformation,
                    AppText("APPID_FRMRECORD_RECORDRATE_ERRHEAD"));
    txt_RecordRate->setText("5");
}

// Only puts the chosen path into the text field; nothing is stored until OK has checked it.
// Cancelling the file box leaves the field as it was.
void frm_RecordSpectrum::Cmd_Browse_Click() {
    CommonDialog dlg;
    dlg.ObjectName = "dlg_Browse";
    dlg.InitDir = Q(Ctx().o_AppSettings->SpectraPlotFilePath());
    // Proposes the last stored name, not a name typed into the field since.
    dlg.FileName = Q(m_fileName);
    dlg.DialogTitle = AppQ("APPID_FRMRECORDSPEC_BROWSE");
    dlg.Filter = "Dat Files (*.dat)|*.dat";
    dlg.CancelError = true;
    if (!dlg.ShowSave(this)) return;
    Txt_FileName->setText(QDir::toNativeSeparators(dlg.FileName));
}

// Checks everything into local variables first and copies them to the members only when rate,
// folder and name are acceptable, so a refused entry does not disturb the earlier values. The
// chart then has the last word on whether the file can be used.
void frm_RecordSpectrum::cmd_OK_Click() {
    try {
        // Starting from the stored rate settings means that a snapshot, which skips the rate
        // branch, carries them through unchanged.
        bool mode = false, maxRate = m_maxRate;
        std::int32_t rate = m_rate;
        if (opt_StartRecordSave->isChecked()) {
            mode = true;
            if (opt_UserDefinedRecordRate->isChecked()) {
                // The box's own check runs on leaving it; Enter on OK does not leave it.
                const auto v = Number(txt_RecordRate->text());
                if (!v || *v < kMinRecordRate || *v > kMaxRecordRate) {
                    gfl_ShellMsgBox(AppText("APPID_FRMRECORD_RECORDRATE_ERRMSG"), kStyleCritical,
                                    AppText("APPID_FRMRECORD_RECORDRATE_ERRHEAD"));
                    return;
                }
                maxRate = false;
                // Halves go to the even neighbour: within the limits, 12.5 becomes 12 and 13.5
                // becomes 14. The range was tested before rounding.
                rate = std::int32_t(hv::forms::RoundHalfEven(*v));
            } else {
                maxRate = true;
            }
        }
        // Splits the text at its last separator: data/run1 gives the folder data and the name
        // run1. A bare run1 gives the folder ".", the current directory, which passes the folder
        // test. Text ending in a separator has no name and is refused.
        const QFileInfo chosen(Txt_FileName->text().trimmed());
        QString name = chosen.fileName();
        const QString folder = chosen.path();
        if (name.isEmpty() || Txt_FileName->text().trimmed().isEmpty() ||
            !QFileInfo(folder).isDir()) {
            gfl_ShellMsgBox(AppText("APPID_FRMRECORD_FILEFOLDER_ERRMSG"), kStyleCritical,
                            AppText("APPID_FILE_NOT_FOUND"));
            return;
        }
        // The extension is compared without regard to case, so scan.DAT stays as it is and run1
        // becomes run1.dat. The shortest name taken as complete is one character plus .dat, five
        // in all; a bare .dat gets the extension added.
        if (name.size() < 5 || !name.right(4).toLower().endsWith(".dat")) name += ".dat";
        // Makes the folder absolute and removes "." and ".." parts, so the stored setting does not
        // depend on the current directory at a later start.
        const std::string dir = S(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
        m_mode = mode;
        m_maxRate = maxRate;
        m_rate = rate;
        m_folder = dir;
        // The folder is remembered before the chart has tried the file. Even if the chart refuses
        // it, Browse opens in this folder next time.
        Ctx().o_AppSettings->SpectraPlotFilePath(dir);
        m_fileName = S(name);
        m_description = S(txt_Description->text());
        m_ok = true;
        // The chart needs the full path before the conversion call, which takes no file name of
        // its own.
        m_chart->SetDataFileName(Q(hv::JoinPath(dir, m_fileName)));
        // Starts at a value that does not count as success, so a call that leaves the result unset
        // cannot close the dialog. Closing needs status 0 and a result of 0 or 1.
        qint32 result = -1;
        const qint32 status = m_chart->ConvertOldDataFile("SNAPSHOT", true, false, &result);
        if (status == 0 && (result == 0 || result == 1)) {
            accept();
            return;
        }
        // The file cannot take the recording: the dialog stays for another name.
        m_ok = false;
        // Denied access gets its own message because the remedy differs: the name may be fine but
        // the file or folder cannot be written. Any other non-zero status is told as an unusable
        // file.
        if (status == kStgAccessDenied)
            gfl_ShellMsgBox(AppText("APPID_FRMSPECTRA_MSGDATPERMISSIONDENIED"), kStyleCritical, "");
        else if (status != 0)
            gfl_ShellMsgBox(AppText("APPID_FRMSPECTRA_MSGNOTVALIDFILE"), kStyleCritical, "");
    } catch (const std::exception& e) {
        // m_ok may already have been set when the exception came, so it is cleared here; otherwise
        // fb_GetRecordSpectrumParams would hand out a recording that was not accepted.
        m_ok = false;
        gs_ReportException(e, "frm_RecordSpectrum", "cmd_OK_Click", false);
    }
}

// ---- frm_OpenSpectrumFromFile ----

frm_OpenSpectrumFromFile::frm_OpenSpectrumFromFile(frm_SpectraCurves* window, bool readOnly)
    : FormDialog("frm_OpenSpectrumFromFile", "APPID_FRMOPENSPECTRAFROMFILE_CAPTION", window),
      m_window(window),
      m_readOnly(readOnly) {
    tre_Devices = Control<QTreeWidget>("tre_Devices");
    tre_Devices->setHeaderHidden(true);
    tre_Devices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cmd_Delete = Control<QPushButton>("cmd_Delete", "APPID_FRMOPENSPECTRAFROMFILE_CMDDELETE");
    auto* all = new QVBoxLayout(this);
    all->addWidget(tre_Devices, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(cmd_Delete);
    Buttons(this, row, "cmd_OK", &cmd_OK, &cmd_Cancel, &cmd_Help);
    all->addLayout(row);
    // Both ways of moving through the tree, mouse and keyboard, change the current item, so the
    // buttons follow the selection either way.
    connect(tre_Devices, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { tre_Devices_NodeClick(node); });
    // A double click acts as select and OK in one. The button state is refreshed first and then
    // used as the test, so a double click on a gauge opens nothing.
    connect(tre_Devices, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) {
        tre_Devices_NodeClick(node);
        if (cmd_OK->isEnabled()) cmd_OK_Click();
    });
    connect(cmd_OK, &QPushButton::clicked, this, [this] { cmd_OK_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmd_Delete, &QPushButton::clicked, this, [this] { cmd_Delete_Click(); });
    ConnectHelp(this, cmd_Help, HelpFailure::Message);
    try {
        gs_LoadLanguageStrings(this);
    } catch (const std::exception& e) {
        gs_ReportException(e, "frm_OpenSpectrumFromFile", "Form_Load", false);
    }
    // The sizes are in twips. At 15 twips per pixel, 9000 by 4875 gives a window of 600 by 325
    // pixels, and the minimum is 380 by 225.
    const double tpp = TwipsPerPixel(this);
    resize(int(9000 / tpp), int(4875 / tpp));
    setMinimumSize(int(5700 / tpp), int(4875 / tpp) - 100);
    // The stored window state is loaded after the default size is set; the other way round, the
    // default would overwrite it.
    fl_LoadWindowState(this);
    // The owning window fills the tree, so the window pointer must be valid. This has to precede
    // the column measuring below, which would otherwise find no rows.
    m_window->s_InitialiseDeviceTreeView(this);
    // Labels and frame counts are read whole: the column takes its widest row, and the window
    // grows to show it as far as the screen allows (a scroll bar takes the rest).
    tre_Devices->setTextElideMode(Qt::ElideNone);
    tre_Devices->header()->setStretchLastSection(false);
    tre_Devices->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tre_Devices->expandAll();
    tre_Devices->resizeColumnToContents(0);
    // Width minus viewport width is what frame and margins take up. With a column of 700, a window
    // of 600, a viewport of 560 and a scroll bar of 17, needed is 700 + 40 + 17 = 757.
    const int needed = tre_Devices->columnWidth(0) + width() - tre_Devices->viewport()->width() +
                       tre_Devices->verticalScrollBar()->sizeHint().width();
    // At most nine tenths of the usable screen width: 1728 of 1920 pixels. Without a screen no
    // limit applies.
    const int room = screen() ? screen()->availableGeometry().width() * 9 / 10 : needed;
    if (needed > width()) resize(std::min(needed, room), height());
    // Filling the tree can set a current item and so enable the buttons; they are switched off
    // last, until the user picks a data set.
    cmd_Delete->setEnabled(false);
    cmd_OK->setEnabled(false);
}

void frm_OpenSpectrumFromFile::resizeEvent(QResizeEvent* e) {
    FormDialog::resizeEvent(e);
}

// Saves the window state on accepting and on rejecting alike, since both pass through here. A
// failed save is reported, but the dialog still closes.
void frm_OpenSpectrumFromFile::done(int r) {
    try {
        fl_SaveWindowState(this);
    } catch (const std::exception& e) {
        gs_ReportException(e, "frm_OpenSpectrumFromFile", "Form_Unload", true);
    }
    FormDialog::done(r);
}

// The image name stored with a node tells its kind: only SNAPSHOT and MOVIE nodes are data sets
// that can be opened. A null node, as after the selection is cleared, gives an empty name and
// disables both buttons. In read-only mode Delete stays disabled even on a data set.
void frm_OpenSpectrumFromFile::tre_Devices_NodeClick(QTreeWidgetItem* node) {
    const QString image = node ? node->data(0, Qt::UserRole + 1).toString() : QString();
    const bool dataSet = image == "SNAPSHOT" || image == "MOVIE";
    cmd_OK->setEnabled(dataSet);
    cmd_Delete->setEnabled(dataSet && !m_readOnly);
}

namespace {
// A node's key is one leading character followed by the entry number, so x12 gives 12. A null node
// gives -1; a key without a number after the first character gives 0.
std::int32_t EntryOf(const QTreeWidgetItem* node) {
    return node ? node->data(0, Qt::UserRole).toString().mid(1).toInt() : -1;
}
}  // namespace

// The entry is read while the tree still has its current item. Closing comes before reading, so
// the window state is saved and the dialog hidden by the time the owning window starts to load.
void frm_OpenSpectrumFromFile::cmd_OK_Click() {
    const std::int32_t entry = EntryOf(tre_Devices->currentItem());
    accept();
    m_window->s_ReadDataSetFromFile(entry);
}

// Deletes the data set in the file first and its node only afterwards, so the tree does not lose
// an entry that still exists.
void frm_OpenSpectrumFromFile::cmd_Delete_Click() {
    QTreeWidgetItem* node = tre_Devices->currentItem();
    if (!node) return;
    const std::int32_t answer =
        gfl_ShellMsgBox(AppText("APPID_FRMRECORDDPECTRA_MSGDELETECONFIRM"),
                        kStyleYesNoCancel | kStyleQuestion | kStyleDefault2,
                        AppText("APPID_FRMRECORDDPECTRA_HEADERDELETECONFIRM"));
    // Anything but Yes keeps the data set, including Cancel and closing the box. The second button
    // is the default, so a hasty Enter does not delete.
    if (answer != kAnswerYes) return;
    const std::int32_t entry = EntryOf(node);
    try {
        m_window->s_DeleteDataset(entry);
    } catch (const std::exception& e) {
        // The data set is still in the file: its node stays.
        gs_ReportException(e, "frm_OpenSpectrumFromFile", "cmd_Delete_Click", false);
        return;
    }
    // The parent is fetched before the node is deleted, as the node cannot be asked afterwards. A
    // top-level item has no parent of its own and stays even when it is empty.
    QTreeWidgetItem* gauge = node->parent();
    delete node;
    // A gauge without data sets goes with its last one.
    if (gauge && gauge->childCount() == 0 && gauge->parent()) delete gauge;
    // Deleting a node can make the tree choose a neighbour as current item and enable the buttons
    // again through NodeClick. They are therefore disabled, and the selection cleared, after the
    // deletions.
    cmd_Delete->setEnabled(false);
    cmd_OK->setEnabled(false);
    tre_Devices->setCurrentItem(nullptr);
}

// ---- frm_FileModeSettings ----

frm_FileModeSettings::frm_FileModeSettings(QWidget* owner)
    : FormDialog("frm_FileModeSettings", "APPID_FRMFILEMODESETTINGS_CAPTION", owner) {
    opt_MaximumSampleRate =
        Control<QRadioButton>("opt_MaximumSampleRate", "APPID_FRMFILEMODESETTINGS_OPTMAXRATE");
    opt_UserDefined =
        Control<QRadioButton>("opt_UserDefined", "APPID_FRMFILEMODESETTINGS_OPTUSERRATE");
    txt_UserDefSampleRate = Control<QLineEdit>("txt_UserDefSampleRate");
    auto* lbl_Milliseconds =
        Control<QLabel>("lbl_Milliseconds", "APPID_FRMFILEMODESETTINGS_LBLMILLISECONDS");
    auto* all = new QVBoxLayout(this);
    all->addWidget(opt_MaximumSampleRate);
    auto* user = new QHBoxLayout;
    user->addWidget(opt_UserDefined);
    user->addWidget(txt_UserDefSampleRate);
    user->addWidget(lbl_Milliseconds);
    user->addStretch();
    all->addLayout(user);
    auto* row = new QHBoxLayout;
    Buttons(this, row, "cmd_OK", &cmd_OK, &cmd_Cancel, &cmd_Help);
    all->addLayout(row);
    txt_UserDefSampleRate->setMaximumWidth(90);
    try {
        gs_LoadLanguageStrings(this);
    } catch (const std::exception& e) {
        gs_ReportException(e, "frm_FileModeSettings", "Form_Load", false);
    }
    // Both options are children of the dialog and so exclude each other without a group of their
    // own.
    hv::forms::OnClick(opt_MaximumSampleRate, [this] {
        if (opt_MaximumSampleRate->isChecked()) txt_UserDefSampleRate->setEnabled(false);
    });
    hv::forms::OnClick(opt_UserDefined, [this] {
        if (opt_UserDefined->isChecked()) txt_UserDefSampleRate->setEnabled(true);
    });
    // The setting holds no separate flag for the mode: a rate of 20 or less means maximum rate,
    // anything above is a user rate. A stored 250 selects the user option and shows 250; a stored
    // 20 selects the maximum.
    const float rate = Ctx().o_AppSettings->FilePlayRate();
    if (rate > 20) {
        opt_UserDefined->setChecked(true);
        txt_UserDefSampleRate->setText(QString::number(double(rate)));
    } else {
        opt_MaximumSampleRate->setChecked(true);
        // Only a proposal for a user who switches to an own rate; while the maximum option is
        // selected, OK does not read the field.
        txt_UserDefSampleRate->setText("200");
        txt_UserDefSampleRate->setEnabled(false);
    }
    // Typing checks the value; the message comes once the text is complete.
    connect(txt_UserDefSampleRate, &QLineEdit::editingFinished, this,
            [this] { txt_UserDefSampleRate_Change(); });
    connect(cmd_OK, &QPushButton::clicked, this, [this] { cmd_OK_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelp(this, cmd_Help);
    hv::forms::FitWindowTitle(this);
}

// Runs when editing ends by Enter or by leaving the field. Empty text passes here without a
// message, and 0 to 59000 is accepted with both ends; 60000 brings the message and is replaced by
// 200.
void frm_FileModeSettings::txt_UserDefSampleRate_Change() {
    const QString text = txt_UserDefSampleRate->text();
    if (text.isEmpty()) return;
    const auto v = Number(text);
    if (v && *v >= 0 && *v <= 59000) return;
    gfl_ShellMsgBox(AppText("APPID_FRMFILEMODE_INVALIDRATE_ERRMSG"), kStyleInformation,
                    AppText("APPID_FRMFILEMODE_INVALIDRATE_ERRHEAD"));
    if (v) txt_UserDefSampleRate->setText("200");
}

// Writes straight to the application settings, so the caller has no result to fetch. A refused
// rate returns before anything is written and leaves the dialog open.
void frm_FileModeSettings::cmd_OK_Click() {
    auto& settings = *Ctx().o_AppSettings;
    if (opt_MaximumSampleRate->isChecked()) {
        settings.FilePlayRate(20);
    } else {
        const auto v = Number(txt_UserDefSampleRate->text());
        // Beyond the box's range the rate is refused here too: Enter on OK skips its check.
        if (!v || *v < 0 || *v > 59000) {
            gfl_ShellMsgBox(AppText("APPID_FRMFILEMODE_INVALIDRATE_ERRMSG"), kStyleCritical,
                            AppText("APPID_FRMFILEMODE_INVALIDRATE_ERRHEAD"));
            return;
        }
        float rate = float(std::int32_t(hv::forms::RoundHalfEven(*v)));
        // Small rates are raised rather than refused: 12.4 is rounded to 12 and stored as 20. As
        // 20 also stands for the maximum rate, the dialog opens with that option next time.
        if (rate < 20) rate = 20;
        settings.FilePlayRate(rate);
    }
    accept();
}

// ---- Frm_Spectra ----

Frm_Spectra::Frm_Spectra(QWidget* owner)
    : FormDialog("Frm_Spectra", "APPID_FRMSPECTRARANGE_CAPTION", owner) {
    using hv::widgetpack::ctx_GDXTextBox;
    // Unit for showing the distances; 1, the same number as the device unit, serves when there are
    // no settings yet.
    const std::int32_t unit = Ctx().o_AppSettings ? Ctx().o_AppSettings->fl_GetUnits(0) : 1;
    // Both distance boxes come from this one function, so they share units, limits and entry
    // rules. The limit messages in OK rely on that and read the limits from the first box alone.
    const auto box = [this, unit](const char* name) {
        auto* b = new ctx_GDXTextBox(this);
        b->InitProperties();
        b->setObjectName(name);
        binding::Set(b, "UnitType", 0);
        binding::Set(b, "DeviceUnit", 1);  // m
        binding::Set(b, "DefaultUnit", 1);
        binding::Set(b, "OutputUnit", unit);
        binding::Set(b, "EntryType", ctx_GDXTextBox::Numeric);
        binding::Set(b, "InvalidEntryEnable", true);
        // The read range the window accepts.
        binding::Set(b, "MinValue", kReadFromMin);
        binding::Set(b, "MaxValue", kReadToMax);
        binding::Set(b, "ReadOnly", false);
        binding::Set(b, "MsgDefault", QString());
        // The boxes edit a request, not a register: they never show as modified.
        b->setMinimumWidth(160);
        connect(b, &ctx_GDXTextBox::DataModifiedSetTrue, this,
                [b] { binding::Set(b, "DataModified", false); });
        return b;
    };
    auto* lbl_From = Control<QLabel>("lbl_From", "APPID_FRMSPECTRARANGE_LBLFROM");
    ctx_txtFrom = box("ctx_txtFrom");
    auto* lbl_To = Control<QLabel>("lbl_To", "APPID_FRMSPECTRARANGE_LBLTO");
    ctx_txtTo = box("ctx_txtTo");
    opt_UpdateAll = Control<QRadioButton>("opt_UpdateAll", "APPID_FRMSPECTRARANGE_OPTUPDATEALL");
    opt_UpdateOnlyEchoCurves =
        Control<QRadioButton>("opt_UpdateOnlyEchoCurves", "APPID_FRMSPECTRARANGE_OPTUPDATECURVES");
    auto* all = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(lbl_From, 0, 0);
    grid->addWidget(ctx_txtFrom, 0, 1);
    grid->addWidget(lbl_To, 1, 0);
    grid->addWidget(ctx_txtTo, 1, 1);
    all->addLayout(grid);
    all->addWidget(opt_UpdateAll);
    all->addWidget(opt_UpdateOnlyEchoCurves);
    auto* row = new QHBoxLayout;
    Buttons(this, row, "cmd_OK", &cmd_OK, &cmd_Cancel, &cmd_Help);
    all->addLayout(row);
    try {
        gs_LoadLanguageStrings(this);
        setWindowTitle(Q(gfc_GetFormCaption("APPID_FRMSPECTRARANGE_CAPTION")));
        (opt_UpdateAll->isEnabled() ? opt_UpdateAll : opt_UpdateOnlyEchoCurves)->setChecked(true);
    } catch (const std::exception& e) {
        gs_ReportException(e, "Frm_Spectra", "Form_Load", false);
    }
    connect(cmd_OK, &QPushButton::clicked, this, [this] { cmd_OK_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] {
        m_ok = false;
        reject();
    });
    ConnectHelp(this, cmd_Help);
    hv::forms::FitWindowTitle(this);
}

// Sets the range shown at the start. The members are filled as well, so a cancelled dialog still
// gives these values back.
void Frm_Spectra::s_PutStartEndUllage(float sn_StartUllage, float sn_EndUllage) {
    m_start = sn_StartUllage;
    m_end = sn_EndUllage;
    binding::Set(ctx_txtFrom, "DeviceValue", double(sn_StartUllage));
    binding::Set(ctx_txtTo, "DeviceValue", double(sn_EndUllage));
}

// Unlike the recording dialog, this fills the outputs even when it returns false; they then hold
// the last values set. The return value alone tells whether OK was accepted.
bool Frm_Spectra::fb_GetReadSpectrumParams(bool& b_UpdateAllSelected, float& sn_StartUllage,
                                           float& sn_EndUllage) const {
    b_UpdateAllSelected = m_updateAll;
    sn_StartUllage = m_start;
    sn_EndUllage = m_end;
    return m_ok;
}

// Checks in order: both entries valid, both readable as numbers, limits kept, end above start.
// Each failure shows a message and keeps the dialog open; the members change only after the last
// check.
void Frm_Spectra::cmd_OK_Click() {
    // Writes one limit with up to six significant digits in the user's number format, followed by
    // the box's unit label.
    const auto shown = [this](const char* limit) {
        return S(QLocale().toString(binding::Get(ctx_txtFrom, limit).toDouble(), 'g', 6) + " " +
                 binding::Get(ctx_txtFrom, "UnitLabelCaption").toString());
    };
    // The boxes show no limits of their own: the box names them.
    const auto refuse = [&] {
        gfl_ShellMsgBox(cls_Language::fc_SubstituteValuesInString(
                            AppText("APPID_FRMSPECTRA_INVALIDRANGE_ERRMSG"),
                            {shown("MinParamValue"), shown("MaxParamValue")}),
                        kStyleInformation, AppText("APPID_FRMSPECTRA_INVALIDRANGE_ERRHEAD"));
    };
    // Enter on the default button leaves the entries unchecked: check what was typed.
    ctx_txtFrom->s_ForceOutputValueUpdate();
    ctx_txtTo->s_ForceOutputValueUpdate();
    // Must follow the two forced updates, since before them the flags describe the previous
    // entries.
    if (binding::Get(ctx_txtFrom, "InvalidEntry").toBool() ||
        binding::Get(ctx_txtTo, "InvalidEntry").toBool())
        return refuse();
    bool fromOk = false, toOk = false;
    const double from = binding::Get(ctx_txtFrom, "OutputValue").toDouble(&fromOk);
    double to = binding::Get(ctx_txtTo, "OutputValue").toDouble(&toOk);
    if (!fromOk || !toOk) return refuse();
    // The boxes never count as modified, so their own range check never runs: the limits are
    // checked here, and named.
    if (from < kReadFromMin || to > kReadToMax) {
        gfl_ShellMsgBox(cls_Language::fc_SubstituteValuesInString(
                            AppText("APPID_FRMSPECTRA_RANGELIMITS_ERRMSG"),
                            {shown("MinParamValue"), shown("MaxParamValue")}),
                        kStyleInformation, AppText("APPID_FRMSPECTRA_INVALIDRANGE_ERRHEAD"));
        return;
    }
    // An empty or reversed range reads nothing: it is refused, not widened.
    if (!(to > from)) return refuse();
    // A range shorter than 1 is stretched from its start: 3 to 3.4 becomes 3 to 4. The new end
    // goes through the box, so the user sees the range that is used, and is then read back.
    if (to - from < 1) {
        binding::Set(ctx_txtTo, "DeviceValue", from + 1);
        to = binding::Get(ctx_txtTo, "OutputValue").toDouble();
    }
    // Repeated because the end may have come back from the box: an unreadable value would arrive
    // as 0, and a range of 3 to 0 has to be refused. Written as a negated "greater than", the test
    // also refuses values that are not numbers.
    if (!(to > from)) return refuse();
    m_start = float(from);
    m_end = float(to);
    m_updateAll = opt_UpdateAll->isChecked();
    m_ok = true;
    accept();
}

// ---- dlg_LearnQuestion ----

dlg_LearnQuestion::dlg_LearnQuestion(QWidget* owner)
    : FormDialog("dlg_LearnQuestion", "APPID_DLGLEARNQUESTION_CAPTION", owner) {
    auto* lbl_Question = Control<QLabel>("lbl_Question", "APPID_DLGLEARNQUESTION_LBLQUESTION");
    lbl_Question->setWordWrap(true);
    chk_MessageOption =
        Control<QCheckBox>("chk_MessageOption", "APPID_DLGLEARNQUESTION_CHKMESSAGEOPTION");
    cmd_Yes = Control<QPushButton>("cmd_Yes", "APPID_CMDYES");
    cmd_No = Control<QPushButton>("cmd_No", "APPID_COMMON_CMDNO");
    cmd_Cancel = Control<QPushButton>("cmd_Cancel", "APPID_CMDCANCEL");
    cmd_Help = Control<QPushButton>("cmd_Help", "APPID_COMMON_HELP");
    auto* all = new QVBoxLayout(this);
    all->addWidget(lbl_Question);
    all->addWidget(chk_MessageOption);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (auto* b : {cmd_Yes, cmd_No, cmd_Cancel, cmd_Help}) row->addWidget(b);
    all->addLayout(row);
    cmd_Yes->setDefault(true);
    // Captions of the labels, buttons and options; the check box's too.
    try {
        gs_LoadLanguageStrings(this);
        setWindowTitle(Q(gfc_GetFormCaption("APPID_DLGLEARNQUESTION_CAPTION")));
        chk_MessageOption->setText(AppQ("APPID_DLGLEARNQUESTION_CHKMESSAGEOPTION"));
    } catch (const std::exception& e) {
        gs_ReportException(e, "dlg_LearnQuestion", "Form_Load", false);
    }
    const double tpp = TwipsPerPixel(this);
    setMinimumSize(int(7680 / tpp), int(2490 / tpp));
    connect(cmd_Yes, &QPushButton::clicked, this, [this] {
        m_answer = true;
        accept();
    });
    // No and Cancel give the same answer, so the caller cannot tell them apart.
    for (auto* b : {cmd_No, cmd_Cancel})
        connect(b, &QPushButton::clicked, this, [this] {
            m_answer = false;
            reject();
        });
    ConnectHelp(this, cmd_Help);
}

// Stores whether the question is to be asked again: a ticked box turns it off. This happens on
// every way of closing through here, so a tick counts even together with No or Cancel.
void dlg_LearnQuestion::done(int r) {
    if (Ctx().o_AppSettings)
        Ctx().o_AppSettings->InvokelearnDialog(!chk_MessageOption->isChecked());
    FormDialog::done(r);
}

// ---- Dlg_MinAmplThresh ----

Dlg_MinAmplThresh::Dlg_MinAmplThresh(QWidget* owner)
    : FormDialog("Dlg_MinAmplThresh", "APPID_DLGMINAMPLTHRESH_CAPTION", owner) {
    using hv::widgetpack::ctx_GDXTextBox;
    auto* lbl_MinAmplitude =
        Control<QLabel>("lbl_MinAmplitude", "APPID_DLGMINAMPLTHRESH_LBLMINAMPLITUDE");
    ctx_txtMinAmplitudeThreshold = new ctx_GDXTextBox(this);
    auto* box = ctx_txtMinAmplitudeThreshold;
    box->InitProperties();
    box->setObjectName("ctx_txtMinAmplitudeThreshold");
    binding::Set(box, "DeviceTagNotFound", false);
    // With one unit for default, device and output, the value passes through the box without
    // conversion.
    for (const char* p : {"DefaultUnit", "DeviceUnit", "OutputUnit"})
        box->setProperty(p, 36);  // mV
    binding::Set(box, "EntryType", ctx_GDXTextBox::Numeric);
    binding::Set(box, "RegisterType", ctx_GDXTextBox::HoldingRegister);
    binding::Set(box, "InvalidEntryEnable", true);
    binding::Set(box, "MinValue", 0.0);
    binding::Set(box, "MaxValue", 50000.0);
    // The proposed threshold, within the limits of 0 and 50000 set above.
    binding::Set(box, "DeviceValue", 150.0);
    box->setMinimumWidth(160);
    auto* all = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    line->addWidget(lbl_MinAmplitude);
    line->addWidget(box);
    all->addLayout(line);
    auto* row = new QHBoxLayout;
    Buttons(this, row, "cmd_OK", &cmd_OK, &cmd_Cancel, &cmd_Help);
    all->addLayout(row);
    try {
        gs_LoadLanguageStrings(this);
        setWindowTitle(Q(gfc_GetFormCaption("APPID_DLGMINAMPLTHRESH_CAPTION")));
    } catch (const std::exception& e) {
        gs_ReportException(e, "Dlg_MinAmplThresh", "Form_Load", false);
    }
    connect(cmd_OK, &QPushButton::clicked, this, [this] { cmd_OK_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] {
        m_ok = false;
        reject();
    });
    ConnectHelp(this, cmd_Help, HelpFailure::Message);
    hv::forms::FitWindowTitle(this);
}

// The amplitude is filled in even when the result is false, so the caller has to test the return
// value before using it.
bool Dlg_MinAmplThresh::fb_GetMinAmplThresh(float& sn_Amplitude) const {
    sn_Amplitude = m_amplitude;
    return m_ok;
}

// An invalid entry is told in a box and can be corrected, while an unreadable value is thrown and
// reported by the handler below. In both cases the dialog stays open and m_amplitude keeps its
// earlier value.
void Dlg_MinAmplThresh::cmd_OK_Click() {
    try {
        // Enter on the default button leaves the entry unchecked: check what was typed.
        ctx_txtMinAmplitudeThreshold->s_ForceOutputValueUpdate();
        if (binding::Get(ctx_txtMinAmplitudeThreshold, "InvalidEntry").toBool()) {
            gfl_ShellMsgBox(AppText("APPID_DLGMINAMPLTHRESH_INVALIDENTRY_ERRMSG"),
                            kStyleInformation,
                            AppText("APPID_DLGMINAMPLTHRESH_INVALIDENTRY_ERRHEAD"));
            return;
        }
        bool ok = false;
        const double v = binding::Get(ctx_txtMinAmplitudeThreshold, "OutputValue").toDouble(&ok);
        if (!ok) throw GdxError(kErrUnknown, "OutputValue");
        m_amplitude = float(v);
        m_ok = true;
        accept();
    } catch (const std::exception& e) {
        // Clears an earlier acceptance, so a failed OK cannot pass the old amplitude off as
        // confirmed.
        m_ok = false;
        gs_ReportException(e, "Dlg_MinAmplThresh", "cmd_OK_Click", false);
    }
}

}  // namespace gdx::echo
