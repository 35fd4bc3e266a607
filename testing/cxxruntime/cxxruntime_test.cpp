// Every program, library and module of ours has its own copy of the C++ runtime: a throw in
// one must still be caught by base class in another, unwinding must run the cleanups of every
// object it passes, and a type made in one must be known to dynamic_cast in another.
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/serial/port.h"
#include "platform/serial/tests/pty.h"
#include "platform/win/paths.h"
#include "textres/archive.h"

namespace {

// The message of what f throws when caught as Base, or what happened instead.
template <class Base, class F>
std::string WhatCaughtAs(F&& f) {
    try {
        f();
    } catch (const Base& e) {
        return e.what();
    } catch (...) {
        return "(caught only by catch (...))";
    }
    return "(nothing thrown)";
}

// A source that fails as a caller's own code would.
class FailingSource : public hv::textres::ByteSource {
public:
    std::size_t Read(void*, std::size_t) override { throw std::out_of_range("the source failed"); }
    std::uint64_t Remaining() const override { return 1; }
    bool Skip(std::int64_t) override { return false; }
};

// A modem line whose switching of RTS fails by throwing, as a caller's own code might.
class RefusingLine : public hv::serial::Line {
public:
    DWORD SetRts(bool) override { throw std::invalid_argument("RTS refused"); }
    DWORD SetDtr(bool) override { return 0; }
    DWORD GetModemStatus(DWORD* status) override {
        *status = 0;
        return 0;
    }
    DWORD TakeErrors(DWORD* errors) override {
        *errors = 0;
        return 0;
    }
};

TEST(RuntimeCopies, ALibrarysThrowIsCaughtByBaseClassAndItsOwnThrowPassesThrough) {
    hv::textres::MemorySource empty("");
    hv::textres::Archive archive(empty);
    EXPECT_EQ(WhatCaughtAs<std::runtime_error>([&] { archive.ReadDword(); }),
              "unexpected end of data");
    EXPECT_EQ(WhatCaughtAs<hv::textres::ArchiveError>([&] { archive.ReadByte(); }),
              "unexpected end of data");
    // The library catches the caller's throw with catch (...), cleans up and throws it on.
    FailingSource failing;
    EXPECT_EQ(WhatCaughtAs<std::logic_error>(
                  [&] { hv::textres::GzipDecompress(failing, hv::textres::kMaxRecordBody); }),
              "the source failed");
}

TEST(RuntimeCopies, AThrowThroughThePlatformLibraryUnwindsItsFrames) {
    hv::serial::testing::Pty pty;
    hv::serial::Port port;
    ASSERT_EQ(port.Open(pty.SlavePath()), 0u) << port.LastErrorText();
    port.UseLine(std::make_shared<RefusingLine>());
    EXPECT_EQ(WhatCaughtAs<std::logic_error>([&] { port.EscapeCommFunction(SETRTS); }),
              "RTS refused");
    // The operation the throw left was counted out on the way: the port still switches, and
    // its close does not wait for it.
    EXPECT_EQ(port.EscapeCommFunction(SETDTR), 0u);
    EXPECT_EQ(port.Close(), 0u);
}

TEST(RuntimeCopies, ALoadedModulesThrowsAndTypesReachItsCaller) {
    HMODULE module = LoadLibraryA(HV_CXXRUNTIME_MODULE);
    ASSERT_NE(module, nullptr) << HV_CXXRUNTIME_MODULE;
    const auto symbol = [&](const char* name) {
        FARPROC p = GetProcAddress(module, name);
        EXPECT_NE(p, nullptr) << name;
        return p;
    };
    const auto throwStd = reinterpret_cast<void (*)()>(symbol("CxxrtThrowStd"));
    const auto throwOurs = reinterpret_cast<void (*)()>(symbol("CxxrtThrowOurs"));
    const auto callThrough = reinterpret_cast<void (*)(void (*)())>(symbol("CxxrtCallThrough"));
    const auto cleanups = reinterpret_cast<int (*)()>(symbol("CxxrtCleanups"));
    const auto makeError = reinterpret_cast<std::exception* (*)()>(symbol("CxxrtMakeError"));
    ASSERT_FALSE(HasFailure());

    EXPECT_NE(WhatCaughtAs<std::logic_error>(throwStd).find("basic_string::at"), std::string::npos);
    EXPECT_EQ(WhatCaughtAs<std::runtime_error>(throwOurs), "thrown by the module");
    EXPECT_EQ(WhatCaughtAs<hv::textres::ArchiveError>(throwOurs), "thrown by the module");
    EXPECT_EQ(WhatCaughtAs<std::exception>(
                  [&] { callThrough([] { throw std::domain_error("the caller failed"); }); }),
              "the caller failed");
    EXPECT_EQ(cleanups(), 1);

    // Its virtual functions are the module's: it goes before the module does.
    std::unique_ptr<std::exception> made(makeError());
    const auto* asLogic = dynamic_cast<const std::logic_error*>(made.get());
    ASSERT_NE(asLogic, nullptr);
    EXPECT_STREQ(asLogic->what(), "made by the module");
    EXPECT_EQ(dynamic_cast<const std::runtime_error*>(made.get()), nullptr);
    made.reset();
    FreeLibrary(module);
}

}  // namespace
