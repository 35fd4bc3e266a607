// Module-wide routines of vesselview that the chart, its elements and its dialogs share:
// the suite's registry key, resource texts, formatted message boxes and the folder of a path.
// Message boxes go through the resource library's handler (textres/message.h), which the host
// installs; UI thread only.
#pragma once

#include <QString>
#include <string>

#include "platform/win/types.h"

class CKVRResources;

namespace hv::vesselview {

// The suite's key below HKEY_LOCAL_MACHINE.
inline constexpr const char* kSuiteRegKey = "SOFTWARE\\ORVIK\\HOLVISTA";
// The chart's resource file and its default data file.
inline constexpr const char* kResourceFileName = "vesselview.csr";

// A REG_SZ value below the suite's key ("<key>\<subKey>" when subKey is not empty; an empty
// valueName reads the default value). False, value unchanged, when the key or value is
// missing, of another type, or longer than 260 bytes.
bool ReadSharedRegString(const char* subKey, const char* valueName, std::string& value);

// text = the resource text of key, asked for with the error box on; true when not empty.
bool LoadResText(CKVRResources& resources, QString& text, const char* key);

// Texts cross into the file and into message boxes as Windows-1252, as at the automation
// boundary.
std::string ToAnsi(const QString& s);
QString FromAnsi(const std::string& s);

// printf-style into 256 characters (terminator included), shown as a message box of type
// (MB_ flags); returns the button pressed.
int ShowMessageFmt(UINT type, UINT helpId, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A message box with a text that is already formatted.
int ShowMessageText(UINT type, const QString& text);

// The system's text for a Win32 error or an HRESULT of the storage or Win32 facility, with
// "%1" replaced by path; empty for a code the table does not know (the file's own codes).
std::string OsErrorText(DWORD code, const char* path);
// An error box: context and the code's text, else context and "Error <hex code>".
void ShowOsErrorMessage(const char* context, DWORD code, const char* path);

// The folder of a path in lower case: up to the last backslash (or, without one, the last
// colon), without a trailing backslash; empty without either.
std::string FolderOfPath(const std::string& path);

// Opens "vesselview.csr": beside the module that holds the chart, else in the suite's shared
// folder (HKLM "SOFTWARE\ORVIK\HOLVISTA\Shared", default value). Language variant on, no box.
bool OpenChartResources(CKVRResources& resources);

}  // namespace hv::vesselview
