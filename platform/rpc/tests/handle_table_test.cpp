/*
 * Checks that a removed handle stays dead in the table, even right after another value is added.
 */
#include <gtest/gtest.h>

#include "platform/rpc/handle_table.h"

using hv::rpc::HandleTable;

TEST(HandleTable, HandlesAreNonZeroAndNotReusedAtOnce) {
    HandleTable<int> t;
    const auto a = t.Add(10);
    const auto b = t.Add(20);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(t.Find(a).value(), 10);
    EXPECT_EQ(t.Remove(a).value(), 10);
    EXPECT_FALSE(t.Find(a).has_value());
    EXPECT_FALSE(t.Remove(a).has_value());
    const auto c = t.Add(30);
    EXPECT_NE(c, a);  // a stale handle finds nothing, not the newcomer
    EXPECT_FALSE(t.Find(0).has_value());
    // Three values were added and 10 was removed, so 20 and 30 remain.
    EXPECT_EQ(t.TakeAll().size(), 2u);
    EXPECT_EQ(t.size(), 0u);
}
