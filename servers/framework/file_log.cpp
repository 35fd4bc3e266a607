/*
 * Buffers a channel's log lines and writes them to a numbered set of files, moving the full set
 * away to be zipped before numbering starts again at 1. Start picks the next number and opens that
 * file, Flush appends the held lines and goes through NextFile when the size limit would be
 * passed, and Stop writes the rest and closes. Start and NextFile call Archive once the number
 * exceeds m_maxNoOfFiles, and begin file 1 only if it succeeded. All of them share m_fileIndex,
 * m_file (negative when closed), m_state and m_lineCount. The property and Serialize methods carry
 * the settings in and out.
 */
#include "servers/framework/file_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/com/comptr.h"
#include "platform/win/file_save.h"
#include "platform/win/time.h"
#include "servers/common/app_utils.h"
#include "servers/common/log_archive.h"
#include "servers/common/registry_helper.h"
#include "servers/common/text_utils.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileIndexValue = "FileIndex";
constexpr const char* kArchivesFolder = "Archives/";
// How many suffixed names a second archive within the same second may try.
constexpr int kMaxStampSuffix = 100;

const char* Text(const CHLVString& s) {
    return static_cast<const char*>(s);
}

}  // namespace

// The position in this table is the property's identity: GetProperty and SetProperty switch on it,
// the common properties first and the file properties from index 7 (FileName) to 11 (StopTime). A
// reordering must be made in kPropertyTypes and in both methods too.
const char* const CChannelFileLog::kPropertyNames[kPropertyCount] = {
    "FilterCommand",     "FilterAddress",  "EnableComAndAddr", "EnableTimeOutErr",
    "EnableChecksumErr", "EnableUndefErr", "BufferLimit",      "FileName",
    "FileExt",           "FileSize",       "MaxNoOfFiles",     "StopTime",
};
const VARTYPE CChannelFileLog::kPropertyTypes[kPropertyCount] = {
    VT_BSTR, VT_BSTR, VT_BOOL, VT_BOOL, VT_BOOL, VT_BOOL,
    VT_I4,   VT_BSTR, VT_BSTR, VT_I4,   VT_I4,   VT_DATE,
};

// The stop time starts as the moment of construction, so StopTimePassed turns true as soon as the
// clock moves on, unless a later stop time is set before Start.
CChannelFileLog::CChannelFileLog() : m_stopTime(CLogDateTime::Now()) {}

CChannelFileLog::~CChannelFileLog() {
    if (m_lineCount > 0 && m_file >= 0) Flush(TRUE);
    CloseFile();
}

// A non-empty folder is kept with its separator at the end, because FilePath and Archive simply
// append names to it. An empty one stays empty, which ArchiveLeftSets tests for.
void CChannelFileLog::SetFolder(LPCSTR folder) {
    CHLVString text(folder ? folder : "");
    m_folder = text.IsEmpty() ? text : AddBackslash(text);
}

void CChannelFileLog::SetFileName(LPCSTR name, LPCSTR extension) {
    m_fileName = name ? name : "";
    m_fileExt = extension ? extension : "";
}

void CChannelFileLog::SetIndexKey(LPCSTR subkey) {
    m_indexKey = subkey ? subkey : "";
}

std::string CChannelFileLog::FilePath(WORD fileNumber) const {
    return std::string(Text(m_folder)) +
           LogFileName(Text(m_fileName), m_channelNumber, fileNumber, Text(m_fileExt));
}

// Accepts a text as part of a file name: at most kMaxNamePart characters, no control characters
// and no path separators. An empty text passes.
bool CChannelFileLog::IsSafeNamePart(const CHLVString& text) {
    if (text.GetLength() > kMaxNamePart) return false;
    for (int i = 0; i < text.GetLength(); ++i) {
        // Unsigned, so that bytes from 0x80 up are not negative and rejected as control
        // characters.
        const unsigned char c = static_cast<unsigned char>(text.GetAt(i));
        if (c < 0x20 || c == '/' || c == '\\') return false;
    }
    return true;
}

// Sets m_fileIndex to the last number used, not the next one; Start adds 1. With an index key the
// registry decides, and a value that cannot be read gives 0, hence file 1.
void CChannelFileLog::LoadFileIndex() {
    m_fileIndex = 0;
    if (!m_indexKey.IsEmpty()) {
        DWORD value = 0;
        if (CRegistryHelper::GetDWORD(HKEY_CURRENT_USER, CSuiteSubkey(Text(m_indexKey)),
                                      kFileIndexValue, value))
            m_fileIndex = static_cast<WORD>(value & 0xFFFF);
        return;
    }
    // Without a kept index, go on after the files of the set that are there, so that a new
    // start does not empty file 1 of the last run.
    const int last = m_maxNoOfFiles > 0 ? m_maxNoOfFiles : 1;
    std::error_code ec;
    // Counts down so that the highest existing number wins: with a limit of 5 and files 1 to 3
    // present the index becomes 3 and Start opens file 4.
    for (int n = last; n >= 1; --n) {
        if (fs::exists(FilePath(static_cast<WORD>(n)), ec)) {
            m_fileIndex = static_cast<WORD>(n);
            return;
        }
    }
}

void CChannelFileLog::SaveFileIndex() {
    if (m_indexKey.IsEmpty()) return;
    CRegistryHelper::WriteDWORD(HKEY_CURRENT_USER, CSuiteSubkey(Text(m_indexKey)), kFileIndexValue,
                                m_fileIndex);
}

bool CChannelFileLog::OpenFile() {
    CloseFile();
    // O_TRUNC empties an existing file of this number, so the callers must have chosen the number,
    // and archived a full set, before they get here.
    m_file = ::open(FilePath(m_fileIndex).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return m_file >= 0;
}

void CChannelFileLog::CloseFile() {
    if (m_file >= 0) ::close(m_file);
    m_file = -1;
}

// An invalid stop time never passes, so such a log runs until it is stopped.
bool CChannelFileLog::StopTimePassed() const {
    const CLogDateTime now = CLogDateTime::Now();
    return m_stopTime.IsValid() && now.IsValid() && m_stopTime.m_dt < now.m_dt;
}

// Moves the files of the set into a new work folder by renaming and leaves the zipping to a
// thread, so the numbers are free on return. The current file must be closed first, or later lines
// would follow it into the work folder. True means that no file of the set stayed behind, also
// when there was none; on false the caller must not reuse file 1.
bool CChannelFileLog::Archive(BOOL deleteFiles) {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    char stampText[64];
    std::snprintf(stampText, sizeof stampText, "%04d-%02d-%02d_%02d-%02d-%02d", st.wYear, st.wMonth,
                  st.wDay, st.wHour, st.wMinute, st.wSecond);
    const std::string folder = Text(m_folder);
    const std::string base = std::string(Text(m_fileName)) + std::to_string(m_channelNumber) + "_";
    const std::string archives = folder + kArchivesFolder;

    // A work folder and an archive of their own, also for a second set within one second.
    std::string stamp = stampText;
    std::string workFolder;
    std::error_code ec;
    for (int suffix = 1; suffix <= kMaxStampSuffix; ++suffix) {
        if (suffix > 1) stamp = std::string(stampText) + "_" + std::to_string(suffix);
        const std::string candidate = folder + base + stamp + "/";
        // A finished archive may exist although its work folder is gone, so the name has to be
        // free in both places. The first try has no suffix, the second ends in "_2".
        if (fs::exists(archives + base + stamp + ".zip", ec)) continue;
        // mkdir both tests and claims the name in one step. Only EEXIST is worth another suffix;
        // after any other error the next name would fare no better.
        if (::mkdir(candidate.c_str(), 0777) == 0) {
            workFolder = candidate;
            break;
        }
        if (errno != EEXIST) break;
    }
    // Without a work folder nothing is moved: the set stays, and the caller must not begin
    // file 1 over it.
    if (workFolder.empty()) return false;
    // Held until the set is archived, so that no run for left sets takes it meanwhile.
    const int lock = LockWorkFolder(workFolder);

    const int last = m_maxNoOfFiles > 0 ? m_maxNoOfFiles : 1;
    int moved = 0;
    bool allMoved = true;
    for (int n = 1; n <= last; ++n) {
        const std::string name =
            LogFileName(Text(m_fileName), m_channelNumber, static_cast<WORD>(n), Text(m_fileExt));
        const std::string from = folder + name;
        if (!fs::exists(from, ec)) continue;
        if (std::rename(from.c_str(), (workFolder + name).c_str()) == 0)
            ++moved;
        else
            allMoved = false;
    }
    // Nothing was moved, so the empty work folder is removed and the lock closed here; otherwise
    // the descriptor goes to the job with the set.
    if (moved == 0) {
        fs::remove(workFolder, ec);
        if (lock >= 0) ::close(lock);
        return allMoved;
    }
    fs::create_directory(archives, ec);

    CLogArchiveJob job;
    job.folder = folder;
    job.fileName = Text(m_fileName);
    job.fileExt = Text(m_fileExt);
    job.workFolder = workFolder;
    job.archivePath = archives + base + stamp + ".zip";
    job.channelNumber = m_channelNumber;
    job.maxNoOfFiles = m_maxNoOfFiles;
    job.deleteFiles = deleteFiles != FALSE;
    job.lockFd = lock;
    // Without a thread the moved files wait in the work folder for the next run; nothing is
    // lost.
    StartLogArchiveThread(std::move(job));
    // Takes up sets that earlier runs left in their work folders.
    ArchiveLeftSets();
    return allMoved;
}

int CChannelFileLog::ArchiveLeftSets() const {
    if (m_folder.IsEmpty() || m_fileName.IsEmpty()) return 0;
    CLogArchiveJob like;
    like.folder = Text(m_folder);
    like.fileName = Text(m_fileName);
    like.fileExt = Text(m_fileExt);
    like.channelNumber = m_channelNumber;
    like.maxNoOfFiles = m_maxNoOfFiles;
    // The global function, which gets only the naming pattern of the set. Without the "::" the
    // name would find this member, which takes no argument.
    return ::ArchiveLeftSets(like);
}

// Begins a new file on each start, also when one is open. Lines still held are not dropped; they
// go into the new file with a later flush.
SHORT CChannelFileLog::Start() {
    m_writeFailing = false;
    if (m_file >= 0) {
        m_state = stopped;
        CloseFile();
    }
    if (StopTimePassed()) return Stop();
    ArchiveLeftSets();
    m_lastFileNumber = 0;
    LoadFileIndex();
    ++m_fileIndex;
    // With a limit of 3 and a last index of 3 the number is now 4, so the set is archived and
    // numbering begins again at 1.
    if (m_fileIndex > m_maxNoOfFiles) {
        if (!Archive(TRUE)) {
            m_fileIndex = 0;
            m_state = failed;
            return m_state;
        }
        m_fileIndex = 1;
    }
    SaveFileIndex();
    if (OpenFile()) {
        m_lastFileNumber = m_fileIndex;
        m_state = running;
    } else {
        m_fileIndex = 0;
        m_state = failed;
    }
    return m_state;
}

SHORT CChannelFileLog::Stop() {
    if (m_state != running) return m_state;
    // Set before the flush, because Flush itself calls Stop when the stop time has passed; that
    // inner call then returns at once instead of recursing.
    m_state = stopped;
    // Lines that could not be written (no new file, a full disk) wait for the next start; a
    // stop that leaves them unwritten is no success.
    if (m_lineCount > 0) Flush(TRUE);
    m_writeFailing = m_lineCount > 0;
    CloseFile();
    if (m_writeFailing) m_state = failed;
    return m_state;
}

// Goes on to the next number, archiving the set first when the limit is passed. On failure no file
// is open, and the result is false.
bool CChannelFileLog::NextFile() {
    CloseFile();
    ++m_fileIndex;
    bool ok = true;
    if (m_fileIndex > m_maxNoOfFiles) {
        ok = Archive(TRUE);
        if (ok) m_fileIndex = 1;
    }
    if (ok && OpenFile()) {
        // Counts the files of the set up to the limit and stays there once numbering has begun
        // again.
        if (m_lastFileNumber < m_maxNoOfFiles) ++m_lastFileNumber;
        SaveFileIndex();
        if (m_timeFormat != dateAndTime) {
            CHLVString now;
            FormatCurrentDateTime(now);
            hv::AppendWhole(m_file,
                            std::string("-------------  ") + Text(now) + "  -------------\r\n");
        }
        return true;
    }
    // A set that cannot be moved away fails the log (file 1 is not begun over it); a file that
    // cannot be made (a full disk) is tried again by the next flush.
    if (!ok) m_state = failed;
    // Takes the step back so that a retry gets the same number: from 4 a failed opening of 5
    // returns to 4. After an archived set it returns from 1 to 0, and the retry opens file 1
    // without archiving again.
    if (m_fileIndex > 0) --m_fileIndex;
    return false;
}

bool CChannelFileLog::WriteLines() {
    const WORD count = static_cast<WORD>(std::min<size_t>(m_lineCount, m_lines.size()));
    std::string text;
    if (m_lostLines > 0)
        text = "-------------  " + std::to_string(m_lostLines) +
               " lines lost: the disk of the log was full  -------------\r\n";
    for (WORD i = 0; i < count; ++i) text += m_lines[i] + "\r\n";
    // The counters are cleared only after the whole text was written, so a failed write keeps the
    // lines and the lost-lines notice for the next flush.
    if (hv::AppendWhole(m_file, text) != 0) return false;
    m_lostLines = 0;
    m_lineCount = 0;
    return true;
}

// Writes all held lines, or keeps them with m_writeFailing set. It may change the file, and it may
// end the log when the stop time has passed.
void CChannelFileLog::Flush(BOOL /*lock*/) {
    const WORD count = static_cast<WORD>(std::min<size_t>(m_lineCount, m_lines.size()));
    // A file that could not be begun (a full disk) is tried again with the next lines.
    if (m_file < 0 && m_state == running && count > 0) NextFile();
    if (m_file >= 0) {
        const off_t at = ::lseek(m_file, 0, SEEK_END);
        long long pending = at < 0 ? 0 : static_cast<long long>(at);
        for (WORD i = 0; i < count; ++i) pending += static_cast<long long>(m_lines[i].size());
        // Checked before writing, so the lines of one flush stay together: with a limit of 1000, a
        // file of 900 bytes and 150 pending, all of them go into the next file.
        if (pending > m_fileSize) NextFile();
    }
    m_writeFailing = !(m_file >= 0 && WriteLines());
    if (m_writeFailing && m_lineCount > kMaxHeldLines) {
        // The oldest lines go; the file says how many once it can be written again.
        const WORD drop = static_cast<WORD>(m_lineCount - kMaxHeldLines);
        m_lines.erase(m_lines.begin(), m_lines.begin() + drop);
        // Erasing shortened the vector; this restores at least m_bufferLimit slots.
        m_lines.resize(std::max<size_t>(m_lines.size(), m_bufferLimit));
        m_lineCount = kMaxHeldLines;
        m_lostLines += drop;
    }
    if (StopTimePassed()) Stop();
}

LONG CChannelFileLog::GetProperties(LONG& count, VARIANT& names, VARIANT& types) {
    count = kPropertyCount;
    VariantClear(&names);
    VariantClear(&types);
    return MakePropertyArrays(kPropertyNames, kPropertyTypes, kPropertyCount, names, types);
}

// Returns 0, or 1 with kCommLogUnknownProperty for an unknown name. The old content of value is
// cleared, so it must be an initialised VARIANT; a text comes back as a newly allocated BSTR.
LONG CChannelFileLog::GetProperty(LPCSTR name, VARIANT& value, LONG& error) {
    error = kCommLogBadValue;
    const int index = FindProperty(name, kPropertyNames, kPropertyCount);
    if (index < 0) {
        error = kCommLogUnknownProperty;
        return 1;
    }
    error = 0;
    if (index < kCommonPropertyCount) return GetCommonProperty(index, value);
    VariantClear(&value);
    value.vt = kPropertyTypes[index];
    switch (index) {
        case 7:
            value.bstrVal = m_fileName.AllocSysString();
            break;
        case 8:
            value.bstrVal = m_fileExt.AllocSysString();
            break;
        case 9:
            value.lVal = m_fileSize;
            break;
        case 10:
            value.lVal = m_maxNoOfFiles;
            break;
        default:
            value.date = m_stopTime.m_dt;
            break;
    }
    return 0;
}

// Any failure returns 1 and, for a known name, leaves error at the kCommLogBadValue set at the
// start.
LONG CChannelFileLog::SetProperty(LPCSTR name, const VARIANT& value, LONG& error) {
    error = kCommLogBadValue;
    const int index = FindProperty(name, kPropertyNames, kPropertyCount);
    if (index < 0) {
        error = kCommLogUnknownProperty;
        return 1;
    }
    LONG result = 0;
    if (index < kCommonPropertyCount) {
        result = SetCommonProperty(index, value);
    } else if (index == 7 || index == 8) {
        // Texts are taken by value or by reference but not converted from other types; a null BSTR
        // counts as an empty text.
        const BSTR* text = value.vt == VT_BSTR                ? &value.bstrVal
                           : value.vt == (VT_BSTR | VT_BYREF) ? value.pbstrVal
                                                              : nullptr;
        if (!text) {
            result = kCommLogBadValue;
        } else {
            CHLVString ansi(*text ? *text : u"");
            if (!IsSafeNamePart(ansi))
                result = kCommLogBadValue;
            else
                (index == 7 ? m_fileName : m_fileExt) = ansi;
        }
    } else if (index == 9 || index == 10) {
        LONG number = 0;
        if (value.vt == VT_I4) {
            number = value.lVal;
        } else {
            // Converted in a copy, so the caller's value keeps its type.
            hv::Variant copy(value);
            if (FAILED(ChangeType(VT_I4, *copy.Get())))
                result = kCommLogBadValue;
            else
                number = copy->lVal;
        }
        if (result == 0) {
            if (index == 9)
                m_fileSize = number;
            else
                m_maxNoOfFiles = static_cast<WORD>(number & 0xFFFF);
        }
    } else {
        if (value.vt != VT_DATE)
            result = kCommLogBadValue;
        else
            m_stopTime = CLogDateTime::FromDate(value.date);
    }
    if (result != 0) return 1;
    error = 0;
    return 0;
}

void CChannelFileLog::CopySettingsTo(CChannelFileLog& target) const {
    target.m_fileName = m_fileName;
    target.m_fileExt = m_fileExt;
    target.m_fileSize = m_fileSize;
    target.m_fileIndex = m_fileIndex;
    target.m_lastFileNumber = m_lastFileNumber;
    target.m_maxNoOfFiles = m_maxNoOfFiles;
    target.m_stopTime = m_stopTime;
    target.m_indexKey = m_indexKey;
    CChannelLog::CopySettingsTo(target);
}

// Unlike CopySettingsTo, this leaves m_fileIndex alone, so the receiving log keeps its own
// position in the set.
void CChannelFileLog::CopySettingsFrom(const CChannelFileLog& source) {
    m_fileName = source.m_fileName;
    m_fileExt = source.m_fileExt;
    m_fileSize = source.m_fileSize;
    m_lastFileNumber = source.m_lastFileNumber;
    m_maxNoOfFiles = source.m_maxNoOfFiles;
    m_stopTime = source.m_stopTime;
    m_indexKey = source.m_indexKey;
    CChannelLog::CopySettingsFrom(source);
}

// The order of the fields is the stored format, so writing and reading must change together. File
// settings follow the common part only in version 1; for another version the common part alone is
// applied and 1 returned.
LONG CChannelFileLog::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        CChannelLog::Serialize(ar);
        if (m_settingsVersion == 1) {
            ar << m_fileName << m_fileExt << m_fileSize << m_maxNoOfFiles;
            ar << m_stopTime.m_status << m_stopTime.m_dt;
        }
        return 0;
    }
    CommonRecord common;
    ReadCommon(ar, common);
    if (common.version != 1) {
        ApplyCommon(common);
        return 1;
    }
    // Everything is read into locals first, so a read that throws halfway leaves the log's
    // settings as they were.
    CHLVString fileName, fileExt;
    LONG fileSize = 0;
    WORD maxNoOfFiles = 0;
    CLogDateTime stopTime;
    ar >> fileName >> fileExt >> fileSize >> maxNoOfFiles;
    ar >> stopTime.m_status >> stopTime.m_dt;
    ApplyCommon(common);
    // A name that would lead out of the log folder keeps the one the log has.
    if (IsSafeNamePart(fileName)) m_fileName = fileName;
    if (IsSafeNamePart(fileExt)) m_fileExt = fileExt;
    m_fileSize = fileSize;
    m_maxNoOfFiles = maxNoOfFiles;
    m_stopTime = stopTime;
    return 0;
}
