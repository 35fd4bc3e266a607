// CDebug: a server's text log. Level-filtered, time-stamped lines go into a file that is
// rotated when it grows past a size limit, and optionally to the console (standard error).
#pragma once

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win/types.h"

class CDebug {
public:
    static constexpr DWORD kDefaultMaxSize = 1000000;

    CDebug();
    virtual ~CDebug();
    CDebug(const CDebug&) = delete;
    CDebug& operator=(const CDebug&) = delete;

    // Opens (append) or empties the file and sets the file level; a level of 0 or below opens
    // nothing. True when the file was opened.
    bool Open(const char* path, int level, bool append, DWORD maxSize = kDefaultMaxSize);
    // One line "<time>: <text>"; the text is written as it is (no formatting). True when the
    // line reached the file (or no file applied but the console did); false when nothing was
    // written.
    bool Write(const char* text, int level);
    bool StartConsole(int level);
    void Close();

    // The name the rotated content goes to: ".log" at the end becomes "_Old.log"; a path
    // without that ending gets "_Old.log" appended, so the copy stays beside the log.
    static std::string OldFilePath(const std::string& path);

private:
    struct Console {
        std::mutex lock;
        bool allocated = false;
        bool enabled = false;
        void Write(const std::string& line);
    };

    // Commits the file's lines to disk on a thread of its own, so that no writer (a start, a
    // poll thread) waits for the disk: a line is in the system's cache when Write returns,
    // which a crash of the program does not lose, and on the disk a moment later. Its own
    // lock is taken under m_lock, never the other way round.
    class Committer {
    public:
        ~Committer();
        // A commit of the file of descriptor fd (kept as a copy of its own until Release).
        void Request(int fd);
        // Every requested commit done, the copy of the descriptor given up: before the file
        // is closed or replaced.
        void Release();

    private:
        void Run();
        std::mutex lock_;  // guards the fields below
        std::condition_variable changed_;
        int fd_ = -1;
        bool wanted_ = false, busy_ = false, stop_ = false;
        std::thread thread_;
    };

    // Under m_lock. False when the file had to be rotated and could not be reopened; rotated
    // tells whether a new file was begun.
    bool CheckSizeLocked(bool& rotated);
    // commit: the line is committed to disk (with every line before it).
    void AppendLocked(const std::string& line, bool commit);
    bool WriteLine(const char* text, int level, bool commit);
    static std::string FormatLine(const char* text);

    std::mutex m_lock;  // guards every field below except the console's own state
    std::FILE* m_file = nullptr;
    int m_fileLevel = 0;
    std::string m_path;
    int m_sizeCountdown = 0;
    DWORD m_maxSize = kDefaultMaxSize;
    std::unique_ptr<Console> m_console;
    int m_consoleLevel = 0;
    Committer m_committer;
};
