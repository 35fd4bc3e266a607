/*
 * Turns an error number into a text and carries a report through to the log. Resolve searches
 * gdx's own tables, and gfc_GetErrorText adds the class name or falls back on the communication
 * client's answer. gs_ReportError picks the detail, passes it to the log and leaves it in
 * Ctx().Err, which the next report reads again; gs_ReportException therefore fills Ctx().Err
 * before it reports. ErrorScope objects stack their contexts in Ctx().ErrorScopes, and
 * CurrentErrorContext merges that stack over the active device's context. The box texts are
 * composed in hv::errortext, which calls back through BoxWords for gdx's words.
 */
#include "gdx/core/errors.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "errortext/errorbox.h"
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

// Resolve takes the first entry with the code, so the order is free but a second entry for the
// same code would never be reached.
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
    // Shown in brackets after the text, as in "<text> (SM App)".
    const char* className;
    std::uint32_t first;
    std::initializer_list<const char*> texts;
};

// A text's place in its list decides its code, not the digits in its key: the third text of "SM
// App" answers 0x80040402, and the last one of "SM Device" answers 0x80040519. A text put in the
// middle would shift the codes of those after it, so new ones go at the end. The runs start 0x100
// apart, so a list of more than 256 texts would reach into the next run.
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

// The code is unsigned because values such as 0xC0042007 do not fit a signed 32-bit integer, and a
// braced initializer refuses the narrowing.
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

// Tries -124 first, then gdx's own codes as signed numbers, then the runs and the two single-code
// tables as unsigned ones. The first hit wins.
OwnResolved Resolve(std::int32_t n) {
    // This text cannot be a single key, because the address of the download page stands between
    // two translated parts.
    if (n == kErrNoInternet)
        return {AppText("APPID_ABOUT_UNABLETOOPEN") + kDefaultDownloadPage + "\r\n" +
                    AppText("APPID_ABOUT_NOINTERNET"),
                "QVL"};
    for (const auto& own : kOwnCodes)
        if (own.code == n) return {AppText(own.key), "QVL"};

    // The client's codes arrive as negative numbers: 0x80040402 comes in as -2147220478. The cast
    // keeps the bits, so the code can be compared with the hexadecimal table values.
    const auto u = static_cast<std::uint32_t>(n);
    for (const auto& run : kRuns) {
        // The lower bound also protects the unsigned subtraction below from wrapping round. For
        // 0x80040402 in "SM App" the index is 2; 0x8004040A lies just past that run's ten texts
        // and falls through to the empty result.
        if (u >= run.first && u < run.first + run.texts.size()) {
            const char* text = run.texts.begin()[u - run.first];
            return {AppText(text), run.className};
        }
    }
    for (const auto& sc : kServerCodes)
        if (sc.code == u) return {AppText(sc.text), "OPC Server"};
    for (const auto& sc : kSystemCodes)
        if (sc.code == u) return {AppText(sc.text), "System"};
    // The empty text is the signal on which gfc_GetErrorText turns to the communication client.
    return {};
}

// gdx's words of a box: its language file, its code tables and the device's register names.
hv::errortext::Words BoxWords() {
    // The callbacks capture nothing and go through Ctx() when they are called, so they use the
    // language and the device of that moment.
    hv::errortext::Words w;
    w.text = [](const std::string& key) { return AppText(key); };
    w.ownText = [](std::int32_t n) { return Resolve(n).text; };
    // Unlike ownText, this one may end in a class name in brackets and may hold the client's own
    // answer.
    w.reportedText = [](std::int32_t n) { return gfc_GetErrorText(n); };
    // A register that the device's texts do not name reads as gdx shows it elsewhere.
    w.registerName = [](const std::string& id) {
        // The name can be empty for two reasons, no lookup function being set or the lookup
        // finding nothing, and both lead to the readable form of the key.
        const std::string name = Ctx().RegisterName ? Ctx().RegisterName(id) : std::string();
        return name.empty() ? cls_Language::ReadableKey(id, kCsrRegister) : name;
    };
    w.program = "gdx";
    w.logName = "logs/gdx.log";
    return w;
}

// Lays `from` over `into` field by field. Empty fields do not overwrite: a scope that names just a
// Register keeps the Device set further out. A field added to ErrorContext must be listed here
// too, or scopes lose it.
void Merge(ErrorContext& into, const ErrorContext& from) {
    for (auto field : {&ErrorContext::Device, &ErrorContext::Port, &ErrorContext::Protocol,
                       &ErrorContext::Address, &ErrorContext::Register, &ErrorContext::Value,
                       &ErrorContext::Low, &ErrorContext::High, &ErrorContext::File})
        if (!(from.*field).empty()) into.*field = from.*field;
}

}  // namespace

// Gives "<text> (<class>)", with gdx's tables ahead of the client's answer. An empty result means
// that neither has a text; gs_ReportError then puts in its own default.
std::string gfc_GetErrorText(std::int32_t n) {
    const OwnResolved own = Resolve(n);
    if (!own.text.empty()) return own.text + " (" + own.className + ")";
    const auto& ask = Ctx().CommErrorText;
    const std::string answer = ask ? ask(n) : std::string();
    // An answer that begins with a bracket counts as no text. The test for empty must come first,
    // since front() of an empty string is undefined.
    if (answer.empty() || answer.front() == '(') return {};
    return answer + " (OPC Server)";
}

// The scopes are merged from the oldest to the newest, so the innermost one that fills a field
// decides it, even against the active device.
ErrorContext CurrentErrorContext() {
    ErrorContext c;
    if (Ctx().ActiveDeviceContext) c = Ctx().ActiveDeviceContext();
    for (const ErrorContext& scope : Ctx().ErrorScopes) Merge(c, scope);
    return c;
}

// The context counts from here until the destructor runs. A scope declared inside a try block is
// already gone when the catch handler runs, so a report made in the handler needs the scope
// outside the try.
ErrorScope::ErrorScope(ErrorContext context) {
    Ctx().ErrorScopes.push_back(std::move(context));
}

// Removes the newest entry, not necessarily its own, so scopes must end in the reverse order of
// their making, as local variables do. A copy would remove an entry twice, which is why copying is
// deleted.
ErrorScope::~ErrorScope() {
    if (!Ctx().ErrorScopes.empty()) Ctx().ErrorScopes.pop_back();
}

std::string gfc_ErrorCauseText(std::int32_t n, const std::string& detail,
                               const ErrorContext& context) {
    return hv::errortext::CauseText(n, detail, context, BoxWords());
}

std::string gfc_ErrorBoxText(const std::string& what, std::int32_t n, const std::string& detail,
                             const ErrorContext& context) {
    return hv::errortext::BoxText(what, n, detail, context, BoxWords());
}

// `description` goes both ways: a text given by the caller is logged as it is, and an empty one
// comes back filled with the detail found here.
void gs_ReportError(const std::int32_t& errorNumber, std::string& description,
                    const std::string& objectName, const std::string& procedureName, bool silent) {
    auto& ctx = Ctx();
    // Copies: the caller may pass the current error's own fields.
    const std::int32_t number = errorNumber;
    const CurrentError current = ctx.Err;
    // The current error's description is preferred when its number matches, as it may say more
    // than the general text of the code. Otherwise a number other than 0 is looked up.
    std::string detailed;
    if (current.Number == number && !current.Description.empty())
        detailed = current.Description;
    else if (number != 0)
        detailed = gfc_GetErrorText(number);
    // Reached for number 0 without a description and for codes that nobody has a text for; it
    // keeps the log entry and the caller's description from being blank.
    if (detailed.empty()) detailed = "Unknown Error.";
    if (description.empty()) description = detailed;
    // The log is made by the first report, so reporting needs no set-up beforehand.
    if (!ctx.o_ErrorLog) ctx.o_ErrorLog = std::make_unique<cls_ErrorLog>();
    ctx.o_ErrorLog->LogError(objectName, procedureName, description, detailed, number, silent);
    // A later report with the same number takes this text over as its detail. A caller that has a
    // newer text must set Ctx().Err first, as gs_ReportException does.
    ctx.Err.Number = number;
    ctx.Err.Description = detailed;
}

void gs_ReportError(std::int32_t errorNumber, const std::string& objectName,
                    const std::string& procedureName, bool silent) {
    std::string description;
    gs_ReportError(errorNumber, description, objectName, procedureName, silent);
}

// The cast gives null for an exception that is not a GdxError, and the number is then kErrUnknown.
void gs_ReportException(const std::exception& e, const std::string& objectName,
                        const std::string& procedureName, bool silent) {
    const auto* g = dynamic_cast<const GdxError*>(&e);
    // Must come before the report: the matching number makes gs_ReportError use e.what() as the
    // detail. If e.what() is empty, the code's general text is used instead.
    Ctx().Err = {g ? g->Number() : kErrUnknown, e.what()};
    gs_ReportError(Ctx().Err.Number, objectName, procedureName, silent);
}

}  // namespace gdx
