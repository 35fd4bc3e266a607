// The device configuration file (.cfg: [INFO], [OPTION], [NEW], [UPLOADED]) and the backup
// file (.bak: [INFO], [HREG], [IREG], [ATC]) as INI documents of profilestore. Each object
// holds at most one open document for the span of one operation.
#pragma once

#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "profilestore/profilestore.h"

namespace hv::linkhub {

struct Entries {
    std::vector<std::u16string> names, values;
};

// Sections of an open INI document; the base of both file classes.
class IniFile {
public:
    IniFile() = default;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;
    ~IniFile() = default;

    // Closes any open document and loads the file into a new one; the load's result.
    HRESULT Open(const std::string& path);
    HRESULT Save(const std::string& path) const;
    void Close() { doc_ = nullptr; }
    bool IsOpen() const { return static_cast<bool>(doc_); }

    HRESULT Get(std::u16string_view section, std::u16string_view key, std::u16string* value) const;
    // Appends the key (a second one of the name too).
    HRESULT Add(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    // Replaces the value of an existing key; E_SM_ITEM_NOT_FOUND and nothing added without it.
    HRESULT Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    // Removes the key (letter case ignored) where present, then appends it.
    HRESULT Put(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    HRESULT List(std::u16string_view section, Entries* entries) const;
    HRESULT Clear(std::u16string_view section);
    // Removes the lines whose name is key in the same letter case.
    HRESULT RemoveExact(std::u16string_view section, std::u16string_view key);

protected:
    HRESULT NewDocument(std::initializer_list<std::u16string_view> sections);
    HRESULT Section(std::u16string_view section, ComPtr<ILIniTag>* tag) const;

    ComPtr<ILIniDocument> doc_;
};

class CCfgFile : public IniFile {
public:
    // A new document with the four sections, saved to the path.
    HRESULT Create(const std::string& path);

    HRESULT GetInfo(std::u16string_view key, std::u16string* v) const {
        return Get(u"[INFO]", key, v);
    }
    HRESULT AddInfo(std::u16string_view key, std::u16string_view v) {
        return Add(u"[INFO]", key, v);
    }
    HRESULT SetInfo(std::u16string_view key, std::u16string_view v) {
        return Set(u"[INFO]", key, v);
    }
    HRESULT GetOption(std::u16string_view key, std::u16string* v) const {
        return Get(u"[OPTION]", key, v);
    }
    HRESULT AddOption(std::u16string_view key, std::u16string_view v) {
        return Add(u"[OPTION]", key, v);
    }
    HRESULT SetOption(std::u16string_view key, std::u16string_view v) {
        return Set(u"[OPTION]", key, v);
    }
    HRESULT GetOptionEntries(Entries* e) const { return List(u"[OPTION]", e); }
    HRESULT GetNew(std::u16string_view key, std::u16string* v) const {
        return Get(u"[NEW]", key, v);
    }
    HRESULT SetNew(std::u16string_view key, std::u16string_view v) { return Put(u"[NEW]", key, v); }
    HRESULT GetNewEntries(Entries* e) const { return List(u"[NEW]", e); }
    HRESULT ClearNew() { return Clear(u"[NEW]"); }
    HRESULT GetUploaded(std::u16string_view key, std::u16string* v) const {
        return Get(u"[UPLOADED]", key, v);
    }
    HRESULT SetUploaded(std::u16string_view key, std::u16string_view v) {
        return Put(u"[UPLOADED]", key, v);
    }
    HRESULT GetUploadedEntries(Entries* e) const { return List(u"[UPLOADED]", e); }
    HRESULT ClearUploaded() { return Clear(u"[UPLOADED]"); }
    HRESULT GetHregEntries(Entries* e) const { return List(u"[HREG]", e); }

    // True when [NEW] or [UPLOADED] has the key; else false and E_SM_ITEM_NOT_FOUND.
    HRESULT IsNewOrUploaded(std::u16string_view key, bool* found) const;
    // Every [NEW] line, in order, to the end of [UPLOADED] (replacing its key); [NEW] ends empty.
    HRESULT MoveNewToUploaded();
    HRESULT RemoveFromUploaded(const std::vector<std::u16string>& names);
    HRESULT MergeUploadedFrom(const std::string& path);
    // The [HREG] lines of a backup whose registers the loaded description lists without the
    // flag 32, appended to [UPLOADED] (a date the device never had set is no value and stays
    // out); E_FAIL when the backup has no [HREG].
    HRESULT ImportHregFromBackup(const std::string& path);

    // A device's identity: a missing file is created with the seven [INFO] keys and the
    // option defaults of the device family; an existing one gets its existing keys updated.
    struct Identity {
        std::u16string protocol, address, tag, type, version;
        bool sensorBus = false;
        LONG unitId = 0;
    };
    static HRESULT WriteIdentity(const std::string& path, const Identity& id);
};

class CBakFile : public IniFile {
public:
    // A new backup: the [INFO] lines of the configuration file, empty [HREG], [IREG], [ATC].
    HRESULT CreateFromConfig(const std::string& backupPath, const std::string& configPath);
    // The same document, not yet saved anywhere.
    HRESULT NewFromConfig(const std::string& configPath);

    HRESULT GetInfo(std::u16string_view key, std::u16string* v) const {
        return Checked(Get(u"[INFO]", key, v));
    }
    HRESULT AddInfo(std::u16string_view key, std::u16string_view v) {
        return Checked(Add(u"[INFO]", key, v));
    }
    HRESULT GetInfoEntries(Entries* e) const { return List(u"[INFO]", e); }
    HRESULT GetHreg(std::u16string_view key, std::u16string* v) const {
        return Checked(Get(u"[HREG]", key, v));
    }
    HRESULT AddHreg(std::u16string_view key, std::u16string_view v) {
        return Checked(Add(u"[HREG]", key, v));
    }
    HRESULT AddIreg(std::u16string_view key, std::u16string_view v) {
        return Checked(Add(u"[IREG]", key, v));
    }
    HRESULT AddAtc(std::u16string_view key, std::u16string_view v) {
        return Checked(Add(u"[ATC]", key, v));
    }
    // Two empty lists when the file has no [ATC].
    HRESULT GetAtcEntries(Entries* e) const;
    // The file's last section, which says that nothing after it was lost: an upload takes
    // a backup without it for one cut short.
    HRESULT MarkComplete();

private:
    HRESULT Checked(HRESULT hr) const { return IsOpen() ? hr : E_FAIL; }
};

// The backup's time stamp of a local time: "2012-03-07 09:05:03".
std::u16string TimeStampText(int year, int month, int day, int hour, int minute, int second);

}  // namespace hv::linkhub
