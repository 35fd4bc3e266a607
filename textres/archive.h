// The archive encodings of resource files: little-endian numbers, counts and length-prefixed
// strings, read from a bounded byte source or written into a memory buffer, and the gzip
// members that hold compressed records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"
#include "textres/export.h"

namespace hv::textres {

// Raised by every read past the end of the data or of malformed data, and by writes that the
// format cannot hold. Callers turn it into the corruption message or a failed save.
class HV_TEXTRES_EXPORT ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes to read from. Remaining() is exact, so every count and length read from untrusted
// data can be checked before anything is allocated for it.
class HV_TEXTRES_EXPORT ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes; fewer only at the end of the data. Throws ArchiveError on an I/O
    // error.
    virtual std::size_t Read(void* out, std::size_t n) = 0;
    virtual std::uint64_t Remaining() const = 0;
    // Moves back (or on) by delta bytes within the data; false when that leaves it.
    virtual bool Skip(std::int64_t delta) = 0;
};

// A region [offset, end) of an open file descriptor, read with pread through a 4 KB buffer.
// The descriptor is borrowed.
class HV_TEXTRES_EXPORT FileSource : public ByteSource {
public:
    FileSource(int fd, std::uint64_t offset, std::uint64_t end);
    std::size_t Read(void* out, std::size_t n) override;
    std::uint64_t Remaining() const override { return end_ - pos_; }
    bool Skip(std::int64_t delta) override;
    std::uint64_t Position() const { return pos_; }

private:
    int fd_;
    std::uint64_t start_;
    std::uint64_t pos_;  // file position of the next byte handed out
    std::uint64_t end_;
    unsigned char buf_[4096];
    std::size_t bufPos_ = 0, bufLen_ = 0;
};

class HV_TEXTRES_EXPORT MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view data) : data_(data) {}
    std::size_t Read(void* out, std::size_t n) override;
    std::uint64_t Remaining() const override { return data_.size() - pos_; }
    bool Skip(std::int64_t delta) override;

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// An archive either loads from a source or stores into a buffer; record classes ask which.
class HV_TEXTRES_EXPORT Archive {
public:
    explicit Archive(ByteSource& source) : source_(&source) {}
    explicit Archive(std::vector<BYTE>& sink) : sink_(&sink) {}
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool IsLoading() const { return source_ != nullptr; }
    bool IsStoring() const { return sink_ != nullptr; }

    // ---- loading ----
    void Read(void* out, std::size_t n);  // exactly n bytes or ArchiveError
    BYTE ReadByte();
    WORD ReadWord();
    DWORD ReadDword();
    LONG ReadLong();
    // A WORD count; 0xFFFF means a DWORD count follows.
    DWORD ReadCount();
    // A length-prefixed string; UTF-16 strings come back in the ANSI code page.
    std::string ReadString();
    std::uint64_t Remaining() const { return source_->Remaining(); }
    bool Skip(std::int64_t delta) { return source_ && source_->Skip(delta); }
    // Throws unless count items of at least minBytes each can still follow.
    void CheckItems(std::uint64_t count, std::uint64_t minBytes) const;

    // ---- storing ----
    void Write(const void* data, std::size_t n);
    void WriteByte(BYTE v);
    void WriteWord(WORD v);
    void WriteDword(DWORD v);
    void WriteLong(LONG v) { WriteDword(static_cast<DWORD>(v)); }
    void WriteCount(std::size_t n);
    // A WORD count field; more than 0xFFFF items cannot be stored.
    void WriteWordCount(std::size_t n);
    void WriteString(std::string_view s);
    // Position in the buffer, and overwriting bytes already written (the header rewrite).
    std::size_t Position() const { return sink_->size(); }
    void Patch(std::size_t pos, const std::vector<BYTE>& bytes);

private:
    ByteSource* source_ = nullptr;
    std::vector<BYTE>* sink_ = nullptr;
};

// Compressed records are single gzip members: header 1F 8B 08 00, time 0, XFL 0, OS 0x0B,
// deflate at the default level, CRC-32 and length.
HV_TEXTRES_EXPORT std::vector<BYTE> GzipCompress(const std::vector<BYTE>& body);
// Inflates the gzip member that starts at the source's position. A damaged member, a wrong CRC
// or length, or a body above maxBody bytes gives ArchiveError.
HV_TEXTRES_EXPORT std::string GzipDecompress(ByteSource& source, std::size_t maxBody);

// The largest record body the reader inflates; far above any real record.
inline constexpr std::size_t kMaxRecordBody = 64u << 20;

}  // namespace hv::textres
