// The interfaces of the test module "comtest.so" (a calculator with events), shared by the
// module and the tests that drive it.
#pragma once

#include "platform/com/com.h"

inline constexpr CLSID CLSID_HvTestCalc = {
    0x6B1E2A10, 0x3C4D, 0x4E5F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};
inline constexpr IID IID_ICalc = {
    0x6B1E2A11, 0x3C4D, 0x4E5F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};
// The outgoing (dispatch) interface: sinks are found by method name.
inline constexpr IID DIID_ICalcEvents = {
    0x6B1E2A12, 0x3C4D, 0x4E5F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7}};

inline constexpr const char* kCalcProgId = "HvTest.Calc.1";
inline constexpr const char* kCalcViProgId = "HvTest.Calc";

// Dual: the vtable methods and the dispatch table ("Add", "Divide", "Total", "Notify") do the
// same things.
struct ICalc : IDispatch {
    static const IID& iid() { return IID_ICalc; }
    virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;

protected:
    ~ICalc() = default;
};

// Dispatch ids of ICalc.
inline constexpr DISPID DISPID_CALC_ADD = 1;
inline constexpr DISPID DISPID_CALC_DIVIDE = 2;
inline constexpr DISPID DISPID_CALC_TOTAL = 3;
inline constexpr DISPID DISPID_CALC_NOTIFY = 4;
