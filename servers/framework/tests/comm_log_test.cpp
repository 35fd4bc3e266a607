#include "servers/framework/comm_log.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/com/comptr.h"
#include "servers/framework/file_log.h"
#include "servers/framework/realtime_log.h"
#include "servers/framework/tests/log_fixtures.h"

namespace {

using hv::testing::MakeRecord;

// Every line the log hands on, as a list.
std::vector<std::string> Lines(CCommEventQueue& queue) {
    std::vector<std::string> out;
    for (CCommEvent& ev : queue.TakeAll()) {
        for (LONG i = 0; i < ev.eventCount; ++i) {
            BSTR b = nullptr;
            LONG idx[1] = {i};
            EXPECT_EQ(SafeArrayGetElement(ev.events->parray, idx, &b), S_OK);
            hv::Bstr line;
            line.Attach(b);
            out.push_back(line.ToString());
        }
    }
    return out;
}

void SetVariant(CChannelLog& log, const char* name, const VARIANT& value) {
    LONG error = -1;
    ASSERT_EQ(log.SetProperty(name, value, error), 0) << name;
    ASSERT_EQ(error, 0);
}

void SetBool(CChannelLog& log, const char* name, bool on) {
    hv::Variant v(on);
    SetVariant(log, name, *v.Get());
}

TEST(CommLogFilter, ParseFilter) {
    const struct {
        const char* text;
        LONG value;
    } cases[] = {{"*", -1}, {"*5", -1},   {"0", 0}, {"05", 0},   {"x", -1},
                 {"3", 3},  {"12ab", 12}, {"", -1}, {"255", 255}};
    for (const auto& c : cases) EXPECT_EQ(CChannelLog::ParseFilter(c.text), c.value) << c.text;
}

TEST(CommLogFilter, AcceptTable) {
    const CCommLogRecord cmd3 = MakeRecord({0x02, 0x03, 0x00}, {0x02, 0x03});
    const CCommLogRecord cmd4 = MakeRecord({0x02, 0x04, 0x00}, {0x02, 0x04});
    const CCommLogRecord zeroFirst = MakeRecord({0x00, 0x03, 0x00}, {});
    const CCommLogRecord timeout4 = MakeRecord({0x02, 0x04}, {}, kDeviceStatusTimeout);
    const CCommLogRecord checksum4 = MakeRecord({0x02, 0x04}, {}, kDeviceStatusChecksum);
    CCommLogRecord undefined4 = MakeRecord({0x02, 0x04}, {}, 135);
    undefined4.m_undefinedErrorMark = TRUE;
    const CCommLogRecord shortReq = MakeRecord({0x02}, {});

    const struct {
        const char* what;
        const char* command;
        bool comAndAddr, timeouts, checksums;
        const CCommLogRecord* record;
        bool accepted;
    } cases[] = {
        {"all pass", "*", true, true, true, &cmd4, true},
        {"command matches", "3", true, true, true, &cmd3, true},
        {"command differs", "3", true, true, true, &cmd4, false},
        {"first byte 0 never passes a filter", "3", true, true, true, &zeroFirst, false},
        {"first byte 0 passes no filter", "*", true, true, true, &zeroFirst, true},
        {"error query logged whatever its command", "3", true, true, true, &timeout4, true},
        {"timeout switched off, filters match", "*", true, false, true, &timeout4, false},
        {"timeout switched off, filter fails", "3", true, false, true, &timeout4, false},
        {"filters off: good query not logged", "*", false, true, true, &cmd3, false},
        {"filters off: timeout logged", "*", false, true, true, &timeout4, true},
        {"filters off: checksum logged", "*", false, true, true, &checksum4, true},
        {"filters off: checksum switched off", "*", false, true, false, &checksum4, false},
        {"filters off: undefined logged", "*", false, true, true, &undefined4, true},
        {"command byte beyond the request", "3", true, true, true, &shortReq, false},
    };
    for (const auto& c : cases) {
        CChannelRealtimeLog log;
        log.SetCommandPosition(1);
        hv::Variant command(c.command);
        SetVariant(log, "FilterCommand", *command.Get());
        SetBool(log, "EnableComAndAddr", c.comAndAddr);
        SetBool(log, "EnableTimeOutErr", c.timeouts);
        SetBool(log, "EnableChecksumErr", c.checksums);
        EXPECT_FALSE(log.Accept(*c.record)) << c.what << " (stopped log)";
        log.Start();
        EXPECT_EQ(log.Accept(*c.record) != FALSE, c.accepted) << c.what;
    }
}

TEST(CommLogLines, ExampleExchangeInEachTimeFormat) {
    const CCommLogRecord r = MakeRecord({0x02, 0x80, 0x00}, {0x06, 0x80, 0x00});
    const struct {
        SHORT format;
        const char* request;
        const char* response;
    } cases[] = {
        {2, "2024-03-01 10:15:02.417  Q OK 02 80 00 ", "2024-03-01 10:15:02.536  R OK 06 80 00 "},
        {1, "10:15:02.417  Q OK 02 80 00 ", "10:15:02.536  R OK 06 80 00 "},
        {0, "Q OK 02 80 00 ", "R OK 06 80 00 "},
    };
    for (const auto& c : cases) {
        CChannelFileLog log;
        log.SetTimeFormat(c.format);
        EXPECT_EQ(log.FormatRequestLine(r), c.request);
        EXPECT_EQ(log.FormatResponseLine(r), c.response);
    }
}

TEST(CommLogLines, ResponseTimeFromTicks) {
    const struct {
        DWORD send, end;
        WORD requestMs;
        const char* response;
    } cases[] = {
        {5000, 5120, 417, "10:15:02.536"},
        {5000, 5000, 417, "10:15:02.417"},         // no ticks between: no adjustment
        {5000, 5120, 900, "10:15:03.019"},         // into the next second
        {0xFFFFFF00u, 0x10, 417, "10:15:02.687"},  // the tick counter wrapped
        {5000, 5000 + 61000, 0, "10:16:02.999"},   // a minute later
    };
    for (const auto& c : cases) {
        CCommLogRecord r = MakeRecord({0x02}, {0x06});
        r.m_sendTick = c.send;
        r.m_endTick = c.end;
        r.m_systemTime.wMilliseconds = c.requestMs;
        CChannelRealtimeLog a;  // time of day
        CChannelRealtimeLog b;
        EXPECT_EQ(a.FormatResponseLine(r).substr(0, 12), c.response) << c.send << " " << c.end;
        // The record is not changed: every log shows the same time.
        EXPECT_EQ(b.FormatResponseLine(r), a.FormatResponseLine(r));
    }
    CCommLogRecord invalid = MakeRecord({0x02}, {0x06});
    invalid.m_timeStamp.m_status = CLogDateTime::invalid;
    CChannelFileLog log;
    EXPECT_EQ(log.FormatRequestLine(invalid).rfind("Invalid DateTime", 0), 0u);
}

TEST(CommLogLines, StatusNotesAndCharacters) {
    CChannelFileLog log;
    log.SetTimeFormat(0);

    CCommLogRecord broadcast = MakeRecord({0x00, 0x06}, {});
    broadcast.m_broadcast = TRUE;
    EXPECT_EQ(log.FormatResponseLine(broadcast), "R No response expected (broadcast) ");

    CCommLogRecord sendError = MakeRecord({0x02, 0x03}, {});
    sendError.m_commStatus = 137;
    sendError.m_commError = TRUE;
    EXPECT_EQ(log.FormatRequestLine(sendError), "Q Send Err 02 03 ");
    EXPECT_EQ(log.FormatResponseLine(sendError), "R ");

    CCommLogRecord notes = MakeRecord({0x41}, {0x42}, kDeviceStatusTimeout);
    notes.m_firstNote = "slave 5";
    notes.m_secondNote = "retry";
    EXPECT_EQ(log.FormatResponseLine(notes), "R TimeOut Err [slave 5] [retry] 42 ");

    log.SetCharacterMode();
    CCommLogRecord text = MakeRecord({'R', 'D', 0, '%', 's'}, {'O', 'K'});
    EXPECT_EQ(log.FormatRequestLine(text), "Q OK RD.%s");

    // At most 256 bytes of a longer telegram.
    log.SetHexMode();
    BYTE frame[400] = {};
    CCommLogRecord big = MakeRecord({0x01}, {});
    big.m_pRequest = frame;
    big.m_requestLength = sizeof frame;
    EXPECT_EQ(log.FormatRequestLine(big).size(), std::string("Q OK ").size() + 3 * 256);
}

TEST(CommLogLines, StatusTexts) {
    const struct {
        LONG code;
        const char* text;
    } cases[] = {{0, "OK"},
                 {6, "Busy"},
                 {63, "HReg Value To Large"},
                 {81, "Can't Make Redundant Pair"},
                 {138, "No (re-)send"},
                 {169, "Non Perm Dev Addr"},
                 {9, "Err 0x9"},
                 {200, "Err 0xc8"},
                 {-1, "Err 0xffffffff"}};
    CChannelFileLog log;
    for (const auto& c : cases) {
        std::string text;
        log.StatusText(text, c.code);
        EXPECT_EQ(text, c.text) << c.code;
    }
}

TEST(CommLogBuffering, FlushAtTheLimit) {
    const CCommLogRecord r = MakeRecord({0x02, 0x03}, {0x02, 0x03});
    CCommEventQueue queue;
    CChannelRealtimeLog log;
    log.Attach(&queue, 0);
    hv::Variant three(LONG{3});
    SetVariant(log, "BufferLimit", *three.Get());

    EXPECT_EQ(log.AddRecord(r, TRUE), 0);
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_EQ(log.AddRecord(r, TRUE), 0);  // the request line of the second query flushes
    ASSERT_EQ(queue.Pending(), 1u);
    std::vector<std::string> lines = Lines(queue);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("  Q "), std::string::npos);
    EXPECT_NE(lines[1].find("  R "), std::string::npos);
    EXPECT_NE(lines[2].find("  Q "), std::string::npos);
    EXPECT_EQ(log.GetLineCount(), 1);

    // A limit of 0 leaves no room: every line goes at once.
    hv::Variant zero(LONG{0});
    SetVariant(log, "BufferLimit", *zero.Get());
    EXPECT_EQ(log.AddRecord(r, TRUE), 0);
    EXPECT_EQ(Lines(queue).size(), 3u);  // the waiting line first, then one by one
}

TEST(CommLogSettings, CopyKeepsTheLinesThatWait) {
    CCommEventQueue queue;
    CChannelRealtimeLog live;
    live.Attach(&queue, 0);
    live.SetBufferLimit(10);
    for (BYTE n = 1; n <= 2; ++n) live.AddRecord(MakeRecord({0x02, n}, {0x02, n}), TRUE);

    CChannelRealtimeLog edit;
    live.CopySettingsTo(edit);
    live.AddRecord(MakeRecord({0x02, 3}, {0x02, 3}), TRUE);
    live.CopySettingsFrom(edit);  // an apply of settings taken earlier
    EXPECT_EQ(live.GetLineCount(), 6);
    for (BYTE n = 4; n <= 5; ++n) live.AddRecord(MakeRecord({0x02, n}, {0x02, n}), TRUE);

    const std::vector<std::string> lines = Lines(queue);
    ASSERT_EQ(lines.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        char tail[16];
        std::snprintf(tail, sizeof tail, "02 %02x ", i / 2 + 1);
        EXPECT_NE(lines[static_cast<size_t>(i)].find(tail), std::string::npos)
            << lines[static_cast<size_t>(i)];
    }
}

TEST(CommLogSettings, RecordRoundTripAndShortRecords) {
    CChannelFileLog a;
    a.SetCommandPosition(6);
    a.SetAddressPosition(1);
    hv::Variant cmd("3"), name("loopgateLogCh3_"), size(LONG{5000}), files(LONG{4});
    LONG error = 0;
    a.SetProperty("FilterCommand", *cmd.Get(), error);
    a.SetProperty("FileName", *name.Get(), error);
    a.SetProperty("FileSize", *size.Get(), error);
    a.SetProperty("MaxNoOfFiles", *files.Get(), error);
    SetBool(a, "EnableUndefErr", false);
    a.SetBufferLimit(4);
    a.SetState(1);

    CMemArchiveStream stream;
    {
        CArchive ar(&stream, CArchive::store);
        EXPECT_EQ(a.Serialize(ar), 0);
    }
    const std::vector<BYTE> bytes = stream.Bytes();
    // version 1, state 1, positions 6 and 1, then "3" with its one-byte length.
    const std::vector<BYTE> head = {1, 0, 1, 0, 6, 0, 1, 0, 1, '3', 1, '*'};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 12), head);

    CChannelFileLog b;
    CMemArchiveStream in(bytes);
    {
        CArchive ar(&in, CArchive::load);
        EXPECT_EQ(b.Serialize(ar), 0);
    }
    EXPECT_EQ(b.GetState(), 1);
    EXPECT_EQ(b.GetCommandFilter(), 3);
    EXPECT_EQ(b.GetAddressFilter(), -1);
    EXPECT_EQ(b.GetBufferLimit(), 4);
    EXPECT_STREQ(b.GetFileName(), "loopgateLogCh3_");
    EXPECT_EQ(b.GetFileSize(), 5000);
    EXPECT_EQ(b.GetMaxNoOfFiles(), 4);
    EXPECT_DOUBLE_EQ(b.GetStopTime().m_dt, a.GetStopTime().m_dt);

    // A record cut short is refused and changes nothing.
    CChannelFileLog c;
    CMemArchiveStream cut(std::vector<BYTE>(bytes.begin(), bytes.end() - 3));
    {
        CArchive ar(&cut, CArchive::load);
        EXPECT_THROW(c.Serialize(ar), CArchiveException);
    }
    EXPECT_EQ(c.GetState(), 0);
    EXPECT_EQ(c.GetCommandFilter(), -1);
    EXPECT_STREQ(c.GetFileName(), "ComLogCh");

    // Another version carries the common part only.
    std::vector<BYTE> v2(bytes.begin(), bytes.begin() + 30);  // fields 1 to 11
    v2[0] = 2;
    CChannelFileLog d;
    CMemArchiveStream in2(v2);
    {
        CArchive ar(&in2, CArchive::load);
        EXPECT_EQ(d.Serialize(ar), 1);
    }
    EXPECT_EQ(d.GetCommandFilter(), 3);
    EXPECT_STREQ(d.GetFileName(), "ComLogCh");
}

}  // namespace
