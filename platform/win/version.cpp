// File version blocks, read from the version note of our ELF binaries.
#include <elf.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <link.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "platform/win/paths.h"
#include "platform/win/sync.h"
#include "platform/win/version_note.h"

namespace fs = std::filesystem;
namespace vn = hv::version_note;

namespace {

struct ParsedNote {
    vn::Desc desc{};
    bool program = false;
};

// Reads n bytes at off, which must lie within the file's size.
bool ReadAt(int fd, std::uint64_t off, void* out, size_t n, std::uint64_t fileSize) {
    if (off > fileSize || n > fileSize - off) return false;
    auto* p = static_cast<char*>(out);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(off));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
        off += std::uint64_t(r);
    }
    return true;
}

// Walks the notes of one note section or segment for ours.
bool FindNoteIn(std::span<const char> data, vn::Desc& out) {
    size_t pos = 0;
    auto align4 = [](size_t v) { return (v + 3) & ~size_t(3); };
    while (pos + 12 <= data.size()) {
        std::uint32_t namesz, descsz, type;
        std::memcpy(&namesz, &data[pos], 4);
        std::memcpy(&descsz, &data[pos + 4], 4);
        std::memcpy(&type, &data[pos + 8], 4);
        const size_t nameAt = pos + 12;
        const size_t descAt = nameAt + align4(namesz);
        if (descAt > data.size() || descsz > data.size() - descAt) return false;
        if (type == vn::kType && namesz == 3 && std::memcmp(&data[nameAt], "HV", 3) == 0 &&
            descsz >= sizeof(vn::Desc)) {
            std::memcpy(&out, &data[descAt], sizeof(vn::Desc));
            // Texts are fixed fields; never trust them to be terminated.
            for (char* f : {out.description, out.comments}) f[sizeof(out.description) - 1] = 0;
            for (char* f :
                 {out.originalName, out.internalName, out.product, out.company, out.copyright})
                f[sizeof(out.originalName) - 1] = 0;
            return true;
        }
        pos = descAt + align4(descsz);
    }
    return false;
}

// The headers are read in one piece each and only the note sections after them: a program
// reads its own version at every start.
std::optional<ParsedNote> ReadNote(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    Elf64_Ehdr eh{};
    if (!ReadAt(fd, 0, &eh, sizeof eh, size) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
        eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shnum > 4096)
        return std::nullopt;
    ParsedNote result;
    // The program headers that lie within the file.
    if (eh.e_phentsize == sizeof(Elf64_Phdr) && eh.e_phoff <= size) {
        const size_t fit =
            std::min<std::uint64_t>(eh.e_phnum, (size - eh.e_phoff) / sizeof(Elf64_Phdr));
        std::vector<Elf64_Phdr> ph(fit);
        if (fit && ReadAt(fd, eh.e_phoff, ph.data(), fit * sizeof(Elf64_Phdr), size))
            for (const auto& h : ph)
                if (h.p_type == PT_INTERP) result.program = true;
    }
    // The section headers that lie within the file: a note is looked for in those before the
    // first one that does not.
    const size_t fit =
        eh.e_shoff <= size
            ? std::min<std::uint64_t>(eh.e_shnum, (size - eh.e_shoff) / sizeof(Elf64_Shdr))
            : 0;
    std::vector<Elf64_Shdr> sections(fit);
    if (fit && !ReadAt(fd, eh.e_shoff, sections.data(), fit * sizeof(Elf64_Shdr), size))
        return std::nullopt;
    for (const auto& sh : sections) {
        if (sh.sh_type != SHT_NOTE || sh.sh_size > (1u << 20) || sh.sh_offset > size ||
            sh.sh_size > size - sh.sh_offset)
            continue;
        std::vector<char> data(sh.sh_size);
        if (!ReadAt(fd, sh.sh_offset, data.data(), data.size(), size)) continue;
        if (FindNoteIn(data, result.desc)) return result;
    }
    return std::nullopt;
}

// The block handed to VerQueryValueA: a header, then "name\0value\0" pairs, then "\0".
struct BlockHeader {
    char magic[8];
    DWORD size;
    DWORD translation;  // language 0x0409 in the low word, code page 0x04B0 in the high word
    VS_FIXEDFILEINFO fixed;
};
constexpr char kMagic[8] = {'H', 'V', 'V', 'E', 'R', 'B', 'L', 'K'};
constexpr const char* kLangBlock = "040904b0";

std::vector<char> BuildBlock(const ParsedNote& n) {
    BlockHeader h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.translation = 0x04B00409;
    const auto& d = n.desc;
    h.fixed.dwSignature = VS_FFI_SIGNATURE;
    h.fixed.dwStrucVersion = 0x00010000;
    h.fixed.dwFileVersionMS = (d.major & 0xFFFF) << 16 | (d.minor & 0xFFFF);
    h.fixed.dwFileVersionLS = (d.build & 0xFFFF) << 16 | (d.revision & 0xFFFF);
    h.fixed.dwProductVersionMS = h.fixed.dwFileVersionMS;
    h.fixed.dwProductVersionLS = h.fixed.dwFileVersionLS;
    h.fixed.dwFileFlagsMask = 0x3F;
    h.fixed.dwFileOS = 0x00040004;  // VOS_NT_WINDOWS32, the value readers expect
    h.fixed.dwFileType = n.program ? VFT_APP : VFT_DLL;

    char version[64];
    std::snprintf(version, sizeof version, "%u, %u, %u, %u", d.major & 0xFFFF, d.minor & 0xFFFF,
                  d.build & 0xFFFF, d.revision & 0xFFFF);
    const std::pair<const char*, const char*> texts[] = {{"FileVersion", version},
                                                         {"ProductVersion", version},
                                                         {"FileDescription", d.description},
                                                         {"ProductName", d.product},
                                                         {"CompanyName", d.company},
                                                         {"LegalCopyright", d.copyright},
                                                         {"Comments", d.comments},
                                                         {"InternalName", d.internalName},
                                                         {"OriginalFilename", d.originalName}};
    std::vector<char> block(sizeof h);
    for (auto& [k, v] : texts) {
        block.insert(block.end(), k, k + std::strlen(k) + 1);
        block.insert(block.end(), v, v + std::strlen(v) + 1);
    }
    block.push_back(0);
    h.size = static_cast<DWORD>(block.size());
    std::memcpy(block.data(), &h, sizeof h);
    return block;
}

std::optional<std::vector<char>> BlockOf(LPCSTR file) {
    if (!file || !*file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const fs::path p = hv::ResolvePathNoCase(file);
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    auto note = ReadNote(p);
    if (!note) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return std::nullopt;
    }
    return BuildBlock(*note);
}

hv::FileVersion VersionOf(const vn::Desc& d) {
    return hv::FileVersion{static_cast<WORD>(d.major), static_cast<WORD>(d.minor),
                           static_cast<WORD>(d.build), static_cast<WORD>(d.revision)};
}

// The first object the loader lists is the program; its note segments are mapped with it.
int FindInProgram(dl_phdr_info* info, size_t, void* data) {
    auto* out = static_cast<std::optional<vn::Desc>*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        vn::Desc desc{};
        const auto* at = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
        if (FindNoteIn({at, size_t(ph.p_memsz)}, desc)) {
            *out = desc;
            break;
        }
    }
    return 1;
}

}  // namespace

std::optional<hv::FileVersion> hv::ReadFileVersion(const fs::path& file) {
    auto note = ReadNote(file);
    if (!note) return std::nullopt;
    return VersionOf(note->desc);
}

std::optional<hv::FileVersion> hv::RunningProgramVersion() {
    std::optional<vn::Desc> desc;
    ::dl_iterate_phdr(&FindInProgram, &desc);
    if (!desc) return std::nullopt;
    return VersionOf(*desc);
}

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle) *lpdwHandle = 0;
    auto block = BlockOf(lptstrFilename);
    return block ? static_cast<DWORD>(block->size()) : 0;
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    if (!lpData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto block = BlockOf(lptstrFilename);
    if (!block) return FALSE;
    // A short buffer gets what fits, as on Windows; the header says how much the block needs.
    std::memcpy(lpData, block->data(), std::min<size_t>(dwLen, block->size()));
    if (dwLen < block->size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
    if (puLen) *puLen = 0;
    if (!pBlock || !lpSubBlock || !lplpBuffer) return FALSE;
    const auto* h = static_cast<const BlockHeader*>(pBlock);
    if (std::memcmp(h->magic, kMagic, sizeof kMagic) != 0 || h->size < sizeof(BlockHeader))
        return FALSE;
    // Split the query at either separator.
    std::vector<std::string> parts;
    std::string cur;
    for (const char* p = lpSubBlock; *p; ++p) {
        if (*p == '\\' || *p == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    auto is = [](const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; };

    if (parts.empty()) {
        *lplpBuffer = const_cast<VS_FIXEDFILEINFO*>(&h->fixed);
        if (puLen) *puLen = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    if (parts.size() == 2 && is(parts[0], "VarFileInfo") && is(parts[1], "Translation")) {
        *lplpBuffer = const_cast<DWORD*>(&h->translation);
        if (puLen) *puLen = sizeof(DWORD);
        return TRUE;
    }
    if (parts.size() == 3 && is(parts[0], "StringFileInfo") && is(parts[1], kLangBlock)) {
        const char* p = static_cast<const char*>(pBlock) + sizeof(BlockHeader);
        const char* end = static_cast<const char*>(pBlock) + h->size;
        while (p < end && *p) {
            const char* key = p;
            const char* value = key + std::strlen(key) + 1;
            if (value >= end) break;
            if (is(parts[2], key)) {
                *lplpBuffer = const_cast<char*>(value);
                if (puLen) *puLen = static_cast<UINT>(std::strlen(value) + 1);
                return TRUE;
            }
            p = value + std::strlen(value) + 1;
        }
    }
    return FALSE;
}
