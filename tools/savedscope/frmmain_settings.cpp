// frmMain's stored settings, the .bak association, the export as a configuration file, and
// modGlobal's start of the program.
#include <QApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

#include "platform/forms/placement.h"
#include "platform/forms/vb.h"
#include "platform/win/paths.h"
#include "tools/common/errhandler.h"
#include "tools/common/registry.h"
#include "tools/savedscope/frmmain.h"
#include "tools/savedscope/texts.h"

namespace savedscope {

namespace {

using hv::tools::clsRegistry;
using hv::tools::IsEmpty;
using hv::tools::RegVariant;

const char* const kSettingsKey = "Software\\Orvik\\savedscope\\Settings";
const char* const kGdxKey = "Software\\Orvik\\Gdx";
const char* const kSharedKey = "Software\\Orvik\\Holvista\\Shared";
const char* const kBakClass = "Veltrane.QuorvelBakFile";
// In twips, used for a column that has no stored width.
constexpr int kDefaultColumnWidths[kColumns] = {750, 3000, 1500, 525, 1500, 1500, 1500, 1500, 1500};

// A stored number: a REG_DWORD, or a text that reads as one; nothing when absent.
std::optional<std::int32_t> Number(const RegVariant& v) {
    // An absent value gives nothing, so the caller can keep its default, while a text that is no
    // number or a value of another kind throws error 13. The text "2" gives 2, just like a stored
    // number 2.
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (const auto* i = std::get_if<std::int16_t>(&v)) return *i;
    if (const auto* s = std::get_if<std::string>(&v)) {
        const auto d = hv::forms::CDbl(*s);
        const auto n = d ? hv::forms::CLng(*d) : std::nullopt;
        if (!n) throw RunTimeError(13, "savedscope", texts::kTypeMismatch);
        return *n;
    }
    if (IsEmpty(v)) return std::nullopt;
    throw RunTimeError(13, "savedscope", texts::kTypeMismatch);
}

// Unlike Number, this never raises a type error: a value that is not a text reads as empty.
QString Text(const RegVariant& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return QString::fromStdString(*s);
    return {};
}

// The name and type set here stay on r. Code that reads a text through the same object afterwards
// has to set both again, as GetRegistrySettings does for BakPath.
std::optional<std::int32_t> ReadNumber(clsRegistry& r, const std::string& name) {
    r.ValueKey(name);
    r.ValueType(REG_DWORD);
    return Number(r.Value());
}

void WriteNumber(clsRegistry& r, const std::string& name, std::int32_t value) {
    r.ValueKey(name);
    r.ValueType(REG_DWORD);
    r.Value(value);
}

// InstallDirPath of the configuration program, or an empty text.
QString Join(const QString& folder, const char* name) {
    return QString::fromStdString(hv::JoinPath(folder.toStdString(), name));
}

// Empty when the key is missing and also when the value is absent or not a text; callers treat
// these cases alike.
QString InstallDir() {
    clsRegistry r;
    r.ClassKey(HKEY_LOCAL_MACHINE);
    r.SectionKey(kGdxKey);
    if (!r.KeyExists()) return {};
    r.ValueKey("InstallDirPath");
    r.ValueType(REG_SZ);
    return Text(r.Value());
}

}  // namespace

bool ConfigurationProgramInstalled() {
    clsRegistry r;
    r.ClassKey(HKEY_LOCAL_MACHINE);
    r.SectionKey("Software\\Orvik");
    if (!r.KeyExists()) return false;
    const auto products = ReadNumber(r, "InstalledProducts");
    // Bit 0 of the number decides: 3 counts as installed, 2 does not, and neither does an absent
    // value. A value that cannot be read as a number throws, which Main catches.
    return products && (*products & 1) != 0;
}

// One try covers all the steps, so an error ends the reading there: a malformed column width, for
// instance, leaves the window's place, the paths and the View marks as they were.
void frmMain::GetRegistrySettings() {
    try {
        clsRegistry r;
        r.ClassKey(HKEY_CURRENT_USER);
        r.SectionKey(kSettingsKey);
        // A missing key means that no settings were stored for this user yet. The key is created
        // before the question, so the next start finds it and does not ask again, whatever the
        // answer was.
        if (!r.KeyExists()) {
            r.CreateKey();
            if (!IsBakAssociated()) {
                const auto answer = QMessageBox::question(
                    this, AppTitle(), texts::kNoAssociation1 + AppTitle() + texts::kNoAssociation2,
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
                if (answer == QMessageBox::Yes) AssociationQuestion();
            }
        }
        for (int c = 0; c < kColumns; ++c) {
            // The default goes in first, so a column without a stored width gets it even if the
            // grid had another width before.
            gridBakFile->setColumnWidth(c, Px(kDefaultColumnWidths[c]));
            if (const auto w = ReadNumber(r, "ColWidth" + std::to_string(c)))
                gridBakFile->setColumnWidth(c, Px(*w));
        }
        const auto state = ReadNumber(r, "AppWindowState");
        // Starts from the present geometry, so a missing value leaves that side as it is. Moving
        // the top or left keeps the size set just before.
        QRect bounds = geometry();
        if (const auto h = ReadNumber(r, "AppHeight")) bounds.setHeight(Px(*h));
        if (const auto w = ReadNumber(r, "AppWidth")) bounds.setWidth(Px(*w));
        if (const auto t = ReadNumber(r, "AppTop")) bounds.moveTop(Px(*t));
        if (const auto l = ReadNumber(r, "AppLeft")) bounds.moveLeft(Px(*l));
        setGeometry(bounds);
        // 2 is what PutRegistrySettings writes for a maximized window. Maximizing comes after
        // setGeometry, so that the stored bounds are the ones the window returns to when restored.
        if (state && *state == 2) setWindowState(windowState() | Qt::WindowMaximized);

        m_strBakPath.clear();
        r.ValueKey("BakPath");
        r.ValueType(REG_SZ);
        const RegVariant bak = r.Value();
        const QString installDir = InstallDir();
        // A stored path wins; the Backup folder below the installation is the fallback. With
        // neither, the path stays empty.
        if (!IsEmpty(bak))
            m_strBakPath = Text(bak);
        else if (!installDir.isEmpty())
            m_strBakPath = Join(installDir, "Backup");
        // Derived anew on each call and not written by PutRegistrySettings. When it is empty,
        // mnuToolsExportCfg_Click refuses to export.
        m_strCfgPath = installDir.isEmpty() ? QString() : Join(installDir, "Config");

        const auto byDefault = ReadNumber(r, "ShowDiffRowsDefault");
        // A stored 1 ticks the item; an absent value or any other number clears it.
        mnuViewShowDiffDefault->setChecked(byDefault && *byDefault == 1);
        const auto byCompare = ReadNumber(r, "ShowDiffRowsCompare");
        mnuViewShowDiffCompare->setChecked(byCompare && *byCompare == 1);
        GetViewMode();

        clsRegistry shared;
        shared.ClassKey(HKEY_LOCAL_MACHINE);
        shared.SectionKey(kSharedKey);
        // Cleared first, so a missing key leaves an empty folder and not an earlier one.
        m_strIniFolder.clear();
        if (shared.KeyExists()) {
            shared.ValueType(REG_SZ);
            m_strIniFolder = Text(shared.Value());
        }
    } catch (const std::exception& e) {
        ReportTrapped(objectName(), "GetRegistrySettings", e);
    }
}

// Values are written one by one, so an error part of the way leaves the earlier ones stored and
// the later ones unchanged.
void frmMain::PutRegistrySettings() {
    try {
        clsRegistry r;
        r.ClassKey(HKEY_CURRENT_USER);
        r.SectionKey(kSettingsKey);
        if (!r.KeyExists()) r.CreateKey();
        // Stored in twips, the unit that GetRegistrySettings converts back with Px.
        for (int c = 0; c < kColumns; ++c)
            WriteNumber(r, "ColWidth" + std::to_string(c), Tw(gridBakFile->columnWidth(c)));
        // A minimized window keeps the state stored earlier, so the next start does not depend on
        // it.
        if (!isMinimized()) WriteNumber(r, "AppWindowState", isMaximized() ? 2 : 0);
        // The bounds of a maximized or minimized window are not its normal ones. Skipping them
        // keeps the last normal size: closing maximized stores state 2 beside the older bounds,
        // and the next start uses both.
        if (!isMinimized() && !isMaximized()) {
            const QRect g = geometry();
            WriteNumber(r, "AppHeight", Tw(g.height()));
            WriteNumber(r, "AppWidth", Tw(g.width()));
            WriteNumber(r, "AppTop", Tw(g.top()));
            WriteNumber(r, "AppLeft", Tw(g.left()));
        }
        // An empty path is not written, which leaves a stored one alone and otherwise lets the
        // installation's Backup folder serve as the default next time.
        if (!m_strBakPath.isEmpty()) {
            r.ValueKey("BakPath");
            r.ValueType(REG_SZ);
            r.Value(m_strBakPath.toStdString());
        }
        WriteNumber(r, "ShowDiffRowsDefault", mnuViewShowDiffDefault->isChecked() ? 1 : 0);
        WriteNumber(r, "ShowDiffRowsCompare", mnuViewShowDiffCompare->isChecked() ? 1 : 0);
    } catch (const std::exception& e) {
        ReportTrapped(objectName(), "PutRegistrySettings", e);
    }
}

bool frmMain::IsBakAssociated() {
    try {
        clsRegistry r;
        r.ClassKey(HKEY_CLASSES_ROOT);
        r.SectionKey(".bak");
        if (!r.KeyExists()) return false;
        r.ValueType(REG_SZ);
        // Any text that is not empty counts, whichever program it belongs to. True therefore does
        // not mean that .bak files open with this program.
        return !Text(r.Value()).isEmpty();
    } catch (const std::exception& e) {
        // A RunTimeError has its own description, which is preferred to what(). After the report
        // the answer is false, so callers go on as if there were no association.
        const auto* rt = dynamic_cast<const RunTimeError*>(&e);
        hv::tools::HandleError("modGlobal", "IsBakAssociated", rt ? rt->description : e.what(), 0);
        return false;
    }
}

// An error has already been reported when false comes back; AssociationQuestion then adds its own
// warning.
bool frmMain::AssociateBakWithEXE() {
    try {
        clsRegistry r;
        r.CreateEXEAssociation(hv::tools::ProgramPath(), kBakClass, texts::kBakFileDescription,
                               "bak", texts::kOpenVerb, false, texts::kPrintVerb, false,
                               texts::kNewVerb, false, "", -1);
        return true;
    } catch (const std::exception& e) {
        ReportTrapped("modGlobal", "AssociateBakWithEXE", e);
        return false;
    }
}

// Asks nothing itself: both callers have the user's Yes already, and this makes the association
// and shows how it went.
void frmMain::AssociationQuestion() {
    if (AssociateBakWithEXE())
        QMessageBox::information(this, AppTitle(), texts::kAssociated + AppTitle() + ".");
    else
        QMessageBox::warning(this, AppTitle(), texts::kNotAssociated + AppTitle() + ".");
}

void frmMain::mnuToolsAssociate_Click() {
    try {
        // An existing association may be another program's, so the question is worded differently
        // when there is one. Yes is the default button here, while the question at the first start
        // defaults to No.
        const QString question =
            IsBakAssociated() ? texts::kAssociateAnyway1 + AppTitle() + texts::kAssociateAnyway2
                              : texts::kAskAssociate + AppTitle() + "?";
        if (QMessageBox::question(this, AppTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::Yes) == QMessageBox::Yes)
            AssociationQuestion();
    } catch (const std::exception& e) {
        ReportTrapped(objectName(), "mnuToolsAssociate_Click", e);
    }
}

void frmMain::mnuToolsExportCfg_Click() {
    try {
        if (m_strCfgPath.isEmpty()) {
            QMessageBox::critical(this, AppTitle(), texts::kNoCfgPathKey);
            return;
        }
        // The folder is looked up without regard to case, but the box below names the path as
        // configured.
        const QString folder =
            QString::fromStdString(hv::ResolvePathNoCase(m_strCfgPath.toStdString()).string());
        if (!QFileInfo::exists(folder)) {
            QMessageBox::critical(this, AppTitle(),
                                  texts::kNoCfgPath1 + m_strCfgPath + texts::kNoCfgPath2);
            return;
        }
        // This check and the next one throw, so their messages go through ReportTrapped, while the
        // two path checks above show a box of their own.
        if (m_strCurrBakFile.isEmpty()) throw RunTimeError(-1, "savedscope", texts::kNoBakPath);
        // Row 4 must exist because its value is offered below as the device name.
        if (DataRows() < 4) throw RunTimeError(381, "savedscope", texts::kInvalidRow);
        bool ok = false;
        const QString name = QInputDialog::getText(this, AppTitle(), texts::kAskDeviceName,
                                                   QLineEdit::Normal, CellText(4, kColValue), &ok);
        // Cancelling and an empty name both end the export without a message.
        if (!ok || name.isEmpty()) return;
        if (hv::forms::IsNumeric(name.toStdString())) {
            QMessageBox::warning(this, AppTitle(), texts::kNumericName);
            return;
        }
        // For the name Unit7 the file looked for is Unit7.cfg in the folder. Anything but Yes,
        // closing the box included, leaves the existing file alone.
        if (QFileInfo::exists(folder + "/" + name + ".cfg") &&
            QMessageBox::warning(this, AppTitle(), texts::kOverwriteCfg,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                 QMessageBox::No) != QMessageBox::Yes)
            return;
        if (CreateCfgFile(name))
            QMessageBox::information(this, AppTitle(),
                                     texts::kCfgCreated1 + name + texts::kCfgCreated2);
        else
            QMessageBox::warning(this, AppTitle(), texts::kCfgFailed);
    } catch (const std::exception& e) {
        ReportTrapped(objectName(), "mnuToolsExportCfg_Click", e);
    }
}

// Returns true when nothing was thrown. The progress is reset before and after, on failure too,
// and an error is reported here before the caller shows its warning.
bool frmMain::CreateCfgFile(const QString& name) {
    ResetProgress();
    bool done = false;
    try {
        const QString folder =
            QString::fromStdString(hv::ResolvePathNoCase(m_strCfgPath.toStdString()).string());
        // The namespace has to be named: inside the class the plain name finds this method and
        // hides the free function. The export gets the backup's path, not the grid's text, and
        // calls back to move the progress.
        savedscope::CreateCfgFile(m_strCurrBakFile, folder, name, [this] { StepProgress(); });
        done = true;
    } catch (const std::exception& e) {
        ReportTrapped(objectName(), "CreateCfgFile", e);
    }
    ResetProgress();
    return done;
}

int Main(int argc, char** argv) {
    // Comes first because the message boxes below need an application object. It also takes the
    // options Qt knows out of argc and argv, so the loop further down does not see them.
    QApplication app(argc, argv);
    hv::tools::SetProgramTitle(AppTitle());
    hv::tools::InstallMessageBoxes();
    hv::forms::PlaceNewWindows();
    bool installed = false;
    // Checked before the window is built. A registry error and a missing installation both end
    // with exit code 1, the first with a report and the second with the request to install.
    try {
        installed = ConfigurationProgramInstalled();
    } catch (const std::exception& e) {
        ReportTrapped("modGlobal", "Main", e);
        return 1;
    }
    if (!installed) {
        QMessageBox::warning(nullptr, AppTitle(), texts::kInstallFirst);
        return 1;
    }
    QStringList words;
    // Joined again with single spaces, so a path with a space that arrives unquoted as two
    // arguments becomes one path. Without arguments the text is empty.
    for (int k = 1; k < argc; ++k) words << QString::fromLocal8Bit(argv[k]);
    frmMain window;
    // Loaded before show, so the window first appears with its settings applied.
    window.Form_Load(words.join(' '));
    window.show();
    return app.exec();
}

}  // namespace savedscope
