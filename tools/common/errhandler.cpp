/*
 * Turns a trapped failure into one line in the program's log and one modal box. ReportTrapped
 * unpacks an exception for HandleError, which takes the program's name from its executable,
 * appends the line through AppendToLog and then shows the text built by ToolErrorText. The words
 * of that text come from ToolWords, which looks them up in the shared language file or falls back
 * to fixed ones. An exception on the way ends in ShowFallback. Box titles use the application name
 * as it stands when a box opens, so SetProgramTitle has to run before the first report.
 */
#include "tools/common/errhandler.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <ctime>
#include <fstream>
#include <memory>
#include <system_error>

#include "platform/forms/msgbox.h"
#include "platform/forms/vb.h"
#include "platform/win/codepage.h"
#include "platform/win/paths.h"
#include "platform/win/root.h"
#include "textres/textres.h"
#include "tools/common/registry.h"
#include "tools/common/texts.h"

namespace hv::tools {

namespace {

// The box's text keeps its CR LF pairs as the reporters build them; the widget shows a
// line break for each pair, not two.
QString BoxText(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Blocks in exec until the user closes the box, so whatever must happen regardless of the user has
// to be done before the call.
void Show(QMessageBox::Icon icon, const QString& title, const std::string& text) {
    QMessageBox box(icon, title, BoxText(text), QMessageBox::Ok);
    box.exec();
}

// Last resort of HandleError, called from its catch block. It needs neither the language file nor
// the log, and being noexcept it must swallow its own exceptions: one that escaped would end the
// program.
void ShowFallback(const std::string& description) noexcept {
    try {
        Show(QMessageBox::Critical, QString::fromUtf8(texts::kSystemErrorTitle),
             FallbackErrorText(description));
    } catch (...) {
        // Nothing is left to report it with.
    }
}

// The log's name as the user reads it in a box, relative to the root; ToolLogFile gives the path
// that is really opened.
std::string LogName(const std::string& program) {
    return "logs/" + program + ".log";
}

// Without the language file every cause and action says that, and where to look meanwhile.
hv::errortext::Words WordsWithoutTexts(const std::string& program,
                                       const std::filesystem::path& file) {
    hv::errortext::Words w;
    const std::string cause =
        hv::errortext::SubstituteValues(texts::kNoTextsCause, {file.string()});
    const std::string action =
        hv::errortext::SubstituteValues(texts::kNoTextsAction, {LogName(program)});
    // Captures copies, because the words outlive this call and its arguments. The order of the
    // tests matters: the labels, the "not done" sentences and the actions are picked out first,
    // and whatever key is left, known or not, gets the cause.
    w.text = [cause, action](const std::string& key) -> std::string {
        if (key == "APPID_ERRBOX_WHY") return texts::kCauseLabel;
        if (key == "APPID_ERRBOX_TODO") return texts::kActionLabel;
        if (key.starts_with("APPID_ERRBOX_NOTDONE")) return texts::kNotDone;
        if (key.starts_with("APPID_ERRTODO_")) return action;
        return cause;
    };
    return w;
}

}  // namespace

std::string ProgramPath() {
    char path[4096] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A return equal to the buffer's size means the path was cut off; it counts as a failure, like
    // 0, and gives an empty string.
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

std::string ProgramName() {
    // Drops only the last extension: "savedscope.exe" gives "savedscope". The result also names
    // the log file, so renaming the executable starts another log.
    return std::filesystem::path(ProgramPath()).stem().string();
}

void SetProgramTitle(const QString& title) {
    QCoreApplication::setApplicationName(title);
}

void InstallMessageBoxes() {
    // The title is looked up for each box, not at installation, so a later SetProgramTitle still
    // takes effect. The button the user chose goes back to the library as the handler's result.
    hv::textres::SetMessageHandler([](const hv::textres::MessageBoxRequest& r) {
        const QString title = r.caption.empty() ? QCoreApplication::applicationName()
                                                : QString::fromStdString(AnsiToUtf8(r.caption));
        return hv::forms::StyleMessageBox(QString::fromStdString(AnsiToUtf8(r.text)), title, r.type,
                                          QApplication::activeWindow());
    });
}

std::string ProgramVersionText() {
    // A file whose version cannot be read reports that of a default FileVersion, so the log line
    // still gets a version field.
    const auto v = ReadFileVersion(ProgramPath());
    const FileVersion version = v ? *v : FileVersion{};
    // The tools' version is major.minor.revision: the file version's fields 1, 2 and 4.
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.revision);
}

hv::errortext::Words ToolWords(const std::string& program) {
    const std::filesystem::path file = hv::SharedDir() / "Application.csr";
    // Shared, because the lookup below captures it: the opened resources live as long as any copy
    // of the words does.
    auto res = std::make_shared<CKVRResources>();
    hv::errortext::Words w = res->OpenResources(file.string().c_str(), TRUE, FALSE)
                                 ? hv::errortext::Words{}
                                 : WordsWithoutTexts(program, file);
    // An empty function here means the file was opened; the fallback words bring their own and are
    // left alone.
    if (!w.text)
        w.text = [res](const std::string& key) {
            const std::string text = hv::AnsiToUtf8(res->GetStringErrorCheck(key.c_str(), FALSE));
            // A key without a text is shown as the key itself, so the gap can be seen in the box.
            // A found text ends at its first NUL.
            return text.empty() ? key : text.substr(0, text.find('\0'));
        };
    w.program = program;
    w.logName = LogName(program);
    return w;
}

std::string ToolErrorText(const std::string& program, const std::string& description,
                          std::int32_t number, const hv::errortext::Context& context,
                          const std::string& detail) {
    return hv::errortext::BoxText(description, number, detail.empty() ? description : detail,
                                  context, ToolWords(program));
}

std::filesystem::path ToolLogFile(const std::string& program) {
    return hv::LogsDir() / (program + ".log");
}

std::string ToolLogLine(const std::string& program, const std::string& version,
                        const std::string& objectName, const std::string& procedureName,
                        const std::string& description, std::int32_t number) {
    std::string one = description;
    for (char& c : one)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return hv::forms::FormatDateTime(std::time(nullptr)) + "\t" + program + "\tV" + version + "\t" +
           objectName + "." + procedureName + ": " + one + " [" + std::to_string(number) + "]\n";
}

bool AppendToLog(const std::string& program, const std::string& line) {
    // The size at which gdx's diagnostic log rolls over.
    constexpr std::uintmax_t kRollOverBytes = 250000;
    std::error_code ec;
    const std::filesystem::path log = ToolLogFile(program);
    std::filesystem::create_directories(log.parent_path(), ec);
    // For a log that does not exist yet this sets ec, which skips the roll-over. A log of exactly
    // 250000 bytes still grows; one of 250001 is moved aside.
    const auto size = std::filesystem::file_size(log, ec);
    if (!ec && size > kRollOverBytes) {
        const std::filesystem::path old = hv::LogsDir() / (program + "_old.log");
        // Only one old log is kept, so the previous one goes first. Errors here are not reported:
        // if the rename fails, the line is appended to the full log.
        std::filesystem::remove(old, ec);
        std::filesystem::rename(log, old, ec);
    }
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << line;
    // Closing flushes the buffer, so a write that fails only then, on a full disk for instance,
    // still shows in the stream's state returned below.
    out.close();
    return static_cast<bool>(out);
}

void ReportTrapped(const std::string& objectName, const std::string& procedureName,
                   const std::exception& e) {
    // Only a RunTimeError carries a number; other exceptions are reported with what() and 0.
    const auto* r = dynamic_cast<const RunTimeError*>(&e);
    HandleError(objectName, procedureName, r ? r->description : e.what(), r ? r->number : 0);
}

std::string FallbackErrorText(const std::string& description) {
    return hv::errortext::SubstituteValues(texts::kFallbackError, {description});
}

void HandleError(const std::string& objectName, const std::string& procedureName,
                 const std::string& description, std::int32_t number,
                 const hv::errortext::Context& context, const std::string& detail) {
    try {
        const std::string program = ProgramName();
        // The log is a help for the service desk: a log that cannot be written does not keep
        // the user from the box.
        AppendToLog(program, ToolLogLine(program, ProgramVersionText(), objectName, procedureName,
                                         description, number));
        // Comes after the log entry because the box waits for the user; if building its text
        // throws, the line is already written.
        Show(QMessageBox::Warning, QCoreApplication::applicationName(),
             ToolErrorText(program, description, number, context, detail));
    } catch (...) {
        ShowFallback(description);
    }
}

}  // namespace hv::tools
