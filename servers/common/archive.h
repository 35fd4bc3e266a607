// A byte archive in the little-endian layout the application framework's archives give
// (numbers as their bytes, least significant first), over a file or a memory buffer. The
// channel file and the strings in it are read and written through it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "servers/common/exceptions.h"

// Where an archive's bytes come from or go to.
class CArchiveStream {
public:
    virtual ~CArchiveStream() = default;
    // Reads up to n bytes; returns how many arrived (0 at the end).
    virtual UINT Read(void* buf, UINT n) = 0;
    // Writes all n bytes or throws CArchiveException(genericException).
    virtual void Write(const void* buf, UINT n) = 0;
    virtual void Flush() {}
};

// A growable memory buffer; reading starts at the beginning.
class CMemArchiveStream : public CArchiveStream {
public:
    CMemArchiveStream() = default;
    explicit CMemArchiveStream(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}
    UINT Read(void* buf, UINT n) override;
    void Write(const void* buf, UINT n) override;
    const std::vector<BYTE>& Bytes() const { return m_bytes; }
    void SeekToBegin() { m_pos = 0; }

private:
    std::vector<BYTE> m_bytes;
    size_t m_pos = 0;
};

// A file opened for reading (load) or created for writing (store).
class CFileArchiveStream : public CArchiveStream {
public:
    CFileArchiveStream() = default;
    ~CFileArchiveStream() override { Close(); }
    CFileArchiveStream(const CFileArchiveStream&) = delete;
    CFileArchiveStream& operator=(const CFileArchiveStream&) = delete;

    bool Open(const std::string& path, bool forWriting);
    // Flushes and closes; false when buffered bytes could not be written.
    bool Close();
    UINT Read(void* buf, UINT n) override;
    void Write(const void* buf, UINT n) override;
    void Flush() override;

private:
    std::FILE* m_file = nullptr;
};

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    CArchive(CArchiveStream* stream, UINT mode) : m_stream(stream), m_mode(mode) {}
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return (m_mode & load) != 0; }
    bool IsStoring() const { return !IsLoading(); }

    // Reads up to n bytes and returns how many arrived. Throws readOnly/writeOnly when the
    // archive has the other direction.
    UINT Read(void* buf, UINT n);
    void Write(const void* buf, UINT n);
    void Flush();

    CArchive& operator<<(BYTE v) { return WriteLE(v, 1); }
    CArchive& operator<<(char v) { return WriteLE(static_cast<BYTE>(v), 1); }
    CArchive& operator<<(WORD v) { return WriteLE(v, 2); }
    CArchive& operator<<(SHORT v) { return WriteLE(static_cast<WORD>(v), 2); }
    CArchive& operator<<(LONG v) { return WriteLE(static_cast<DWORD>(v), 4); }
    CArchive& operator<<(DWORD v) { return WriteLE(v, 4); }
    CArchive& operator<<(LONGLONG v) { return WriteLE(static_cast<ULONGLONG>(v), 8); }
    CArchive& operator<<(ULONGLONG v) { return WriteLE(v, 8); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);

    // Each throws CArchiveException(endOfFile) when the bytes run out.
    CArchive& operator>>(BYTE& v);
    CArchive& operator>>(char& v);
    CArchive& operator>>(WORD& v);
    CArchive& operator>>(SHORT& v);
    CArchive& operator>>(LONG& v);
    CArchive& operator>>(DWORD& v);
    CArchive& operator>>(LONGLONG& v);
    CArchive& operator>>(ULONGLONG& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);

private:
    CArchive& WriteLE(ULONGLONG v, int bytes);
    ULONGLONG ReadLE(int bytes);

    CArchiveStream* m_stream;
    UINT m_mode;
};
