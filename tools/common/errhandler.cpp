#include "tools/common/errhandler.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <filesystem>

#include "platform/win/paths.h"
#include "tools/common/registry.h"

namespace hv::tools {

namespace {

const char* const kCrLf = "\r\n";

// The box's text keeps its CR LF pairs as the reporters build them; the widget shows a
// line break for each pair, not two.
QString BoxText(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void Show(QMessageBox::Icon icon, const QString& title, const std::string& text) {
    QMessageBox box(icon, title, BoxText(text), QMessageBox::Ok);
    box.exec();
}

void ShowFallback(const std::string& description) noexcept {
    try {
        Show(QMessageBox::Critical, QStringLiteral("System Error"), FallbackErrorText(description));
    } catch (...) {
        // Nothing is left to report it with.
    }
}

}  // namespace

std::string ProgramPath() {
    char path[4096] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

std::string ProgramName() {
    return std::filesystem::path(ProgramPath()).stem().string();
}

std::string ProgramVersionText() {
    const auto v = ReadFileVersion(ProgramPath());
    const FileVersion version = v ? *v : FileVersion{};
    // The tools' version is major.minor.revision: the file version's fields 1, 2 and 4.
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.revision);
}

std::string InstallErrorText(const std::string& program, const std::string& version,
                             const std::string& objectName, const std::string& procedureName,
                             const std::string& description) {
    return program + " " + version + " " + objectName + " " + procedureName + ": " + description;
}

std::string ToolErrorText(const std::string& program, const std::string& version,
                          const std::string& objectName, const std::string& procedureName,
                          const std::string& description, std::int32_t number) {
    std::string text = description;
    if (number != 0) text += " [Error Number " + std::to_string(number) + "]";
    text += std::string(kCrLf) + kCrLf + "Error occured in:" + kCrLf;
    text += program + " " + version + ", " + objectName + ", " + procedureName;
    return text;
}

void ReportTrapped(const std::string& objectName, const std::string& procedureName,
                   const std::exception& e) {
    const auto* r = dynamic_cast<const RunTimeError*>(&e);
    HandleError(objectName, procedureName, r ? r->description : e.what(), r ? r->number : 0);
}

std::string FallbackErrorText(const std::string& description) {
    return std::string("A serious error has occurred when logging the following error:") + kCrLf +
           kCrLf + "[" + description + "]" + kCrLf + kCrLf +
           "Please contact the development department.";
}

void HandleError(const std::string& objectName, const std::string& procedureName,
                 const std::string& description) {
    try {
        Show(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
             InstallErrorText(ProgramName(), ProgramVersionText(), objectName, procedureName,
                              description));
    } catch (...) {
        ShowFallback(description);
    }
}

void HandleError(const std::string& objectName, const std::string& procedureName,
                 const std::string& description, std::int32_t number) {
    try {
        Show(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
             ToolErrorText(ProgramName(), ProgramVersionText(), objectName, procedureName,
                           description, number));
    } catch (...) {
        ShowFallback(description);
    }
}

}  // namespace hv::tools
