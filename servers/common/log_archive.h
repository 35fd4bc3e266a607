// Packing a set of communication log files into a ZIP archive on a thread of its own, and
// removing archives older than 15 days. The thread works only on its job record and on the
// files it was handed; nothing in the log waits for it.
#pragma once

#include <string>

#include "platform/win/types.h"

struct CLogArchiveJob {
    std::string folder;       // the log folder, with its trailing separator
    std::string fileName;     // first part of every file name
    std::string fileExt;      // extension without the point
    std::string workFolder;   // where the set's files were moved, with its trailing separator
    std::string archivePath;  // the ZIP file to make
    WORD channelNumber = 0;
    WORD maxNoOfFiles = 0;
    bool deleteFiles = true;
};

// Archives older than this many days are removed after each run.
inline constexpr int kLogArchiveKeepDays = 15;

// "<name><channel>_<nnn>.<ext>", the name of a log file and of its archive entry.
std::string LogFileName(const std::string& fileName, WORD channelNumber, WORD fileNumber,
                        const std::string& fileExt);

// Adds one file to an open minizip archive (a zipFile) under entryName, with the file's
// time; false when the file could not be read or written whole.
bool AddFileToZip(void* zf, const std::string& path, const std::string& entryName);
// A folder entry (entryName ends in "/") dated as the folder at `path`.
bool AddFolderToZip(void* zf, const std::string& path, const std::string& entryName);

// Runs a job on the calling thread. The set's files are deleted (and the work folder removed)
// only when the archive was written and closed with every file that exists in it; otherwise
// they stay in the work folder and a half-made archive is removed. Returns 0 on success, 1
// when the archive could not be made.
DWORD RunLogArchiveJob(const CLogArchiveJob& job);

// Starts a detached thread for the job; false (the files stay in the work folder) when no
// thread could be started.
bool StartLogArchiveThread(CLogArchiveJob job);

// Waits until no archive thread of this process runs, at most timeoutMs; false on time-out.
// For an orderly end of the server and for tests.
bool WaitForLogArchives(DWORD timeoutMs);

// Deletes the "*.zip" files in folder + "Archives/" whose time is more than keepDays before
// now. An archive is written once, so its modification time is the time it was made.
void RemoveOldLogArchives(const std::string& folder, int keepDays = kLogArchiveKeepDays);
