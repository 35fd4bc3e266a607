// gdx's one way of reporting a failure: gs_ReportError resolves a text for the error number,
// hands the entry to the diagnostic log (which also shows the error box unless silent) and
// leaves the resolved text in the current error. gfc_GetErrorText gives the texts of gdx's own
// codes, the communication client's codes and a few OPC server codes.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace gdx {

// gdx's own codes (class "QVL").
inline constexpr std::int32_t kErrUnknown = -99;
inline constexpr std::int32_t kErrContextHelpNotFound = -104;
inline constexpr std::int32_t kErrFunctionNotSupported = -106;
inline constexpr std::int32_t kErrFileNotFound = -113;
inline constexpr std::int32_t kErrNoInternet = -124;
// A named device command that the device's description does not name: its family or version
// lacks the function.
inline constexpr std::int32_t kErrDeviceLacksCommand = -132;

// The address of the software download page in the text of -124.
inline constexpr const char* kDefaultDownloadPage = "https://www.orvik.example/downloads";

void gs_ReportError(const std::int32_t& errorNumber, std::string& description,
                    const std::string& objectName, const std::string& procedureName, bool silent);
// The same for callers without a description variable of their own.
void gs_ReportError(std::int32_t errorNumber, const std::string& objectName,
                    const std::string& procedureName, bool silent);

std::string gfc_GetErrorText(std::int32_t errorNumber);

// A caught failure reported as the current error: a GdxError with its number, anything else
// as gdx's unknown error, with the failure's text as the description.
void gs_ReportException(const std::exception& e, const std::string& objectName,
                        const std::string& procedureName, bool silent);

}  // namespace gdx
