// HandleError: how the form-based tools report a run-time error that one of their procedures
// trapped: one modal message box, nothing logged. Install's variant takes three arguments;
// curvescope's and savedscope's take the error number as well and lay the text out
// differently. The box carries the application's title (QGuiApplication's display name).
// UI thread only.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace hv::tools {

// Install's report: "<program> <version> <object> <procedure>: <description>", no icon.
void HandleError(const std::string& objectName, const std::string& procedureName,
                 const std::string& description);
// curvescope's and savedscope's report, with the exclamation icon.
void HandleError(const std::string& objectName, const std::string& procedureName,
                 const std::string& description, std::int32_t number);

// A run-time error that a procedure trapped, reported with its number (0 for an error that is
// not a RunTimeError).
void ReportTrapped(const std::string& objectName, const std::string& procedureName,
                   const std::exception& e);

// The texts of the boxes, for the program named and its version text.
std::string InstallErrorText(const std::string& program, const std::string& version,
                             const std::string& objectName, const std::string& procedureName,
                             const std::string& description);
std::string ToolErrorText(const std::string& program, const std::string& version,
                          const std::string& objectName, const std::string& procedureName,
                          const std::string& description, std::int32_t number);
// What is shown, titled "System Error", when the report itself fails.
std::string FallbackErrorText(const std::string& description);

// The running program's path, its file name without extension, and its version as
// major.minor.revision.
std::string ProgramPath();
std::string ProgramName();
std::string ProgramVersionText();

}  // namespace hv::tools
