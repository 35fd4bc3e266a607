#include "errortext/errorbox.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace hv::errortext {
namespace {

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
    PortMissing,
    PortDenied,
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
    BadFile,
    Settings,
    Unreached,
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
    {Why::PortMissing, "APPID_ERRWHY_PORTMISSING", "APPID_ERRTODO_PORTMISSING"},
    {Why::PortDenied, "APPID_ERRWHY_PORTDENIED", "APPID_ERRTODO_PORTDENIED"},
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
    {Why::BadFile, "APPID_ERRWHY_BADFILE", "APPID_ERRTODO_BADFILE"},
    {Why::Settings, "APPID_ERRWHY_SETTINGS", "APPID_ERRTODO_SETTINGS"},
    {Why::Unreached, "APPID_ERRWHY_UNREACHED", "APPID_ERRTODO_UNREACHED"},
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
    {321, 321, Why::BadFile},
    // The tools' registry wrapper: a setting that could not be read or written.
    {26001, 26001, Why::Settings},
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
    {Own(-132), Own(-132), Why::Lacks},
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
    // A connect whose presence check failed: the line may not even have opened.
    {0x80040508, 0x80040508, Why::Unreached},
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
    {0x80040604, 0x80040605, Why::ServerRefused},
    // An item is refused when the server knows no register of that identifier.
    {0x80040606, 0x80040606, Why::NoRegister},
    {0x80040607, 0x80040609, Why::ServerRefused},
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
    // A server's port that did not open, by its cause (servers/kvrapi/port_reason.h).
    {0x8007048F, 0x8007048F, Why::PortMissing},
    {0x80070522, 0x80070522, Why::PortDenied},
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

std::string Fill(const Words& w, const std::string& key, const std::vector<std::string>& values) {
    return SubstituteValues(w.text(key), values);
}

// The cause in words, naming the circumstances that the context knows.
std::string CauseOf(Why why, const std::string& key, const Context& c, const Words& w) {
    const std::string line = !c.Port.empty() ? c.Port : c.Protocol;
    switch (why) {
        case Why::NoAnswer:
            // A port is a place ("on /dev/ttyUSB0"), a protocol a kind of address.
            if (!c.Device.empty() && !line.empty() && !c.Address.empty())
                return Fill(
                    w, c.Port.empty() ? "APPID_ERRWHY_NOANSWER_ON" : "APPID_ERRWHY_NOANSWER_AT",
                    {c.Device, line, c.Address});
            break;
        case Why::OutOfRange:
        case Why::Refused:
            if (!c.Value.empty() && !c.Low.empty() && !c.High.empty())
                return Fill(w, "APPID_ERRWHY_OUTOFRANGE_AT", {c.Value, c.Low, c.High});
            break;
        case Why::NoRegister:
            if (!c.Register.empty()) {
                const std::string name =
                    w.registerName ? w.registerName(c.Register) : std::string();
                return Fill(w, "APPID_ERRWHY_NOREGISTER_AT", {name.empty() ? c.Register : name});
            }
            break;
        case Why::FileMissing:
        case Why::ReadOnly:
            if (!c.File.empty())
                return Fill(w,
                            why == Why::FileMissing ? "APPID_ERRWHY_FILEMISSING_AT"
                                                    : "APPID_ERRWHY_READONLY_AT",
                            {c.File});
            break;
        case Why::Internal:
            return Fill(w, key, {w.program});
        default:
            break;
    }
    return w.text(key);
}

std::string ActionOf(const std::string& key, const Words& w) {
    return Fill(w, key, {w.logName});
}

std::string OwnText(const Words& w, std::int32_t n) {
    return w.ownText ? w.ownText(n) : std::string();
}

}  // namespace

std::string SubstituteValues(const std::string& text, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
            if (next < values.size()) out += values[next++];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string CauseText(std::int32_t n, const std::string& detail, const Context& context,
                      const Words& w) {
    std::string cause, action;
    if (const CodeWhy* row = WhyOf(n)) {
        const std::string own = OwnText(w, n);
        const bool ownCause = row->ownWords && !own.empty();
        // A refusal of a value whose range is known is the range's: its remedy is the range's.
        const bool ranged = !context.Value.empty() && !context.Low.empty() && !context.High.empty();
        const Why why =
            !ownCause && row->why == Why::Refused && ranged ? Why::OutOfRange : row->why;
        const WhyText& t = TextsOf(why);
        cause = ownCause ? own : CauseOf(why, t.cause, context, w);
        action = ActionOf(t.action, w);
    } else {
        // A code without words of its own here: the client's or the platform's text is the
        // best cause there is, unless it is only the reporter's stand-in.
        std::string words = detail;
        const auto tag = words.rfind(" (");
        if (tag != std::string::npos && words.ends_with(")")) words.erase(tag);
        const bool known = !words.empty() && words != "Unknown Error." && n != 0;
        cause = known ? words : Fill(w, "APPID_ERRWHY_UNKNOWN", {w.program});
        action = ActionOf("APPID_ERRTODO_INTERNAL", w);
    }
    return w.text("APPID_ERRBOX_WHY") + ": " + cause + "\r\n" + w.text("APPID_ERRBOX_TODO") + ": " +
           action + "\r\n\r\n[" + std::to_string(n) + "]";
}

std::string BoxText(const std::string& what, std::int32_t n, const std::string& detail,
                    const Context& context, const Words& w) {
    // A run-time error's description in the runtime's own wording ("Object variable not set",
    // "File not found: <path>") is no "what" a user reads; only the path in it is.
    const bool runtime = n >= 1 && std::uint32_t(n) <= kLastRuntimeError &&
                         std::any_of(std::begin(kRuntimeWordings), std::end(kRuntimeWordings),
                                     [&](const char* r) { return what.starts_with(r); });
    Context c = context;
    if (runtime && c.File.empty()) {
        const auto colon = what.find(": ");
        if (colon != std::string::npos)
            c.File = what.substr(colon + 2, what.find('\n') - colon - 2);
    }
    // A "what" that is only the code's own text (a report without words of its caller) gives
    // way to a plain one; the caller's own words stay.
    std::string head = what;
    const std::string own = w.reportedText ? w.reportedText(n) : std::string();
    if (head.empty() || (!own.empty() && head == own) || head == "Unknown Error." || runtime)
        head = c.Device.empty() ? Fill(w, "APPID_ERRBOX_NOTDONE", {w.program})
                                : Fill(w, "APPID_ERRBOX_NOTDONE_ON", {w.program, c.Device});
    // Nothing is said twice: a detail that is the head itself names no cause.
    return head + "\r\n\r\n" + CauseText(n, detail == head ? std::string() : detail, c, w);
}

}  // namespace hv::errortext
