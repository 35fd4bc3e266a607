// CChannelFileLog: the communication log that writes its lines into numbered text files
// ("<FileName><channel>_<nnn>.<FileExt>" in the log folder), begins a new file at a size limit
// and packs each full set of files into a ZIP archive in "Archives/".
#pragma once

#include <string>

#include "servers/framework/comm_log.h"

class CChannelFileLog : public CChannelLog {
public:
    static constexpr int kPropertyCount = 12;
    static const char* const kPropertyNames[kPropertyCount];
    static const VARTYPE kPropertyTypes[kPropertyCount];
    static constexpr LONG kDefaultFileSize = 10000000;

    CChannelFileLog();
    // Writes the lines that wait and closes the file.
    ~CChannelFileLog() override;
    CChannelFileLog(const CChannelFileLog&) = delete;
    CChannelFileLog& operator=(const CChannelFileLog&) = delete;

    SHORT Start() override;
    SHORT Stop() override;
    LONG GetProperties(LONG& count, VARIANT& names, VARIANT& types) override;
    LONG GetProperty(LPCSTR name, VARIANT& value, LONG& error) override;
    LONG SetProperty(LPCSTR name, const VARIANT& value, LONG& error) override;
    void Flush(BOOL lock) override;

    void SetFolder(LPCSTR folder);
    void SetFileName(LPCSTR name, LPCSTR extension);
    void SetIndexKey(LPCSTR subkey);
    WORD GetLastFileNumber() const { return m_lastFileNumber; }
    WORD GetFileIndex() const { return m_fileIndex; }
    void LoadFileIndex();
    void SaveFileIndex();
    // Moves the current set into a work folder and starts its archive thread. False when the
    // set could not be moved away whole: the caller must then not begin file 1 again.
    bool Archive(BOOL deleteFiles);
    // Archives the sets an earlier run left in work folders (a server killed meanwhile, a full
    // disk); returns how many archive runs started.
    int ArchiveLeftSets() const;

    void CopySettingsTo(CChannelFileLog& target) const;
    void CopySettingsFrom(const CChannelFileLog& source);
    // The whole settings record. On load: 0, or 1 for a record of another version (only its
    // common part is then taken).
    LONG Serialize(CArchive& ar);

    // The path of the log file with the given number.
    std::string FilePath(WORD fileNumber) const;
    // A file name part a client may set: no folder separators, no control characters, at most
    // kMaxNamePart characters; so every log file and archive stays in the log folder.
    static constexpr int kMaxNamePart = 64;
    static bool IsSafeNamePart(const CHLVString& text);

    // True while the lines cannot be written (a full disk): they wait, at most kMaxHeldLines
    // of them (the oldest go first and are counted), and go out with the next flush that can.
    bool IsWriteFailing() const { return m_writeFailing; }
    static constexpr WORD kMaxHeldLines = 20000;

    const CHLVString& GetFileName() const { return m_fileName; }
    const CHLVString& GetFileExt() const { return m_fileExt; }
    LONG GetFileSize() const { return m_fileSize; }
    WORD GetMaxNoOfFiles() const { return m_maxNoOfFiles; }
    const CLogDateTime& GetStopTime() const { return m_stopTime; }
    void SetStopTime(const CLogDateTime& when) { m_stopTime = when; }
    void SetMaxNoOfFiles(WORD count) { m_maxNoOfFiles = count; }
    void SetFileSize(LONG bytes) { m_fileSize = bytes; }

private:
    bool OpenFile();
    void CloseFile();
    bool StopTimePassed() const;
    // Begins the next file number, archiving the set when it is full. False (state failed)
    // when it could not.
    bool NextFile();

    // Writes the waiting lines in one piece; false (nothing written) when they do not fit.
    bool WriteLines();

    int m_file = -1;  // the open log file
    bool m_writeFailing = false;
    unsigned long m_lostLines = 0;  // dropped while the disk was full, not yet said in the file
    CHLVString m_folder;
    CHLVString m_fileName = "ComLogCh";
    CHLVString m_fileExt = "TXT";
    CHLVString m_indexKey;
    LONG m_fileSize = kDefaultFileSize;
    WORD m_fileIndex = 0;
    WORD m_lastFileNumber = 0;
    WORD m_maxNoOfFiles = 0;
    CLogDateTime m_stopTime;
};
