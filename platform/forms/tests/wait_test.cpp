#include "platform/forms/wait.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTimer>

namespace hv::forms {
namespace {

using namespace std::chrono_literals;

class WaitForTest : public ::testing::Test {
protected:
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
};

TEST_F(WaitForTest, EndsWhenTheConditionIsMetByAQueuedEvent) {
    bool flag = false;
    QTimer::singleShot(20, [&] { flag = true; });
    EXPECT_EQ(WaitFor([&] { return flag; }, 30s, nullptr), WaitResult::Done);
}

TEST_F(WaitForTest, EndsAtItsTimeOut) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitFor([] { return false; }, 50ms, nullptr), WaitResult::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST_F(WaitForTest, EndsAtOnceWhenTheProgramEnds) {
    bool end = false;
    QTimer::singleShot(20, [&] { end = true; });
    EXPECT_EQ(WaitFor([] { return false; }, 60s, &end), WaitResult::EndProgram);
    EXPECT_EQ(SleepDoEvents(60s, &end), WaitResult::EndProgram);
}

}  // namespace
}  // namespace hv::forms
