// cls_ErrorLog: gdx's diagnostic log, one tab-separated line per entry in <root>/logs/gdx.log,
// rolled over to gdx_old.log when it passes 250000 bytes. The error reporter calls LogError,
// which also shows the error box unless the report is silent. The file is opened for each line
// and closed again; a line that cannot be written is dropped, since the reporter runs inside
// its callers' error traps and must return to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gdx {

// Message types: the priority in the low four bits, and two flags.
inline constexpr std::int32_t kLogToDebug = 0x40;
inline constexpr std::int32_t kLogToBox = 0x80;
inline constexpr std::uintmax_t kLogRolloverSize = 250000;

struct ErrorLogInit {
    std::optional<std::string> sProg{}, sLogFile{}, sSubSys{}, sVer{}, sUser{};
    std::optional<bool> bAppend{}, bCreate{}, bMsg{}, bDebug{};
    std::optional<std::int32_t> iLogLevel{};
};

class cls_ErrorLog {
public:
    cls_ErrorLog();

    void Init(const ErrorLogInit& args);
    // Writes the fields (each followed by a TAB) after the time stamp, program, version and
    // user; false when the line could not be written.
    bool WriteToLog(std::int32_t iMsgType, const std::vector<std::string>& Args);
    template <class... T>
    bool LogIt(std::int32_t iMsgType, const T&... values) {
        return WriteToLog(iMsgType, {std::string(values)...});
    }
    void TraceError(const std::string& strClass, const std::string& strProcName,
                    std::int16_t etPriority, const std::string& strError);
    void DbgBox(const std::string& sMsg);
    void DbgPrint(const std::string&) {}
    std::string Display() const;

    const std::string& Filename() const { return m_logFile; }
    void Filename(std::string path) { m_logFile = std::move(path); }
    const std::string& Source() const { return m_program; }
    void Source(std::string name) { m_program = std::move(name); }
    std::int32_t DefaultLogLevel() const { return m_defaultLevel; }
    void DefaultLogLevel(std::int32_t level);
    std::int16_t CurrentLogLevel() const { return m_level; }

    void LogError(const std::string& strModName, const std::string& strProcName,
                  const std::string& strErrDesc, const std::string& strDetErrDesc,
                  std::int32_t iErrNumb, bool bSilent);
    void GetLastError(std::int32_t& lngLastErrorNumber, std::string& strLastErrorDesc) const;

private:
    void RollOver() const;

    std::string m_logFile;
    std::string m_subsystem;
    std::string m_program;
    std::string m_version;
    std::string m_user = "Anonymous";
    bool m_append = true;
    bool m_create = true;
    std::int16_t m_level = 2;
    bool m_msgBox = true;
    bool m_debug = true;
    std::int32_t m_lastNumber = 0;
    std::string m_lastText;
    std::int32_t m_defaultLevel = 2;
};

}  // namespace gdx
