#include "servers/framework/handle_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Map = hv::HandleMap<uint32_t, std::shared_ptr<int>>;

std::vector<uint32_t> Handles(Map& map) {
    std::vector<uint32_t> out;
    for (auto& [h, p] : map) {
        EXPECT_EQ(*p, int(h));
        out.push_back(h);
    }
    return out;
}

void Put(Map& map, uint32_t h) {
    map.emplace(h, std::make_shared<int>(int(h)));
}

}  // namespace

TEST(HandleMap, LookupsAndWalksStayInHandleOrderThroughHolesAndWraps) {
    Map map;
    for (uint32_t h : {5u, 6u, 9u, 12u}) Put(map, h);
    // Handles that wrapped come in out of order, into their place.
    Put(map, 2);
    Put(map, 7);
    EXPECT_EQ(Handles(map), (std::vector<uint32_t>{2, 5, 6, 7, 9, 12}));

    map.erase(map.find(6));
    map.erase(map.find(12));
    EXPECT_EQ(map.size(), 4u);
    EXPECT_FALSE(map.Get(6));
    EXPECT_EQ(map.count(12), 0u);
    EXPECT_EQ(map.find(6), map.end());
    EXPECT_EQ(Handles(map), (std::vector<uint32_t>{2, 5, 7, 9}));
    // The first after a hole, and after the last.
    EXPECT_EQ(map.upper_bound(5)->first, 7u);
    EXPECT_EQ(map.upper_bound(9), map.end());

    // A handle back in its hole, one replaced in place, one past the end.
    Put(map, 6);
    auto other = std::make_shared<int>(9);
    map.emplace(9, other);
    Put(map, 20);
    EXPECT_EQ(map.size(), 6u);
    EXPECT_EQ(map.Get(9), other);
    EXPECT_EQ(Handles(map), (std::vector<uint32_t>{2, 5, 6, 7, 9, 20}));

    // An entry's pointer is the map's own through the iterator.
    for (auto& [h, p] : map)
        if (h == 7) p = std::make_shared<int>(7);
    EXPECT_EQ(*map.Get(7), 7);
}

TEST(HandleMap, ManyRemovalsCompactAndKeepTheRest) {
    Map map;
    map.Reserve(1000);
    for (uint32_t h = 1; h <= 1000; ++h) Put(map, h);
    std::weak_ptr<int> gone = map.Get(501);
    for (uint32_t h = 1; h <= 1000; ++h)
        if (h % 10 != 0) map.erase(map.find(h));
    map.Compact();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(map.size(), 100u);
    std::vector<uint32_t> expected;
    for (uint32_t h = 10; h <= 1000; h += 10) expected.push_back(h);
    EXPECT_EQ(Handles(map), expected);
    for (uint32_t h = 1; h <= 1000; ++h) EXPECT_EQ(map.count(h), h % 10 == 0 ? 1u : 0u) << h;

    Map other;
    other.swap(map);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(other.size(), 100u);
    other.clear();
    EXPECT_EQ(other.begin(), other.end());
}
