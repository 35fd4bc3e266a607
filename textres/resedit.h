// Editing a resource file: the list of all its records with names and comments, adding and
// deleting records, unique names and ids, and writing the set back as a main file or as a
// language file of deltas.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "textres/records.h"
#include "textres/resources.h"

// Language of the system error texts in save messages; 0: the system's choice (the only one
// this platform has).
HV_TEXTRES_EXPORT extern std::atomic<WORD> g_wLCID;

namespace hv::textres {
// The system's message for an errno value, lines broken at 64 characters, at most 127
// characters; "Error %lX" with the code when the system has none.
HV_TEXTRES_EXPORT std::string SystemErrorText(int error);
}  // namespace hv::textres

// One record of an editing set.
class HV_TEXTRES_EXPORT CKVRResAbout {
public:
    CKVRResAbout(BYTE type, WORD id) : m_bType(type), m_wId(id) {}

    BYTE m_bType;
    WORD m_wId;
    std::string m_sName;
    std::string m_sComment;
    std::unique_ptr<CKVRResource> m_pResource;  // null while not loaded
    DWORD m_dwUser[3] = {0, 0, 0};              // the editing program's own
};

class HV_TEXTRES_EXPORT CKVRResourcesEdit : public CKVRResources {
public:
    CKVRResourcesEdit() = default;
    ~CKVRResourcesEdit() override;

    // Opens through the reader and lists every record of the main file. A damaged name or
    // comment table gives an error message, an empty list, both files closed and false.
    BOOL OpenResources(const char* path, BOOL withLanguage, BOOL reportErrors) override;

    int GetSize() const { return static_cast<int>(m_entries.size()); }
    // Throws std::invalid_argument for an index outside the list.
    CKVRResAbout* GetAt(int index) const;
    CKVRResAbout* GetById(const char* name) const;
    CKVRResAbout* GetById(WORD id, BYTE type) const;

    void LoadResource(CKVRResAbout* entry);
    BOOL LoadAllResources();
    // Appends an entry for the record and hands it the record; null for a null record.
    CKVRResAbout* Add(std::unique_ptr<CKVRResource> record);
    void Delete(CKVRResAbout* entry);
    void Flush();

    std::string GetUniqueName(BYTE type, const char* stem) const;
    WORD GetUniqueId(BYTE type) const;

    // Writes every record (languageOnly: the deltas of the localisable ones) to a temporary
    // file beside path and renames it to path, so a failed save leaves the file at path as it
    // was. True when the file at path is the new one. Two records with the same type and id
    // or the same name are refused: one of them could not be read back.
    BOOL SaveAs(const char* path, BOOL languageOnly);

private:
    std::vector<std::unique_ptr<CKVRResAbout>> m_entries;
};
