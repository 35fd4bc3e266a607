#include "gdx/core/errors.h"

#include <array>
#include <string_view>

#include "gdx/core/context.h"
#include "gdx/core/errorlog.h"
#include "gdx/core/language.h"

namespace gdx {
namespace {

struct OwnCode {
    std::int32_t code;
    const char* text;
    bool key;  // the text is a language key
};

constexpr OwnCode kOwnCodes[] = {
    {-99, "Unknown error.", false},
    {-100,
     "Not allowed to copy ini file because difference between version of device and available "
     "ini file are too great.",
     false},
    {-101, "Device type not found.", false},
    {-102, "Ini file not found.", false},
    {-103, "Ini file to create already exists.", false},
    {-104, "Context sensitive help not found.", false},
    {-105, "CommDevice not supported.", false},
    {-106, "Function not supported.", false},
    {-107, "Zero length Tag not allowed.", false},
    {-108, "Invalid Block Mode passed.", false},
    {-109, "Invalid address passed.", false},
    {-110, "Ini file path not found.", false},
    {-111,
     "Protocol can not be disabled. One or more devices using this protocol are Online. Please "
     "disconnect device(s) first and then disable protocol.",
     false},
    {-112, "No COM ports found. Adding default COM ports.", false},
    {-113, "File not found.", false},
    {-114, "Function not supported in offline mode.", false},
    {-115, "Communication Failure.", false},
    {-116, "Failed to read parameter value.", false},
    {-117, "APPID_PEPWIZARD_TRIMPEPFILLEDTANKCALIBFAILED_EMPTYREQ", true},
    {-118, "APPID_PEPWIZARD_TRIMPEPFILLEDTANKCALIBFAILEDELSE", true},
    {-119, "APPID_PEPWIZARD_TRIMPEPEMPTYTANKCALIBFAILED", true},
    {-120, "APPID_PEPWIZARD_TRIMPEPEMPTYTANKCALIBFAILEDMARGINLOW", true},
    {-121, "APPID_PEPWIZARD_TRIMPEPEMPTYFAILEDELSE", true},
    {-122, "APPID_FRMSPECIFICCONFIG_VC_FAILED", true},
    {-123, "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_FAILED", true},
    // -124 is put together in OwnText.
    {-125, "APPID_UPLOAD_IDENTIFIERNOTFOUND", true},
    {-126, "APPID_FRMADVANCEDGUIDED_HLSCALIBFAILED", true},
    {-127, "APPID_FRMADVGUIDED_TESTMODEFAIL_DISABLED", true},
    {-128, "APPID_FRMADVGUIDED_TESTMODEFAIL_NOTCALIBRATED", true},
    {-129, "APPID_FRMADVGUIDED_TESTMODEFAIL_RR", true},
    {-130, "APPID_FRMADVGUIDED_TESTMODEFAIL_SURFACETOOCLOSE", true},
    {-131, "APPID_DALMOOR_SW_NOT_INSTALLED", true},
    {-132, "APPID_DEVICE_LACKSCOMMAND", true},
};

// A class of the communication client: consecutive codes from `first`, one text each; a text
// starting with "APPID_" is a language key.
struct CodeRun {
    const char* className;
    std::uint32_t first;
    std::initializer_list<const char*> texts;
};

const CodeRun kRuns[] = {
    {"SM General",
     0x80040300,
     {"Invalid Server", "Invalid protocol", "Invalid channel", "Device creation failed",
      "Group creation failed", "Item creation failed", "Device collection creation failed",
      "Group collection creation failed", "Item collection creation failed",
      "OPC callback creation failed", "KVR callback creation failed", "Add group failed",
      "Add device failed", "Server group not found", "Offline refresh not supported",
      "Sink object failed", "No item found"}},
    {"SM App",
     0x80040400,
     {"Get server channel property failed", "Lock server channel failed",
      "Unlock server channel failed", "Set channel property failed", "Apply channel changed failed",
      "Report slave ID failed", "Set file log failed", "Apply changes failed",
      "Start file log failed", "Stop file log failed"}},
    {"SM Device",
     0x80040500,
     {"No logging in progress",
      "Logging in progress",
      "Add callback reference failed",
      "Restart failed",
      "Device not found",
      "Stop device program failed",
      "Device tag not found",
      "Data not available",
      "Device not connected",
      "Invalid handle",
      "Spectrum not supported",
      "Bad values",
      "Start device program failed",
      "Write program block failed",
      "Stop device program failed",
      "Drop callback reference failed",
      "Device connect failed",
      "Change device address failed",
      "Change protocol mode failed",
      "Stop log failed",
      "Partial upload failed",
      "Upload ATP Curve failed",
      "Send Device Command on OPC server failed",
      "No registers to upload found in cfg/bak file",
      "Cannot create file. Access is denied.",
      "APPID_ERRSTR_BACKUP_FILE_PARTIAL_HREGERR_DETAILS"}},
    {"SM Group",
     0x80040600,
     {"Sync read failed", "Sync write failed", "Async read failed", "Async write failed",
      "Remove group failed", "Add group failed", "Add item failed", "Add item failed",
      "Remove item failed", "Remove item failed", "Offline async read not supported",
      "Offline asynce write not supported", "Read failed", "Refresh failed",
      "Get error string failed", "Group not found", "Offline unadvise not supported"}},
    {"SM Critical",
     0x80040700,
     {"Unknown error", "Internal error", "Out of memory", "Out of limits"}},
    {"SM Ini File",
     0x80040800,
     {"Identifier not found", "Tag not found", "Item not found", "Ini doc not found",
      "No file found", "File already exists", "File rename failed"}},
};

struct ServerCode {
    std::uint32_t code;
    const char* text;
};

constexpr ServerCode kServerCodes[] = {
    {0xC0042007, "Communication Exception: Request rejected by device, NACK"},
    {0xC00420AA, "Device does not belong to a local host device, or parent Segment is not a LAS"},
    {0xC00420AB, "No default address available"},
    {0xC00420AC, "Index of FF parameter is incorrect"},
    {0xC00420AD, "Name of FF block is incorrect"},
    {0xC00420AE, "Invalid FF address"},
    {0xC00420B0,
     "Change address failed. Communication with the Device has been lost because Device "
     "switched to a non-permanent address.\r\nPlease, open Search for Device window and try "
     "searching for the Device."},
};

// Codes of the system that the communication client passes on where they name the cause
// better than its own would: what the user can do about them is in the text.
constexpr ServerCode kSystemCodes[] = {
    {0x80070070, "There is not enough space on the disk. Make room and try again."},
    {0x80070013, "The folder is write-protected: the file cannot be written."},
    {0x800706BA, "The server program is not running: it ended or was stopped."},
    {0x80010108, "The server program has disconnected: it ended or was stopped."},
};

std::string Tagged(const std::string& text, const char* className) {
    return text + " (" + className + ")";
}

std::string TextOf(const char* text, bool key) {
    return key ? AppText(text) : std::string(text);
}

}  // namespace

std::string gfc_GetErrorText(std::int32_t n) {
    if (n == kErrNoInternet)
        return Tagged(AppText("APPID_ABOUT_UNABLETOOPEN") + kDefaultDownloadPage + "\r\n" +
                          AppText("APPID_ABOUT_NOINTERNET"),
                      "QVL");
    for (const auto& own : kOwnCodes)
        if (own.code == n) return Tagged(TextOf(own.text, own.key), "QVL");

    const auto u = static_cast<std::uint32_t>(n);
    for (const auto& run : kRuns) {
        if (u >= run.first && u < run.first + run.texts.size()) {
            const char* text = run.texts.begin()[u - run.first];
            return Tagged(TextOf(text, std::string_view(text).starts_with("APPID_")),
                          run.className);
        }
    }
    for (const auto& sc : kServerCodes)
        if (sc.code == u) return Tagged(sc.text, "OPC Server");
    for (const auto& sc : kSystemCodes)
        if (sc.code == u) return Tagged(sc.text, "System");

    const auto& ask = Ctx().CommErrorText;
    const std::string answer = ask ? ask(n) : std::string();
    if (answer.empty() || answer.front() == '(') return {};
    return answer + " (OPC Server)";
}

void gs_ReportError(const std::int32_t& errorNumber, std::string& description,
                    const std::string& objectName, const std::string& procedureName, bool silent) {
    auto& ctx = Ctx();
    // Copies: the caller may pass the current error's own fields.
    const std::int32_t number = errorNumber;
    const CurrentError current = ctx.Err;
    std::string detailed;
    if (current.Number == number && !current.Description.empty())
        detailed = current.Description;
    else if (number != 0)
        detailed = gfc_GetErrorText(number);
    if (detailed.empty()) detailed = "Unknown Error.";
    if (description.empty()) description = detailed;
    if (!ctx.o_ErrorLog) ctx.o_ErrorLog = std::make_unique<cls_ErrorLog>();
    ctx.o_ErrorLog->LogError(objectName, procedureName, description, detailed, number, silent);
    ctx.Err.Number = number;
    ctx.Err.Description = detailed;
}

void gs_ReportError(std::int32_t errorNumber, const std::string& objectName,
                    const std::string& procedureName, bool silent) {
    std::string description;
    gs_ReportError(errorNumber, description, objectName, procedureName, silent);
}

void gs_ReportException(const std::exception& e, const std::string& objectName,
                        const std::string& procedureName, bool silent) {
    const auto* g = dynamic_cast<const GdxError*>(&e);
    Ctx().Err = {g ? g->Number() : kErrUnknown, e.what()};
    gs_ReportError(Ctx().Err.Number, objectName, procedureName, silent);
}

}  // namespace gdx
