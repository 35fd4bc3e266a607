// Text and date holding registers written and read through a group, against the real loopgate
// process and the simulated transmitter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linkhub/linkhub_interfaces.h"
#include "linkhub/tests/loopgate_rig.h"
#include "platform/com/comptr.h"

#pragma GCC visibility push(hidden)

namespace {

using hv::Bstr;
using hv::ComPtr;

Bstr B(const char* text) {
    return Bstr(std::string_view(text));
}

class TextRegisters : public lhtest::LoopgateRig {
protected:
    TextRegisters() : LoopgateRig("vrn", "vrn2A0.ini") {}
};

TEST_F(TextRegisters, TagWrittenAsTextReachesTheTransmitterAndReadsBackAsText) {
    // Register commands carry packed text with the bytes of each pair swapped: ABCD packs to
    // 04 20 C4 82 08 20, TANK01 to 50 13 8B C3 18 20.
    ASSERT_EQ(sim_.Command("set hreg 12 8196 33476 8200"), "ok\n");
    // A register date is month, day, a spare byte and the year since 1900: 17 March 2023.
    ASSERT_EQ(sim_.Command("set hreg 6 785 123"), "ok\n");
    ComPtr<IDevice> d = NewDevice("HART", "0");
    ASSERT_EQ(d->put_DevOnline(1), S_OK);
    ComPtr<IGroup> g;
    ASSERT_EQ(d->AddGroup2(B("Texts").Get(), 1, 100, 7, 0, 0, 0, g.Put()), S_OK);
    // Tag (PCKSTR6), message (PCKSTR24) and a date (HARTDATE).
    const char* ids[] = {"1.0.vrn.DB.12", "1.0.vrn.DB.16", "1.0.vrn.DB.6"};
    hv::SafeArray clients(VT_I4, 3), items(VT_BSTR, 3);
    for (LONG k = 0; k < 3; ++k) {
        clients.PutAt({k}, LONG(k + 1));
        items.PutAt({k}, B(ids[k]).Get());
    }
    SAFEARRAY* c = clients.Get();
    SAFEARRAY* i = items.Get();
    hv::SafeArray server;
    ASSERT_EQ(d->AddItemsToServer(3, B("Texts").Get(), &c, &i, server.Put()), S_OK);
    ULONG handles[3];
    for (LONG k = 0; k < 3; ++k) {
        hv::Variant h;
        ASSERT_EQ(hv::SafeArray::VariantAt(server.Get(), k, &h), S_OK);
        ASSERT_EQ(VariantChangeType(h.Get(), h.Get(), 0, VT_I4), S_OK);
        handles[k] = ULONG(h->lVal);
    }

    ULONG wanted[] = {1, 2, 3};
    hv::SafeArray values;
    ASSERT_EQ(d->ReadRegisters(3, wanted, B("Texts").Get(), values.Put()), S_OK);
    hv::Variant tag;
    ASSERT_EQ(hv::SafeArray::VariantAt(values.Get(), 0, &tag), S_OK);
    ASSERT_EQ(tag.Type(), VT_BSTR);
    EXPECT_EQ(Bstr(tag->bstrVal).ToString(), "ABCD    ");
    hv::Variant before;
    ASSERT_EQ(hv::SafeArray::VariantAt(values.Get(), 2, &before), S_OK);
    ASSERT_EQ(before.Type(), VT_DATE);
    EXPECT_EQ(before->date, 45002.0);

    hv::SafeArray writes(VT_VARIANT, 3);
    writes.PutAt({0}, hv::Variant("tank01").Get());
    writes.PutAt({1}, hv::Variant("TANK FARM NORTH").Get());
    hv::Variant date;
    date->vt = VT_DATE;
    date->date = 45000.0;  // 15 March 2023
    writes.PutAt({2}, date.Get());
    VARIANT arg;
    arg.vt = VT_ARRAY | VT_VARIANT;
    arg.parray = writes.Get();
    hv::SafeArray errors;
    const HRESULT written = d->WriteToDevice(3, handles, B("Texts").Get(), arg, errors.Put());
    for (LONG k = 0; errors && k < 3; ++k) {
        hv::Variant e;
        hv::SafeArray::VariantAt(errors.Get(), k, &e);
        VariantChangeType(e.Get(), e.Get(), 0, VT_I4);
        EXPECT_EQ(e->lVal, S_OK) << ids[k];
    }
    ASSERT_EQ(written, S_OK);
    EXPECT_EQ(sim_.Command("get hreg 12 3"), "ok 4944 50059 8216\n");
    EXPECT_EQ(sim_.Command("get hreg 6 2"), "ok 783 123\n");

    ASSERT_EQ(d->ReadRegisters(3, wanted, B("Texts").Get(), values.Put()), S_OK);
    std::vector<hv::Variant> read(3);
    for (LONG k = 0; k < 3; ++k)
        ASSERT_EQ(hv::SafeArray::VariantAt(values.Get(), k, &read[size_t(k)]), S_OK);
    ASSERT_EQ(read[0].Type(), VT_BSTR);
    // Until the next poll the item holds the value as the client wrote it.
    EXPECT_EQ(Bstr(read[0]->bstrVal).ToString(), "tank01");
    ASSERT_EQ(read[1].Type(), VT_BSTR);
    EXPECT_EQ(Bstr(read[1]->bstrVal).ToString(), "TANK FARM NORTH");
    ASSERT_EQ(read[2].Type(), VT_DATE);
    EXPECT_EQ(read[2]->date, 45000.0);
}

}  // namespace
