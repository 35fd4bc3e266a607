#include "textres/resedit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>

#include "platform/win/file_save.h"
#include "platform/win/paths.h"
#include "textres/message.h"

using hv::textres::Archive;
using hv::textres::ArchiveError;
using hv::textres::FormatChecked;
using hv::textres::ShowMessage;

std::atomic<WORD> g_wLCID{0};

namespace hv::textres {

std::string SystemErrorText(int error) {
    char buf[256];
    const char* text = ::strerror_r(error, buf, sizeof buf);
    std::string s = text ? text : "";
    if (s.empty() || s.rfind("Unknown error", 0) == 0) {
        char code[32];
        std::snprintf(code, sizeof code, "Error %lX", static_cast<unsigned long>(error));
        return code;
    }
    // Break lines at the last blank before 64 characters.
    std::string out;
    std::size_t lineStart = 0;
    std::size_t lastBlank = std::string::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == ' ') lastBlank = out.size() - 1;
        if (out.size() - lineStart >= 64 && lastBlank != std::string::npos &&
            lastBlank > lineStart) {
            out[lastBlank] = '\n';
            lineStart = lastBlank + 1;
            lastBlank = std::string::npos;
        }
    }
    if (out.size() > 127) out.resize(127);
    return out;
}

}  // namespace hv::textres

namespace {

const char* DefaultStem(BYTE type) {
    switch (type) {
        case KVR_RES_STRING:
            return "ZQKS_STRING";
        case KVR_RES_BITMAP:
            return "ZQKB_BITMAP";
        case KVR_RES_MENU:
            return "ZQKM_MENU";
        case KVR_RES_HVWFORM:
            return "ZQKF_FORM";
        case KVR_RES_DATA:
            return "ZQKD_DATA";
        case KVR_RES_TBLTEMPLATE:
            return "ZQKT_TEMPLATE";
        default:
            return "ZQK_";
    }
}

bool IsCompressedType(BYTE type) {
    return type == KVR_RES_BITMAP || type == KVR_RES_HVWFORM;
}

// Everything before the last separator (or, without one, the last colon); "." when empty.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == 0) return "/";
    if (slash != std::string::npos) return path.substr(0, slash);
    const std::size_t colon = path.rfind(':');
    if (colon != std::string::npos && colon > 0) return path.substr(0, colon);
    return ".";
}

}  // namespace

CKVRResourcesEdit::~CKVRResourcesEdit() {
    Flush();
}

BOOL CKVRResourcesEdit::OpenResources(const char* path, BOOL withLanguage, BOOL reportErrors) {
    Flush();
    if (!CKVRResources::OpenResources(path, withLanguage, reportErrors)) return FALSE;
    try {
        const int n = m_main.ResDirGetLength();
        for (int i = 0; i < n; ++i) {
            BYTE type;
            WORD id;
            DWORD offset;
            m_main.ResDirGetAt(i, type, id, offset);
            m_entries.push_back(std::make_unique<CKVRResAbout>(type, id));
        }
        if (m_main.GetSchema() <= 8) {
            // Older name tables hold ids without types: the records carry the names.
            for (auto& e : m_entries) {
                LoadResource(e.get());
                if (e->m_pResource) e->m_sName = e->m_pResource->GetName();
            }
        } else {
            for (const auto& [name, index] : m_main.GetNameTable()) {
                if (index >= m_entries.size())
                    throw ArchiveError("its name table names a record it does not have");
                m_entries[index]->m_sName = name;
            }
        }
        for (auto& [index, comment] : m_main.ReadCommentTable())
            m_entries[index]->m_sComment = std::move(comment);
    } catch (const ArchiveError& e) {
        ShowMessage(FormatChecked("Resource file %s is damaged: %s.",
                                  {std::string(path ? path : ""), std::string(e.what())}),
                    MB_OK | MB_ICONERROR);
        Flush();
        CloseResources();
        return FALSE;
    }
    return TRUE;
}

CKVRResAbout* CKVRResourcesEdit::GetAt(int index) const {
    if (index < 0 || index >= GetSize()) throw std::invalid_argument("resource index out of range");
    return m_entries[index].get();
}

CKVRResAbout* CKVRResourcesEdit::GetById(const char* name) const {
    if (!name) return nullptr;
    for (const auto& e : m_entries)
        if (e->m_sName == name) return e.get();
    return nullptr;
}

CKVRResAbout* CKVRResourcesEdit::GetById(WORD id, BYTE type) const {
    for (const auto& e : m_entries)
        if (e->m_wId == id && e->m_bType == type) return e.get();
    return nullptr;
}

void CKVRResourcesEdit::LoadResource(CKVRResAbout* entry) {
    if (!entry || entry->m_pResource) return;
    std::unique_ptr<CKVRResource> record = NewStcResource(entry->m_bType);
    if (!record) return;
    if (GetResource(record.get(), entry->m_wId)) entry->m_pResource = std::move(record);
}

BOOL CKVRResourcesEdit::LoadAllResources() {
    bool all = true;
    for (auto& e : m_entries) {
        LoadResource(e.get());
        all = all && e->m_pResource != nullptr;
    }
    return all ? TRUE : FALSE;
}

CKVRResAbout* CKVRResourcesEdit::Add(std::unique_ptr<CKVRResource> record) {
    if (!record) return nullptr;
    auto entry = std::make_unique<CKVRResAbout>(record->GetType(), record->GetId());
    entry->m_sName = record->GetName();
    entry->m_pResource = std::move(record);
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}

void CKVRResourcesEdit::Delete(CKVRResAbout* entry) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [entry](const auto& e) { return e.get() == entry; });
    if (it != m_entries.end()) m_entries.erase(it);
}

void CKVRResourcesEdit::Flush() {
    m_entries.clear();
}

std::string CKVRResourcesEdit::GetUniqueName(BYTE type, const char* stem) const {
    const std::string base = stem && *stem ? stem : DefaultStem(type);
    long long largest = 0;
    for (const auto& e : m_entries) {
        const std::string& name = e->m_sName;
        if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) continue;
        // As atoi reads it; only a number that "%s%i" writes back exactly counts.
        const long long n = std::strtoll(name.c_str() + base.size(), nullptr, 10);
        if (n < INT32_MIN || n > INT32_MAX) continue;
        if (base + std::to_string(n) != name) continue;
        largest = std::max(largest, n);
    }
    return base + std::to_string(largest + 1);
}

WORD CKVRResourcesEdit::GetUniqueId(BYTE type) const {
    WORD largest = 0;
    for (const auto& e : m_entries)
        if (e->m_bType == type) largest = std::max(largest, e->m_wId);
    return static_cast<WORD>(largest + 1);
}

BOOL CKVRResourcesEdit::SaveAs(const char* pathArg, BOOL languageOnly) {
    const std::string path = hv::ToPosixPath(pathArg ? pathArg : "");
    CKVRResFile& target = languageOnly ? m_lang : m_main;
    if (languageOnly) {
        target.SetProductName(m_main.GetProductName());
        target.SetProductVer(m_main.GetProductVer());
    }

    // The records to write.
    for (auto& e : m_entries) LoadResource(e.get());
    // A record that could not be read would be lost by the save: the file is left as it is.
    for (const auto& e : m_entries) {
        if (e->m_pResource) continue;
        const std::string which = e->m_sName.empty() ? "type " + std::to_string(e->m_bType) +
                                                           " id " + std::to_string(e->m_wId)
                                                     : e->m_sName;
        ShowMessage(FormatChecked("Cant save the \"%s\" file : the resource %s could not be read.",
                                  {path, which}),
                    MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    std::vector<CKVRResAbout*> written;
    for (auto& e : m_entries) {
        if (languageOnly && !e->m_pResource->IsLocalizable()) continue;
        written.push_back(e.get());
    }
    {
        std::set<std::pair<BYTE, WORD>> keys;
        std::set<std::string> names;
        std::string problem;
        for (const CKVRResAbout* e : written) {
            const CKVRResource& r = *e->m_pResource;
            if (!keys.insert({r.GetType(), r.GetId()}).second) {
                problem = "two resources have type " + std::to_string(r.GetType()) + " and id " +
                          std::to_string(r.GetId());
                break;
            }
            if (!r.GetName().empty() && !names.insert(r.GetName()).second) {
                problem = "two resources are named " + r.GetName();
                break;
            }
        }
        if (written.size() >= KVR_NO_ID) problem = "too many resources";
        if (!problem.empty()) {
            ShowMessage(FormatChecked("Cant save the \"%s\" file : %s.", {path, problem}),
                        MB_OK | MB_ICONWARNING);
            return FALSE;
        }
    }

    // The whole file is made in memory: a failure here touches no file.
    std::vector<BYTE> image;
    try {
        Archive ar(image);
        CKVRResFile out;
        out.SetProductName(target.GetProductName());
        out.SetProductVer(target.GetProductVer());
        out.SetInclFileName(target.GetInclFileName());
        out.SetHelpIdBase(target.GetHelpIdBase());
        const int n = static_cast<int>(written.size());
        out.ResDirAlloc(n);
        out.SerializeHeader(ar, n);
        for (const CKVRResAbout* e : written) {
            CKVRResource& r = *e->m_pResource;
            if (ar.Position() > 0xFFFFFFFFu) throw ArchiveError("file too large");
            out.ResDirAdd(r.GetType(), r.GetId(), static_cast<DWORD>(ar.Position()));
            const bool compressed = IsCompressedType(r.GetType());
            ar.WriteByte(static_cast<BYTE>(r.GetType() | (compressed ? 0x80 : 0)));
            std::vector<BYTE> body;
            Archive bar(body);
            if (languageOnly)
                r.SerializeLocalDelta(bar, KVR_SCHEMA);
            else
                r.Serialize(bar, KVR_SCHEMA);
            if (compressed) body = hv::textres::GzipCompress(body);
            ar.Write(body.data(), body.size());
        }
        out.ResDirSort();
        out.NameTableClear();
        for (const CKVRResAbout* e : written) {
            const CKVRResource& r = *e->m_pResource;
            if (!r.GetName().empty()) out.NameTableSet(r.GetName(), out.ResDirSeach(r));
        }
        const std::size_t nameOffset = ar.Position();
        out.SerializeNameTable(ar);
        std::size_t commentOffset = 0;
        const bool anyComment =
            std::any_of(written.begin(), written.end(),
                        [](const CKVRResAbout* e) { return !e->m_sComment.empty(); });
        if (!languageOnly && anyComment) {
            commentOffset = ar.Position();
            for (const CKVRResAbout* e : written) {
                if (e->m_sComment.empty()) continue;
                ar.WriteWord(out.ResDirSeach(*e->m_pResource));
                ar.WriteString(e->m_sComment);
            }
            ar.WriteWord(0xFFFF);
        }
        if (ar.Position() > 0xFFFFFFFFu) throw ArchiveError("file too large");
        out.SetTableOffsets(static_cast<DWORD>(nameOffset), static_cast<DWORD>(commentOffset));
        std::vector<BYTE> header;
        Archive har(header);
        out.SerializeHeader(har, -1);
        ar.Patch(0, header);
    } catch (const ArchiveError&) {
        return FALSE;
    }

    const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    hv::FileSaveOptions options;
    options.keepTempOnRenameFailure = true;
    hv::FileSaveResult saved = hv::SaveFileReplacing(path, bytes, options);
    if (!saved && saved.step == hv::FileSaveResult::kCreate && saved.error == ENOENT &&
        ::mkdir(FolderOf(path).c_str(), 0777) == 0)
        saved = hv::SaveFileReplacing(path, bytes, options);
    if (saved.step == hv::FileSaveResult::kCreate) {
        ShowMessage(FormatChecked("Can't create temporary file : %s",
                                  {hv::textres::SystemErrorText(saved.error)}),
                    MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    if (saved.step == hv::FileSaveResult::kRename) {
        ShowMessage(
            FormatChecked("Cant save the \"%s\" file : %s\n\nResources are kept in the temporary "
                          "file \"%s\".",
                          {path, hv::textres::SystemErrorText(saved.error), saved.keptTemp}),
            MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    if (!saved) return FALSE;

    for (CKVRResAbout* e : written) e->m_dwUser[2] = 0;
    // Reopening rebuilds the list from what is now on disk.
    if (m_main.IsOpen()) {
        if (languageOnly)
            OpenResources(GetFileName().c_str(), TRUE, TRUE);
        else
            OpenResources(path.c_str(), FALSE, TRUE);
    }
    return TRUE;
}
