#include "gdx/core/ui/help.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextBrowser>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/help.h"
#include "gdx/core/language.h"
#include "gdx/core/settings.h"
#include "gdx/core/ui/forms.h"
#include "platform/forms/vb.h"

namespace gdx {
namespace {

constexpr const char* kMainHelp = "QVLHelpeng.chm";

void Warn(const QString& text) {
    QMessageBox box(QMessageBox::Warning, "HTML Help Class", text, QMessageBox::Ok);
    box.setObjectName("HelpWarning");
    box.exec();
}

}  // namespace

cls_HTMLHelp::~cls_HTMLHelp() {
    HHClose();
}

std::string cls_HTMLHelp::HHSetHelpFile(const std::string& name) const {
    return cls_GDXHelp::HelpFolder() + "/" + name;
}

bool cls_HTMLHelp::EnsureFileExists(std::string& file) const {
    if (file.find('/') == std::string::npos) file = HHSetHelpFile(file);
    return std::filesystem::is_directory(file);
}

void cls_HTMLHelp::Show(const std::string& page) {
    std::string file = CHMFile;
    const std::string lower = hv::forms::LCase(file);
    if (lower.size() < 3 || lower.substr(lower.size() - 3) != "chm") {
        Warn("The help file " + Q(file) + " is not a help file.");
        return;
    }
    if (!EnsureFileExists(file)) {
        Warn("The help file " + Q(file) + " was not found.");
        return;
    }
    const QString path = Q(file + "/" + page);
    if (!QFileInfo::exists(path)) return;  // a missing topic opens nothing
    // Asked from a modal dialog, the help belongs to it: above it and not blocked by it.
    QWidget* modal = QApplication::activeModalWidget();
    auto* w = new QTextBrowser(modal);
    if (modal) w->setWindowFlag(Qt::Window);
    w->setObjectName("HelpWindow");
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setSearchPaths({Q(file)});
    w->setSource(QUrl::fromLocalFile(path));
    w->setWindowTitle(w->documentTitle().isEmpty() ? Q(Ctx().ProgramTitle) : w->documentTitle());
    w->resize(640, 480);
    w->show();
    w->raise();
    w->activateWindow();
    m_windows.emplace_back(w);
}

void cls_HTMLHelp::HHDisplayTopicID(std::int32_t) {
    Show(std::to_string(HHTopicID) + ".html");
}
void cls_HTMLHelp::HHDisplayContents(std::int32_t) {
    Show("contents.html");
}
void cls_HTMLHelp::HHDisplayIndex(std::int32_t) {
    Show("index.html");
}
void cls_HTMLHelp::HHDisplaySearch(std::int32_t) {
    Show("search.html");
}

void cls_HTMLHelp::HHClose() {
    for (auto& w : m_windows)
        if (w) w->close();
    m_windows.clear();
}

std::vector<QTextBrowser*> cls_HTMLHelp::Windows() {
    std::vector<QTextBrowser*> out;
    for (auto& w : m_windows)
        if (w && w->isVisible()) out.push_back(w);
    return out;
}

cls_HTMLHelp& HTMLHelp() {
    auto& help = Ctx().o_HTMLHelp;
    if (!help) help = {new cls_HTMLHelp, [](cls_HTMLHelp* p) { delete p; }};
    return *help;
}

void gs_GetHelp(const std::string& screenId) {
    const std::string language = Ctx().o_AppSettings ? Ctx().o_AppSettings->Language() : "";
    const std::string device = Ctx().ActiveDeviceType ? Ctx().ActiveDeviceType() : "";
    const std::string type = device.empty() ? kNoDeviceType : device;
    const std::string found = cls_GDXHelp().f_GetHelp(screenId, language, type);
    try {
        if (found.empty())
            throw GdxError(kErrContextHelpNotFound,
                           "Lookup failed: " + screenId + ", " + type + ", " + language);
        const std::size_t comma = found.find(',');
        const std::string file = found.substr(0, comma);
        std::string topic = found.substr(comma + 1);
        topic = topic.substr(0, topic.find(','));
        const auto id = hv::forms::CDbl(topic);
        const auto n = id ? hv::forms::CLng(*id) : std::nullopt;
        if (!n || *id != static_cast<double>(*n)) throw GdxError(13, "Type mismatch");
        auto& help = HTMLHelp();
        help.CHMFile = help.HHSetHelpFile(file);
        help.HHTopicID = *n;
        help.HHDisplayTopicID(0);
    } catch (const GdxError& e) {
        Ctx().Err = {e.Number(), e.what()};
        std::string desc = "Context sensitive help not found.";
        gs_ReportError(e.Number(), desc, "bas_GlobalProcedures", "gs_GetHelp", false);
    }
}

namespace {
template <class F>
void MainHelp(F show) {
    auto& help = HTMLHelp();
    help.CHMFile = help.HHSetHelpFile(kMainHelp);
    (help.*show)(0);
}
}  // namespace

void gs_ShowHelpContents() {
    MainHelp(&cls_HTMLHelp::HHDisplayContents);
}
void gs_ShowHelpIndex() {
    MainHelp(&cls_HTMLHelp::HHDisplayIndex);
}
void gs_ShowHelpSearch() {
    MainHelp(&cls_HTMLHelp::HHDisplaySearch);
}

std::int32_t gfv_CloseHelp() {
    HTMLHelp().HHClose();
    return 0;
}

}  // namespace gdx
