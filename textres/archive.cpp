/*
 * Reads and writes the little-endian archive encoding and the gzip members around compressed
 * bodies. While loading, the typed readers all draw on Archive::Read, which insists on the full
 * byte count from its ByteSource; while storing, the typed writers append to the caller's vector
 * through Archive::Write. Numbers are put together byte by byte, so the host's byte order does not
 * matter. GzipDecompress pulls from a ByteSource directly, whereas GzipCompress works on a
 * complete buffer. Failures surface as ArchiveError.
 */
#include "textres/archive.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "platform/win/codepage.h"

namespace hv::textres {

// ---- sources ----

FileSource::FileSource(int fd, std::uint64_t offset, std::uint64_t end)
    : fd_(fd), start_(offset), pos_(offset), end_(end < offset ? offset : end) {}

// Checks the target before changing anything, so a refused move leaves the position as it was.
// Buffered bytes are kept if the target is still among them: with pos_ 100, bufPos_ 10 and bufLen_
// 50 the buffer covers 90 to 139, so a delta of -10 reuses it and -11 drops it.
bool FileSource::Skip(std::int64_t delta) {
    const std::int64_t target = static_cast<std::int64_t>(pos_) + delta;
    if (target < static_cast<std::int64_t>(start_) || target > static_cast<std::int64_t>(end_))
        return false;
    // The buffer holds the bytes [pos_ - bufPos_, pos_ - bufPos_ + bufLen_).
    const std::int64_t newBufPos = static_cast<std::int64_t>(bufPos_) + delta;
    // A position equal to bufLen_ is allowed: it means the buffer is used up, which is also how
    // Read recognises that it must refill.
    if (newBufPos >= 0 && newBufPos <= static_cast<std::int64_t>(bufLen_))
        bufPos_ = static_cast<std::size_t>(newBufPos);
    else
        bufPos_ = bufLen_ = 0;
    pos_ = static_cast<std::uint64_t>(target);
    return true;
}

std::size_t FileSource::Read(void* out, std::size_t n) {
    auto* dst = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < n && pos_ < end_) {
        if (bufPos_ == bufLen_) {
            // A refill starts at pos_, which is right because pos_ and bufPos_ advance together
            // and the buffer is used up here. The cap at end_ keeps bytes beyond the region out of
            // it.
            const std::uint64_t want = std::min<std::uint64_t>(sizeof buf_, end_ - pos_);
            ssize_t got;
            do {
                // pread leaves the borrowed descriptor's own file offset untouched. A call
                // interrupted by a signal is simply repeated.
                got = ::pread(fd_, buf_, want, static_cast<off_t>(pos_));
            } while (got < 0 && errno == EINTR);
            if (got < 0) throw ArchiveError(std::string("read error: ") + std::strerror(errno));
            if (got == 0) {
                // Lowering end_ brings Remaining() to 0, so later count checks and reads agree
                // with the shorter file.
                end_ = pos_;  // the file shrank under us
                break;
            }
            bufPos_ = 0;
            bufLen_ = static_cast<std::size_t>(got);
        }
        const std::size_t take = std::min(n - done, bufLen_ - bufPos_);
        std::memcpy(dst + done, buf_ + bufPos_, take);
        bufPos_ += take;
        done += take;
        pos_ += take;
    }
    return done;
}

bool MemorySource::Skip(std::int64_t delta) {
    const std::int64_t target = static_cast<std::int64_t>(pos_) + delta;
    if (target < 0 || target > static_cast<std::int64_t>(data_.size())) return false;
    pos_ = static_cast<std::size_t>(target);
    return true;
}

std::size_t MemorySource::Read(void* out, std::size_t n) {
    // Read and Skip both keep pos_ within the data, so this subtraction cannot wrap.
    const std::size_t take = std::min(n, data_.size() - pos_);
    std::memcpy(out, data_.data() + pos_, take);
    pos_ += take;
    return take;
}

// ---- loading ----

void Archive::Read(void* out, std::size_t n) {
    if (!source_) throw ArchiveError("archive is not loading");
    if (n == 0) return;
    // Sources may return fewer bytes at the end; turning that into an exception here spares the
    // typed readers from checking for half-filled values.
    if (source_->Read(out, n) != n) throw ArchiveError("unexpected end of data");
}

BYTE Archive::ReadByte() {
    BYTE b;
    Read(&b, 1);
    return b;
}

WORD Archive::ReadWord() {
    BYTE b[2];
    Read(b, 2);
    return static_cast<WORD>(b[0] | (b[1] << 8));
}

DWORD Archive::ReadDword() {
    BYTE b[4];
    Read(b, 4);
    return DWORD(b[0]) | (DWORD(b[1]) << 8) | (DWORD(b[2]) << 16) | (DWORD(b[3]) << 24);
}

LONG Archive::ReadLong() {
    return static_cast<LONG>(ReadDword());
}

// The bytes FF FF 00 00 01 00 read as 65536: the escape word, then the DWORD.
DWORD Archive::ReadCount() {
    const WORD w = ReadWord();
    return w == 0xFFFF ? ReadDword() : w;
}

void Archive::CheckItems(std::uint64_t count, std::uint64_t minBytes) const {
    // Dividing avoids the overflow that count * minBytes could have. With 10 bytes left and
    // minBytes 4, a count of 2 passes and 3 throws. A minBytes of 0 turns the check off.
    if (minBytes != 0 && count > Remaining() / minBytes)
        throw ArchiveError("count exceeds the data");
}

// The length widens step by step, each all-ones value passing on to the next size: BYTE, WORD,
// DWORD, then 64 bits with the low half first. A length of 300 is stored as FF 2C 01.
std::string Archive::ReadString() {
    std::uint64_t len = ReadByte();
    bool wide = false;
    if (len == 0xFF) {
        len = ReadWord();
        if (len == 0xFFFE) {
            // UTF-16 marker: the length prefix starts over.
            wide = true;
            // From here the length counts 16-bit units, so FF FE FF 02 is followed by four bytes
            // of text.
            len = ReadByte();
            if (len == 0xFF) len = ReadWord();
        }
        // Placed outside the marker branch so that narrow and UTF-16 strings share the longer
        // length forms.
        if (len == 0xFFFF) {
            len = ReadDword();
            if (len == 0xFFFFFFFF) {
                const std::uint64_t lo = ReadDword();
                const std::uint64_t hi = ReadDword();
                len = lo | (hi << 32);
            }
        }
    }
    const std::uint64_t unit = wide ? 2 : 1;
    // Must come before the strings below are sized, or a damaged length could ask for a huge
    // allocation.
    CheckItems(len, unit);
    if (!wide) {
        std::string s(static_cast<std::size_t>(len), '\0');
        Read(s.data(), s.size());
        return s;
    }
    std::u16string w(static_cast<std::size_t>(len), u'\0');
    for (auto& c : w) c = static_cast<char16_t>(ReadWord());
    return hv::FromUtf16(w);
}

// ---- storing ----

void Archive::Write(const void* data, std::size_t n) {
    if (!sink_) throw ArchiveError("archive is not storing");
    const auto* p = static_cast<const BYTE*>(data);
    sink_->insert(sink_->end(), p, p + n);
}

void Archive::WriteByte(BYTE v) {
    Write(&v, 1);
}

void Archive::WriteWord(WORD v) {
    const BYTE b[2] = {BYTE(v), BYTE(v >> 8)};
    Write(b, 2);
}

void Archive::WriteDword(DWORD v) {
    const BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    Write(b, 4);
}

void Archive::WriteCount(std::size_t n) {
    // 0xFFFF itself takes the long form, since as a WORD it would be read as the escape.
    if (n < 0xFFFF) {
        WriteWord(static_cast<WORD>(n));
        return;
    }
    if (n > 0xFFFFFFFFu) throw ArchiveError("too many items to store");
    WriteWord(0xFFFF);
    WriteDword(static_cast<DWORD>(n));
}

void Archive::WriteWordCount(std::size_t n) {
    if (n > 0xFFFF) throw ArchiveError("too many items to store");
    WriteWord(static_cast<WORD>(n));
}

// Each form stops short of the values ReadString treats as escapes: one byte holds up to 0xFE, and
// a WORD up to 0xFFFD because 0xFFFE marks UTF-16 and 0xFFFF a DWORD length. The bytes go out as
// given, without the UTF-16 marker.
void Archive::WriteString(std::string_view s) {
    const std::uint64_t n = s.size();
    if (n < 0xFF) {
        WriteByte(static_cast<BYTE>(n));
    } else if (n < 0xFFFE) {
        WriteByte(0xFF);
        WriteWord(static_cast<WORD>(n));
    } else if (n < 0xFFFFFFFFu) {
        WriteByte(0xFF);
        WriteWord(0xFFFF);
        WriteDword(static_cast<DWORD>(n));
    } else {
        WriteByte(0xFF);
        WriteWord(0xFFFF);
        WriteDword(0xFFFFFFFF);
        WriteDword(static_cast<DWORD>(n));
        WriteDword(static_cast<DWORD>(n >> 32));
    }
    Write(s.data(), s.size());
}

// Overwrites in place and never grows the buffer, so positions noted earlier stay valid.
void Archive::Patch(std::size_t pos, const std::vector<BYTE>& bytes) {
    if (!sink_ || pos + bytes.size() > sink_->size()) throw ArchiveError("patch out of range");
    std::memcpy(sink_->data() + pos, bytes.data(), bytes.size());
}

// ---- gzip ----

std::vector<BYTE> GzipCompress(const std::vector<BYTE>& body) {
    z_stream zs{};
    // windowBits 15 + 16: a gzip wrapper; memLevel 8 is deflate's default.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw ArchiveError("cannot start compression");
    gz_header head{};
    head.time = 0;
    head.xflags = 0;
    head.os = 0x0B;
    // zlib keeps this pointer, so head must live until deflate has written the header.
    deflateSetHeader(&zs, &head);
    std::vector<BYTE> out(deflateBound(&zs, body.size()) + 32);
    zs.next_in = const_cast<Bytef*>(body.data());
    zs.avail_in = static_cast<uInt>(body.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // The output is sized for the worst case so that one Z_FINISH call can complete the stream;
    // any result but Z_STREAM_END counts as failure.
    const int rc = deflate(&zs, Z_FINISH);
    const std::size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw ArchiveError("compression failed");
    out.resize(produced);
    return out;
}

// Input is taken in chunks of up to 4096 bytes, so the source can end up past the member's end. A
// caller that reads on has to reposition it.
std::string GzipDecompress(ByteSource& source, std::size_t maxBody) {
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK) throw ArchiveError("cannot start decompression");
    std::string body;
    unsigned char in[4096];
    unsigned char out[16384];
    int rc = Z_OK;
    try {
        while (rc != Z_STREAM_END) {
            // inflate may also stop because out is full, with input still pending; refilling then
            // would overwrite bytes not yet consumed.
            if (zs.avail_in == 0) {
                const std::size_t got = source.Read(in, sizeof in);
                if (got == 0) throw ArchiveError("compressed record ends early");
                zs.next_in = in;
                zs.avail_in = static_cast<uInt>(got);
            }
            zs.next_out = out;
            zs.avail_out = sizeof out;
            rc = inflate(&zs, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                throw ArchiveError(std::string("compressed record is damaged: ") +
                                   (zs.msg ? zs.msg : "inflate error"));
            const std::size_t produced = sizeof out - zs.avail_out;
            // Tested before appending, so the body never grows beyond maxBody however far the
            // input expands.
            if (body.size() + produced > maxBody)
                throw ArchiveError("compressed record is too large");
            body.append(reinterpret_cast<const char*>(out), produced);
        }
    } catch (...) {
        // Frees the inflate state for errors raised in the loop and for those thrown by the
        // source.
        inflateEnd(&zs);
        throw;
    }
    inflateEnd(&zs);
    return body;
}

}  // namespace hv::textres
