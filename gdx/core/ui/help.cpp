/*
 * Shows the pages of a help set, a folder of HTML files, in Qt text browsers and finds topics by
 * the words in them. The display methods take the set from CHMFile, and the topic display takes
 * its page from HHTopicID, so gs_GetHelp and MainHelp fill these in first, on the one object kept
 * in the context. HelpFolder then turns the name into an existing folder, or warns and stops the
 * display. Windows delete themselves on closing, and the two window lists hold guarded pointers
 * that turn null when that happens.
 */
#include "gdx/core/ui/help.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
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

// The help set's pages of their own (no topics), which a search does not list.
bool IsTopic(const QString& name) {
    return name != QLatin1String("contents.html") && name != QLatin1String("index.html") &&
           name != QLatin1String("search.html");
}

// The topics of the folder that hold every word of the search, by title, as links.
QString SearchResults(const QString& folder, const QString& words) {
    // Runs of white space count as one break, so " tank  gauge " gives two words. Blanks alone
    // give none and must stop here, since all_of over an empty list is true and would list every
    // topic.
    const QStringList wanted = words.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    if (wanted.isEmpty()) return "<p>" + AppQ("APPID_HELPSEARCH_ENTERWORDS").toHtmlEscaped();
    struct Hit {
        QString title, path;
    };
    std::vector<Hit> hits;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({"*.html"}, QDir::Files)) {
        if (!IsTopic(name)) continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString html = QString::fromUtf8(file.readAll());
        // The words are sought in the text a reader sees, so tag and attribute names do not match.
        // Parts of words do: "tan" finds "tank".
        const QString text = QTextDocumentFragment::fromHtml(html).toPlainText();
        if (!std::all_of(wanted.begin(), wanted.end(),
                         [&](const QString& w) { return text.contains(w, Qt::CaseInsensitive); }))
            continue;
        // The title is cut from the HTML source, where "&amp;" is still encoded, and so goes into
        // the result list without further escaping. The dot also matches line breaks, for a title
        // spread over several lines. A page without a title is listed by its file name.
        const QRegularExpressionMatch title =
            QRegularExpression("<title>(.*?)</title>",
                               QRegularExpression::CaseInsensitiveOption |
                                   QRegularExpression::DotMatchesEverythingOption)
                .match(html);
        hits.push_back({title.hasMatch() ? title.captured(1).trimmed() : name, file.fileName()});
    }
    if (hits.empty()) return "<p>" + AppQ("APPID_HELPSEARCH_NOTOPIC").toHtmlEscaped() + "</p>";
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return QString::localeAwareCompare(a.title, b.title) < 0;
    });
    QString out = "<ul>";
    for (const Hit& h : hits)
        out += "<li><a href=\"" + QUrl::fromLocalFile(h.path).toString() + "\">" + h.title +
               "</a></li>";
    return out + "</ul>";
}

}  // namespace

// Windows opened while no modal dialog was up have no parent that would delete them, so they are
// closed here.
cls_HTMLHelp::~cls_HTMLHelp() {
    HHClose();
}

// Only builds the path: the caller has to store the result in CHMFile.
std::string cls_HTMLHelp::HHSetHelpFile(const std::string& name) const {
    return cls_GDXHelp::HelpFolder() + "/" + name;
}

// A name with a slash is taken as a path already. A bare name is replaced in the caller's string
// even when the answer is false, so the warning shows the full path. A plain file of that name
// does not count, as a help set is a folder.
bool cls_HTMLHelp::EnsureFileExists(std::string& file) const {
    if (file.find('/') == std::string::npos) file = HHSetHelpFile(file);
    return std::filesystem::is_directory(file);
}

bool cls_HTMLHelp::HelpFolder(std::string& file) const {
    file = CHMFile;
    // The ending is compared in lower case, so "X.CHM" passes too. The length is tested first
    // because size() - 3 wraps round for a shorter name, and substr would throw.
    const std::string lower = hv::forms::LCase(file);
    if (lower.size() < 3 || lower.substr(lower.size() - 3) != "chm") {
        Warn("The help file " + Q(file) + " is not a help file.");
        return false;
    }
    if (!EnsureFileExists(file)) {
        Warn("The help file " + Q(file) + " was not found.");
        return false;
    }
    return true;
}

void cls_HTMLHelp::Show(const std::string& page) {
    std::string file;
    if (!HelpFolder(file)) return;
    const QString path = Q(file + "/" + page);
    if (!QFileInfo::exists(path)) return;  // a missing topic opens nothing
    // Asked from a modal dialog, the help belongs to it: above it and not blocked by it.
    QWidget* modal = QApplication::activeModalWidget();
    auto* w = new QTextBrowser(modal);
    // A widget with a parent would otherwise be drawn inside the dialog; the flag makes it a
    // window that the dialog still owns. Without a parent it is a window anyway.
    if (modal) w->setWindowFlag(Qt::Window);
    w->setObjectName("HelpWindow");
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setSearchPaths({Q(file)});
    w->setSource(QUrl::fromLocalFile(path));
    // Read after setSource, since the document title comes from the loaded page.
    w->setWindowTitle(w->documentTitle().isEmpty() ? Q(Ctx().ProgramTitle) : w->documentTitle());
    w->resize(640, 480);
    w->show();
    w->raise();
    w->activateWindow();
    m_windows.emplace_back(w);
}

// The argument is ignored; the page comes from HHTopicID, so 1200 opens "1200.html".
void cls_HTMLHelp::HHDisplayTopicID(std::int32_t) {
    Show(std::to_string(HHTopicID) + ".html");
}
void cls_HTMLHelp::HHDisplayContents(std::int32_t) {
    Show("contents.html");
}
void cls_HTMLHelp::HHDisplayIndex(std::int32_t) {
    Show("index.html");
}
// A window of its own: the words to find above the list of the topics that hold them, each a
// link that opens the topic in the same place.
void cls_HTMLHelp::HHDisplaySearch(std::int32_t) {
    std::string file;
    if (!HelpFolder(file)) return;
    const QString folder = Q(file);
    QWidget* modal = QApplication::activeModalWidget();
    auto* window = new QWidget(modal, modal ? Qt::Window : Qt::WindowFlags());
    window->setObjectName("HelpSearch");
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(AppQ("APPID_HELPSEARCH_TITLE"));
    auto* label = new QLabel(AppQ("APPID_HELPSEARCH_LBLWORDS"), window);
    auto* words = new QLineEdit(window);
    words->setObjectName("txt_Search");
    label->setBuddy(words);
    auto* find = new QPushButton(AppQ("APPID_HELPSEARCH_CMDFIND"), window);
    find->setObjectName("cmd_Find");
    auto* browser = new QTextBrowser(window);
    // Named like a topic window but not put in m_windows, so Windows() does not list it; HHClose
    // closes it with its search window.
    browser->setObjectName("HelpWindow");
    browser->setSearchPaths({folder});
    browser->setHtml("<p>" + AppQ("APPID_HELPSEARCH_ENTERWORDS").toHtmlEscaped() + "</p>");
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(words, 1);
    row->addWidget(find);
    auto* layout = new QVBoxLayout(window);
    layout->addLayout(row);
    layout->addWidget(browser, 1);
    // Runs long after this method has returned, hence the copies of the pointers and the folder.
    // The connections below have the browser as their context and end with it.
    const auto search = [browser, words, folder] {
        browser->setHtml(SearchResults(folder, words->text()));
    };
    // Find without words would find nothing: it waits for them.
    find->setEnabled(false);
    QObject::connect(words, &QLineEdit::textChanged, find,
                     [find](const QString& t) { find->setEnabled(!t.trimmed().isEmpty()); });
    QObject::connect(find, &QPushButton::clicked, browser, search);
    // Enter works even while the Find button is disabled; SearchResults then answers with the
    // request to enter words.
    QObject::connect(words, &QLineEdit::returnPressed, browser, search);
    window->resize(640, 480);
    window->show();
    window->raise();
    window->activateWindow();
    words->setFocus();
    m_searchWindows.emplace_back(window);
}

QWidget* cls_HTMLHelp::SearchWindow() {
    // New windows are added at the end, so walking backwards meets the newest first.
    for (auto it = m_searchWindows.rbegin(); it != m_searchWindows.rend(); ++it)
        if (*it && (*it)->isVisible()) return *it;
    return nullptr;
}

void cls_HTMLHelp::HHClose() {
    // An entry may be null by now: the user closed the window, or it went with the dialog that
    // owned it.
    for (auto& w : m_windows)
        if (w) w->close();
    m_windows.clear();
    for (auto& w : m_searchWindows)
        if (w) w->close();
    m_searchWindows.clear();
}

std::vector<QTextBrowser*> cls_HTMLHelp::Windows() {
    std::vector<QTextBrowser*> out;
    for (auto& w : m_windows)
        if (w && w->isVisible()) out.push_back(w);
    return out;
}

cls_HTMLHelp& HTMLHelp() {
    // Made on the first call and then reused, so CHMFile and HHTopicID still hold what the last
    // caller set.
    auto& help = Ctx().o_HTMLHelp;
    if (!help) help = {new cls_HTMLHelp, [](cls_HTMLHelp* p) { delete p; }};
    return *help;
}

void gs_GetHelp(const std::string& screenId) {
    const std::string language = Ctx().o_AppSettings ? Ctx().o_AppSettings->Language() : "";
    const std::string device = Ctx().ActiveDeviceType ? Ctx().ActiveDeviceType() : "";
    // The lookup needs some device type, so kNoDeviceType stands in when no device is active.
    const std::string type = device.empty() ? kNoDeviceType : device;
    const std::string found = cls_GDXHelp().f_GetHelp(screenId, language, type);
    try {
        if (found.empty())
            throw GdxError(kErrContextHelpNotFound,
                           "Lookup failed: " + screenId + ", " + type + ", " + language);
        // The lookup answers "file,topic", perhaps with more fields: "a.chm,1200,x" gives the file
        // "a.chm" and the topic "1200". Without a comma, npos + 1 is 0 and the whole text is tried
        // as the topic.
        const std::size_t comma = found.find(',');
        const std::string file = found.substr(0, comma);
        std::string topic = found.substr(comma + 1);
        topic = topic.substr(0, topic.find(','));
        const auto id = hv::forms::CDbl(topic);
        const auto n = id ? hv::forms::CLng(*id) : std::nullopt;
        // The topic must be a whole number: 12.5 equals no integer and ends as a type mismatch.
        // Testing n first also guards *id, as n has a value only when id has one.
        if (!n || *id != static_cast<double>(*n)) throw GdxError(13, "Type mismatch");
        auto& help = HTMLHelp();
        help.CHMFile = help.HHSetHelpFile(file);
        help.HHTopicID = *n;
        help.HHDisplayTopicID(0);
    } catch (const GdxError& e) {
        // Err keeps the number and text of the actual failure, while the report gets the general
        // sentence.
        Ctx().Err = {e.Number(), e.what()};
        std::string desc = "Context sensitive help not found.";
        gs_ReportError(e.Number(), desc, "bas_GlobalProcedures", "gs_GetHelp", false);
    }
}

namespace {
// CHMFile is set anew on each call because an earlier context help may have left another help set
// in it.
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
