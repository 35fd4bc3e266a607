#include "gdx/core/errors.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "gdx/core/context.h"
#include "gdx/core/errorlog.h"
#include "gdx/core/language.h"

namespace gdx {
namespace {

// Every code's text is a language key: a key without its text shows as the key.
struct OwnCode {
    std::int32_t code;
    const char* key;
};

constexpr OwnCode kOwnCodes[] = {
    {-99, "APPID_ERRSTR_QVL_99"},
    {-100, "APPID_ERRSTR_QVL_100"},
    {-101, "APPID_ERRSTR_QVL_101"},
    {-102, "APPID_ERRSTR_QVL_102"},
    {-103, "APPID_ERRSTR_QVL_103"},
    {-104, "APPID_ERRSTR_QVL_104"},
    {-105, "APPID_ERRSTR_QVL_105"},
    {-106, "APPID_ERRSTR_QVL_106"},
    {-107, "APPID_ERRSTR_QVL_107"},
    {-108, "APPID_ERRSTR_QVL_108"},
    {-109, "APPID_ERRSTR_QVL_109"},
    {-110, "APPID_ERRSTR_QVL_110"},
    {-111, "APPID_ERRSTR_QVL_111"},
    {-112, "APPID_ERRSTR_QVL_112"},
    {-113, "APPID_ERRSTR_QVL_113"},
    {-114, "APPID_ERRSTR_QVL_114"},
    {-115, "APPID_ERRSTR_QVL_115"},
    {-116, "APPID_ERRSTR_QVL_116"},
    {-117, "APPID_PEPWIZARD_TRIMPEPFILLEDTANKCALIBFAILED_EMPTYREQ"},
    {-118, "APPID_PEPWIZARD_TRIMPEPFILLEDTANKCALIBFAILEDELSE"},
    {-119, "APPID_PEPWIZARD_TRIMPEPEMPTYTANKCALIBFAILED"},
    {-120, "APPID_PEPWIZARD_TRIMPEPEMPTYTANKCALIBFAILEDMARGINLOW"},
    {-121, "APPID_PEPWIZARD_TRIMPEPEMPTYFAILEDELSE"},
    {-122, "APPID_FRMSPECIFICCONFIG_VC_FAILED"},
    {-123, "APPID_FRMADVGUIDED_TRIM_NEAR_ZONE_FAILED"},
    // -124 is put together in Resolve.
    {-125, "APPID_UPLOAD_IDENTIFIERNOTFOUND"},
    {-126, "APPID_FRMADVANCEDGUIDED_HLSCALIBFAILED"},
    {-127, "APPID_FRMADVGUIDED_TESTMODEFAIL_DISABLED"},
    {-128, "APPID_FRMADVGUIDED_TESTMODEFAIL_NOTCALIBRATED"},
    {-129, "APPID_FRMADVGUIDED_TESTMODEFAIL_RR"},
    {-130, "APPID_FRMADVGUIDED_TESTMODEFAIL_SURFACETOOCLOSE"},
    {-131, "APPID_DALMOOR_SW_NOT_INSTALLED"},
    {-132, "APPID_DEVICE_LACKSCOMMAND"},
};

// A class of the communication client: consecutive codes from `first`, one text key each.
struct CodeRun {
    const char* className;
    std::uint32_t first;
    std::initializer_list<const char*> texts;
};

const CodeRun kRuns[] = {
    {"SM General",
     0x80040300,
     {"APPID_ERRSTR_80040300", "APPID_ERRSTR_80040301", "APPID_ERRSTR_80040302",
      "APPID_ERRSTR_80040303", "APPID_ERRSTR_80040304", "APPID_ERRSTR_80040305",
      "APPID_ERRSTR_80040306", "APPID_ERRSTR_80040307", "APPID_ERRSTR_80040308",
      "APPID_ERRSTR_80040309", "APPID_ERRSTR_8004030A", "APPID_ERRSTR_8004030B",
      "APPID_ERRSTR_8004030C", "APPID_ERRSTR_8004030D", "APPID_ERRSTR_8004030E",
      "APPID_ERRSTR_8004030F", "APPID_ERRSTR_80040310"}},
    {"SM App",
     0x80040400,
     {"APPID_ERRSTR_80040400", "APPID_ERRSTR_80040401", "APPID_ERRSTR_80040402",
      "APPID_ERRSTR_80040403", "APPID_ERRSTR_80040404", "APPID_ERRSTR_80040405",
      "APPID_ERRSTR_80040406", "APPID_ERRSTR_80040407", "APPID_ERRSTR_80040408",
      "APPID_ERRSTR_80040409"}},
    {"SM Device",
     0x80040500,
     {"APPID_ERRSTR_80040500", "APPID_ERRSTR_80040501",
      "APPID_ERRSTR_80040502", "APPID_ERRSTR_80040503",
      "APPID_ERRSTR_80040504", "APPID_ERRSTR_80040505",
      "APPID_ERRSTR_80040506", "APPID_ERRSTR_80040507",
      "APPID_ERRSTR_80040508", "APPID_ERRSTR_80040509",
      "APPID_ERRSTR_8004050A", "APPID_ERRSTR_8004050B",
      "APPID_ERRSTR_8004050C", "APPID_ERRSTR_8004050D",
      "APPID_ERRSTR_8004050E", "APPID_ERRSTR_8004050F",
      "APPID_ERRSTR_80040510", "APPID_ERRSTR_80040511",
      "APPID_ERRSTR_80040512", "APPID_ERRSTR_80040513",
      "APPID_ERRSTR_80040514", "APPID_ERRSTR_80040515",
      "APPID_ERRSTR_80040516", "APPID_ERRSTR_80040517",
      "APPID_ERRSTR_80040518", "APPID_ERRSTR_BACKUP_FILE_PARTIAL_HREGERR_DETAILS"}},
    {"SM Group",
     0x80040600,
     {"APPID_ERRSTR_80040600", "APPID_ERRSTR_80040601", "APPID_ERRSTR_80040602",
      "APPID_ERRSTR_80040603", "APPID_ERRSTR_80040604", "APPID_ERRSTR_80040605",
      "APPID_ERRSTR_80040606", "APPID_ERRSTR_80040607", "APPID_ERRSTR_80040608",
      "APPID_ERRSTR_80040609", "APPID_ERRSTR_8004060A", "APPID_ERRSTR_8004060B",
      "APPID_ERRSTR_8004060C", "APPID_ERRSTR_8004060D", "APPID_ERRSTR_8004060E",
      "APPID_ERRSTR_8004060F", "APPID_ERRSTR_80040610"}},
    {"SM Critical",
     0x80040700,
     {"APPID_ERRSTR_80040700", "APPID_ERRSTR_80040701", "APPID_ERRSTR_80040702",
      "APPID_ERRSTR_80040703"}},
    {"SM Ini File",
     0x80040800,
     {"APPID_ERRSTR_80040800", "APPID_ERRSTR_80040801", "APPID_ERRSTR_80040802",
      "APPID_ERRSTR_80040803", "APPID_ERRSTR_80040804", "APPID_ERRSTR_80040805",
      "APPID_ERRSTR_80040806"}},
};

struct ServerCode {
    std::uint32_t code;
    const char* text;
};

constexpr ServerCode kServerCodes[] = {
    {0xC0042007, "APPID_ERRSTR_C0042007"}, {0xC00420AA, "APPID_ERRSTR_C00420AA"},
    {0xC00420AB, "APPID_ERRSTR_C00420AB"}, {0xC00420AC, "APPID_ERRSTR_C00420AC"},
    {0xC00420AD, "APPID_ERRSTR_C00420AD"}, {0xC00420AE, "APPID_ERRSTR_C00420AE"},
    {0xC00420B0, "APPID_ERRSTR_C00420B0"},
};

// Codes of the system that the communication client passes on where they name the cause
// better than its own would: what the user can do about them is in the text.
constexpr ServerCode kSystemCodes[] = {
    {0x80070070, "APPID_ERRSTR_80070070"},
    {0x80070013, "APPID_ERRSTR_80070013"},
    {0x800706BA, "APPID_ERRSTR_800706BA"},
    {0x80010108, "APPID_ERRSTR_80010108"},
};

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
        if (own.code == n) return {AppText(own.key), "QVL"};

    const auto u = static_cast<std::uint32_t>(n);
    for (const auto& run : kRuns) {
        if (u >= run.first && u < run.first + run.texts.size()) {
            const char* text = run.texts.begin()[u - run.first];
            return {AppText(text), run.className};
        }
    }
    for (const auto& sc : kServerCodes)
        if (sc.code == u) return {AppText(sc.text), "OPC Server"};
    for (const auto& sc : kSystemCodes)
        if (sc.code == u) return {AppText(sc.text), "System"};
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
    NoHelp,
    WriteProtected,
    OtherDevice,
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
    {Why::NoHelp, "APPID_ERRWHY_NOHELP", "APPID_ERRTODO_NOHELP"},
    {Why::WriteProtected, "APPID_ERRWHY_WRITEPROTECTED", "APPID_ERRTODO_WRITEPROTECTED"},
    {Why::OtherDevice, "APPID_ERRWHY_OTHERDEVICE", "APPID_ERRTODO_OTHERDEVICE"},
};

// The codes from `first` to `last` fail for one reason. `ownWords`: the code's own text
// already says why (the calibration wizards' texts), so it is the cause.
struct CodeWhy {
    std::uint32_t first, last;
    Why why;
    bool ownWords = false;
};

constexpr std::uint32_t kLastRuntimeError = 0xFFFF;

// How the runtime words its errors (a description that starts so is none of the caller's).
constexpr const char* kRuntimeWordings[] = {"Object variable",
                                            "Subscript out of range",
                                            "Overflow",
                                            "Type mismatch",
                                            "File not found",
                                            "Path/File access error",
                                            "Invalid procedure call",
                                            "Bad file name",
                                            "Object doesn't support",
                                            "Invalid use of Null",
                                            "Disk full",
                                            "File already exists",
                                            "Invalid picture",
                                            "Can't set read-only",
                                            "Out of memory",
                                            "Permission denied",
                                            "Path not found"};

constexpr std::uint32_t Own(std::int32_t n) {
    return static_cast<std::uint32_t>(n);
}

constexpr CodeWhy kCodeWhys[] = {
    // The run-time errors: those of files say why; the others are faults of gdx itself
    // (object not set, subscript out of range, ...).
    {7, 7, Why::Memory},
    {52, 53, Why::FileMissing},
    {58, 58, Why::FileExists},
    {61, 61, Why::DiskFull},
    {70, 70, Why::ReadOnly},
    {75, 75, Why::ReadOnly},
    {76, 76, Why::FileMissing},
    {1, kLastRuntimeError, Why::Internal},
    {Own(-99), Own(-99), Why::Internal},
    {Own(-100), Own(-100), Why::NoDescription},
    {Own(-102), Own(-101), Why::NoDescription},
    {Own(-103), Own(-103), Why::FileExists},
    {Own(-104), Own(-104), Why::NoHelp},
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
    // OPC servers: the server's own failures, then what the device answered
    {0xC0040007, 0xC0040008, Why::NoRegister},
    {0xC0041025, 0xC0041025, Why::NoRegister},
    {0xC0041028, 0xC0041028, Why::Lacks},
    {0xC0041061, 0xC0041061, Why::PortHeld},
    {0xC0041063, 0xC0041064, Why::OutOfRange},
    {0xC004106A, 0xC004106A, Why::Channel},
    {0xC004107A, 0xC004107A, Why::PortHeld},
    {0xC004109A, 0xC004109A, Why::PortHeld},
    {0xC00410AB, 0xC00410AC, Why::ServerRefused},
    {0xC0041141, 0xC0041149, Why::NoAnswer},
    {0xC0042001, 0xC0042001, Why::Lacks},
    {0xC0042003, 0xC0042003, Why::OutOfRange},
    {0xC004203C, 0xC004203D, Why::WriteProtected},
    {0xC004203F, 0xC0042040, Why::OutOfRange},
    {0xC0042044, 0xC0042044, Why::WriteProtected},
    {0xC0042048, 0xC0042049, Why::OutOfRange},
    {0xC0042092, 0xC0042093, Why::OtherDevice},
    {0xC0042097, 0xC0042097, Why::OtherDevice},
    {0xC00420AA, 0xC00420AE, Why::Input},
    {0xC00420B0, 0xC00420B0, Why::AddressLost},
    {0xC0042000, 0xC004207F, Why::Refused},
    {0xC0042080, 0xC00420A9, Why::NoAnswer},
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

std::string gfc_ErrorCauseText(std::int32_t n, const std::string& detail,
                               const ErrorContext& context) {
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
    return AppText("APPID_ERRBOX_WHY") + ": " + cause + "\r\n" + AppText("APPID_ERRBOX_TODO") +
           ": " + action + "\r\n\r\n[" + std::to_string(n) + "]";
}

std::string gfc_ErrorBoxText(const std::string& what, std::int32_t n, const std::string& detail,
                             const ErrorContext& context) {
    // A run-time error's description in the runtime's own wording ("Object variable not set",
    // "File not found: <path>") is no "what" a user reads; only the path in it is.
    const bool runtime = n >= 1 && std::uint32_t(n) <= kLastRuntimeError &&
                         std::any_of(std::begin(kRuntimeWordings), std::end(kRuntimeWordings),
                                     [&](const char* w) { return what.starts_with(w); });
    ErrorContext c = context;
    if (runtime && c.File.empty()) {
        const auto colon = what.find(": ");
        if (colon != std::string::npos) c.File = what.substr(colon + 2);
    }
    // A "what" that is only the code's own text (a report without words of its caller) gives
    // way to a plain one; the caller's own words stay.
    std::string head = what;
    const std::string own = gfc_GetErrorText(n);
    if (head.empty() || (!own.empty() && head == own) || head == "Unknown Error." || runtime)
        head = c.Device.empty() ? AppText("APPID_ERRBOX_NOTDONE")
                                : Fill("APPID_ERRBOX_NOTDONE_ON", {c.Device});
    // Nothing is said twice: a detail that is the head itself names no cause.
    return head + "\r\n\r\n" + gfc_ErrorCauseText(n, detail == head ? std::string() : detail, c);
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
