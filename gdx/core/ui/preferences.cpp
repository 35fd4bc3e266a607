/*
 * Builds the preferences dialog from constant tables, one row per check box, unit list or folder,
 * and moves values between those controls and the settings object. The builders run first and fill
 * m_units, m_view and m_folders in table order; loading, storing and the default buttons then walk
 * these vectors, partly pairing them with the tables by index, so both orders must stay equal. The
 * tab numbers 0 to 4 tie together the pages, their titles, the focus order and the store switch.
 * Exceptions derived from std::exception while loading or storing are reported and not passed on.
 */
#include "gdx/core/ui/preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/textchecks.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/help.h"
#include "gdx/core/ui/selectdir.h"
#include "gdx/core/units.h"
#include "platform/forms/vb.h"
#include "platform/win/root.h"

namespace gdx {
namespace {

using Getter = const bool& (cls_AppSettings::*)() const;
using Setter = void (cls_AppSettings::*)(const bool&);

// Ties a check box to its caption key, accessors and default. Reading and writing share one
// overloaded name in the settings class, so the member types Getter and Setter are what picks the
// right overload when the table is filled.
struct ViewRow {
    const char* name;
    const char* key;
    Getter get;
    Setter set;
    // Applied by the defaults button only; the state on opening comes from get.
    bool def;
};

// The row order is the display order and also the index into m_view. A new row is shown, loaded
// and stored without more code, but its name must be added to kOrder in s_SetTabOrder too, or the
// "chk" prefix there leaves the box without keyboard focus.
const ViewRow kViewRows[] = {
    {"chk_SelectCommProtOnStartup",
     "APPID_FRMAPPSETTINGS_TABVIEWOPTIONS_CHKSELECTCOMMPROTONSTARTUP",
     &cls_AppSettings::SelectCommProtOnStartup, &cls_AppSettings::SelectCommProtOnStartup, true},
    {"chk_AutoSearchOnStartup", "APPID_FRMAPPSETTINGS_TABVIEWOPTIONS_AUTOSEARCHONSTARTUP",
     &cls_AppSettings::AutoSearchOnStartup, &cls_AppSettings::AutoSearchOnStartup, true},
    {"Chk_CommLog", "APPID_FRMAPPSETTINGS_TABFILEVIEWOPTIOPNS_CHKCOMMLOGONSTARTUP",
     &cls_AppSettings::CommLogOnStartup, &cls_AppSettings::CommLogOnStartup, false},
    {"chk_MessageAfterSearch", "APPID_FRMAPPSETTINGS_TABFILEVIEWOPTIOPNS_CHKMSG",
     &cls_AppSettings::MessageAfterSearch, &cls_AppSettings::MessageAfterSearch, true},
    {"chk_CheckFFModeOnConnectDisconnect",
     "APPID_FRMAPPSETTINGS_TABVIEWOPTIONS_CHKCHECKFFMODEONCONNECTDISCONNECT",
     &cls_AppSettings::CheckFFModeOnConnectDisconnect,
     &cls_AppSettings::CheckFFModeOnConnectDisconnect, true},
    {"chk_ShowGuidedSetupAfterConnect",
     "APPID_FRMAPPSETTINGS_TABVIEWOPTIONS_CHKSHOWGUIDEDSETUPAFTERCONNECT",
     &cls_AppSettings::ShowGuidedSetupAfterConnect, &cls_AppSettings::ShowGuidedSetupAfterConnect,
     true},
    {"chk_PresentLiveVal", "APPID_FRMAPPSETTINGS_TABFILEVIEWOPTIOPNS_CHKLIVEVAL",
     &cls_AppSettings::PresentLiveValues, &cls_AppSettings::PresentLiveValues, true},
    {"chk_OpenCheckDiagnosticsAfterConnect",
     "APPID_FRMAPPSETTINGS_TABVIEWOPTIOPNS_CHKCHECKDIAGNOSTICS",
     &cls_AppSettings::CheckDiagnosticsAfterConnect, &cls_AppSettings::CheckDiagnosticsAfterConnect,
     true},
    {"chk_ShowConfigReport", "APPID_FRMAPPSETTINGS_TABFILEVIEWOPTIOPNS_CHKSHOWCONFGR",
     &cls_AppSettings::CfgReportAfterBackUp, &cls_AppSettings::CfgReportAfterBackUp, true},
    {"chk_OpenLearnDialog", "APPID_FRMAPPSETTINGS_TABFILEVIEWOPTIOPNS_CHKLEARN",
     &cls_AppSettings::InvokelearnDialog, &cls_AppSettings::InvokelearnDialog, true},
    {"chk_AutoRenameDependingOnTag",
     "APPID_FRMAPPSETTINGS_TABVIEWOPTIONS_CHKAUTORENAMEDEPENDINGONTAG",
     &cls_AppSettings::AutoRenameDependingOnTag, &cls_AppSettings::AutoRenameDependingOnTag, true},
    {"chk_CheckUntitledDevicesOnShutdown",
     "APPID_FRMAPPSETTINGS_TABVIEWOPTIONS_CHKCHECKUNTITLEDDEVICESONSHUTDOWN",
     &cls_AppSettings::CheckUntitledDevicesOnShutdown,
     &cls_AppSettings::CheckUntitledDevicesOnShutdown, true},
};

// Describes one unit list. The rows stand in the order of type, 0 to 5, and m_units repeats that
// order.
struct UnitRow {
    const char* list;
    const char* label;
    const char* key;
    // Category handed to fl_GetUnits and s_SetUnits. It also decides the place on the page: 0 to 3
    // go left, 4 and 5 right.
    int type;
    // Unit codes in the order offered. Each is attached to its list entry as item data, so entries
    // can be reordered without changing what is stored.
    std::vector<int> codes;
    // Codes chosen by the defaults button. Both must appear in codes, because s_SetUnitSelection
    // ignores a code it can't find.
    int metric, other;
};

// In the order length, level rate, temperature, volume, pressure, volumetric flow.
const UnitRow kUnitRows[] = {
    {"cbo_LengthUnit",
     "Lbl_Length",
     "APPID_FRMAPPSETTINGS_TABMEASUREMENTUNITS_LBLLENGTH",
     0,
     {0, 1, 5, 6, 7},
     1,
     6},
    {"cbo_LevelRateUnit",
     "Lbl_LevelRateUnit",
     "APPID_FRMAPPSETTINGS_TABMEASUREMENTUNITS_LBLLEVELRATEUNITS",
     1,
     {8, 11, 12, 13, 14},
     11,
     13},
    {"cbo_TempUnit",
     "Lbl_TempUnit",
     "APPID_FRMAPPSETTINGS_TABMEASUREMENTUNITS_LBLTEMPERATUREUNITS",
     2,
     {15, 16, 17},
     15,
     16},
    {"cbo_VolumeUnit",
     "Lbl_VolumeUnit",
     "APPID_FRMAPPSETTINGS_TABMEASUREMENTUNITS_LBLVOLUMEUNITS",
     3,
     {20, 21, 22, 23, 24, 25, 26, 27},
     20,
     21},
    {"cbo_Pressure",
     "Lbl_Pressure",
     "APPID_FRMAPPSETTINGS_TABMEASUREMENTUNITS_LBLPRESSU",
     4,
     {28, 29, 31, 32},
     28,
     32},
    {"cbo_VolumetricFlow",
     "Lbl_VolumtricFlow",
     "APPID_FRMAPPSETTINGS_TABMEASUREMENTUNITS_LBLVOLUMT",
     5,
     {33, 34, 35},
     33,
     34},
};

// Describes one folder line. Moving or adding a row also means changing kPathStoreOrder, which
// holds positions in this table, and the count of 5 that s_StoreAppTabData compares with.
struct PathRow {
    const char* label;
    const char* labelKey;
    const char* text;
    const char* button;
    // Tells the settings which folder is meant, for reading and for storing alike.
    std::int32_t fileType;
    const char* captionKey;
    const char* kind;  // of the folder dialog
};

// In the order shown, from the top.
const PathRow kPathRows[] = {
    {"Lbl_BackupConfig", "APPID_FRMAPPSETTINGS_TABFILEPATHS_LBLBACKUPFILES", "Txt_Backup",
     "Cmd_Backup", ftBackup, "APPID_FRMAPPSETTINGS_SELECTBACKUPFILEPATH", "bak"},
    {"Lbl_LogFiles", "APPID_FRMAPPSETTINGS_TABFILEPATHS_LBLLOGFILES", "Txt_LogFiles",
     "Cmd_LogFiles", ftRegLog, "APPID_FRMAPPSETTINGS_SELECTREGLOGFILEPATH", "log"},
    {"Lbl_SpectraPlot", "APPID_FRMAPPSETTINGS_TABFILEPATHS_LBLSPECTRAFILES", "Txt_SpectraPlot",
     "Cmd_SpectraPlot", ftSpectraPlot, "APPID_FRMAPPSETTINGS_SELECTSPECTRAFILEPATH", "sct"},
    {"Lbl_CommLog", "APPID_FRMAPPSETTINGS_TABFILEPATHS_LBLCOMMLOGFILES", "Txt_CommLog",
     "Cmd_CommLog", ftCommLog, "APPID_FRMAPPSETTINGS_SELECTCOMMLOGFILEPATH", "comm"},
    {"lbl_Archive", "APPID_FRMAPPSETTINGS_TABFILEPATHS_LBLARCHIVEFILES", "Txt_Archive",
     "cmd_Archive", ftArchive, "APPID_FRMAPPSETTINGS_SELECTARCHIVEFILEPATH", "arc"},
};
// The store order of the folder rows (indexes into kPathRows).
constexpr int kPathStoreOrder[] = {1, 2, 3, 0, 4};

// Follows the order of the addTab calls in the constructor, which reads these entries by tab
// number.
const char* const kTabKeys[] = {"APPID_FRMAPPSETTINGS_TABMEASUREMENTUNITS",
                                "APPID_FRMAPPSETTINGS_TABVIEWOPTIONS",
                                "APPID_FRMAPPSETTINGS_TABFILEOPTIONS",
                                "APPID_FRMAPPSETTINGS_LANGUAGE", "APPID_COMMON_TABFILEPATHS"};

// Creates the settings object on first use, so the dialog also works when the context holds none
// yet. The context owns it; callers only borrow the reference.
cls_AppSettings& Settings() {
    auto& s = Ctx().o_AppSettings;
    if (!s) s = std::make_unique<cls_AppSettings>();
    return *s;
}

// The test for an empty path is needed because QDir takes an empty path as the current directory,
// so a blank field would pass as an existing folder.
bool FolderExists(const QString& path) {
    return !path.isEmpty() && QDir(path).exists();
}

}  // namespace

// Creates all controls and connections before loading, since s_LoadLocalAppData and s_SetTabOrder
// work on what the builders made.
Frm_AppSettings::Frm_AppSettings(QWidget* owner)
    : FormDialog("Frm_AppSettings", "APPID_COMMON_APPPREF", owner) {
    SelectFolder = {};
    Tab_Settings = Control<QTabWidget>("Tab_Settings");
    // The order of these five calls fixes the tab numbers used everywhere else. Titles stay empty
    // until the strings are loaded below.
    Tab_Settings->addTab(BuildUnitsTab(), {});
    Tab_Settings->addTab(BuildViewTab(), {});
    Tab_Settings->addTab(BuildFileTab(), {});
    Tab_Settings->addTab(BuildLanguageTab(), {});
    Tab_Settings->addTab(BuildPathsTab(), {});

    auto* ok = Control<QPushButton>("Cmd_Ok", "APPID_CMDOK");
    auto* cancel = Control<QPushButton>("Cmd_Cancel", "APPID_CMDCANCEL");
    auto* apply = Control<QPushButton>("Cmd_Apply", "APPID_COMMON_CMDAPPLY");
    auto* help = Control<QPushButton>("Cmd_Help", "APPID_COMMON_HELP");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {ok, cancel, apply, help}) {
        // Qt makes push buttons in a dialog auto-default unless told otherwise; this keeps Enter
        // in a text field from clicking one of these four.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* all = new QVBoxLayout(this);
    all->addWidget(Tab_Settings);
    all->addLayout(buttons);

    // The tabs are stored in number order before accept() closes the dialog, so messages about
    // refused values appear while it is still open.
    connect(ok, &QPushButton::clicked, this, [this] {
        StoreAndWrite({0, 1, 2, 3, 4}, "cmd_OK_Click");
        accept();
    });
    // The index is read at the click, not when connecting. Edits on the other tabs stay in their
    // controls for a later Apply or OK.
    connect(apply, &QPushButton::clicked, this,
            [this] { StoreAndWrite({Tab_Settings->currentIndex()}, "Cmd_Apply_Click"); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        // Help screens count tabs from 1, so the language tab with index 3 asks for the name
        // ending in 4.
        gs_GetHelp(
            S("ScreenID_" + objectName() + QString::number(Tab_Settings->currentIndex() + 1)));
    });
    // Connected after the pages were added, because adding the first page already changes the
    // current tab.
    connect(Tab_Settings, &QTabWidget::currentChanged, this, [this] { s_SetTabOrder(); });

    try {
        gs_LoadLanguageStrings(this);
        for (int i = 0; i < 5; ++i) Tab_Settings->setTabText(i, AppQ(kTabKeys[i]));
        s_LoadLocalAppData();
        // Applies the rule of the click handler in BuildViewTab to the loaded state: the
        // diagnostics box is usable only while live values are on, and is cleared otherwise even
        // if the settings had it ticked.
        chk_OpenCheckDiagnosticsAfterConnect->setEnabled(chk_PresentLiveVal->isChecked());
        if (!chk_PresentLiveVal->isChecked())
            chk_OpenCheckDiagnosticsAfterConnect->setChecked(false);
        // Comes after loading, so the notice is hidden at opening whatever setting the lists and
        // boxes has triggered.
        lbl_AutoMatchWarnig->hide();
        img_info->hide();
        s_SetTabOrder();
        Tab_Settings->setCurrentIndex(0);
    } catch (const std::exception& e) {
        // The constructor still completes after this, so the dialog can open with controls only
        // partly filled.
        gs_ReportException(e, S(objectName()), "Form_Load", false);
    }
}

// Creates the lists without entries, since s_LoadLocalAppData fills them. The rows enter m_units
// in table order because the defaults button reads kUnitRows with the same index.
QWidget* Frm_AppSettings::BuildUnitsTab() {
    auto* page = new QWidget;
    auto* frame =
        Control<QGroupBox>("Fm_Measure", "APPID_FRMAPPSETTINGS_TABMEASUREMENTUNITS_FMAPPMEASUNITS");
    auto* grid = new QGridLayout(frame);
    int row = 0;
    for (const auto& r : kUnitRows) {
        auto* label = Control<QLabel>(r.label, r.key);
        auto* list = Control<QComboBox>(r.list);
        m_units.push_back({list, r.type, r.codes});
        // Left column: length, level rate, temperature, volume; right: pressure and flow.
        const int col = r.type >= 4 ? 2 : 0;
        // Types 4 and 5 land in rows 0 and 1 of the right column and leave row untouched, so the
        // left column counts 0 to 3 on its own.
        const int at = r.type >= 4 ? r.type - 4 : row++;
        grid->addWidget(label, at, col);
        grid->addWidget(list, at, col + 1);
        // Only the four lists on the left bring up the second warning, and only while automatic
        // matching is ticked. Pressure and flow never touch the notice.
        if (r.type <= 3)
            hv::forms::OnClick(list, [this] {
                if (!chk_AutoMatchUnits->isChecked()) return;
                lbl_AutoMatchWarnig->setText(AppQ("APPID_APPSETTINGS_AUTOMATCHWARNING2"));
                lbl_AutoMatchWarnig->show();
                img_info->show();
            });
    }
    chk_AutoMatchUnits = Control<QCheckBox>("chk_AutoMatchUnits", "APPID_APPSETTINGS_AUTOMATCH");
    auto* defaults = Control<QPushButton>("cmd_DefaultMeasUnits", "APPID_COMMON_CMDDEFAULT");
    lbl_AutoMatchWarnig = Control<QLabel>("lbl_AutoMatchWarnig");
    lbl_AutoMatchWarnig->setWordWrap(true);
    img_info = Control<QLabel>("img_info");
    img_info->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    grid->addWidget(chk_AutoMatchUnits, 4, 0, 1, 2);
    grid->addWidget(defaults, 4, 3);
    grid->addWidget(img_info, 5, 0);
    grid->addWidget(lbl_AutoMatchWarnig, 5, 1, 1, 3);
    hv::forms::OnClick(chk_AutoMatchUnits, [this] {
        const bool on = chk_AutoMatchUnits->isChecked();
        // The text is renewed on each switch-on because a unit list may have replaced it with the
        // other warning. When switching off, the label is hidden and its text no longer matters.
        if (on) lbl_AutoMatchWarnig->setText(AppQ("APPID_APPSETTINGS_AUTOMATCHWARNING"));
        lbl_AutoMatchWarnig->setVisible(on);
        img_info->setVisible(on);
    });
    // Changes the controls only; the settings follow with Apply or OK. The unit system is compared
    // in lower case, so "Metric" counts as metric and picks code 1 for length, while another value
    // picks 6.
    connect(defaults, &QPushButton::clicked, this, [this] {
        const bool metric = hv::forms::LCase(Settings().UnitSystem()) == "metric";
        for (std::size_t i = 0; i < m_units.size(); ++i)
            s_SetUnitSelection(m_units[i].box, metric ? kUnitRows[i].metric : kUnitRows[i].other);
        chk_AutoMatchUnits->setChecked(true);
    });
    (new QVBoxLayout(page))->addWidget(frame);
    return page;
}

// Makes one box per row of kViewRows and keeps it in m_view at the same index, which loading and
// storing use to find the accessors.
QWidget* Frm_AppSettings::BuildViewTab() {
    auto* page = new QWidget;
    auto* frame = Control<QGroupBox>("Fm_ViewOptions",
                                     "APPID_FRMAPPSETTINGS_TABFILEVIEWOPTIOPNS_FMVIEWOPTIONS");
    auto* col = new QVBoxLayout(frame);
    for (const auto& r : kViewRows) {
        auto* box = Control<QCheckBox>(r.name, r.key);
        m_view.push_back({box, r.def});
        col->addWidget(box);
    }
    // These two boxes are made by the loop like the others and then looked up by name. Their rows
    // must therefore stay in kViewRows under exactly these names, as the pointers are used on
    // loading and storing.
    chk_PresentLiveVal = findChild<QCheckBox*>("chk_PresentLiveVal");
    chk_OpenCheckDiagnosticsAfterConnect =
        findChild<QCheckBox*>("chk_OpenCheckDiagnosticsAfterConnect");
    // Switching live values off also clears the dependent box. Switching them on again only
    // enables it; the earlier tick is not brought back.
    hv::forms::OnClick(chk_PresentLiveVal, [this] {
        const bool on = chk_PresentLiveVal->isChecked();
        chk_OpenCheckDiagnosticsAfterConnect->setEnabled(on);
        if (!on) chk_OpenCheckDiagnosticsAfterConnect->setChecked(false);
    });
    auto* defaults = Control<QPushButton>("cmd_DefaultViewOptions", "APPID_COMMON_CMDDEFAULT");
    col->addWidget(defaults);
    connect(defaults, &QPushButton::clicked, this, [this] {
        for (auto& v : m_view) v.box->setChecked(v.def);
    });
    (new QVBoxLayout(page))->addWidget(frame);
    return page;
}

QWidget* Frm_AppSettings::BuildFileTab() {
    auto* page = new QWidget;
    auto* frame = Control<QGroupBox>("Fm_Archive", "APPID_FRMAPPSETTINGS_TABFILEOPTIONS_FMARCHIVE");
    auto* grid = new QGridLayout(frame);
    auto* label = Control<QLabel>("lbl_NumberOfFrames",
                                  "APPID_FRMAPPSETTINGS_TABFILEOPTIONS_LBLNUMBEROFFRAMES");
    txt_NumberOfFrames = Control<QLineEdit>("txt_NumberOfFrames");
    auto* ud = Control<QWidget>("UD_NumberOfFrames");
    auto* up = new QToolButton(ud);
    up->setObjectName("UpButton");
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(ud);
    down->setObjectName("DownButton");
    down->setArrowType(Qt::DownArrow);
    auto* arrows = new QVBoxLayout(ud);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->addWidget(up);
    arrows->addWidget(down);
    // The arrows change only the text through Step; the number is checked again when the tab is
    // stored.
    connect(up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
    chk_IncludeRegisterLog = Control<QCheckBox>(
        "chk_IncludeRegisterLog", "APPID_FRMAPPSETTINGS_TABFILEOPTIONS_CHKINCLUDEREGISTERLOG");
    auto* defaults = Control<QPushButton>("cmd_DefaultFileOptions", "APPID_COMMON_CMDDEFAULT");
    connect(defaults, &QPushButton::clicked, this, [this] {
        txt_NumberOfFrames->setText("3");
        chk_IncludeRegisterLog->setChecked(true);
    });
    grid->addWidget(label, 0, 0);
    grid->addWidget(txt_NumberOfFrames, 0, 1);
    grid->addWidget(ud, 0, 2);
    grid->addWidget(chk_IncludeRegisterLog, 1, 0, 1, 3);
    grid->addWidget(defaults, 2, 2);
    (new QVBoxLayout(page))->addWidget(frame);
    return page;
}

// Moves the number by one within 1 to 10, testing the old value before adding: 9 goes up to 10 and
// 10 stays, 2 goes down to 1 and 1 stays. Text that is no number becomes 0, from where up leads to
// 1 and down does nothing.
void Frm_AppSettings::Step(int delta) {
    const QString text = txt_NumberOfFrames->text();
    if (!hv::forms::IsNumeric(S(text))) {
        txt_NumberOfFrames->setText("0");
        return;
    }
    // The result of CDbl is dereferenced directly, which relies on the IsNumeric test above having
    // passed.
    const double v = *hv::forms::CDbl(S(text));
    if ((delta > 0 && v < 10) || (delta < 0 && v > 1))
        txt_NumberOfFrames->setText(QString::number(v + delta, 'g', 15));
}

QWidget* Frm_AppSettings::BuildLanguageTab() {
    auto* page = new QWidget;
    auto* frame = Control<QGroupBox>("Fm_Language", "APPID_FRMAPPSETTINGS_LANGUAGE");
    auto* grid = new QGridLayout(frame);
    grid->addWidget(
        Control<QLabel>("Lbl_SelectLang", "APPID_FRMAPPSETTINGS_TABLANGUAGE_LBLSELECTLANGUAGE"), 0,
        0);
    Lst_Language = Control<QListWidget>("Lst_Language");
    grid->addWidget(Lst_Language, 1, 0, 1, 2);
    grid->addWidget(
        Control<QLabel>("Lbl_CurrLanguage", "APPID_FRMAPPSETTINGS_TABLANGUAGE_LBLCURRENTLANGUAGE"),
        2, 0);
    Txt_CurrLanguage = Control<QLineEdit>("Txt_CurrLanguage");
    // Displays the language in use and takes no input. It is refreshed on loading and after a
    // different language has been stored; selecting an entry in the list doesn't change it.
    Txt_CurrLanguage->setReadOnly(true);
    Txt_CurrLanguage->setBackgroundRole(QPalette::Button);
    grid->addWidget(Txt_CurrLanguage, 2, 1);
    (new QVBoxLayout(page))->addWidget(frame);
    return page;
}

// Fills m_folders in the order of kPathRows, which the positions in kPathStoreOrder depend on.
QWidget* Frm_AppSettings::BuildPathsTab() {
    auto* page = new QWidget;
    auto* frame = Control<QGroupBox>("Fm_Paths", "APPID_COMMON_TABFILEPATHS");
    auto* grid = new QGridLayout(frame);
    int row = 0;
    for (const auto& r : kPathRows) {
        auto* text = Control<QLineEdit>(r.text);
        auto* button = Control<QPushButton>(r.button);
        button->setText("...");
        m_folders.push_back({text, button, r.fileType, r.captionKey, r.kind});
        grid->addWidget(Control<QLabel>(r.label, r.labelKey), row, 0);
        grid->addWidget(text, row, 1);
        grid->addWidget(button, row, 2);
        ++row;
    }
    // Each handler captures its own copy of the row, control pointers included, so it doesn't
    // depend on where the vector keeps its elements.
    for (const auto& f : m_folders)
        connect(f.button, &QPushButton::clicked, this, [this, f] { Browse(f); });
    (new QVBoxLayout(page))->addWidget(frame);
    return page;
}

// Works in one of two ways. Without SelectFolder, Frm_SelectDir gets this form as owner plus the
// row's kind and caption, and no result is read back here. With it, the function is given a start
// folder and its answer goes into the text field.
void Frm_AppSettings::Browse(const FolderRow& row) {
    if (!SelectFolder) {
        Frm_SelectDir dir(this);
        dir.Init(row.kind, AppQ(row.captionKey));
        dir.exec();
        return;
    }
    QString start = row.text->text();
    // The start folder falls back in steps: the text in the field, then the stored folder of this
    // type, then the program folder. A half-typed path thus leads to the stored one if that
    // exists.
    if (!FolderExists(start)) start = Q(Settings().fc_GetFilePath(row.fileType));
    if (!FolderExists(start)) start = Q(hv::ProgramDir().string());
    const QString chosen = SelectFolder(start, AppQ(row.captionKey));
    if (!chosen.isEmpty()) row.text->setText(chosen);
}

// Searches by item data and not by position: in the temperature list, code 16 is found at index 1.
// A code that isn't offered leaves the selection as it was.
void Frm_AppSettings::s_SetUnitSelection(QComboBox* list, int code) {
    const int at = list->findData(code);
    if (at >= 0) list->setCurrentIndex(at);
}

// Overwrites each control with the stored value. Lists are cleared before filling, so a repeated
// call doesn't double their entries.
void Frm_AppSettings::s_LoadLocalAppData() {
    auto& s = Settings();
    for (const auto& f : m_folders) f.text->setText(Q(s.fc_GetFilePath(f.fileType)));
    Lst_Language->clear();
    // The settings number their languages from 1, so the count itself is a valid index.
    for (std::int16_t i = 1; i <= s.LanguageCount(); ++i) Lst_Language->addItem(Q(s.Languages(i)));
    // No language is preselected. Storing the language tab then does nothing until the user picks
    // an entry.
    Lst_Language->setCurrentRow(-1);
    Txt_CurrLanguage->setText(Q(s.Language()));
    for (auto& u : m_units) {
        u.box->clear();
        for (int code : u.codes) u.box->addItem(AppQ(fc_GetUnitCaptionID(code)), code);
        // Adding to an empty combo box makes its first entry current. Going back to -1 keeps a
        // stored code that isn't offered from showing up as the first unit and being stored in its
        // place.
        u.box->setCurrentIndex(-1);
        s_SetUnitSelection(u.box, s.fl_GetUnits(u.type));
    }
    chk_AutoMatchUnits->setChecked(s.AutoMatchUnits());
    txt_NumberOfFrames->setText(QString::number(s.NumberOfFrames()));
    chk_IncludeRegisterLog->setChecked(s.IncludeRegisterLog());
    // Calls the getter through its member pointer; m_view[i] and kViewRows[i] must describe the
    // same box.
    for (std::size_t i = 0; i < m_view.size(); ++i)
        m_view[i].box->setChecked((s.*kViewRows[i].get)());
}

// Blocks until the box is closed. The icon travels as a plain int holding a QMessageBox::Icon
// value, which lets the header do without QMessageBox.
void Frm_AppSettings::ShowMessage(const char* key, int icon, const QString& title) {
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), title, AppQ(key), QMessageBox::Ok, this);
    box.setObjectName("PreferencesMessage");
    box.exec();
}

// Copies one tab from the controls into the settings object in memory; writing is left to
// StoreAndWrite. A number outside 0 to 4 stores nothing.
void Frm_AppSettings::s_StoreAppTabData(int tab) {
    auto& s = Settings();
    m_folderCount = 0;
    switch (tab) {
        case 0:
            // A list without a selection is skipped, so its stored unit stays as it is.
            for (const auto& u : m_units)
                if (u.box->currentIndex() >= 0) s.s_SetUnits(u.type, u.box->currentData().toInt());
            s.AutoMatchUnits(chk_AutoMatchUnits->isChecked());
            // Raised once, after the units and the matching option are all set, so a listener
            // reading the settings finds the complete new set.
            s.s_RaiseEventOutputUnitChange();
            break;
        case 1: {
            // Must be compared before the loop below, which overwrites the stored value;
            // afterwards both sides would be equal and the signal would never be sent.
            const bool liveChanges = s.PresentLiveValues() != chk_PresentLiveVal->isChecked();
            for (std::size_t i = 0; i < m_view.size(); ++i)
                (s.*kViewRows[i].set)(m_view[i].box->isChecked());
            if (liveChanges) emit LiveValuesChanged();
            break;
        }
        case 2: {
            const std::string text = S(txt_NumberOfFrames->text());
            const QString title = AppQ("APPID_COMMON_APPSETTINGS");
            // Accepts whole numbers only: "5" passes, while "5.0" and "5,0" are refused for their
            // point or comma.
            if (!gfv_IsValidNumber(text) || text.find_first_of(".,") != std::string::npos) {
                ShowMessage("APPID_FRMAPPSETTINGS_NUMBEROFFRAMESINVALID", QMessageBox::Critical,
                            title);
            } else {
                const double n = *hv::forms::CDbl(text);
                // The range check also guarantees that the cast to 16 bits below keeps the value.
                // 1 and 10 are accepted, 0 and 11 are not.
                if (n < 1 || n > 10)
                    ShowMessage("APPID_FRMAPPSETTINGS_NUMBEROFFRAMESINVALIDRANGE",
                                QMessageBox::Critical, title);
                else
                    s.NumberOfFrames(static_cast<std::int16_t>(n));
            }
            // Runs whatever became of the number: a refused one leaves the stored count alone, and
            // this option is stored all the same.
            s.IncludeRegisterLog(chk_IncludeRegisterLog->isChecked());
            emit MainCaptionChanged();
            break;
        }
        case 3: {
            const QListWidgetItem* item = Lst_Language->currentItem();
            // Leaves early when nothing is selected or the language is the present one, so the
            // language object is rebuilt only for a real change.
            if (!item || S(item->text()) == s.Language()) break;
            s.Language(S(item->text()));
            // The new language is already in the settings at this point. Resetting first destroys
            // the old object before the new one is constructed; assignment alone would have both
            // alive for a moment.
            Ctx().o_Language.reset();
            Ctx().o_Language = std::make_unique<cls_Language>();
            Txt_CurrLanguage->setText(Q(s.Language()));
            ShowMessage("APPID_FRMAPPSETTINGS_MSG_CHANGELANGUAGE", QMessageBox::Information,
                        Q(Ctx().ProgramTitle));
            break;
        }
        case 4:
            // A folder that doesn't exist is passed over and keeps its stored path, without
            // stopping the others.
            for (int i : kPathStoreOrder) {
                const QString path = m_folders[static_cast<std::size_t>(i)].text->text();
                if (!FolderExists(path)) continue;
                s.fl_SetFilePath(m_folders[static_cast<std::size_t>(i)].fileType, S(path));
                ++m_folderCount;
            }
            // One message covers all refused folders. With a single bad path, four are stored, the
            // count is 4 and the message appears once.
            if (m_folderCount < 5)
                ShowMessage("APPID_FRMAPPSETTINGS_MSGFILEPATHINVALID", QMessageBox::Critical,
                            AppQ("APPID_COMMON_APPSETTINGS"));
            break;
        default:
            break;
    }
}

// Stores the given tabs in order, then writes the settings once for all of them. An exception
// skips the remaining tabs, the write and the information signal, and proc names the button
// handler in the report.
void Frm_AppSettings::StoreAndWrite(const std::vector<int>& tabs, const char* proc) {
    try {
        for (int t : tabs) s_StoreAppTabData(t);
        Settings().fl_WriteAppSettings("");
        emit InfoMessage(AppQ("APPID_INFOSTR_APP_PREF_CHANGED"));
    } catch (const std::exception& e) {
        gs_ReportException(e, S(objectName()), proc, false);
    }
}

// Limits keyboard focus to the tab on display and the four dialog buttons. It first takes focus
// from the controls on all pages, then gives it back along one chain, so it has to run again at
// each tab change.
void Frm_AppSettings::s_SetTabOrder() {
    static const char* const kPrefixes[] = {"txt", "cbo", "ctx", "opt", "chk",
                                            "cmd", "pic", "grd", "lst"};
    // Names are compared in lower case, so "Chk_CommLog" and "Cmd_Ok" match their prefixes as
    // well.
    for (QWidget* w : findChildren<QWidget*>()) {
        const QString name = w->objectName().toLower();
        for (const char* p : kPrefixes)
            if (name.startsWith(p)) w->setFocusPolicy(Qt::NoFocus);
    }
    // One list per tab number, in the order the Tab key visits. It differs from the layout on the
    // units page, where volume comes before temperature. A name that matches no control is
    // skipped.
    static const std::vector<std::vector<const char*>> kOrder = {
        {"cbo_LengthUnit", "cbo_LevelRateUnit", "cbo_VolumeUnit", "cbo_TempUnit", "cbo_Pressure",
         "cbo_VolumetricFlow", "chk_AutoMatchUnits", "cmd_DefaultMeasUnits"},
        {"chk_SelectCommProtOnStartup", "chk_AutoSearchOnStartup", "Chk_CommLog",
         "chk_MessageAfterSearch", "chk_CheckFFModeOnConnectDisconnect",
         "chk_ShowGuidedSetupAfterConnect", "chk_PresentLiveVal",
         "chk_OpenCheckDiagnosticsAfterConnect", "chk_ShowConfigReport", "chk_OpenLearnDialog",
         "chk_AutoRenameDependingOnTag", "chk_CheckUntitledDevicesOnShutdown",
         "cmd_DefaultViewOptions"},
        {"txt_NumberOfFrames", "chk_IncludeRegisterLog", "cmd_DefaultFileOptions"},
        {"Lst_Language"},
        {"Txt_Backup", "Cmd_Backup", "Txt_LogFiles", "Cmd_LogFiles", "Txt_SpectraPlot",
         "Cmd_SpectraPlot", "Txt_CommLog", "Cmd_CommLog", "Txt_Archive", "cmd_Archive"},
    };
    std::vector<QWidget*> chain{Tab_Settings};
    // currentIndex() is -1 when there is no current tab, which would be no valid index into
    // kOrder.
    const int tab = std::max(0, Tab_Settings->currentIndex());
    for (const char* name : kOrder[static_cast<std::size_t>(tab)])
        if (auto* w = findChild<QWidget*>(name)) chain.push_back(w);
    for (const char* name : {"Cmd_Ok", "Cmd_Cancel", "Cmd_Apply", "Cmd_Help"})
        if (auto* w = findChild<QWidget*>(name)) chain.push_back(w);
    // setTabOrder links two neighbours at a time, so the first element, the tab bar's widget, only
    // gets its focus policy.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        chain[i]->setFocusPolicy(Qt::StrongFocus);
        if (i) setTabOrder(chain[i - 1], chain[i]);
    }
}

// Both accept() and reject() end here, so the check applies to OK and Cancel alike. The base call
// comes first and closes the dialog before the message. The flag only requests the end of the
// program; frm_ProgressBarTimebased::Tick is one place that acts on it.
void Frm_AppSettings::done(int r) {
    FormDialog::done(r);
    if (!Ctx().gb_ConfigFolderExists) {
        ShowMessage("APPID_BASMOD1_MSGCLOSINGAPPLICATION", QMessageBox::Information,
                    AppQ("APPID_COMMON_APPSETTINGS"));
        Ctx().gb_EndProgram = true;
    }
}

}  // namespace gdx
