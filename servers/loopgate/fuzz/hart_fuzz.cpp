// HART answers as loopgate receives them: on a line (any bytes as the answer to one of the
// polling queries or device commands), from a HART-IP gateway (a message whose pass-through
// body is then the answer) and the data of command 196/197 answers. The first byte chooses
// the way in, the second the query.
#include <cstring>
#include <string>

#include "servers/loopgate/cmd196.h"
#include "servers/loopgate/hart_commands.h"
#include "servers/loopgate/hart_ip.h"
#include "servers/loopgate/tests/hart_fixtures.h"

using namespace hart_test;

namespace {

// The answer in the query's response buffer, decoded as the channel's poll pass does.
void Answer(BYTE choice, const BYTE* p, size_t n, LONG transport) {
    if (n > size_t(CProtocolQuery::kBufferSize)) n = CProtocolQuery::kBufferSize;
    const Bytes answer(p, p + n);
    // The items outlive the query, which holds references to them.
    Item r100 = Register(kSourceInp, 100, 2), r101 = Register(kSourceInp, 101, 4);
    Item h10 = Register(kSourceDb, 10, 2), h11 = Register(kSourceDb, 11, 4);
    ItemSpec textSpec;
    textSpec.kind = kSourceDb;
    textSpec.number = 13;
    textSpec.vt = VT_BSTR;
    textSpec.dataType = 17;  // 24 bytes of packed text
    Item text = MakeItem(textSpec);
    Item pv = Variable(kSourceCmd3, 1, kHartSubValue),
         loop = Variable(kSourceCmd3, 0, kHartSubLoopCurrent);
    Item v9 = Variable(kSourceCmd9, 3, kHartSubValue),
         u9 = Variable(kSourceCmd9, 3, kHartSubUnits, VT_UI2),
         s9 = Variable(kSourceCmd9, 4, kHartSubVariableStatus, VT_UI2);
    Item v33 = Variable(kSourceCmd33, 2, kHartSubValue),
         u33 = Variable(kSourceCmd33, 5, kHartSubUnits, VT_UI2);
    Item a48 = Variable(kSourceCmd48, 0, 0, VT_UI4), b48 = Variable(kSourceCmd48, 10, 0, VT_UI4);
    CHartQuery q(choice & 0x80 ? 5 : 7, &Env());
    WORD quality = 0;
    BOOL retry = FALSE;
    auto decode = [&] {
        q.BuildRequest();
        Receive(q, answer);
        q.DecodePolled(&quality, transport, &retry);
        q.EvaluateStatus();
    };
    switch (choice % 8) {
        case 0:
            if (q.CreateRegisterRead(r100, 1, kDeviceId, kMfr, kDevType, FALSE, 5) &&
                q.MatchRegisterRead(r101, 2, 30))
                decode();
            break;
        case 1:
            // A text reaching into the next window: the answer stands for both windows.
            if (q.CreateRegisterWindow(text, 1, kDeviceId, kMfr, kDevType, FALSE, 5) &&
                q.MatchRegisterWindow(h10, 2) && q.MatchRegisterWindow(h11, 3)) {
                decode();
                decode();
            }
            break;
        case 2:
            if (q.CreateCmd3(pv, 1, kDeviceId, kMfr, kDevType, 5) && q.MatchCmd3(loop, 2)) decode();
            break;
        case 3:
            if (q.CreateCmd9(v9, 1, kDeviceId, kMfr, kDevType, 5) && q.MatchCmd9(u9, 2) &&
                q.MatchCmd9(s9, 3))
                decode();
            break;
        case 4:
            if (q.CreateCmd33(v33, 1, kDeviceId, kMfr, kDevType, 5) && q.MatchCmd33(u33, 2))
                decode();
            break;
        case 5:
            if (q.CreateCmd48(a48, 1, kDeviceId, kMfr, kDevType, 5) && q.MatchCmd48(b48, 2))
                decode();
            break;
        case 6:
        case 7: {
            DeviceRequest r;
            const bool built = choice % 8 == 6 ? q.BuildCmd0(kAddress, kDeviceId, kMfr, kDevType, 5)
                                               : q.BuildShortCmd0(kAddress, 5);
            if (!built) break;
            q.BuildRequest();
            Receive(q, answer);
            q.DecodeDeviceCommand(&r, transport, &retry);
            break;
        }
    }
}

void HartIp(BYTE choice, const BYTE* p, size_t n) {
    try {
        CHartResponse r(p, int(n));
        BYTE body[kHartIpMaxBody + 1];
        const int length = r.CopyBody(body);
        if (r.IsResponse() && length > 0) Answer(choice, body, size_t(length), 0);
    } catch (const CHartIpException&) {
    }
}

void Cmd196(BYTE choice, const BYTE* p, size_t n) {
    std::vector<BYTE> buffer(p, p + n);
    HartCmd196Cmd197::CHartCmdCodec codec;
    codec.Reset();
    hv::Variant values, names, descriptions;
    const int mode =
        choice & 1 ? HartCmd196Cmd197::kUnpack197Response : HartCmd196Cmd197::kUnpack196Response;
    if (codec.Run(mode, buffer.data(), int(buffer.size()), values.Get(), names.Get(),
                  descriptions.Get())) {
        int request = 0, response = 0, byteCount = 0;
        codec.GetLengths(&request, &response, &byteCount);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const BYTE* p = data + 2;
    const size_t n = size - 2;
    switch (data[0] % 3) {
        case 0:
            Answer(data[1], p, n, 0);
            break;
        case 1:
            HartIp(data[1], p, n);
            break;
        case 2:
            Cmd196(data[1], p, n);
            break;
    }
    return 0;
}
