// OLE compound files (structured storage, version 3 with 512-byte sectors): a root storage
// that holds storages and streams, as Windows' structured storage reads and writes them.
//
// The whole file is read into memory when it is opened and checked before anything is handed
// out: a file that is not a compound file, or whose sectors, chains or directory do not hold
// together, is refused and left as it is. Changes are written back whole, through a new file
// that replaces the old one, when a stream or storage commits, when a storage is created,
// destroyed or renamed, and at the last release of the file (where a failure is lost), so a
// failed write leaves the previous file.
//
// Sharing between openers of one file: a read/write opener holds an exclusive lock, a
// read-only opener a shared one; an opener that cannot get its lock fails with
// STG_E_SHAREVIOLATION. Within one opener there is no sharing check: handles of one file
// belong to one thread, and a handle of an element that was destroyed answers STG_E_REVERTED.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

namespace hv::storage {

inline constexpr HRESULT STG_E_INVALIDFUNCTION = hr_(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = hr_(0x80030002);
inline constexpr HRESULT STG_E_PATHNOTFOUND = hr_(0x80030003);
inline constexpr HRESULT STG_E_TOOMANYOPENFILES = hr_(0x80030004);
inline constexpr HRESULT STG_E_ACCESSDENIED = hr_(0x80030005);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = hr_(0x80030008);
inline constexpr HRESULT STG_E_INVALIDPOINTER = hr_(0x80030009);
inline constexpr HRESULT STG_E_WRITEFAULT = hr_(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = hr_(0x8003001E);
inline constexpr HRESULT STG_E_SHAREVIOLATION = hr_(0x80030020);
inline constexpr HRESULT STG_E_LOCKVIOLATION = hr_(0x80030021);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = hr_(0x80030050);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = hr_(0x80030057);
inline constexpr HRESULT STG_E_MEDIUMFULL = hr_(0x80030070);
inline constexpr HRESULT STG_E_INVALIDHEADER = hr_(0x800300FB);
inline constexpr HRESULT STG_E_INVALIDNAME = hr_(0x800300FC);
inline constexpr HRESULT STG_E_REVERTED = hr_(0x80030102);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = hr_(0x80030109);

// Element types as the directory stores them.
enum class ElementType : std::uint8_t { kStorage = 1, kStream = 2 };

struct ElementInfo {
    std::u16string name;
    ElementType type = ElementType::kStream;
    std::uint64_t size = 0;  // streams only
};

// How a file is opened: read/write, held exclusively; or read-only, denying nothing to other
// readers.
enum class OpenMode { kReadWriteExclusive, kReadShared };

namespace detail {
struct Node;
struct File;
}  // namespace detail

// Seek origins, as STREAM_SEEK_SET, _CUR and _END.
enum class SeekOrigin { kSet = 0, kCurrent = 1, kEnd = 2 };

class Stream {
public:
    Stream() = default;
    bool IsOpen() const { return node_ != nullptr; }
    // Reads up to size bytes from the seek position; *read (when given) receives how many.
    // A read at the end is S_OK with 0 bytes.
    HRESULT Read(void* buffer, std::size_t size, std::size_t* read);
    // Writes at the seek position, growing the stream. STG_E_ACCESSDENIED on a read-only handle.
    HRESULT Write(const void* buffer, std::size_t size);
    HRESULT Seek(std::int64_t move, SeekOrigin origin, std::uint64_t* position);
    HRESULT SetSize(std::uint64_t size);
    HRESULT Size(std::uint64_t* size) const;
    // Writes the file when anything of it changed.
    HRESULT Commit();
    // Releases the handle. Changes not committed are written at the root's last release.
    void Close();
    ~Stream() { Close(); }
    Stream(Stream&& other) noexcept;
    Stream& operator=(Stream&& other) noexcept;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

private:
    friend class Storage;
    HRESULT Check() const;
    std::shared_ptr<detail::File> file_;
    std::shared_ptr<detail::Node> node_;
    std::uint64_t pos_ = 0;
    bool writable_ = false;
};

class Storage {
public:
    Storage() = default;
    bool IsOpen() const { return node_ != nullptr; }

    // Opens the child storage name. STG_E_FILENOTFOUND when there is none (or it is a stream).
    // writable is refused with STG_E_ACCESSDENIED on a read-only file.
    HRESULT OpenStorage(std::u16string_view name, bool writable, Storage& out);
    // Creates the child storage name; an existing element of that name is replaced when replace
    // is set, else STG_E_FILEALREADYEXISTS.
    HRESULT CreateStorage(std::u16string_view name, bool replace, Storage& out);
    HRESULT OpenStream(std::u16string_view name, bool writable, Stream& out);
    HRESULT CreateStream(std::u16string_view name, bool replace, Stream& out);
    // Removes the element and everything below it.
    HRESULT DestroyElement(std::u16string_view name);
    HRESULT RenameElement(std::u16string_view oldName, std::u16string_view newName);
    // The children in the file's name order (shorter names first, then without regard to case).
    HRESULT EnumElements(std::vector<ElementInfo>& out) const;
    HRESULT Commit();
    void Close();
    ~Storage() { Close(); }
    Storage(Storage&& other) noexcept;
    Storage& operator=(Storage&& other) noexcept;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

private:
    friend HRESULT CreateCompoundFile(const std::filesystem::path&, Storage&);
    friend HRESULT OpenCompoundFile(const std::filesystem::path&, OpenMode, Storage&);
    HRESULT Check(bool write) const;
    template <class Handle>
    HRESULT OpenElement(std::u16string_view name, ElementType type, bool writable, Handle& out);
    template <class Handle>
    HRESULT CreateElement(std::u16string_view name, ElementType type, bool replace, Handle& out);
    std::shared_ptr<detail::File> file_;
    std::shared_ptr<detail::Node> node_;
    bool writable_ = false;
};

// Creates a new, empty compound file, open read/write and held exclusively.
// STG_E_FILEALREADYEXISTS when the path exists, STG_E_PATHNOTFOUND when its folder does not.
HRESULT CreateCompoundFile(const std::filesystem::path& path, Storage& root);
// Opens an existing compound file. STG_E_FILENOTFOUND when it does not exist,
// STG_E_PATHNOTFOUND when its folder does not, STG_E_SHAREVIOLATION when another opener's
// lock is in the way, STG_E_FILEALREADYEXISTS when it is not a compound file at all,
// STG_E_INVALIDHEADER or STG_E_DOCFILECORRUPT when it is a damaged one.
HRESULT OpenCompoundFile(const std::filesystem::path& path, OpenMode mode, Storage& root);

// The compound file's order of element names: shorter first, then code unit by code unit
// after upper-casing. Negative, 0 or positive.
int CompareNames(std::u16string_view a, std::u16string_view b);

// Parses a compound file image without a file behind it (for the fuzz target and the tests):
// S_OK when it would open, else the error OpenCompoundFile gives.
HRESULT CheckImage(std::string_view image);

}  // namespace hv::storage
