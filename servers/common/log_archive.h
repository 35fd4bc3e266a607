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
    // The work folder's lock (LockWorkFolder), held from the folder's making, which the run
    // takes over and lets go; -1: the run takes it itself, and gives up when another holds it.
    int lockFd = -1;
};

// A ZIP archive that appears at its name only whole: written to a file without a name (where
// the file system has none, beside it as "<name>.part", locked while written), it is named by
// Commit once every entry was written and is on the disk. A process killed or a disk full
// meanwhile leaves nothing at the name, and an earlier file there stays until Commit.
class CWholeZip {
public:
    explicit CWholeZip(std::string path);
    ~CWholeZip();
    CWholeZip(const CWholeZip&) = delete;
    CWholeZip& operator=(const CWholeZip&) = delete;
    // The open minizip archive (a zipFile); null when it could not be made.
    void* zip() const { return m_zip; }
    // Closes the archive and gives it its name (replacing a file there); false when it could not
    // be written whole, and then nothing is named.
    bool Commit();

private:
    std::string m_path;
    std::string m_part;  // the named stand-in, where the file system makes no nameless file
    int m_fd = -1;       // the archive's own file: its lock, and what gets the name
    void* m_zip = nullptr;
    bool m_named = false;
};

// Removes the "*.zip.part" files in folder that no writer holds (left by a process killed
// while it wrote one).
void RemoveStaleZipParts(const std::string& folder);

// Opens and locks a work folder for one archive run; -1 when it cannot be opened or another
// run (of any process) holds it.
int LockWorkFolder(const std::string& workFolder);

// The work folders of this log's sets (job's folder, fileName, fileExt and channelNumber) that
// no run holds: left by a server that was killed while it moved or archived a set, or by an
// archive that failed (a full disk). Each is archived on a thread as job says; an empty one
// is removed. Returns how many runs were started.
int ArchiveLeftSets(const CLogArchiveJob& job);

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
// they stay in the work folder for a later run, and nothing is left at the archive's name.
// Returns 0 on success, 1 when the archive could not be made or another run holds the folder.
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
