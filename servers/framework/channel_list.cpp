#include "servers/framework/channel_list.h"

#include <memory>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/file_save.h"
#include "platform/win/paths.h"
#include "platform/win/sync.h"
#include "servers/common/registry_helper.h"
#include "servers/framework/app.h"
#include "servers/framework/channel.h"

namespace {

bool FileExists(const CHLVString& path) {
    const DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

namespace {

// A channel goes only once none of its threads runs; one whose thread does not stop is left
// in place rather than deleted under it.
void DeleteChannel(CChannel*& ch) {
    if (!ch) return;
    ch->CloseChannel();
    if (ch->WaitForThreads(CChannel::kThreadLateStopWait)) delete ch;
    ch = nullptr;
}

}  // namespace

CAppChannels::~CAppChannels() {
    for (CChannel*& ch : m_channels) DeleteChannel(ch);
}

void CAppChannels::BeginLoad() {
    m_load.Close();
}

void CAppChannels::EndLoad() {
    m_load.Open();
}

bool CAppChannels::AwaitLoad() const {
    bool overran = false;
    if (m_load.Await(kLoadWait, &overran)) return true;
    if (!overran) return false;
    if (CProtocolMasterApp* app = GetProtocolMasterApp()) {
        CHLVString line;
        line.Format(
            "The channels did not load within %u s: this server offers no channel until "
            "it is started again.",
            unsigned(kLoadWait / 1000));
        app->ErrorLog().Write(line, 1);
    }
    return false;
}

bool CAppChannels::AwaitLoaderEnd() const {
    return m_load.AwaitMakerEnd(kLoadWait);
}

BOOL CAppChannels::Init(LPCSTR moduleFolder, LPCSTR baseName, LPCSTR iniPath) {
    (void)moduleFolder;
    SetNames(baseName, iniPath);
    return CreateChannels();
}

void CAppChannels::SetNames(LPCSTR baseName, LPCSTR iniPath) {
    m_strBaseName = baseName ? baseName : "";
    m_strIniPath = iniPath ? iniPath : "";
}

void CAppChannels::SetDataFolder(LPCSTR dataFolder) {
    m_strDataFolder = dataFolder ? dataFolder : "";
    m_strChannelFile = m_strDataFolder + m_strBaseName + ".cfg";
    m_strBackupFile = m_strDataFolder + m_strBaseName + ".cf$";
}

BOOL CAppChannels::SetAt(LONG index, CChannel* channel) {
    if (static_cast<DWORD>(index) >= static_cast<DWORD>(kSlotCount) || m_channels[index])
        return FALSE;
    m_channels[index] = channel;
    return TRUE;
}

BOOL CAppChannels::CreateChannels() {
    CProtocolMasterApp* app = GetProtocolMasterApp();
    SetDataFolder(app ? static_cast<const char*>(app->GetDataFolder()) : "");
    CRegistryHelper::GetSuiteLogFolder(m_strLogFolder, TRUE);

    const BOOL communication = CProtocolMasterApp::IsCommunicationEnabled();
    for (LONG i = 0; i < kSlotCount; ++i) {
        if (m_channels[i] || !app) continue;
        CChannel* ch = app->CreateChannel();
        if (!ch) continue;  // the slot stays empty
        m_channels[i] = ch;
        ch->SetActive(communication);
        ch->InitChannel(i);
    }
    LoadChannelFile();

    CHLVString logFolder = m_strLogFolder + m_strBaseName + "/";
    if (!CreateDirectoryA(logFolder, nullptr) && GetLastError() != DWORD(ERROR_ALREADY_EXISTS))
        logFolder = m_strLogFolder;
    for (CChannel* ch : m_channels) {
        if (!ch) continue;
        ch->SetLogFolder(logFolder);
        ch->StartChannel();
    }
    m_bLoaded = TRUE;
    return TRUE;
}

BOOL CAppChannels::LoadChannelFile() {
    // What each channel holds now, to put back when a file turns out malformed.
    std::vector<std::unique_ptr<CMemArchiveStream>> snapshots(kSlotCount);
    for (LONG i = 0; i < kSlotCount; ++i) {
        if (!m_channels[i]) continue;
        snapshots[i] = std::make_unique<CMemArchiveStream>();
        CArchive ar(snapshots[i].get(), CArchive::store);
        m_channels[i]->SerializeWithLog(ar);
    }
    auto restore = [&] {
        for (LONG i = 0; i < kSlotCount; ++i) {
            if (!m_channels[i] || !snapshots[i]) continue;
            snapshots[i]->SeekToBegin();
            CArchive ar(snapshots[i].get(), CArchive::load);
            try {
                m_channels[i]->SerializeWithLog(ar);
            } catch (const std::exception&) {
            }
        }
    };
    // A crash while saving can leave a partial channel file beside the backup, or only the
    // backup: the backup then holds the last complete settings.
    for (const CHLVString& path : {m_strChannelFile, m_strBackupFile}) {
        CFileArchiveStream file;
        if (path.IsEmpty() || !FileExists(path) || !file.Open(std::string(path), false)) continue;
        CArchive ar(&file, CArchive::load);
        try {
            Serialize(ar);
            return TRUE;
        } catch (const std::exception&) {
            restore();
            if (CProtocolMasterApp* app = GetProtocolMasterApp()) {
                CHLVString line;
                line.Format("The channel file %s is malformed and was not used.",
                            static_cast<const char*>(path));
                app->ErrorLog().Write(line, 1);
            }
        }
    }
    return FALSE;
}

BOOL CAppChannels::SaveChannelFile() {
    if (!AwaitLoad()) return FALSE;
    LockAll();
    // A write-protected channel file keeps the settings it holds.
    const DWORD attrs = GetFileAttributesA(m_strChannelFile);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) {
        UnlockAll();
        return FALSE;
    }
    // Made whole in memory, then replaced on disk in one step: a crash leaves the old file or
    // the new one.
    CMemArchiveStream image;
    try {
        CArchive ar(&image, CArchive::store);
        Serialize(ar);
        ar.Flush();
    } catch (const std::exception&) {
        UnlockAll();
        return FALSE;
    }
    const std::vector<BYTE>& bytes = image.Bytes();
    const bool saved = bool(hv::SaveFileReplacing(
        std::string(m_strChannelFile),
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    // A backup left by an older, interrupted save is older than the file.
    if (saved) DeleteFileA(m_strBackupFile);
    UnlockAll();
    return saved ? TRUE : FALSE;
}

void CAppChannels::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(m_nFileVersion) << static_cast<LONG>(m_nSlotCount);
        for (CChannel* ch : m_channels)
            if (ch) ch->SerializeWithLog(ar);
        return;
    }
    LONG version = 0;
    LONG count = 0;
    ar >> version;
    if (version != kFileVersion) return;
    ar >> count;
    if (count > kSlotCount) count = kSlotCount;
    for (LONG i = 0; i < count; ++i)
        if (m_channels[i]) m_channels[i]->SerializeWithLog(ar);
}

void CAppChannels::StopAll() {
    // Channels still being made are left to the load; the process ends without them.
    if (!AwaitLoaderEnd() || !m_bLoaded) return;
    for (CChannel*& ch : m_channels) DeleteChannel(ch);
    m_bLoaded = FALSE;
}

void CAppChannels::LockAll() {
    if (!AwaitLoad()) return;
    for (CChannel* ch : m_channels)
        if (ch) ch->Lock();
}

void CAppChannels::UnlockAll() {
    if (!AwaitLoad()) return;
    for (CChannel* ch : m_channels)
        if (ch) ch->Unlock();
}

CChannel* CAppChannels::GetAt(LONG index) const {
    if (!AwaitLoad()) return nullptr;
    return static_cast<DWORD>(index) < static_cast<DWORD>(kSlotCount) ? m_channels[index] : nullptr;
}

CChannel* CAppChannels::FindByPort(LPCSTR port) const {
    if (!port || !AwaitLoad()) return nullptr;
    for (CChannel* ch : m_channels)
        if (ch && ch->GetCommDevice().CompareNoCase(port) == 0) return ch;
    return nullptr;
}

CDevDef* CAppChannels::FindItem(const WCHAR* itemId) const {
    if (!itemId || !AwaitLoad()) return nullptr;
    CHLVString id(hv::FromUtf16(itemId).c_str());
    id.MakeLower();
    for (CChannel* ch : m_channels) {
        DWORD handle = 0;
        if (ch && ch->FindItemHandle(id, handle)) return ch->GetItemByHandle(handle);
    }
    return nullptr;
}

LONG CAppChannels::CountEnabled() const {
    if (!AwaitLoad()) return 0;
    LONG n = 0;
    for (CChannel* ch : m_channels)
        if (ch && ch->IsEnabled()) ++n;
    return n;
}
