// CAppChannels: a server's 32 channel slots. It creates the channels of the server's protocol,
// restores their settings from the channel file, starts them, writes the file again when a
// client changes settings, answers the lookups of item management and stops all channels at
// shutdown.
//
// A server offers its class before it loads its channels (BeginLoad ... EndLoad), so that a
// client's first call does not wait for the lines. Until EndLoad every lookup from another
// thread waits for the load, at most kLoadWait; past that the list offers no channel for the
// rest of the process and the error log says why.
//
// The channel file is a little-endian archive: version (1), slot count (32), then the record
// of each existing channel in slot order (the derived channel's settings, then its file log's).
#pragma once

#include "platform/win/types.h"
#include "servers/common/archive.h"
#include "servers/common/hlv_string.h"
#include "servers/framework/start_gate.h"

class CChannel;
class CDevDef;

class CAppChannels {
public:
    static constexpr LONG kSlotCount = 32;
    static constexpr LONG kFileVersion = 1;
    // Longer than any bounded step of a server's load (busgate's device database: 120 s).
    static constexpr DWORD kLoadWait = 180000;

    CAppChannels() = default;
    ~CAppChannels();
    CAppChannels(const CAppChannels&) = delete;
    CAppChannels& operator=(const CAppChannels&) = delete;

    // The calling thread is about to load the list: lookups of other threads wait until it
    // calls EndLoad.
    void BeginLoad();
    void EndLoad();
    // A load from construction to destruction, however it ends.
    class LoadScope {
    public:
        explicit LoadScope(CAppChannels& list) : m_list(list) { m_list.BeginLoad(); }
        ~LoadScope() { m_list.EndLoad(); }
        LoadScope(const LoadScope&) = delete;
        LoadScope& operator=(const LoadScope&) = delete;

    private:
        CAppChannels& m_list;
    };
    BOOL Init(LPCSTR moduleFolder, LPCSTR baseName, LPCSTR iniPath);
    void SetNames(LPCSTR baseName, LPCSTR iniPath);
    BOOL CreateChannels();
    // False when the channel file cannot be opened (the channels keep their defaults); a file
    // that is cut short or malformed is read as far as it goes.
    BOOL LoadChannelFile();
    // Writes the file under every channel's lock, replacing the previous one in one step.
    // False when the file cannot be written (the previous file stays).
    BOOL SaveChannelFile();
    void Serialize(CArchive& ar);
    void StopAll();
    void LockAll();
    void UnlockAll();

    CChannel* GetAt(LONG index) const;
    CChannel* FindByPort(LPCSTR port) const;
    CDevDef* FindItem(const WCHAR* itemId) const;
    LONG CountEnabled() const;
    BOOL IsLoaded() const { return AwaitLoad() && m_bLoaded; }

    // Puts a channel into a slot (the list owns it from then on); for servers and tests that
    // build their channels themselves. False for a bad index or a taken slot.
    BOOL SetAt(LONG index, CChannel* channel);

    const CHLVString& GetChannelFilePath() const { return m_strChannelFile; }
    const CHLVString& GetBackupFilePath() const { return m_strBackupFile; }
    // Sets both file paths from a data folder (with its trailing separator).
    void SetDataFolder(LPCSTR dataFolder);

private:
    // True when the list may be read: no load under way, or this thread is the loader. False
    // once a load overran kLoadWait.
    bool AwaitLoad() const;
    // StopAll's wait: for the end of the loader's work, overrun or not.
    bool AwaitLoaderEnd() const;

    CStartGate m_load;
    CChannel* m_channels[kSlotCount] = {};
    BOOL m_bLoaded = FALSE;
    LONG m_nSlotCount = kSlotCount;
    LONG m_nFileVersion = kFileVersion;
    CHLVString m_strDataFolder;
    CHLVString m_strBaseName;
    CHLVString m_strLogFolder;
    CHLVString m_strIniPath;
    CHLVString m_strChannelFile;
    CHLVString m_strBackupFile;
};
