#include "gdx/shell/splash.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmapCache>
#include <QTimer>
#include <QVBoxLayout>

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <unistd.h>

#include "gdx/binding/controlprops.h"
#include "gdx/core/context.h"
#include "gdx/core/errorlog.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "gdx/core/msgtexts.h"
#include "gdx/core/regop.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "gdx/core/ui/preferences.h"
#include "gdx/shell/mdi_gdx.h"
#include "platform/forms/placement.h"
#include "platform/win/root.h"

namespace gdx {

Frm_GDXSplash::Frm_GDXSplash(QWidget* parent) : QDialog(parent) {
    setObjectName("Frm_GDXSplash");
    binding::Set(this, "Tag", "APPID_FRMGDXSPLASH");
    auto* layout = new QVBoxLayout(this);
    const std::pair<const char*, const char*> labels[] = {
        {"lbl_ProductName", "APPID_FRMGDXSPLASH_LBLPRODUCTNAME"},
        {"lbl_Platform", "APPID_FRMGDXSPLASH_LBLPLATFORM"},
        {"lbl_Version", "APPID_COMMON_LBLVERSION"},
        {"lbl_Warning", "APPID_FRMGDXSPLASH_LBLWARNING"},
        {"lbl_Copyright", "APPID_FRMGDXSPLASH_LBLCOPYRIGHT"}};
    for (const auto& [name, tag] : labels) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        binding::Set(l, "Tag", tag);
        layout->addWidget(l);
    }
    lbl_LoadEvent = new QLabel("Loading application...", this);
    lbl_LoadEvent->setObjectName("lbl_LoadEvent");
    layout->addWidget(lbl_LoadEvent);
    try {
        gs_LoadLanguageStrings(this);
        setWindowTitle("");
        auto* version = findChild<QLabel*>("lbl_Version");
        version->setText(AppQ("APPID_COMMON_LBLVERSION") + " " +
                         Q(Ctx().o_AppSettings ? Ctx().o_AppSettings->VersionQVLProduct() : ""));
    } catch (const std::exception& e) {
        gs_ReportException(e, "Frm_GDXSplash", "Form_Load", false);
    }
    TimSplash.setSingleShot(true);
    TimSplash.setInterval(50);
    connect(&TimSplash, &QTimer::timeout, this, [this] { emit LoadMainWindow(); });
}

void Frm_GDXSplash::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_activated) return;
    s_AddLoadEvent("Loading application");
    TimSplash.start();
    m_activated = true;
}

void Frm_GDXSplash::s_AddLoadEvent(const std::string& c_Event) {
    lbl_LoadEvent->setText(Q(c_Event) + "...");
    QCoreApplication::processEvents();
}

QString Frm_GDXSplash::LoadEvent() const {
    return lbl_LoadEvent->text();
}

void Frm_GDXSplash::s_CloseSplashScreen() {
    s_AddLoadEvent("Done");
    close();
    deleteLater();
}

SingleCopyLock::SingleCopyLock(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A root that cannot be written (read-only, full) still locks a lock file that is there;
    // where there is none, no other copy can hold one: this copy goes on, and is told what
    // fails by the steps that need to write.
    if (m_fd < 0) m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        m_unlockable = true;
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

SingleCopyLock::~SingleCopyLock() {
    if (m_fd >= 0) ::close(m_fd);
}

bool fb_IsRestarted() {
    cls_RegOp r;
    r.Root(HKEY_LOCAL_MACHINE);
    r.Key("Software\\Orvik\\GDX");
    const RegValue v = r.Value("IsRestarted");
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i != 0;
    const std::string t = TextOf(v);
    return !t.empty() && t != "0";
}

void SetRestartedMark() {
    cls_RegOp r;
    r.Root(HKEY_LOCAL_MACHINE);
    r.Key("Software\\Orvik\\GDX");
    r.Value("IsRestarted", RegValue(std::int32_t{1}));
}

GdxProgram::GdxProgram() = default;
GdxProgram::~GdxProgram() {
    if (m_splash) delete m_splash;
}

bool GdxProgram::Main() {
    hv::forms::PlaceNewWindows();
    // Every window without an icon of its own shows it; Qt would show its own.
    QApplication::setWindowIcon(ProgramIcon());
    try {
        if (!fb_IsRestarted()) {
            QMessageBox box(
                QMessageBox::Warning, Q(Ctx().ProgramTitle),
                Q("Please restart the computer before you start " + Ctx().ProgramTitle + "."),
                QMessageBox::Ok);
            box.setObjectName("RestartBox");
            box.exec();
            return false;
        }
        if (!Ctx().o_AppSettings) Ctx().o_AppSettings = std::make_unique<cls_AppSettings>();
        try {
            Ctx().o_AppSettings->fl_ReadAppSettings("");
        } catch (const GdxError&) {
            // Reported by the settings themselves; gdx starts with what was read.
        }
        if (!Ctx().o_Language) Ctx().o_Language = std::make_unique<cls_Language>();
        if (!Ctx().o_ErrorLog) Ctx().o_ErrorLog = std::make_unique<cls_ErrorLog>();
        ErrorLogInit init;
        init.sVer = Ctx().o_AppSettings->VersionQVLProduct();
        Ctx().o_ErrorLog->Init(init);
        Ctx().gb_ConfigFolderExists = true;
        m_lock = std::make_unique<SingleCopyLock>(hv::RunDir() / "gdx.lock");
        if (!m_lock->Held()) {
            QMessageBox box(QMessageBox::Information,
                            AppQ("APPID_FRMSTARTUP_GDXALREADY_ON_ERRHEAD"),
                            AppQ("APPID_FRMSTARTUP_GDXALREADY_ON_ERRMSG"), QMessageBox::Ok);
            box.setObjectName("SecondCopyBox");
            box.exec();
            return false;
        }
        const auto folderExists = [] {
            std::error_code ec;
            return std::filesystem::is_directory(Ctx().o_AppSettings->ConfigFilePath(), ec);
        };
        if (!folderExists()) Ctx().gb_ConfigFolderExists = false;
        gs_LoadMessageTexts();
        m_splash = new Frm_GDXSplash;
        connect(m_splash, &Frm_GDXSplash::LoadMainWindow, this, &GdxProgram::LoadGDXMDI);
        connect(m_splash, &QObject::destroyed, this, [this] { m_splash = nullptr; });
        m_splash->show();
        if (!folderExists()) {
            QMessageBox box(QMessageBox::Critical, Q(Ctx().ProgramTitle),
                            AppQ("APPID_BASMOD1_MSGCFGFILEPATHINVALID"), QMessageBox::Ok);
            box.setObjectName("ConfigFolderBox");
            box.exec();
            Frm_AppSettings prefs;
            prefs.exec();
            if (Ctx().gb_EndProgram) return false;
        }
        return true;
    } catch (const std::exception& e) {
        gs_ReportException(e, "GDX_Module1", "Main", false);
        return false;
    }
}

void GdxProgram::LoadGDXMDI() {
    try {
        m_mdi = std::make_unique<Mdi_GDX>();
        m_mdi->SetSplash(m_splash);
        connect(m_mdi.get(), &Mdi_GDX::Unloaded, this, &GdxProgram::Ended);
        m_mdi->MDIForm_Load();
        // The style's cached pictures of what the start showed and closed (the device search
        // at its widths): the main window paints and caches its own.
        QPixmapCache::clear();
        m_mdi->ShowAtStart();
        // What the start read and built in passing (files, the search, images of windows
        // resized on the way) is free but stays resident: malloc keeps free memory up to its
        // trim threshold, which each large image freed raises. It goes back to the system
        // once the main window has painted.
        QTimer::singleShot(0, [] { ::malloc_trim(0); });
    } catch (const std::exception& e) {
        gs_ReportException(e, "GDX_Module1", "LoadGDXMDI", false);
    }
}

}  // namespace gdx
