// Program start: the splash window with its one progress line, the lock that refuses a second
// running copy, and Main's steps up to the message loop, which loads the main window.
#pragma once

#include <QDialog>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>

class QLabel;

// Hidden like the device model's types it holds.
#pragma GCC visibility push(hidden)

namespace gdx {

class Mdi_GDX;

class Frm_GDXSplash : public QDialog {
    Q_OBJECT
public:
    explicit Frm_GDXSplash(QWidget* parent = nullptr);
    // The progress line: the text and "...", shown at once.
    void s_AddLoadEvent(const std::string& c_Event);
    // "Done", then the splash closes and deletes itself.
    void s_CloseSplashScreen();
    QString LoadEvent() const;

signals:
    // The splash timer fired: the main window is to be loaded.
    void LoadMainWindow();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QLabel* lbl_LoadEvent;
    QTimer TimSplash;
    bool m_activated = false;
};

// A lock file in the root's run folder, held for the life of the object: a second holder of
// the same file is refused while the first lives (also across processes).
class SingleCopyLock {
public:
    explicit SingleCopyLock(const std::filesystem::path& file);
    ~SingleCopyLock();
    SingleCopyLock(const SingleCopyLock&) = delete;
    SingleCopyLock& operator=(const SingleCopyLock&) = delete;
    // True unless another copy holds it.
    bool Held() const { return m_fd >= 0 || m_unlockable; }

private:
    int m_fd = -1;
    bool m_unlockable = false;  // no lock file can be made or opened here
};

// The running program: Main's steps, then the splash loads the main window from the message
// loop.
class GdxProgram : public QObject {
    Q_OBJECT
public:
    GdxProgram();
    ~GdxProgram() override;
    // Main: false when the program ends at once (restart missing, second copy, preferences
    // closed while the configuration folder is missing).
    bool Main();
    Frm_GDXSplash* Splash() const { return m_splash; }
    Mdi_GDX* MainWindow() const { return m_mdi.get(); }
    // LoadGDXMDI: the main window loaded, then shown.
    void LoadGDXMDI();

signals:
    void Ended();

private:
    std::unique_ptr<SingleCopyLock> m_lock;
    Frm_GDXSplash* m_splash = nullptr;
    std::unique_ptr<Mdi_GDX> m_mdi;
};

// The installer's mark that the computer was restarted after installation; set by the
// staging step ("gdx regserver").
bool fb_IsRestarted();
void SetRestartedMark();
// ---- the installer's machine settings, written by the staging step (installer.cpp): gdx's
// own, and the product bit and folders that the tools beside gdx and the chart look for ----
void WriteInstallerSettings();

}  // namespace gdx

#pragma GCC visibility pop
