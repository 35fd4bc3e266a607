/*
 * Appends tab-separated lines to a text log and reports failures to the user. LogError ties the
 * parts together: it rolls over a file that has grown too large, builds the box text, writes a
 * trace line through TraceError and WriteToLog, keeps the failure for GetLastError and shows the
 * box last unless silent. m_level decides what reaches the file, and m_defaultLevel is the floor
 * below which Init cannot set it.
 */
#include "gdx/core/errorlog.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "gdx/core/context.h"
#include "gdx/core/errors.h"
#include "gdx/core/language.h"
#include "platform/forms/vb.h"
#include "platform/win/root.h"

#ifndef GDX_VERSION_TEXT
#define GDX_VERSION_TEXT "0.0.0"
#endif

namespace gdx {
namespace fs = std::filesystem;

cls_ErrorLog::cls_ErrorLog()
    : m_logFile((hv::LogsDir() / "gdx.log").string()),
      m_subsystem("gdx"),
      m_program("gdx"),
      m_version(GDX_VERSION_TEXT) {}

void cls_ErrorLog::Init(const ErrorLogInit& a) {
    auto setText = [](std::string& field, const std::optional<std::string>& v) {
        // An absent or empty text keeps the present value. The user name below is different: an
        // empty one is taken over.
        if (v && !v->empty()) field = *v;
    };
    setText(m_program, a.sProg);
    setText(m_logFile, a.sLogFile);
    setText(m_subsystem, a.sSubSys);
    setText(m_version, a.sVer);
    if (a.sUser) m_user = *a.sUser;
    if (a.bAppend) m_append = *a.bAppend;
    if (a.bCreate) m_create = *a.bCreate;
    if (a.bMsg) m_msgBox = *a.bMsg;
    if (a.bDebug) m_debug = *a.bDebug;
    // With a default level of 3, a request for 1 gives 3 and a request for 5 gives 5.
    if (a.iLogLevel) m_level = static_cast<std::int16_t>(std::max(*a.iLogLevel, m_defaultLevel));
    if (m_create && !m_append) {
        std::error_code ec;
        fs::remove(m_logFile, ec);
    }
    LogIt(4, "Init", "...Logging Initialized...");
}

bool cls_ErrorLog::WriteToLog(std::int32_t iMsgType, const std::vector<std::string>& Args) {
    std::string own;
    for (const auto& a : Args) own += a + "\t";
    if (iMsgType & kLogToDebug) DbgPrint(own);
    if (iMsgType & kLogToBox) DbgBox(own);
    // The low four bits are the message's level. At m_level 3 a message of level 4 ends here with
    // true, since leaving it out is no failure; debug output and box have already been served.
    if ((iMsgType & 0x0F) > m_level || !m_create) return true;

    const std::string line = hv::forms::FormatDateTime(std::time(nullptr)) + "\t" + m_program +
                             "\tV" + m_version + "\t" + m_user + "\t" + own + "\r\n";
    std::error_code ec;
    const fs::path file(m_logFile);
    // An error here is not looked at: if the folder is missing, opening the file fails and the
    // result is false.
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) return false;
    out << line;
    // Closing flushes the line, so a write that fails only then, as on a full disk, still gives
    // false.
    out.close();
    return !out.fail();
}

void cls_ErrorLog::TraceError(const std::string& strClass, const std::string& strProcName,
                              std::int16_t etPriority, const std::string& strError) {
    WriteToLog(etPriority + kLogToDebug, {"(" + std::to_string(etPriority) + ")",
                                          strClass + "." + strProcName + ": " + strError});
}

void cls_ErrorLog::DbgBox(const std::string& sMsg) {
    if (m_msgBox) ShowPlainBox(sMsg, m_program, BoxIcon::None);
}

std::string cls_ErrorLog::Display() const {
    std::ifstream in(m_logFile, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void cls_ErrorLog::DefaultLogLevel(std::int32_t level) {
    // Capped at 15, the highest level that four bits can carry.
    m_defaultLevel = std::min(level, 15);
    if (m_level < m_defaultLevel) m_level = static_cast<std::int16_t>(m_defaultLevel);
}

void cls_ErrorLog::RollOver() const {
    std::error_code ec;
    const auto size = fs::file_size(m_logFile, ec);
    // A file that does not exist yet sets ec, and there is nothing to roll over.
    if (ec || size <= kLogRolloverSize) return;
    // Replaces the last four characters, taken to be the extension: gdx.log becomes gdx_old.log.
    // Only one old file is kept.
    const std::string old =
        m_logFile.substr(0, m_logFile.size() - std::min<std::size_t>(4, m_logFile.size())) +
        "_old.log";
    fs::remove(old, ec);
    fs::rename(m_logFile, old, ec);
}

void cls_ErrorLog::LogError(const std::string& strModName, const std::string& strProcName,
                            const std::string& strErrDesc, const std::string& strDetErrDesc,
                            std::int32_t iErrNumb, bool bSilent) {
    // Until the new number is set below, GetLastError answers -1 together with the previous text.
    m_lastNumber = -1;
    RollOver();
    const std::string number = std::to_string(iErrNumb);
    // The place of the failure is for the log: the box says what, why and what to do.
    const std::string box =
        gfc_ErrorBoxText(strErrDesc, iErrNumb, strDetErrDesc, CurrentErrorContext());
    std::string mod = strModName, proc = strProcName;
    // Without a module name the procedure name is dropped as well, and the log shows N/A.N/A.
    if (mod.empty()) mod = proc = "N/A";
    TraceError(mod, proc, 2, number + " " + strDetErrDesc + "[" + strErrDesc + "]");
    m_lastNumber = iErrNumb;
    m_lastText = mod + "." + proc + ": " + number + " " + strDetErrDesc;
    if (!bSilent)
        ShowPlainBox(box, Ctx().ProgramTitle + " - " + AppText("APPID_COMMON_ERROR"),
                     BoxIcon::Error);
}

void cls_ErrorLog::GetLastError(std::int32_t& lngLastErrorNumber,
                                std::string& strLastErrorDesc) const {
    lngLastErrorNumber = m_lastNumber;
    strLastErrorDesc = m_lastText;
}

}  // namespace gdx
