// crashcatch: the crash reporter that the servers start on a fault.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/win/paths.h"
#include "tools/crashcatch/crash_dialog.h"
#include "tools/crashcatch/crashcatch.h"

namespace {

using hv::crashcatch::BoxIcon;

// Without a user the texts go to standard error; a question is answered No, so that
// nothing changes unasked, and the crash dialog is left out.
class ConsoleUi : public hv::crashcatch::Ui {
public:
    void MessageBox(const std::string& text, const std::string& title, BoxIcon) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
    bool AskYesNo(const std::string& text, const std::string& title) override {
        std::fprintf(stderr, "%s: %s (answered No: no display)\n", title.c_str(), text.c_str());
        return false;
    }
    void CrashDialog(const std::string&, const std::string&, const std::string&, int) override {}
};

class WindowUi : public hv::crashcatch::Ui {
public:
    void MessageBox(const std::string& text, const std::string& title, BoxIcon icon) override {
        QMessageBox box(
            icon == BoxIcon::information ? QMessageBox::Information : QMessageBox::Warning,
            QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
        box.exec();
    }
    bool AskYesNo(const std::string& text, const std::string& title) override {
        // No by default: a question here changes what happens on the system's next fault.
        return QMessageBox::question(
                   nullptr, QString::fromStdString(title), QString::fromStdString(text),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    }
    void CrashDialog(const std::string& title, const std::string& heading, const std::string& body,
                     int timeout) override {
        hv::crashcatch::CMainDlg dlg(QString::fromStdString(title), QString::fromStdString(heading),
                                     QString::fromStdString(body), timeout,
                                     QApplication::activeWindow());
        dlg.exec();
    }
};

// A user who can answer a box: a display, or a window system of Qt's own that draws on one.
// Offscreen (a service, a test) nobody sees a box, and one would wait for good.
bool HasUser() {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa && (std::strncmp(qpa, "offscreen", 9) == 0 || std::strncmp(qpa, "minimal", 7) == 0))
        return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || qpa;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string line = hv::crashcatch::JoinArguments(argc, argv);
    char path[4096] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    if (!HasUser()) {
        ConsoleUi ui;
        return hv::crashcatch::RunCrashCatch(line, path, ui);
    }
    QApplication app(argc, argv);
    WindowUi ui;
    return hv::crashcatch::RunCrashCatch(line, path, ui);
}
