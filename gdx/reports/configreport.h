// Frm_ConfigReport: the parameters of a backup file that differ from its device description's
// defaults, with the backup's device information, in the user's output units; printable. The
// comparison is the communication client's, reached through the session. UI thread only.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "gdx/core/language.h"
#include "gdx/core/ui/commondialog.h"

class QLabel;
class QPagedPaintDevice;
class QPushButton;
class QTableWidget;

#pragma GCC visibility push(hidden)

namespace gdx {

class Frm_ConfigReport : public QWidget {
    Q_OBJECT
public:
    // With a backup path the report of it is built at once (after a backup, cmd_Open stays
    // disabled); without one the Open action asks for a file.
    explicit Frm_ConfigReport(std::string backUpCfgReport, QWidget* parent = nullptr);
    ~Frm_ConfigReport() override;

    QLabel* lbl_Instruct;
    QTableWidget* grd_ConfigReport;
    QPushButton *cmd_Open, *cmd_Print, *cmd_Help, *cmd_Close;
    CommonDialog dlg_FileNPrinter;

    // The backup on view; empty when none.
    std::string c_BackUpCfgReport;
    // The Open action ended without a report (cancel, missing file, error).
    bool b_CancelReport = false;
    bool ReportReady() const { return b_ReportReady; }

    void s_PrepareCfgReport(const std::string& c_BackupFilePath, bool b_AppChanged);
    void cmd_Open_Click();
    void cmd_Print_Click();
    // The report on a printer that is set up already.
    void s_PrintReport(QPagedPaintDevice& printer);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void s_Layout();
    void s_SetRow(int row, const std::string& c0, const std::string& c1, const std::string& c2,
                  bool heading);
    // Rows of one changed register from row r on; r ends on its last row (r - 1 when none).
    void s_WriteRegister(int& r, const std::string& name, const std::string& value,
                         const std::string& type, const std::string& unit);
    void s_EnsureRoom(int r);
    std::string RegisterText(const std::string& tag) const;
    void s_Unload();

    bool b_ReportReady = false;
    bool m_hart = false;  // the backup's device speaks HART
    bool m_unloaded = false;
    bool m_loading = false;
    std::unique_ptr<cls_Language> o_ReportLanguage;
    int m_unitsHandler = -1;
};

}  // namespace gdx

#pragma GCC visibility pop
