/*
 * Moves numbers and raw bytes between a program and a file or memory stream in a fixed byte order.
 * The typed operators go through WriteLE or ReadLE, then through the archive's Write or Read,
 * which check the direction before touching the stream. Failures surface as exceptions, but a raw
 * Read that comes up short only returns its count. The archive neither owns nor closes its stream,
 * so the stream must outlive it and the caller must flush or close it.
 */
#include "servers/common/archive.h"

#include <cstring>
#include <new>

const char* CArchiveException::what() const noexcept {
    switch (m_cause) {
        case endOfFile:
            return "archive: unexpected end of file";
        case readOnly:
            return "archive: writing to a loading archive";
        case writeOnly:
            return "archive: reading from a storing archive";
        case badIndex:
            return "archive: bad length";
        // Covers genericException and any cause without a text of its own.
        default:
            return "archive: input/output error";
    }
}

void AfxThrowMemoryException() {
    throw CMemoryException();
}
void AfxThrowArchiveException(int cause) {
    throw CArchiveException(cause);
}

// ---- memory ----

UINT CMemArchiveStream::Read(void* buf, UINT n) {
    // The position advances only by what was taken, so it never passes the size and this
    // subtraction cannot wrap.
    const size_t left = m_bytes.size() - m_pos;
    const size_t take = n < left ? n : left;
    if (take) std::memcpy(buf, m_bytes.data() + m_pos, take);
    m_pos += take;
    return static_cast<UINT>(take);
}

void CMemArchiveStream::Write(const void* buf, UINT n) {
    const auto* p = static_cast<const BYTE*>(buf);
    try {
        // Bytes are appended at the end whatever the read position, so writing does not disturb a
        // read in progress.
        m_bytes.insert(m_bytes.end(), p, p + n);
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

// ---- file ----

bool CFileArchiveStream::Open(const std::string& path, bool forWriting) {
    Close();
    m_file = std::fopen(path.c_str(), forWriting ? "wb" : "rb");
    return m_file != nullptr;
}

bool CFileArchiveStream::Close() {
    if (!m_file) return true;
    // The handle is invalid after fclose even when that fails, so it is cleared either way. A
    // second Close then does nothing and returns true.
    const bool ok = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
}

UINT CFileArchiveStream::Read(void* buf, UINT n) {
    if (!m_file) AfxThrowArchiveException(CArchiveException::genericException);
    return static_cast<UINT>(std::fread(buf, 1, n, m_file));
}

void CFileArchiveStream::Write(const void* buf, UINT n) {
    if (!m_file || std::fwrite(buf, 1, n, m_file) != n)
        AfxThrowArchiveException(CArchiveException::genericException);
}

void CFileArchiveStream::Flush() {
    if (m_file && std::fflush(m_file) != 0)
        AfxThrowArchiveException(CArchiveException::genericException);
}

// ---- archive ----

UINT CArchive::Read(void* buf, UINT n) {
    if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly);
    UINT got = 0;
    auto* p = static_cast<BYTE*>(buf);
    // A stream may deliver less than asked before its end; keep asking until it gives 0.
    while (got < n) {
        const UINT r = m_stream->Read(p + got, n - got);
        if (r == 0) break;
        got += r;
    }
    return got;
}

void CArchive::Write(const void* buf, UINT n) {
    // The direction is checked before the length, so even an empty write to a loading archive
    // throws.
    if (!IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly);
    if (n) m_stream->Write(buf, n);
}

void CArchive::Flush() {
    // On a loading archive this does nothing, where Write would throw.
    if (IsStoring()) m_stream->Flush();
}

CArchive& CArchive::WriteLE(ULONGLONG v, int bytes) {
    BYTE b[8];
    // The buffer limits bytes to 8. With 0x1234 and 2 bytes, 0x34 goes out first, then 0x12.
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<BYTE>(v >> (8 * i));
    Write(b, static_cast<UINT>(bytes));
    return *this;
}

ULONGLONG CArchive::ReadLE(int bytes) {
    BYTE b[8];
    // A number cut short counts as missing altogether, though the bytes that did arrive have been
    // consumed from the stream.
    if (Read(b, static_cast<UINT>(bytes)) != static_cast<UINT>(bytes))
        AfxThrowArchiveException(CArchiveException::endOfFile);
    ULONGLONG v = 0;
    // Each byte is widened before the shift, because shifting a plain int by 32 or more is
    // undefined.
    for (int i = 0; i < bytes; ++i) v |= ULONGLONG(b[i]) << (8 * i);
    return v;
}

CArchive& CArchive::operator<<(float v) {
    DWORD bits;
    // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and is stored as
    // 00 00 80 3F.
    std::memcpy(&bits, &v, 4);
    return WriteLE(bits, 4);
}

CArchive& CArchive::operator<<(double v) {
    ULONGLONG bits;
    std::memcpy(&bits, &v, 8);
    return WriteLE(bits, 8);
}

// In this and the following operators ReadLE throws before the assignment, so the target keeps its
// old value when the data runs out.
CArchive& CArchive::operator>>(BYTE& v) {
    v = static_cast<BYTE>(ReadLE(1));
    return *this;
}
CArchive& CArchive::operator>>(char& v) {
    v = static_cast<char>(ReadLE(1));
    return *this;
}
CArchive& CArchive::operator>>(WORD& v) {
    v = static_cast<WORD>(ReadLE(2));
    return *this;
}
CArchive& CArchive::operator>>(SHORT& v) {
    // The narrowing cast restores the sign: bytes FD FF read as 0xFFFD and become -3.
    v = static_cast<SHORT>(ReadLE(2));
    return *this;
}
CArchive& CArchive::operator>>(LONG& v) {
    v = static_cast<LONG>(ReadLE(4));
    return *this;
}
CArchive& CArchive::operator>>(DWORD& v) {
    v = static_cast<DWORD>(ReadLE(4));
    return *this;
}
CArchive& CArchive::operator>>(LONGLONG& v) {
    v = static_cast<LONGLONG>(ReadLE(8));
    return *this;
}
CArchive& CArchive::operator>>(ULONGLONG& v) {
    v = ReadLE(8);
    return *this;
}
CArchive& CArchive::operator>>(float& v) {
    const DWORD bits = static_cast<DWORD>(ReadLE(4));
    std::memcpy(&v, &bits, 4);
    return *this;
}
CArchive& CArchive::operator>>(double& v) {
    const ULONGLONG bits = ReadLE(8);
    std::memcpy(&v, &bits, 8);
    return *this;
}
