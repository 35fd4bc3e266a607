// A device description (the INI file of a device type and version) held in a profilestore
// document, with the lookups the device, group and report code make in it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/com/comptr.h"
#include "profilestore/profilestore.h"

namespace hv::linkhub {

class DeviceIniReader {
public:
    // Drops any earlier document and loads the file into a new one; the load's result.
    HRESULT Load(const std::string& path);
    // Drops the document.
    HRESULT Release();
    // Writes the document; E_SM_INIDOC_NOT_FOUND without one.
    HRESULT Save(const std::string& path) const;
    bool Loaded() const { return static_cast<bool>(Doc()); }

    // The entry of the section ("[HREG]") whose name or identifier (field 2) is the
    // identifier; without one, the first whose name contains the identifier or whose value
    // contains it followed by ",". Letter case is ignored.
    HRESULT FindEntry(std::u16string_view section, std::u16string_view identifier,
                      std::u16string* name, std::u16string* value) const;
    // Field n (from 1) of an entry's comma list, counted in its first 150 characters.
    static HRESULT EntryField(std::u16string_view value, int n, std::string* field);
    HRESULT EntryDataType(std::u16string_view section, std::u16string_view identifier,
                          std::string* type) const;
    // Field 8 of a holding entry, field 5 of an input entry; other sections give no text.
    HRESULT EntryUnit(std::u16string_view section, std::u16string_view identifier,
                      std::string* unit) const;
    // The names and values of all entries of the section, in file order.
    HRESULT SectionEntries(std::u16string_view section, std::vector<std::u16string>* names,
                           std::vector<std::u16string>* values) const;
    // 1 when a holding entry's value contains the identifier (upper case, plain substring),
    // else 0 when an input entry's does.
    HRESULT RegisterKind(std::u16string_view identifier, LONG* kind) const;

private:
    // Where each upper-cased name and identifier of a section first stands (from 1).
    struct SectionIndex {
        LONG count = 0;
        std::unordered_map<std::u16string, LONG> first;
    };

    HRESULT Section(std::u16string_view section, ComPtr<ILIniTag>* tag) const;
    ComPtr<ILIniDocument> Doc() const;
    // The section's index, built anew when asked, when there is none yet or when the section's
    // entry count is not the one it was built for. Null when the section cannot be read.
    std::shared_ptr<const SectionIndex> IndexOf(std::u16string_view section, ILIniTag* tag,
                                                LONG count, bool rebuild) const;
    void DropIndex() const;

    // A lookup works on the document it found, even when another thread loads a new one.
    mutable std::mutex lock_;  // guards doc_
    ComPtr<ILIniDocument> doc_;
    // A lookup by identifier finds its entry without a walk through the section: a backup
    // looks up every register of a description of a thousand.
    mutable std::mutex index_lock_;  // guards index_ (a leaf lock: nothing is called under it)
    mutable std::unordered_map<std::u16string, std::shared_ptr<const SectionIndex>> index_;
};

// Letters a-z in upper case; everything else as it is.
std::u16string UpperAscii(std::u16string_view s);

// The device description that the component's device objects load and look up in.
DeviceIniReader& LoadedDeviceDescription();

}  // namespace hv::linkhub
