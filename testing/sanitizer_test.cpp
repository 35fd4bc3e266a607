// The sanitizer builds end a program at the first report: a test or a fuzz run that went on
// past undefined behaviour would count as clean. Run without UBSAN_OPTIONS' halt_on_error, so
// that the build's own flags are what is checked.
#include <gtest/gtest.h>

#include <climits>

namespace {

int Add(int a, int b) {
    return a + b;
}

TEST(Sanitizer, UndefinedBehaviourEndsTheProgram) {
    volatile int big = INT_MAX;
    EXPECT_DEATH(
        {
            const int sum = Add(big, 1);
            (void)sum;
        },
        "signed integer overflow");
}

}  // namespace
