// Durable replacement of a file of the user's data: every save of such a file goes through
// SaveFileReplacing, so a crash at any point leaves the old file or the new one, never an
// empty or partial file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace hv {

struct FileSaveResult {
    // What failed; kNone when the file was replaced.
    enum Step { kNone, kCreate, kOwner, kWrite, kRename };
    Step step = kNone;
    int error = 0;  // errno of the failed step
    // The temporary file, where keepTempOnRenameFailure kept it after a failed rename.
    std::string keptTemp;
    explicit operator bool() const { return step == kNone; }
};

struct FileSaveOptions {
    // A failed rename leaves the written temporary file in place (its name in keptTemp).
    bool keepTempOnRenameFailure = false;
    // The new file gets the old one's owner too, or the save fails with kOwner (where the
    // caller would rather write in place than hand the file to another owner).
    bool keepOwner = false;
    // When set, the new file stays open for reading and writing under an exclusive flock taken
    // before the rename, so no other opener gets between the rename and the caller's lock; its
    // descriptor is stored here (the caller closes it). -1 after a failure.
    int* keepOpenLocked = nullptr;
};

// Writes data to a new file beside path, flushes it to disk, renames it over path and flushes
// the folder, so the rename itself survives a crash. A symbolic link is followed to the file
// it names; an existing file's mode carries over (and its owner, see options). On failure
// path is left as it was and no temporary file remains (but see options).
FileSaveResult SaveFileReplacing(const std::filesystem::path& path, std::string_view data,
                                 const FileSaveOptions& options = {});

// Appends data to the end of the open file fd in one piece or not at all: after a short
// write (a full disk, a file size limit) the file is cut back to its old end, so a log never
// keeps half a line. 0, or the errno of the failure.
int AppendWhole(int fd, std::string_view data);
// The same on the file at path, created when missing.
int AppendWhole(const std::filesystem::path& path, std::string_view data);

}  // namespace hv
