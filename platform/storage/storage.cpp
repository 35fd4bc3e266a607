/*
 * Keeps a compound file as a tree of nodes in memory: opening parses the whole image into the
 * tree, and saving serialises the whole tree into a new image. Storage and Stream handles share
 * one File and point at a node in its tree, so a change made through one handle is at once seen by
 * the others. Edits mark the File dirty, and Flush turns that into a rewrite of the file on disk,
 * run by a commit, by structural changes to storages or when the last handle goes. A node taken
 * out of the tree is flagged rather than freed under its handles, whose calls then report
 * STG_E_REVERTED. The parser checks each number it reads before using it as an index or a size,
 * while the writer lays its sectors out in one fixed order.
 */
#include "platform/storage/storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/win/file_save.h"
#include "platform/win/time.h"

namespace hv::storage {

namespace detail {

// One element of the tree, owned jointly by its parent's children list and by open handles. That
// joint ownership lets a handle outlive the removal of its element.
struct Node {
    std::u16string name;
    bool isRoot = false;
    ElementType type = ElementType::kStorage;
    std::array<std::uint8_t, 16> clsid{};
    std::uint32_t stateBits = 0;
    std::uint64_t ctime = 0, mtime = 0;
    std::vector<std::shared_ptr<Node>> children;  // storages: kept in CompareNames order
    std::vector<std::uint8_t> data;               // streams
    // Set when the element or a storage above it is destroyed; it is not cleared again.
    bool removed = false;
    // Deeply nested storages are taken apart without recursion.
    ~Node() {
        // Each node gives its children to the stack before it dies, so its own destructor finds an
        // empty list and the call depth stays constant.
        std::vector<std::shared_ptr<Node>> stack = std::move(children);
        while (!stack.empty()) {
            std::shared_ptr<Node> n = std::move(stack.back());
            stack.pop_back();
            // An open handle still holds this node, so its subtree stays whole and is taken apart
            // when that handle lets go.
            if (n.use_count() != 1) continue;
            for (auto& c : n->children) stack.push_back(std::move(c));
            n->children.clear();
        }
    }
};

// The state shared by the handles of one opened file. The descriptor carries the flock, so the
// lock lasts until the descriptor is closed.
struct File {
    std::filesystem::path path;
    int fd = -1;
    bool writable = false;
    bool dirty = false;
    std::shared_ptr<Node> root;
    HRESULT Flush();
    ~File() {
        // The last chance to save when no commit came first. The result is dropped here, so a
        // caller that needs to know about a failed save must commit before closing.
        if (dirty) Flush();
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace detail

using detail::File;
using detail::Node;

namespace {

// The values above kMaxRegSect are markers in the sector tables, not sector numbers.
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kSector = 512;
constexpr std::size_t kMiniSector = 64;
// Streams of 4095 bytes or less go into the mini stream; one of exactly 4096 bytes gets full
// sectors.
constexpr std::uint32_t kMiniCutoff = 4096;
constexpr std::size_t kEntry = 128;
// The header's FAT sector list starts at 0x4C, and 76 + 109 * 4 = 512 fills the rest of a 512-byte
// header.
constexpr std::size_t kHeaderDifat = 109;
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint8_t kTypeRoot = 5;
// A v3 stream's size field is 32 bits wide.
constexpr std::uint64_t kMaxStreamSize = 0xFFFFFFFFull;

// The readers and writers of integers work byte by byte, giving little-endian order on any host
// and needing no alignment.
std::uint16_t U16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint64_t U64(const std::uint8_t* p) {
    return U32(p) | (std::uint64_t(U32(p + 4)) << 32);
}
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
    Put32(p, std::uint32_t(v));
    Put32(p + 4, std::uint32_t(v >> 32));
}

// Folds ASCII and Latin-1 letters only. 0xF7 is the division sign, which sits among the lower-case
// letters but has no upper case, and 0xFF has its capital outside Latin-1 at 0x178.
char16_t Upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 0x20);
    if (c == 0xFF) return 0x178;
    return c;
}

// The limit is 31 characters because a directory entry has 64 bytes for the name, terminator
// included.
bool ValidName(std::u16string_view name) {
    if (name.empty() || name.size() > 31) return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!') return false;
    return true;
}

// EWOULDBLOCK comes from the non-blocking flock, so it means that another open holds a conflicting
// lock. Codes not listed become a write fault.
HRESULT FromErrno(int e) {
    switch (e) {
        case ENOENT:
            return STG_E_FILENOTFOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
            return STG_E_PATHNOTFOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return STG_E_ACCESSDENIED;
        case EMFILE:
        case ENFILE:
            return STG_E_TOOMANYOPENFILES;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return STG_E_MEDIUMFULL;
        case EWOULDBLOCK:
            return STG_E_SHAREVIOLATION;
        case ENOMEM:
            return STG_E_INSUFFICIENTMEMORY;
        case EIO:
            return STG_E_READFAULT;
        default:
            return STG_E_WRITEFAULT;
    }
}

std::uint64_t NowFileTime() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    return hv::FileTimeToU64(ft);
}

// ---- reading ----

class Parser {
public:
    // Keeps a view, so the image bytes must outlive the parser. The finished tree holds copies and
    // does not depend on them.
    explicit Parser(std::string_view image) : img_(image) {}

    // Works in the order the format forces: header, FAT, directory, mini stream, then the tree. On
    // failure root may already hold a partial tree, so callers must look at the result first.
    HRESULT Run(std::shared_ptr<Node>& root) {
        // The size test comes first because the header fields read below, the FAT list included,
        // reach up to byte 512.
        if (img_.size() < 512 || std::memcmp(img_.data(), kSignature, 8) != 0)
            return STG_E_FILEALREADYEXISTS;
        const auto* h = reinterpret_cast<const std::uint8_t*>(img_.data());
        const std::uint16_t major = U16(h + 0x1A);
        const std::uint16_t shift = U16(h + 0x1E);
        // Only two pairs are accepted: version 3 with 512-byte sectors and version 4 with
        // 4096-byte ones.
        if (U16(h + 0x1C) != 0xFFFE || U16(h + 0x20) != 6 || U32(h + 0x38) != kMiniCutoff ||
            !((major == 3 && shift == 9) || (major == 4 && shift == 12)))
            return STG_E_INVALIDHEADER;
        v3_ = major == 3;
        ss_ = std::size_t(1) << shift;
        // The header takes up one whole sector, so a version 4 image needs 4096 bytes before
        // sector 0 begins.
        if (img_.size() < ss_) return STG_E_INVALIDHEADER;
        // A last sector cut short reads as if padded with zeros.
        sectors_ = (img_.size() - ss_ + ss_ - 1) / ss_;
        // A count within this limit keeps real sector numbers apart from the markers. The count
        // rounds up: 1600 bytes with 512-byte sectors give (1600 - 512 + 511) / 512 = 3, the third
        // holding 64 bytes.
        if (sectors_ > kMaxRegSect) return STG_E_DOCFILECORRUPT;

        if (HRESULT hr = ReadFat(h); FAILED(hr)) return hr;
        std::vector<std::uint32_t> dirChain;
        // The directory's length is not taken from the header, so the chain is followed to its end
        // mark; a loop is stopped by the sector limit.
        if (HRESULT hr = Chain(U32(h + 0x30), fat_, sectors_, SIZE_MAX, dirChain); FAILED(hr))
            return hr;
        if (dirChain.empty()) return STG_E_DOCFILECORRUPT;
        std::vector<std::uint8_t> dir = Gather(dirChain, dirChain.size() * ss_);
        const std::size_t entries = dir.size() / kEntry;
        const std::uint8_t* e0 = dir.data();
        // A non-empty chain gives at least one sector, so entry 0 can be read. It must be the
        // root, which also describes the mini stream.
        if (e0[0x42] != kTypeRoot) return STG_E_DOCFILECORRUPT;

        // The mini FAT and the mini stream.
        std::vector<std::uint32_t> miniFatChain;
        if (HRESULT hr = Chain(U32(h + 0x3C), fat_, sectors_, SIZE_MAX, miniFatChain); FAILED(hr))
            return hr;
        std::vector<std::uint8_t> mf = Gather(miniFatChain, miniFatChain.size() * ss_);
        miniFat_.resize(mf.size() / 4);
        for (std::size_t i = 0; i < miniFat_.size(); ++i) miniFat_[i] = U32(mf.data() + 4 * i);
        const std::uint64_t miniSize = Size(e0);
        // The declared size is held against the file's real extent before anything is allocated
        // for it.
        if (miniSize > std::uint64_t(sectors_) * ss_) return STG_E_DOCFILECORRUPT;
        if (miniSize > 0) {
            std::vector<std::uint32_t> chain;
            // Rounds up to whole sectors: 1000 bytes in 512-byte sectors need 2.
            const std::size_t need = std::size_t((miniSize + ss_ - 1) / ss_);
            if (HRESULT hr = Chain(U32(e0 + 0x74), fat_, sectors_, need, chain); FAILED(hr))
                return hr;
            // Chain stops quietly at an end mark, so a chain shorter than the declared size has to
            // be caught here.
            if (chain.size() < need) return STG_E_DOCFILECORRUPT;
            mini_ = Gather(chain, std::size_t(miniSize));
        }

        // The directory tree, walked without recursion; every entry may be reached once.
        std::vector<bool> seen(entries, false);
        // Marking the root as seen means that an entry naming it as a child or sibling is refused
        // as a cycle.
        seen[0] = true;
        root = std::make_shared<Node>();
        root->isRoot = true;
        if (HRESULT hr = Fill(*root, e0); FAILED(hr)) return hr;
        // The raw pointer stays valid because the parent's children list owns the node; sorting
        // that list moves the pointers, not the nodes.
        struct Pending {
            Node* storage;
            std::uint32_t child;
        };
        std::vector<Pending> storages{{root.get(), U32(e0 + 0x4C)}};
        while (!storages.empty()) {
            const Pending p = storages.back();
            storages.pop_back();
            std::vector<std::uint32_t> walk;
            if (p.child != kNoStream) walk.push_back(p.child);
            while (!walk.empty()) {
                const std::uint32_t id = walk.back();
                walk.pop_back();
                // Catches both an index beyond the directory and an entry linked twice. This also
                // bounds the walk, since each entry is handled at most once.
                if (id >= entries || seen[id]) return STG_E_DOCFILECORRUPT;
                seen[id] = true;
                const std::uint8_t* e = dir.data() + std::size_t(id) * kEntry;
                const std::uint8_t type = e[0x42];
                if (type != 1 && type != 2) return STG_E_DOCFILECORRUPT;
                auto node = std::make_shared<Node>();
                node->type = ElementType(type);
                if (HRESULT hr = Fill(*node, e); FAILED(hr)) return hr;
                if (node->type == ElementType::kStream) {
                    if (HRESULT hr = StreamData(e, node->data); FAILED(hr)) return hr;
                } else {
                    // Must come before the node is moved into its parent's list, which leaves the
                    // local pointer empty.
                    storages.push_back({node.get(), U32(e + 0x4C)});
                }
                p.storage->children.push_back(std::move(node));
                // Left and right siblings belong to the same storage, so they join this walk,
                // while a child link starts a new storage.
                for (std::uint32_t next : {U32(e + 0x44), U32(e + 0x48)})
                    if (next != kNoStream) walk.push_back(next);
            }
            auto& c = p.storage->children;
            // The order and colours of the tree in the file are not relied on. Sorting here sets
            // up the order that Find and Insert need for their binary searches.
            std::sort(c.begin(), c.end(), [](const auto& a, const auto& b) {
                return CompareNames(a->name, b->name) < 0;
            });
            // After sorting, equal names are neighbours, so comparing adjacent pairs finds them.
            // Names that differ only in case count as equal.
            for (std::size_t i = 1; i < c.size(); ++i)
                if (CompareNames(c[i - 1]->name, c[i]->name) == 0) return STG_E_DOCFILECORRUPT;
        }
        return S_OK;
    }

private:
    // Sector 0 follows the header, hence the extra ss_. The caller must pass s below sectors_;
    // otherwise off would lie past the image and the subtraction would wrap.
    const std::uint8_t* Sector(std::uint32_t s, std::size_t& avail) const {
        const std::size_t off = ss_ + std::size_t(s) * ss_;
        avail = std::min(ss_, img_.size() - off);
        return reinterpret_cast<const std::uint8_t*>(img_.data()) + off;
    }

    // Collects the numbers of the FAT's own sectors, first from the header's 109 slots and then
    // from the DIFAT chain, and loads the table that Chain follows.
    HRESULT ReadFat(const std::uint8_t* h) {
        const std::uint32_t numFat = U32(h + 0x2C);
        // There cannot be more FAT sectors than sectors; this also bounds the list built below.
        if (numFat > sectors_) return STG_E_DOCFILECORRUPT;
        std::vector<std::uint32_t> fatSectors;
        for (std::size_t i = 0; i < kHeaderDifat && fatSectors.size() < numFat; ++i)
            fatSectors.push_back(U32(h + 0x4C + 4 * i));
        std::uint32_t difat = U32(h + 0x44);
        std::size_t steps = 0;
        while (fatSectors.size() < numFat) {
            // The step count ends a DIFAT chain that loops. The range check must come before
            // Gather, which does not check sector numbers itself.
            if (difat >= sectors_ || ++steps > sectors_) return STG_E_DOCFILECORRUPT;
            std::vector<std::uint8_t> d = Gather({difat}, ss_);
            // The last slot of a DIFAT sector links to the next one, leaving 127 entries in a
            // 512-byte sector and 1023 in a 4096-byte one.
            const std::size_t per = ss_ / 4 - 1;
            for (std::size_t i = 0; i < per && fatSectors.size() < numFat; ++i)
                fatSectors.push_back(U32(d.data() + 4 * i));
            difat = U32(d.data() + 4 * per);
        }
        for (std::uint32_t s : fatSectors)
            if (s >= sectors_) return STG_E_DOCFILECORRUPT;
        std::vector<std::uint8_t> f = Gather(fatSectors, fatSectors.size() * ss_);
        // Entry i gives the sector that follows sector i in its chain, or a marker.
        fat_.resize(f.size() / 4);
        for (std::size_t i = 0; i < fat_.size(); ++i) fat_[i] = U32(f.data() + 4 * i);
        return S_OK;
    }

    // Follows a chain from start for at most want links; a chain longer than the table can
    // hold (a loop) or leaving it is corrupt.
    static HRESULT Chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                         std::size_t limit, std::size_t want, std::vector<std::uint32_t>& out) {
        out.clear();
        std::uint32_t s = start;
        // Reaching want ends the walk even if the chain goes on, so surplus sectors are tolerated.
        // A chain that ends early also returns S_OK, and the caller compares the length.
        while (s != kEndOfChain && out.size() < want) {
            if (s == kFreeSect && out.empty()) break;  // an empty chain written as free
            // The table can have more entries than the file has sectors, as it comes in whole
            // sectors, so both bounds are tested. Any marker met here other than the end mark
            // fails them too. Having collected limit links without an end proves a repeat.
            if (s >= limit || s >= table.size() || out.size() >= limit) return STG_E_DOCFILECORRUPT;
            out.push_back(s);
            s = table[s];
        }
        return S_OK;
    }

    // Joins the chain's sectors into one buffer of exactly the given size. The sector numbers must
    // already have been checked.
    std::vector<std::uint8_t> Gather(const std::vector<std::uint32_t>& chain,
                                     std::size_t bytes) const {
        std::vector<std::uint8_t> out(bytes, 0);
        std::size_t pos = 0;
        for (std::uint32_t s : chain) {
            if (pos >= bytes) break;
            std::size_t avail = 0;
            const std::uint8_t* p = Sector(s, avail);
            // The smallest of three bounds: what the image still has, one sector, and the room
            // left in the output. Bytes missing from a short last sector stay zero.
            const std::size_t n = std::min({avail, ss_, bytes - pos});
            std::memcpy(out.data() + pos, p, n);
            pos += ss_;
        }
        return out;
    }

    std::uint64_t Size(const std::uint8_t* e) const {
        // Version 3 files may carry anything in the high half.
        return v3_ ? U32(e + 0x78) : U64(e + 0x78);
    }

    // Reads the fields that storages and streams have in common; links, start sector and size are
    // left to the callers.
    HRESULT Fill(Node& n, const std::uint8_t* e) const {
        // The length counts bytes and includes the terminator: 22 stands for 10 characters, 22 / 2
        // - 1. Zero gives an empty name, which passes for the root alone.
        const std::uint16_t len = U16(e + 0x40);
        if (len > 64 || len % 2 != 0) return STG_E_DOCFILECORRUPT;
        const std::size_t chars = len ? len / 2 - 1 : 0;
        for (std::size_t i = 0; i < chars; ++i) n.name.push_back(char16_t(U16(e + 2 * i)));
        // A name that no call could open, rename or destroy makes the file unusable whole.
        if (!n.isRoot && !ValidName(n.name)) return STG_E_DOCFILECORRUPT;
        std::memcpy(n.clsid.data(), e + 0x50, 16);
        n.stateBits = U32(e + 0x60);
        n.ctime = U64(e + 0x64);
        n.mtime = U64(e + 0x6C);
        return S_OK;
    }

    // Copies a stream's content, taking it from the mini stream or from full sectors according to
    // its size. An empty stream's start sector is not looked at.
    HRESULT StreamData(const std::uint8_t* e, std::vector<std::uint8_t>& out) const {
        const std::uint64_t size = Size(e);
        if (size == 0) return S_OK;
        std::vector<std::uint32_t> chain;
        if (size < kMiniCutoff) {
            // A 100-byte stream needs (100 + 63) / 64 = 2 mini sectors.
            const std::size_t need = std::size_t((size + kMiniSector - 1) / kMiniSector);
            // Counts a partial mini sector at the end as one, so each accepted number has an
            // offset inside mini_.
            const std::size_t miniSectors =
                mini_.size() / kMiniSector + (mini_.size() % kMiniSector ? 1 : 0);
            if (HRESULT hr = Chain(U32(e + 0x74), miniFat_, miniSectors, need, chain); FAILED(hr))
                return hr;
            if (chain.size() < need) return STG_E_DOCFILECORRUPT;
            // Sectors shared between streams would let a small file claim far more memory.
            miniClaimed_ += need * kMiniSector;
            // The running total covers the streams read so far, so two streams claiming the same
            // mini sectors soon exceed what exists.
            if (miniClaimed_ > miniSectors * kMiniSector) return STG_E_DOCFILECORRUPT;
            out.assign(std::size_t(size), 0);
            std::size_t pos = 0;
            for (std::uint32_t s : chain) {
                const std::size_t off = std::size_t(s) * kMiniSector;
                // The last term matters when the mini stream ends within a mini sector; the bytes
                // it lacks keep the zeros from assign.
                const std::size_t n =
                    std::min({kMiniSector, std::size_t(size) - pos, mini_.size() - off});
                std::memcpy(out.data() + pos, mini_.data() + off, n);
                pos += kMiniSector;
            }
            return S_OK;
        }
        // Tested before the size is narrowed and used to allocate, so a false size cannot ask for
        // more than the file could hold.
        if (size > std::uint64_t(sectors_) * ss_) return STG_E_DOCFILECORRUPT;
        const std::size_t need = std::size_t((size + ss_ - 1) / ss_);
        if (HRESULT hr = Chain(U32(e + 0x74), fat_, sectors_, need, chain); FAILED(hr)) return hr;
        if (chain.size() < need) return STG_E_DOCFILECORRUPT;
        claimed_ += need;
        // The same budget for full sectors: together the streams may not claim more sectors than
        // the file has.
        if (claimed_ > sectors_) return STG_E_DOCFILECORRUPT;
        out = Gather(chain, std::size_t(size));
        return S_OK;
    }

    std::string_view img_;
    bool v3_ = true;
    std::size_t ss_ = kSector;
    // Counts the sectors after the header; valid numbers run from 0 to sectors_ - 1.
    std::size_t sectors_ = 0;
    // Sectors and mini sectors taken by the streams read so far.
    mutable std::size_t claimed_ = 0, miniClaimed_ = 0;
    std::vector<std::uint32_t> fat_, miniFat_;
    // The mini stream's bytes, cut to the size given in the root entry. StreamData indexes it by
    // 64-byte mini sectors.
    std::vector<std::uint8_t> mini_;
};

// ---- writing ----

class Writer {
public:
    // Serialises the tree as a version 3 image with 512-byte sectors, whatever version was read.
    // The order is FAT, DIFAT, directory, mini FAT, mini stream, then large streams. Use a Writer
    // for one Run only, since Collect appends to lists that are not cleared.
    std::string Run(const Node& root) {
        Collect(root);
        // Streams below the cut-off live in the mini stream, the others in sectors of their own.
        std::size_t miniSectors = 0, bigSectors = 0;
        // Empty streams take no space and are later written with an end mark as their start.
        for (const Node* n : entries_) {
            if (n->isRoot || n->type != ElementType::kStream || n->data.empty()) continue;
            if (n->data.size() < kMiniCutoff)
                miniSectors += (n->data.size() + kMiniSector - 1) / kMiniSector;
            else
                bigSectors += (n->data.size() + kSector - 1) / kSector;
        }
        // Four entries fit in a sector, so 5 elements need 2 sectors and leave 3 unused slots.
        const std::size_t dirSectors = (entries_.size() * kEntry + kSector - 1) / kSector;
        const std::size_t miniFatSectors = (miniSectors * 4 + kSector - 1) / kSector;
        const std::size_t miniBytes = miniSectors * kMiniSector;
        const std::size_t miniStreamSectors = (miniBytes + kSector - 1) / kSector;
        const std::size_t data = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;
        // The FAT must also cover its own sectors and those of the DIFAT, so the counts are raised
        // until they agree. With data = 128, one FAT sector gives a total of 129 and asks for 2;
        // then 130 still needs 2 and the loop ends.
        std::size_t fatN = 1, difatN = 0;
        for (;;) {
            const std::size_t total = data + fatN + difatN;
            const std::size_t f = (total + kSector / 4 - 1) / (kSector / 4);
            // FAT sectors past the header's 109 are listed in DIFAT sectors, 127 to each: 110 FAT
            // sectors need 1, and 237 need 2.
            const std::size_t x = f > kHeaderDifat ? (f - kHeaderDifat + 126) / 127 : 0;
            if (f == fatN && x == difatN) break;
            fatN = std::max(f, fatN);
            difatN = std::max(x, difatN);
        }
        const std::size_t total = data + fatN + difatN;
        std::vector<std::uint32_t> fat(fatN * kSector / 4, kFreeSect);
        std::uint32_t next = 0;
        // Hands out the next count sectors in a row and links them. With next = 2 and count = 3 it
        // sets entries 2 and 3 to 3 and 4, ends the chain at 4 and returns 2.
        auto chain = [&](std::size_t count) {
            if (count == 0) return kEndOfChain;
            const std::uint32_t first = next;
            for (std::size_t i = 0; i < count; ++i, ++next)
                fat[next] = i + 1 == count ? kEndOfChain : next + 1;
            return first;
        };
        // The FAT takes the lowest numbers, so FAT sector i is sector i. The loops below that
        // store the table and fill the header and DIFAT lists depend on this.
        for (std::size_t i = 0; i < fatN; ++i) fat[next++] = kFatSect;
        const std::uint32_t firstDifat = difatN ? next : kEndOfChain;
        for (std::size_t i = 0; i < difatN; ++i) fat[next++] = kDifSect;
        const std::uint32_t firstDir = chain(dirSectors);
        const std::uint32_t firstMiniFat = chain(miniFatSectors);
        const std::uint32_t firstMini = chain(miniStreamSectors);

        // Sized once, before sector hands out pointers into it. The zeros also serve as padding
        // after the last byte of each stream.
        out_.assign(kSector + total * kSector, '\0');
        auto sector = [&](std::uint32_t s) {
            return reinterpret_cast<std::uint8_t*>(out_.data()) + kSector +
                   std::size_t(s) * kSector;
        };
        std::vector<std::uint32_t> miniFat(miniFatSectors * kSector / 4, kFreeSect);
        std::vector<std::uint8_t> dir(dirSectors * kSector, 0);
        std::uint32_t nextMini = 0;
        // Runs over the unused slots as well, because a zero link would name the root entry
        // instead of meaning no link.
        for (std::size_t id = 0; id < dirSectors * kSector / kEntry; ++id) {
            std::uint8_t* e = dir.data() + id * kEntry;
            Put32(e + 0x44, kNoStream);
            Put32(e + 0x48, kNoStream);
            Put32(e + 0x4C, kNoStream);
            if (id >= entries_.size()) continue;
            const Node& n = *entries_[id];
            for (std::size_t i = 0; i < n.name.size(); ++i) Put16(e + 2 * i, n.name[i]);
            // The length is in bytes with the terminator, the form Fill expects: "Root Entry" has
            // 10 characters and gives 22.
            Put16(e + 0x40, std::uint16_t(n.name.empty() ? 0 : (n.name.size() + 1) * 2));
            e[0x42] = n.isRoot ? kTypeRoot : std::uint8_t(n.type);
            e[0x43] = red_[id] ? 0 : 1;
            Put32(e + 0x44, left_[id]);
            Put32(e + 0x48, right_[id]);
            if (n.isRoot || n.type == ElementType::kStorage) Put32(e + 0x4C, child_[id]);
            std::memcpy(e + 0x50, n.clsid.data(), 16);
            Put32(e + 0x60, n.stateBits);
            // Times are written for storages below the root; for the root and for streams the
            // fields stay zero.
            if (n.type == ElementType::kStorage && !n.isRoot) {
                Put64(e + 0x64, n.ctime);
                Put64(e + 0x6C, n.mtime);
            }
            std::uint32_t start = kEndOfChain;
            std::uint64_t size = 0;
            // The root entry locates the mini stream. Its size is in whole mini sectors, so the
            // padding of the last small stream is counted.
            if (n.isRoot) {
                start = firstMini;
                size = miniBytes;
            } else if (n.type == ElementType::kStream && !n.data.empty()) {
                size = n.data.size();
                if (size < kMiniCutoff) {
                    const std::size_t count = (n.data.size() + kMiniSector - 1) / kMiniSector;
                    // Small streams are placed one after another in entry order, using the mini
                    // sectors counted at the top.
                    start = nextMini;
                    for (std::size_t i = 0; i < count; ++i, ++nextMini)
                        miniFat[nextMini] = i + 1 == count ? kEndOfChain : nextMini + 1;
                    for (std::size_t i = 0; i < n.data.size(); ++i) {
                        // Turns a mini sector position into a sector and an offset. With start =
                        // 9, the first byte is at 576, which is offset 64 of the mini stream's
                        // second sector. This works because those sectors are consecutive.
                        const std::size_t at = std::size_t(start) * kMiniSector + i;
                        sector(firstMini + std::uint32_t(at / kSector))[at % kSector] = n.data[i];
                    }
                } else {
                    // Large streams get their sectors only now, so the FAT is not complete until
                    // this loop has ended.
                    start = chain((n.data.size() + kSector - 1) / kSector);
                    for (std::size_t i = 0; i < n.data.size(); i += kSector)
                        std::memcpy(sector(start + std::uint32_t(i / kSector)), n.data.data() + i,
                                    std::min(kSector, n.data.size() - i));
                }
            }
            Put32(e + 0x74, start);
            Put64(e + 0x78, size);
        }
        // The directory was built in a separate buffer, which is copied once its entries are
        // filled in.
        for (std::size_t i = 0; i < dirSectors; ++i)
            std::memcpy(sector(firstDir + std::uint32_t(i)), dir.data() + i * kSector, kSector);
        for (std::size_t i = 0; i < miniFat.size(); ++i)
            Put32(sector(firstMiniFat + std::uint32_t(i / 128)) + 4 * (i % 128), miniFat[i]);
        // Must follow the last use of chain; a copy stored earlier would lack the large streams.
        for (std::size_t i = 0; i < fat.size(); ++i)
            Put32(sector(std::uint32_t(i / 128)) + 4 * (i % 128), fat[i]);

        auto* h = reinterpret_cast<std::uint8_t*>(out_.data());
        std::memcpy(h, kSignature, 8);
        Put16(h + 0x18, 0x003E);
        Put16(h + 0x1A, 3);
        Put16(h + 0x1C, 0xFFFE);
        Put16(h + 0x1E, 9);
        Put16(h + 0x20, 6);
        Put32(h + 0x2C, std::uint32_t(fatN));
        Put32(h + 0x30, firstDir);
        Put32(h + 0x38, kMiniCutoff);
        Put32(h + 0x3C, miniFatSectors ? firstMiniFat : kEndOfChain);
        Put32(h + 0x40, std::uint32_t(miniFatSectors));
        Put32(h + 0x44, firstDifat);
        Put32(h + 0x48, std::uint32_t(difatN));
        for (std::size_t i = 0; i < kHeaderDifat; ++i)
            Put32(h + 0x4C + 4 * i, i < fatN ? std::uint32_t(i) : kFreeSect);
        for (std::size_t d = 0; d < difatN; ++d) {
            std::uint8_t* p = sector(firstDifat + std::uint32_t(d));
            for (std::size_t i = 0; i < 127; ++i) {
                // Continues the numbering where the header stopped: the second DIFAT sector, d =
                // 1, starts at FAT sector 109 + 127 = 236.
                const std::size_t f = kHeaderDifat + d * 127 + i;
                Put32(p + 4 * i, f < fatN ? std::uint32_t(f) : kFreeSect);
            }
            // The 128th slot links to the next DIFAT sector, matching what ReadFat follows.
            Put32(p + 4 * 127, d + 1 < difatN ? firstDifat + std::uint32_t(d) + 1 : kEndOfChain);
        }
        return std::move(out_);
    }

private:
    // Numbers every element (the root 0) and builds each storage's tree of children: balanced,
    // the deepest level red when it is not the only one, which is a valid red-black tree.
    void Collect(const Node& root) {
        // The root must be added first: readers expect it in entry 0.
        Add(&root);
        std::vector<std::uint32_t> todo{0};
        while (!todo.empty()) {
            const std::uint32_t id = todo.back();
            todo.pop_back();
            const Node& n = *entries_[id];
            if (!(n.isRoot || n.type == ElementType::kStorage) || n.children.empty()) continue;
            std::vector<std::uint32_t> ids;
            for (const auto& c : n.children) {
                // Add may reallocate the lists, but n refers to the node itself and not to a list
                // element, so it stays valid.
                ids.push_back(Add(c.get()));
                todo.push_back(ids.back());
            }
            // The number of levels in the balanced tree: 5 children give bit_width(5) = 3, with 1,
            // 2 and 2 nodes per level.
            const int height = std::bit_width(ids.size());
            child_[id] = Build(ids, 0, ids.size(), 0, height);
        }
    }

    // The lists grow together so that one id indexes them all; the links start out as none.
    std::uint32_t Add(const Node* n) {
        entries_.push_back(n);
        left_.push_back(kNoStream);
        right_.push_back(kNoStream);
        child_.push_back(kNoStream);
        red_.push_back(false);
        return std::uint32_t(entries_.size() - 1);
    }

    // Makes the middle of the half-open range the subtree's top, so the children's sorted order
    // becomes the search order of the tree. Halving keeps the recursion shallow.
    std::uint32_t Build(const std::vector<std::uint32_t>& ids, std::size_t lo, std::size_t hi,
                        int depth, int height) {
        if (lo >= hi) return kNoStream;
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::uint32_t id = ids[mid];
        // Levels above the deepest are full, so making just the deepest red leaves the same number
        // of black nodes on each path. A lone child has height 1 and stays black.
        red_[id] = height > 1 && depth == height - 1;
        left_[id] = Build(ids, lo, mid, depth + 1, height);
        right_[id] = Build(ids, mid + 1, hi, depth + 1, height);
        return id;
    }

    std::vector<const Node*> entries_;
    std::vector<std::uint32_t> left_, right_, child_;
    std::vector<bool> red_;
    std::string out_;
};

// Binary search, which relies on the children being in CompareNames order. The returned pointer
// shares ownership, so the node survives its removal from the list.
std::shared_ptr<Node> Find(const Node& parent, std::u16string_view name) {
    auto it = std::lower_bound(parent.children.begin(), parent.children.end(), name,
                               [](const std::shared_ptr<Node>& a, std::u16string_view b) {
                                   return CompareNames(a->name, b) < 0;
                               });
    if (it != parent.children.end() && CompareNames((*it)->name, name) == 0) return *it;
    return nullptr;
}

// Handles may be open anywhere below a destroyed storage, so the whole subtree is flagged. The
// explicit stack copes with deep nesting.
void MarkRemoved(Node& top) {
    std::vector<Node*> stack{&top};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->removed = true;
        for (auto& c : n->children) stack.push_back(c.get());
    }
}

// Keeps the children sorted. It does not look for an equal name; the callers do that first.
void Insert(Node& parent, std::shared_ptr<Node> child) {
    auto it = std::lower_bound(
        parent.children.begin(), parent.children.end(), child,
        [](const auto& a, const auto& b) { return CompareNames(a->name, b->name) < 0; });
    parent.children.insert(it, std::move(child));
}

// An empty parent means a bare file name, thus the current directory. An error while looking
// counts as not there.
bool FolderExists(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path folder = path.parent_path();
    return folder.empty() || std::filesystem::is_directory(folder, ec);
}

// ENOENT covers both a missing file and a missing folder, which have separate result codes.
HRESULT OpenError(const std::filesystem::path& path, int e) {
    if (e == ENOENT && !FolderExists(path)) return STG_E_PATHNOTFOUND;
    return FromErrno(e);
}

// Reads by offset, so the descriptor's position does not matter. If the file shrinks after fstat,
// the read stops early and the buffer is cut to what arrived.
bool ReadAll(int fd, std::string& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    out.resize(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += std::size_t(n);
    }
    out.resize(done);
    return true;
}

}  // namespace

// Rebuilds the complete image from the tree, so one call saves the pending changes of every handle
// on this file. On failure dirty stays set, and a later commit or the destructor tries again.
HRESULT detail::File::Flush() {
    if (!dirty) return S_OK;
    const std::string image = Writer().Run(*root);
    int newFd = -1;
    FileSaveOptions options;
    options.keepOpenLocked = &newFd;
    const FileSaveResult r = SaveFileReplacing(path, image, options);
    if (!r) return r.error == ENOSPC || r.error == EDQUOT ? STG_E_MEDIUMFULL : FromErrno(r.error);
    // The old descriptor is closed only after the save has succeeded, so a failed save leaves the
    // File with the descriptor it had.
    if (fd >= 0) ::close(fd);
    fd = newFd;
    dirty = false;
    return S_OK;
}

// Length decides first and the upper-cased characters after that, so "b" sorts before "aa". The
// directory tree and the binary searches both depend on this order.
int CompareNames(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t x = Upper(a[i]), y = Upper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Runs the same parser as opening does, so both give the same verdict on the same bytes; the tree
// is then dropped.
HRESULT CheckImage(std::string_view image) {
    std::shared_ptr<Node> root;
    return Parser(image).Run(root);
}

HRESULT CreateCompoundFile(const std::filesystem::path& path, Storage& out) {
    out.Close();
    if (!FolderExists(path)) return STG_E_PATHNOTFOUND;
    // O_EXCL makes the check and the creation one step, so an existing file is reported and not
    // overwritten.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? STG_E_FILEALREADYEXISTS : OpenError(path, errno);
    auto file = std::make_shared<File>();
    file->path = path;
    file->fd = fd;
    file->writable = true;
    file->root = std::make_shared<Node>();
    file->root->isRoot = true;
    file->root->name = u"Root Entry";
    // Non-blocking, so a conflicting lock becomes a share violation instead of a wait.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const HRESULT hr = FromErrno(errno);
        file->root.reset();
        ::unlink(path.c_str());
        return hr;
    }
    // The new file gets a complete empty image at once: a FAT sector and a directory sector after
    // the header, 1536 bytes. It can therefore be opened again even if nothing is added.
    const std::string image = Writer().Run(*file->root);
    std::size_t done = 0;
    // write may take only part of the data, so the loop goes on from where it stopped.
    while (done < image.size()) {
        const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const HRESULT hr = FromErrno(errno);
            ::unlink(path.c_str());
            return hr;
        }
        done += std::size_t(n);
    }
    out.file_ = std::move(file);
    out.node_ = out.file_->root;
    out.writable_ = true;
    return S_OK;
}

// Closes out before anything else, so reopening through the last handle of a file first saves that
// file and gives up its lock.
HRESULT OpenCompoundFile(const std::filesystem::path& path, OpenMode mode, Storage& out) {
    out.Close();
    const bool writable = mode == OpenMode::kReadWriteExclusive;
    const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return OpenError(path, errno);
    auto file = std::make_shared<File>();
    file->path = path;
    file->fd = fd;
    file->writable = writable;
    // Taken before reading, so that the image is read under the lock. Readers share it, while a
    // writer excludes both readers and writers; an early return closes the descriptor through
    // File.
    if (::flock(fd, (writable ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return FromErrno(errno);
    std::string image;
    if (!ReadAll(fd, image)) return STG_E_READFAULT;
    std::shared_ptr<Node> root;
    // The result goes into a local first, so a refused file leaves out closed rather than half set
    // up.
    if (HRESULT hr = Parser(image).Run(root); FAILED(hr)) return hr;
    file->root = std::move(root);
    out.file_ = std::move(file);
    out.node_ = out.file_->root;
    out.writable_ = writable;
    return S_OK;
}

// ---- Storage ----

Storage::Storage(Storage&& o) noexcept
    : file_(std::move(o.file_)), node_(std::move(o.node_)), writable_(o.writable_) {}

// Closes the old target first, which may save its file. The source ends up with no node, so its
// later calls fail in Check.
Storage& Storage::operator=(Storage&& o) noexcept {
    if (this != &o) {
        Close();
        file_ = std::move(o.file_);
        node_ = std::move(o.node_);
        writable_ = o.writable_;
    }
    return *this;
}

// Letting go of the last reference to the File saves pending changes and closes the descriptor.
void Storage::Close() {
    node_.reset();
    file_.reset();
}

// The gate for the operations below, tested in a fixed order: a closed handle, a destroyed
// element, then a missing right to write.
HRESULT Storage::Check(bool write) const {
    if (!node_) return STG_E_INVALIDPOINTER;
    if (node_->removed) return STG_E_REVERTED;
    if (write && !writable_) return STG_E_ACCESSDENIED;
    return S_OK;
}

// Shared by storages and streams. out is closed even when the call fails, so it must not be the
// storage the call is made on, which would then be closed too.
template <class Handle>
HRESULT Storage::OpenElement(std::u16string_view name, ElementType type, bool writable,
                             Handle& out) {
    out.Close();
    // Asking for a writable element requires a writable parent, so write access cannot be gained
    // on the way down.
    if (HRESULT hr = Check(writable); FAILED(hr)) return hr;
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    auto n = Find(*node_, name);
    // An element of the other type counts as not found.
    if (!n || n->type != type) return STG_E_FILENOTFOUND;
    out.file_ = file_;
    out.node_ = std::move(n);
    out.writable_ = writable;
    return S_OK;
}

template <class Handle>
HRESULT Storage::CreateElement(std::u16string_view name, ElementType type, bool replace,
                               Handle& out) {
    out.Close();
    if (HRESULT hr = Check(true); FAILED(hr)) return hr;
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    // Replacing goes through DestroyElement, which flags the old node and saves the file without
    // it before the new one is inserted.
    if (Find(*node_, name)) {
        if (!replace) return STG_E_FILEALREADYEXISTS;
        if (HRESULT hr = DestroyElement(name); FAILED(hr)) return hr;
    }
    auto n = std::make_shared<Node>();
    n->name = std::u16string(name);
    n->type = type;
    if (type == ElementType::kStorage) n->ctime = n->mtime = NowFileTime();
    // Passes a copy of the pointer, since n is still needed for the handle below.
    Insert(*node_, n);
    // A new stream that is never committed is still saved when the File goes, because of this
    // flag.
    file_->dirty = true;
    // A storage is written at once; a stream with its first commit.
    if (type == ElementType::kStorage)
        if (HRESULT hr = file_->Flush(); FAILED(hr)) return hr;
    out.file_ = file_;
    out.node_ = std::move(n);
    out.writable_ = true;
    return S_OK;
}

HRESULT Storage::OpenStorage(std::u16string_view name, bool writable, Storage& out) {
    return OpenElement(name, ElementType::kStorage, writable, out);
}

HRESULT Storage::CreateStorage(std::u16string_view name, bool replace, Storage& out) {
    return CreateElement(name, ElementType::kStorage, replace, out);
}

HRESULT Storage::OpenStream(std::u16string_view name, bool writable, Stream& out) {
    return OpenElement(name, ElementType::kStream, writable, out);
}

HRESULT Storage::CreateStream(std::u16string_view name, bool replace, Stream& out) {
    return CreateElement(name, ElementType::kStream, replace, out);
}

// The element may be a storage with content; its subtree goes with it. Handles on it stay valid
// objects but answer STG_E_REVERTED.
HRESULT Storage::DestroyElement(std::u16string_view name) {
    if (HRESULT hr = Check(true); FAILED(hr)) return hr;
    if (!ValidName(name)) return STG_E_INVALIDNAME;
    auto& c = node_->children;
    auto it = std::find_if(c.begin(), c.end(),
                           [&](const auto& n) { return CompareNames(n->name, name) == 0; });
    if (it == c.end()) return STG_E_FILENOTFOUND;
    // Flag before erasing: the erase may free the node and ends the use of the iterator.
    MarkRemoved(**it);
    c.erase(it);
    file_->dirty = true;
    return file_->Flush();
}

HRESULT Storage::RenameElement(std::u16string_view oldName, std::u16string_view newName) {
    if (HRESULT hr = Check(true); FAILED(hr)) return hr;
    if (!ValidName(oldName) || !ValidName(newName)) return STG_E_INVALIDNAME;
    auto n = Find(*node_, oldName);
    if (!n) return STG_E_FILENOTFOUND;
    // Finding the element itself under the new name is allowed, which lets a rename change only
    // the case, such as "data" to "Data".
    if (auto other = Find(*node_, newName); other && other != n) return STG_E_FILEALREADYEXISTS;
    auto& c = node_->children;
    // The name is the sort key, so the node is taken out, renamed and inserted again; changing it
    // in place would break the binary search. n keeps the node alive meanwhile, and open handles
    // continue to work.
    c.erase(std::find(c.begin(), c.end(), n));
    n->name = std::u16string(newName);
    Insert(*node_, n);
    file_->dirty = true;
    return file_->Flush();
}

// Lists direct children in CompareNames order, which puts shorter names first. Storages report
// size 0.
HRESULT Storage::EnumElements(std::vector<ElementInfo>& out) const {
    out.clear();
    if (HRESULT hr = Check(false); FAILED(hr)) return hr;
    for (const auto& c : node_->children)
        out.push_back({c->name, c->type, c->type == ElementType::kStream ? c->data.size() : 0});
    return S_OK;
}

// Needs no write access and saves the whole file, not just this storage; with nothing pending it
// does no work.
HRESULT Storage::Commit() {
    if (HRESULT hr = Check(false); FAILED(hr)) return hr;
    return file_->Flush();
}

// ---- Stream ----

Stream::Stream(Stream&& o) noexcept
    : file_(std::move(o.file_)), node_(std::move(o.node_)), pos_(o.pos_), writable_(o.writable_) {}

// The position moves along with the handle, so reading goes on where the source stood.
Stream& Stream::operator=(Stream&& o) noexcept {
    if (this != &o) {
        Close();
        file_ = std::move(o.file_);
        node_ = std::move(o.node_);
        pos_ = o.pos_;
        writable_ = o.writable_;
    }
    return *this;
}

void Stream::Close() {
    pos_ = 0;
    node_.reset();
    file_.reset();
}

HRESULT Stream::Check() const {
    if (!node_) return STG_E_INVALIDPOINTER;
    if (node_->removed) return STG_E_REVERTED;
    return S_OK;
}

// The end of the stream is not an error: the call returns S_OK with a count of 0, or a short count
// near the end. Callers must look at the count to know when to stop.
HRESULT Stream::Read(void* buffer, std::size_t size, std::size_t* read) {
    if (read) *read = 0;
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    const auto& d = node_->data;
    // The position may lie past the end after a Seek or a SetSize, so it is compared before
    // subtracting.
    const std::size_t n = pos_ >= d.size() ? 0 : std::min<std::size_t>(size, d.size() - pos_);
    if (n) std::memcpy(buffer, d.data() + pos_, n);
    pos_ += n;
    if (read) *read = n;
    return S_OK;
}

// Changes the shared node in memory; the disk is touched by a later Flush.
HRESULT Stream::Write(const void* buffer, std::size_t size) {
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    if (!writable_) return STG_E_ACCESSDENIED;
    if (size == 0) return S_OK;
    if (pos_ + size > kMaxStreamSize) return STG_E_MEDIUMFULL;
    auto& d = node_->data;
    // Growing fills with zeros, including a gap left by seeking past the end: writing 2 bytes at
    // position 10 of a 4-byte stream gives 12 bytes, with 4 to 9 zero.
    if (pos_ + size > d.size()) d.resize(std::size_t(pos_ + size));
    std::memcpy(d.data() + pos_, buffer, size);
    pos_ += size;
    file_->dirty = true;
    return S_OK;
}

// Only a target before the start is refused, and the position then stays as it was. Moving past
// the end does not grow the stream; a later Write does.
HRESULT Stream::Seek(std::int64_t move, SeekOrigin origin, std::uint64_t* position) {
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    std::int64_t base = 0;
    if (origin == SeekOrigin::kCurrent) base = std::int64_t(pos_);
    if (origin == SeekOrigin::kEnd) base = std::int64_t(node_->data.size());
    const std::int64_t to = base + move;
    if (to < 0) return STG_E_INVALIDFUNCTION;
    pos_ = std::uint64_t(to);
    if (position) *position = pos_;
    return S_OK;
}

// New bytes are zero. The position does not move, so after a cut it may lie past the end, where
// Read returns nothing.
HRESULT Stream::SetSize(std::uint64_t size) {
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    if (!writable_) return STG_E_ACCESSDENIED;
    if (size > kMaxStreamSize) return STG_E_MEDIUMFULL;
    node_->data.resize(std::size_t(size));
    file_->dirty = true;
    return S_OK;
}

// Reports the size in memory, uncommitted writes included.
HRESULT Stream::Size(std::uint64_t* size) const {
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    *size = node_->data.size();
    return S_OK;
}

// Saves the changes of the whole file, including those made through other handles on it.
HRESULT Stream::Commit() {
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    return file_->Flush();
}

}  // namespace hv::storage
