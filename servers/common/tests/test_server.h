// The interface of the small in-process server that the registration tests register and create.
#pragma once

#include "platform/com/com.h"

inline constexpr CLSID CLSID_CommonTestServer = {
    0x5E1A7C02, 0x3B7D, 0x4C21, {0x9A, 0x10, 0x6F, 0x2B, 0x44, 0x81, 0xD0, 0x17}};
inline constexpr IID IID_ICommonTestValue = {
    0x5E1A7C03, 0x3B7D, 0x4C21, {0x9A, 0x10, 0x6F, 0x2B, 0x44, 0x81, 0xD0, 0x17}};
inline constexpr const char* kCommonTestProgId = "HolvistaTest.CommonServer.1";
inline constexpr const char* kCommonTestVerIndProgId = "HolvistaTest.CommonServer";

struct ICommonTestValue : IUnknown {
    static const IID& iid() { return IID_ICommonTestValue; }
    virtual LONG GetValue() = 0;

protected:
    ~ICommonTestValue() = default;
};
