#include "gdx/core/errors.h"

#include <array>
#include <string_view>
#include <vector>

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

std::string TextOf(const char* text, bool key) {
    return key ? AppText(text) : std::string(text);
}

// A code's own text and the class it belongs to; an empty text when no table holds it.
struct OwnResolved {
    std::string text;
    const char* className = "";
};

OwnResolved Resolve(std::int32_t n) {
    if (n == kErrNoInternet)
        return {AppText("APPID_ABOUT_UNABLETOOPEN") + kDefaultDownloadPage + "\r\n" +
                    AppText("APPID_ABOUT_NOINTERNET"),
                "QVL"};
    for (const auto& own : kOwnCodes)
        if (own.code == n) return {TextOf(own.text, own.key), "QVL"};

    const auto u = static_cast<std::uint32_t>(n);
    for (const auto& run : kRuns) {
        if (u >= run.first && u < run.first + run.texts.size()) {
            const char* text = run.texts.begin()[u - run.first];
            return {TextOf(text, std::string_view(text).starts_with("APPID_")), run.className};
        }
    }
    for (const auto& sc : kServerCodes)
        if (sc.code == u) return {sc.text, "OPC Server"};
    for (const auto& sc : kSystemCodes)
        if (sc.code == u) return {sc.text, "System"};
    return {};
}

// Why a failure happened, in the words of the box, and what the user can do about it.
enum class Why {
    Internal,
    NoAnswer,
    Refused,
    OutOfRange,
    NoRegister,
    NoDescription,
    Lacks,
    Offline,
    DiskFull,
    ReadOnly,
    ServerGone,
    ServerRefused,
    PortHeld,
    Channel,
    FileMissing,
    FileExists,
    FileContent,
    Input,
    Command,
    Logging,
    NotLogging,
    NotInstalled,
    NoPort,
    Memory,
    NoInternet,
    AddressLost,
    DeviceTag,
};

struct WhyText {
    Why why;
    const char* cause;
    const char* action;
};

constexpr WhyText kWhyTexts[] = {
    {Why::Internal, "APPID_ERRWHY_INTERNAL", "APPID_ERRTODO_INTERNAL"},
    {Why::NoAnswer, "APPID_ERRWHY_NOANSWER", "APPID_ERRTODO_NOANSWER"},
    {Why::Refused, "APPID_ERRWHY_REFUSED", "APPID_ERRTODO_REFUSED"},
    {Why::OutOfRange, "APPID_ERRWHY_OUTOFRANGE", "APPID_ERRTODO_OUTOFRANGE"},
    {Why::NoRegister, "APPID_ERRWHY_NOREGISTER", "APPID_ERRTODO_NOREGISTER"},
    {Why::NoDescription, "APPID_ERRWHY_NODESCRIPTION", "APPID_ERRTODO_NODESCRIPTION"},
    {Why::Lacks, "APPID_ERRWHY_LACKS", "APPID_ERRTODO_LACKS"},
    {Why::Offline, "APPID_ERRWHY_OFFLINE", "APPID_ERRTODO_OFFLINE"},
    {Why::DiskFull, "APPID_ERRWHY_DISKFULL", "APPID_ERRTODO_DISKFULL"},
    {Why::ReadOnly, "APPID_ERRWHY_READONLY", "APPID_ERRTODO_READONLY"},
    {Why::ServerGone, "APPID_ERRWHY_SERVERGONE", "APPID_ERRTODO_SERVERGONE"},
    {Why::ServerRefused, "APPID_ERRWHY_SERVERREFUSED", "APPID_ERRTODO_SERVERREFUSED"},
    {Why::PortHeld, "APPID_ERRWHY_PORTHELD", "APPID_ERRTODO_PORTHELD"},
    {Why::Channel, "APPID_ERRWHY_CHANNEL", "APPID_ERRTODO_CHANNEL"},
    {Why::FileMissing, "APPID_ERRWHY_FILEMISSING", "APPID_ERRTODO_FILEMISSING"},
    {Why::FileExists, "APPID_ERRWHY_FILEEXISTS", "APPID_ERRTODO_FILEEXISTS"},
    {Why::FileContent, "APPID_ERRWHY_FILECONTENT", "APPID_ERRTODO_FILECONTENT"},
    {Why::Input, "APPID_ERRWHY_INPUT", "APPID_ERRTODO_INPUT"},
    {Why::Command, "APPID_ERRWHY_COMMAND", "APPID_ERRTODO_COMMAND"},
    {Why::Logging, "APPID_ERRWHY_LOGGING", "APPID_ERRTODO_LOGGING"},
    {Why::NotLogging, "APPID_ERRWHY_NOTLOGGING", "APPID_ERRTODO_NOTLOGGING"},
    {Why::NotInstalled, "APPID_ERRWHY_NOTINSTALLED", "APPID_ERRTODO_NOTINSTALLED"},
    {Why::NoPort, "APPID_ERRWHY_NOPORT", "APPID_ERRTODO_NOPORT"},
    {Why::Memory, "APPID_ERRWHY_MEMORY", "APPID_ERRTODO_MEMORY"},
    {Why::NoInternet, "APPID_ERRWHY_NOINTERNET", "APPID_ERRTODO_NOINTERNET"},
    {Why::AddressLost, "APPID_ERRWHY_ADDRESSLOST", "APPID_ERRTODO_ADDRESSLOST"},
    {Why::DeviceTag, "APPID_ERRWHY_DEVICETAG", "APPID_ERRTODO_DEVICETAG"},
};

// The codes from `first` to `last` fail for one reason. `ownWords`: the code's own text
// already says why (the calibration wizards' texts), so it is the cause.
struct CodeWhy {
    std::uint32_t first, last;
    Why why;
    bool ownWords = false;
};

constexpr std::uint32_t Own(std::int32_t n) {
    return static_cast<std::uint32_t>(n);
}

constexpr CodeWhy kCodeWhys[] = {
    // The run-time errors of gdx itself (object not set, subscript out of range, ...).
    {1, 0xFFFF, Why::Internal},
    {Own(-99), Own(-99), Why::Internal},
    {Own(-100), Own(-100), Why::NoDescription},
    {Own(-102), Own(-101), Why::NoDescription},
    {Own(-103), Own(-103), Why::FileExists},
    {Own(-104), Own(-104), Why::FileMissing},
    {Own(-106), Own(-105), Why::Lacks},
    {Own(-107), Own(-107), Why::Input},
    {Own(-108), Own(-108), Why::Internal},
    {Own(-109), Own(-109), Why::Input},
    {Own(-110), Own(-110), Why::NoDescription},
    {Own(-111), Own(-111), Why::Command, true},
    {Own(-112), Own(-112), Why::NoPort},
    {Own(-113), Own(-113), Why::FileMissing},
    {Own(-114), Own(-114), Why::Offline},
    {Own(-116), Own(-115), Why::NoAnswer},
    {Own(-123), Own(-117), Why::Command, true},
    {Own(-124), Own(-124), Why::NoInternet},
    {Own(-125), Own(-125), Why::NoRegister},
    {Own(-130), Own(-126), Why::Command, true},
    {Own(-131), Own(-131), Why::NotInstalled},
    {Own(kErrDeviceLacksCommand), Own(kErrDeviceLacksCommand), Why::Lacks},
    // SM General
    {0x80040300, 0x80040300, Why::ServerGone},
    {0x80040301, 0x80040302, Why::Channel},
    {0x80040303, 0x8004030D, Why::ServerRefused},
    {0x8004030E, 0x8004030E, Why::Offline},
    {0x8004030F, 0x8004030F, Why::ServerRefused},
    {0x80040310, 0x80040310, Why::NoRegister},
    // SM App
    {0x80040400, 0x80040400, Why::ServerRefused},
    {0x80040401, 0x80040401, Why::PortHeld},
    {0x80040402, 0x80040404, Why::ServerRefused},
    {0x80040405, 0x80040405, Why::NoAnswer},
    {0x80040406, 0x80040409, Why::ReadOnly},
    // SM Device
    {0x80040500, 0x80040500, Why::NotLogging},
    {0x80040501, 0x80040501, Why::Logging},
    {0x80040502, 0x80040502, Why::ServerRefused},
    {0x80040503, 0x80040505, Why::NoAnswer},
    {0x80040506, 0x80040506, Why::DeviceTag},
    {0x80040507, 0x80040507, Why::NoAnswer},
    {0x80040508, 0x80040508, Why::Offline},
    {0x80040509, 0x80040509, Why::Internal},
    {0x8004050A, 0x8004050A, Why::Lacks},
    {0x8004050B, 0x8004050B, Why::Refused},
    {0x8004050C, 0x8004050E, Why::NoAnswer},
    {0x8004050F, 0x8004050F, Why::Internal},
    {0x80040510, 0x80040512, Why::NoAnswer},
    {0x80040513, 0x80040513, Why::Internal},
    {0x80040514, 0x80040514, Why::Refused},
    {0x80040515, 0x80040515, Why::NoAnswer},
    {0x80040516, 0x80040516, Why::Command},
    {0x80040517, 0x80040517, Why::FileContent},
    {0x80040518, 0x80040518, Why::ReadOnly},
    {0x80040519, 0x80040519, Why::Refused, true},
    // SM Group
    {0x80040600, 0x80040603, Why::NoAnswer},
    {0x80040604, 0x80040609, Why::ServerRefused},
    {0x8004060A, 0x8004060B, Why::Offline},
    {0x8004060C, 0x8004060D, Why::NoAnswer},
    {0x8004060E, 0x8004060F, Why::ServerRefused},
    {0x80040610, 0x80040610, Why::Offline},
    // SM Critical
    {0x80040700, 0x80040701, Why::Internal},
    {0x80040702, 0x80040702, Why::Memory},
    {0x80040703, 0x80040703, Why::OutOfRange},
    // SM Ini File
    {0x80040800, 0x80040802, Why::NoRegister},
    {0x80040803, 0x80040803, Why::NoDescription},
    {0x80040804, 0x80040804, Why::FileMissing},
    {0x80040805, 0x80040805, Why::FileExists},
    {0x80040806, 0x80040806, Why::ReadOnly},
    // OPC servers
    {0xC0042007, 0xC0042007, Why::Refused},
    {0xC00420AA, 0xC00420AE, Why::Input},
    {0xC00420B0, 0xC00420B0, Why::AddressLost},
    // The system's
    {0x80070002, 0x80070003, Why::FileMissing},
    {0x80070005, 0x80070005, Why::ReadOnly},
    {0x8007000E, 0x8007000E, Why::Memory},
    {0x80070013, 0x80070013, Why::ReadOnly},
    {0x80070020, 0x80070020, Why::PortHeld},
    {0x80070070, 0x80070070, Why::DiskFull},
    {0x800700AA, 0x800700AA, Why::PortHeld},
    {0x800706BA, 0x800706BA, Why::ServerGone},
    {0x80010108, 0x80010108, Why::ServerGone},
};

const CodeWhy* WhyOf(std::int32_t n) {
    const auto u = static_cast<std::uint32_t>(n);
    for (const auto& row : kCodeWhys)
        if (u >= row.first && u <= row.last) return &row;
    return nullptr;
}

const WhyText& TextsOf(Why why) {
    for (const auto& t : kWhyTexts)
        if (t.why == why) return t;
    return kWhyTexts[0];
}

std::string Fill(const std::string& key, const std::vector<std::string>& values) {
    return cls_Language::fc_SubstituteValuesInString(AppText(key), values);
}

// The cause in words, naming the circumstances that the context knows.
std::string CauseOf(Why why, const std::string& key, const ErrorContext& c) {
    const std::string line = !c.Port.empty() ? c.Port : c.Protocol;
    switch (why) {
        case Why::NoAnswer:
            if (!c.Device.empty() && !line.empty() && !c.Address.empty())
                return Fill("APPID_ERRWHY_NOANSWER_AT", {c.Device, line, c.Address});
            break;
        case Why::OutOfRange:
        case Why::Refused:
            if (!c.Value.empty() && !c.Low.empty() && !c.High.empty())
                return Fill("APPID_ERRWHY_OUTOFRANGE_AT", {c.Value, c.Low, c.High});
            break;
        case Why::NoRegister:
            if (!c.Register.empty()) {
                const std::string name =
                    Ctx().RegisterName ? Ctx().RegisterName(c.Register) : std::string();
                return Fill("APPID_ERRWHY_NOREGISTER_AT", {name.empty() ? c.Register : name});
            }
            break;
        case Why::FileMissing:
        case Why::ReadOnly:
            if (!c.File.empty())
                return Fill(why == Why::FileMissing ? "APPID_ERRWHY_FILEMISSING_AT"
                                                    : "APPID_ERRWHY_READONLY_AT",
                            {c.File});
            break;
        default:
            break;
    }
    return AppText(key);
}

void Merge(ErrorContext& into, const ErrorContext& from) {
    for (auto field : {&ErrorContext::Device, &ErrorContext::Port, &ErrorContext::Protocol,
                       &ErrorContext::Address, &ErrorContext::Register, &ErrorContext::Value,
                       &ErrorContext::Low, &ErrorContext::High, &ErrorContext::File})
        if (!(from.*field).empty()) into.*field = from.*field;
}

}  // namespace

std::string gfc_GetErrorText(std::int32_t n) {
    const OwnResolved own = Resolve(n);
    if (!own.text.empty()) return own.text + " (" + own.className + ")";
    const auto& ask = Ctx().CommErrorText;
    const std::string answer = ask ? ask(n) : std::string();
    if (answer.empty() || answer.front() == '(') return {};
    return answer + " (OPC Server)";
}

ErrorContext CurrentErrorContext() {
    ErrorContext c;
    if (Ctx().ActiveDeviceContext) c = Ctx().ActiveDeviceContext();
    for (const ErrorContext& scope : Ctx().ErrorScopes) Merge(c, scope);
    return c;
}

ErrorScope::ErrorScope(ErrorContext context) {
    Ctx().ErrorScopes.push_back(std::move(context));
}

ErrorScope::~ErrorScope() {
    if (!Ctx().ErrorScopes.empty()) Ctx().ErrorScopes.pop_back();
}

std::string gfc_ErrorBoxText(const std::string& what, std::int32_t n, const std::string& detail,
                             const ErrorContext& context) {
    std::string head = what;
    if (head.empty() || head == detail)
        head = context.Device.empty() ? AppText("APPID_ERRBOX_NOTDONE")
                                      : Fill("APPID_ERRBOX_NOTDONE_ON", {context.Device});

    std::string cause, action;
    if (const CodeWhy* row = WhyOf(n)) {
        const WhyText& t = TextsOf(row->why);
        const std::string own = Resolve(n).text;
        cause = row->ownWords && !own.empty() ? own : CauseOf(row->why, t.cause, context);
        action = AppText(t.action);
    } else {
        // A code gdx has no words of its own for: the client's or the platform's text is the
        // best cause there is, unless it is only the reporter's stand-in.
        std::string words = detail;
        const auto tag = words.rfind(" (");
        if (tag != std::string::npos && words.ends_with(")")) words.erase(tag);
        const bool known = !words.empty() && words != "Unknown Error." && n != 0;
        cause = known ? words : AppText("APPID_ERRWHY_UNKNOWN");
        action = AppText("APPID_ERRTODO_INTERNAL");
    }
    return head + "\r\n\r\n" + AppText("APPID_ERRBOX_WHY") + ": " + cause + "\r\n" +
           AppText("APPID_ERRBOX_TODO") + ": " + action + "\r\n\r\n[" + std::to_string(n) + "]";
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
