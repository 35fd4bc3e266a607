// HandleError: how the tools report a failure that one of their procedures trapped. The box
// says what could not be done, why and what the user can do, in the words of gdx's boxes (the
// shared folder's Application.csr); the program, its version, the object's and the procedure's
// names go to the tool's diagnostic log, <root>/logs/<program>.log, never into the box. The box
// carries the application's title (QGuiApplication's display name). UI thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "errortext/errorbox.h"

namespace hv::tools {

// One modal box with the exclamation icon, and one line in the diagnostic log. `description`
// says what failed (a run-time error's own wording gives way to a plain one); `number` is the
// error's code (0 when there is none); `context` names the file, port or device concerned;
// `detail`, the cause in the caller's words, is said where the code has none of its own.
void HandleError(const std::string& objectName, const std::string& procedureName,
                 const std::string& description, std::int32_t number,
                 const hv::errortext::Context& context = {}, const std::string& detail = {});

// A run-time error that a procedure trapped, reported with its number (0 for an error that is
// not a RunTimeError).
void ReportTrapped(const std::string& objectName, const std::string& procedureName,
                   const std::exception& e);

// The words of a tool's boxes: the language file of the shared folder, or, when it cannot be
// read, the tool's own words saying so.
hv::errortext::Words ToolWords(const std::string& program);
// The box's text.
std::string ToolErrorText(const std::string& program, const std::string& description,
                          std::int32_t number, const hv::errortext::Context& context,
                          const std::string& detail = {});
// The diagnostic log of a program, and its line for one report: date, program, version, then
// where it happened and what failed.
std::filesystem::path ToolLogFile(const std::string& program);
std::string ToolLogLine(const std::string& program, const std::string& version,
                        const std::string& objectName, const std::string& procedureName,
                        const std::string& description, std::int32_t number);
// Appends a line to the program's log; a log past the size at which gdx's log rolls over is kept
// once as <program>_old.log and a new one begun. False when the line could not be written.
bool AppendToLog(const std::string& program, const std::string& line);
// What is shown, titled "System Error", when the report itself fails.
std::string FallbackErrorText(const std::string& description);

// The running program's path, its file name without extension, and its version as
// major.minor.revision.
std::string ProgramPath();
std::string ProgramName();
std::string ProgramVersionText();

// The program's title, which its error boxes carry. It is the application's name, never its
// display name: the window system adds a display name to every window title, and the main
// window's title already names the program ("curvescope - curvescope").
void SetProgramTitle(const QString& title);

// Shows the libraries' boxes (the echo chart's questions and refusals, a damaged resource file)
// as message boxes over the active window, titled with the program's title when they bring no
// caption. Called at start, before the first window opens.
void InstallMessageBoxes();

}  // namespace hv::tools
