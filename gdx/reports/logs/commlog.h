// The communication log window: the lines one protocol server logs for its exchanges with the
// devices, shown live (at most about 1000), recorded into a ".log" file, saved, cleared, and a
// HART line decoded on a double-click.
#pragma once

#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QListWidget;
class QMenu;
class QToolButton;

namespace gdx::logs {

// The communication-quality indicator: the share of good responses among the recent ones.
class CommQualityIndicator : public QLabel {
    Q_OBJECT
public:
    explicit CommQualityIndicator(QWidget* parent = nullptr);
    void Response(bool good);
    std::int32_t Good() const { return m_good; }
    std::int32_t Bad() const { return m_bad; }

private:
    std::int32_t m_good = 0, m_bad = 0;
};

// A log file name: the file name cut before its first "." (a dot in a folder does not count)
// and ".log" appended. Folders are separated by "/" or "\".
std::string gfc_CommLogFileName(const std::string& chosen);

class frm_CommLog : public QWidget {
    Q_OBJECT
public:
    explicit frm_CommLog(QWidget* parent = nullptr);
    ~frm_CommLog() override;

    // One batch of log lines from the session's communication log.
    void s_WriteLog(const std::vector<std::string>& CommEvents);
    // The device archive: records the device's traffic into <folder>/<name>.log; the stop
    // ends the recording and closes the window.
    void StartAcrhiveLog(const std::string& c_FileNameNoExt, const std::string& c_FolderName);
    void StopArchiveLog();

    void Cmd_StartLog_Click();
    void Cmd_StopLog_Click();
    void Cmd_RecordLog_Click();
    void mnu_SaveAs_Click();
    void mnu_Clear_Click();
    void lst_CommLog_DblClick();

    bool LogRunning() const { return b_LogRunning; }
    bool RecordToFile() const { return b_RecordToFile; }
    const std::string& LogFileName() const { return c_LogFileName; }

    // Lines beyond this many drop the oldest, one per line that a batch adds.
    static constexpr int kMaxLines = 1000;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Form_Load();
    void Form_Unload();
    // The save dialog; empty when cancelled.
    // The file to record into, or to save the shown log as (`saving`); empty when cancelled.
    std::string ChooseLogFile(bool saving);
    void Start();
    bool Stop();
    void CloseRecordFile();
    void SetSaveAsEnabled(bool on);
    std::string SelectedProtocol() const;

    QComboBox* cbo_Protocol;
    QToolButton *Cmd_StartLog, *Cmd_StopLog, *Cmd_RecordLog;
    CommQualityIndicator* Cql_CommLog;
    QListWidget* lst_CommLog;
    QAction *Mnu_saveas, *Mnu_saveas1;
    QMenu* mnu_Commnlog;

    std::string c_Protocol, c_LogFileName, c_ArchiveFileName, c_ArchiveFolder;
    bool b_LogRunning = false, b_RecordToFile = false, b_ArchiveMode = false;
    bool m_unloaded = false;
    std::unique_ptr<std::ofstream> o_LogFile;
};

}  // namespace gdx::logs
