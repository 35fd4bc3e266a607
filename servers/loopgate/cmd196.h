// The data codec of the device-specific commands 196 (read device variables) and 197 (write
// them) of HART 7 devices of type 110. A frame carries a page, an index count and blocks of
// (index, variables); a constant table says which variables each page and index holds in each
// of the four frames. The codec packs a client's flat list of values into a request and unpacks
// a response into three parallel arrays (values, names, descriptions).
#pragma once

#include <map>
#include <vector>

#include "platform/com/com.h"
#include "platform/win/types.h"

namespace HartCmd196Cmd197 {

// The four frames: a request mode's response mode is the next number.
enum Mode : int {
    kPack196Request = 0,
    kUnpack196Response = 1,
    kPack197Request = 2,
    kUnpack197Response = 3,
};

// Error codes of a failed run.
enum : DWORD {
    kErrNone = 0,
    kErrInputMissing = 2,
    kErrConversion = 3,
    kErrFrameTooLong = 4,
    kErrBlockLength = 5,
    kErrUnknownPage = 6,
};

// Bytes a request may carry behind its byte count, and a response.
inline constexpr int kMaxRequestData = 75;
inline constexpr int kMaxResponseData = 90;

// One row of the page table.
struct VarDesc {
    DWORD id;
    BYTE presentMask;  // bit m: present in the frame of mode m
    BYTE kind;
    const char* name;
    int store[4];   // per mode: 0 nothing, -1 append to the index list, n store under n
    BYTE markMask;  // bit m: remember the position in mode m
};

struct IndexEntry {
    int index;
    const VarDesc* vars;
    size_t count;
};

struct PageEntry {
    int page;
    const IndexEntry* indexes;
    size_t count;
};

// The constant table (pages 0, 100, 102, 120, 122).
const PageEntry* PageTable(size_t* count);
// Width in bytes of a value kind (0 for a kind outside 0-20).
int KindWidth(int kind);

class CHartCmdException {
public:
    explicit CHartCmdException(DWORD code) : m_dwCode(code) {}
    DWORD m_dwCode;
};

// State of one run: the input values and the place in the buffer.
class CHartCmdCursor {
public:
    LONG m_nInputCount = 0;
    LONG m_nNextInput = 0;
    LONG m_nInputLowerBound = 0;
    BYTE* m_pBuffer = nullptr;
    int m_nPosition = 0;
    // Positions at and beyond this end the run with code 4 before they are touched.
    int m_nLimit = 0;
    VARIANT* m_pValues = nullptr;
    VARIANT* m_pNames = nullptr;
    VARIANT* m_pDescriptions = nullptr;
};

// One walked block.
class CHartCmdBlock {
public:
    CHartCmdBlock(int page, int index, int mode) : m_nPage(page), m_nIndex(index), m_nMode(mode) {}

    int m_nPage;
    int m_nIndex;
    int m_nMode;
    int m_nRequestTotal = 0;
    int m_nResponseTotal = 0;
    DWORD m_nRepetition = 0;
    int m_nLastPosition = 0;
    std::map<DWORD, int> m_marks;
    std::map<DWORD, DWORD> m_stored;
    std::vector<DWORD> m_indexList;
};

class CHartCmdCodec {
public:
    void Reset();

    // 1 on success, 0 with the code in m_dwError. The buffer points at the frame's byte-count
    // byte. bufferLength bounds what may be read or written from there (for a response: the
    // byte-count byte and the bytes it counts that were received); the frame limits of 75 and
    // 90 data bytes apply on top of it. Request modes read values; response modes append to
    // values, names and descriptions.
    int Run(int mode, BYTE* buffer, int bufferLength, VARIANT* values, VARIANT* names,
            VARIANT* descriptions);

    // After a successful run: request frame length without preambles, response frame length,
    // and the byte count the response carries (long address).
    void GetLengths(int* requestLength, int* responseLength, int* responseByteCount) const;

    DWORD m_dwError = 0;
    int m_nRequestTotal = 0;
    int m_nResponseTotal = 0;

private:
    void WalkBlock(CHartCmdBlock& block, CHartCmdCursor& cursor);
    void Account(const VarDesc& var, CHartCmdBlock& block, const VARIANT& value);
    void PackOne(const VarDesc& var, CHartCmdBlock& block, CHartCmdCursor& cursor, VARIANT& packed);
    void UnpackOne(const VarDesc& var, CHartCmdBlock& block, CHartCmdCursor& cursor,
                   VARIANT& value);
    void FillIn(CHartCmdBlock& block, DWORD id, DWORD number, CHartCmdCursor& cursor);
};

// Packed text of kind 20: 32 characters in 24 bytes.
void PackText32(const char* text, size_t length, BYTE* out);
void UnpackText32(const BYTE* in, char* out);

}  // namespace HartCmd196Cmd197
