// The main window's file dialog Dlg_GDXMDI, shared by the backup, upload and archive commands
// (it keeps the last file name), and the names the archive derives from its ZIP path.
#pragma once

#include <QString>

#include "gdx/core/ui/commondialog.h"

#include <ctime>
#include <string>

class QWidget;

namespace gdx {

// The archive's names: the ZIP path with trailing dots gone and ".zip" (any case) at its end,
// the base name (the file name without ".zip") and the folder the recordings go to (beside
// the ZIP file, named after the base).
struct ArchiveNames {
    std::string zip, base, folder;
};
ArchiveNames gft_ArchiveNames(std::string chosenPath);
// The offered ZIP name: device name, model text, version, "#" and unit id, date and time.
std::string gfc_DefaultArchiveName(const std::string& name, const std::string& deviceType,
                                   const std::string& version, std::int32_t unitID,
                                   const std::tm& now);
// A backup path: ".bak" appended unless the path (longer than 4) already ends in it, any case.
std::string gfc_BackupPath(std::string chosenPath);

}  // namespace gdx
