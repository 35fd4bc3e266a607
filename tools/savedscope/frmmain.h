// frmMain, savedscope's main window: a backup shown as a grid of registers with their
// descriptions, a compare file beside it, the View menu's row filter, the pop-up of
// bit-field and enumeration values, printing, the export as a configuration file and the
// user's stored settings. Every procedure that the tools trap reports through HandleError and
// leaves the window as it was. UI thread only.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <array>
#include <cstdint>
#include <memory>

#include "tools/common/twips.h"
#include "tools/savedscope/backup.h"
#include "tools/savedscope/regop.h"

namespace savedscope {

class frmAbout;

// The program's title, the caption of every box.
QString AppTitle();

using hv::tools::Px;
using hv::tools::Tw;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    // The start: caption, grid, settings, the command line's backup (may be empty).
    void Form_Load(const QString& commandLine);

    void mnuFileOpen_Click();
    void mnuFileCompare_Click();
    void ReadBakFile(const QString& path);
    void ReadCompareBakFile(const QString& path);

    void mnuViewShowAll_Click();
    void mnuViewShowDiffDefault_Click();
    void mnuViewShowDiffCompare_Click();
    std::int32_t GetViewMode();
    void ShowDiffRows(std::int32_t mode);

    void gridBakFile_MouseMove(int xTwips, int yTwips);

    void GetRegistrySettings();
    void PutRegistrySettings();
    void mnuToolsAssociate_Click();
    void mnuToolsExportCfg_Click();

    // Printing: the menu shows the printer dialog first, the button does not.
    void mnuPrint_Click();
    void cmdPrint_Click();
    // The printer the print command uses (tests point it at a PDF file).
    QPrinter& Printer() { return printer_; }

    void Form_Resize();
    void mnuHelpAbout_Click();
    void ExitProgram();

    // The controls and menu items, as the window names them.
    QTableWidget* gridBakFile = nullptr;
    QLabel *lblFilename = nullptr, *lblCompareFileName = nullptr, *lblRowsHidden = nullptr;
    QPlainTextEdit* txtTooltip = nullptr;
    QToolButton *cmdOpen = nullptr, *cmdPrint = nullptr;
    QPushButton* cmdClose = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QAction *mnuFileOpen = nullptr, *mnuFileCompare = nullptr, *mnuPrint = nullptr,
            *mnuFileExit = nullptr;
    QAction *mnuViewShowAll = nullptr, *mnuViewShowDiffDefault = nullptr,
            *mnuViewShowDiffCompare = nullptr;
    QAction *mnuToolsExportCfg = nullptr, *mnuToolsAssociate = nullptr;
    QAction* mnuHelpAbout = nullptr;

    // The window's state.
    QString m_strCurrBakFile, m_strIniFolder, m_strBakPath, m_strCfgPath;
    bool m_bCompareLoaded = false;
    std::int32_t m_lLineHeight = 0, m_lTipRow = -1, m_lTipCol = -1;
    bool m_bPrintNoDialog = false;
    std::array<std::int32_t, 11> m_lColX{};  // 1 to 10

    // Grid row n (1 from the first data row) as text, with its style, and whether it shows.
    QString CellText(int row, int column) const;
    // The name of an enumeration's entry that the cell holds the code of; empty for any other.
    QString EnumName(int row, int column) const;
    // A cell as the grid shows it: an enumeration's value as its name with the code after it,
    // a data type by its name.
    QString ShownText(int row, int column) const;
    int CellStyle(int row, int column) const;
    bool CellMarked(int row, int column) const;
    QTableWidgetItem* Item(int row, int column) const;
    int DataRows() const { return gridBakFile->rowCount(); }
    const RegOp& Tables() const { return tables_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildMenus();
    void BuildControls();
    void InitGrid();
    void ShowRows(const std::vector<GridRow>& rows);
    // Widens the value columns to what they show (a time stamp, a long entry name).
    void FitValueColumns();
    void FormatGridCell(int row, int column, int style, bool remove);
    void ResetProgress();
    void StepProgress();
    void SetCommandsEnabled(bool enabled);
    QString ChooseBackup();
    QString ChooseExistingBackup();
    Report ReportHere();
    bool IsBakAssociated();
    bool AssociateBakWithEXE();
    void AssociationQuestion();
    void PrintGrid();
    bool CreateCfgFile(const QString& name);

    RegOp tables_;
    std::vector<GridRow> rows_;  // what the grid shows, for compares and the export
    QPrinter printer_;
    std::unique_ptr<frmAbout> about_;
    bool exited_ = false;
    bool loading_ = false;
};

// A trapped error reported for the procedure of the window (or module) named.
void ReportTrapped(const QString& objectName, const char* procedure, const std::exception& e);

// modGlobal's Main: the installed-products check, then the window; the exit code.
int Main(int argc, char** argv);
bool ConfigurationProgramInstalled();

}  // namespace savedscope
