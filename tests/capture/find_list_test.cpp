// The sorted pointer list: binary search, sorted insertion and the ordinary list operations.
#include "capture/find_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// Three-way comparison in the form FindKey, AddSorted and Sort take: the first argument is a list
// element, the second the key, both read as pointers to int, giving negative, zero or positive.
int CompareInts(const void* element, const void* key)
{
    const int a = *static_cast<const int*>(element);
    const int b = *static_cast<const int*>(key);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Reads the ints the list points at, in list order, so a whole list can be checked against one
// expected vector.
std::vector<int> Values(const TFindList& list)
{
    std::vector<int> out;
    for (int32_t i = 0; i < list.Count(); ++i) out.push_back(*static_cast<int*>(list[i]));
    return out;
}

TEST(FindList, FindKeyGivesTheIndexOrTheInsertionPoint)
{
    std::vector<int> storage{10, 20, 30, 40};
    TFindList list;
    for (int& value : storage) list.Add(&value);
    // For a missing key the index is the insertion point: 25 lies between 20 and 30, so 2, and 50
    // lies past the end, so the count 4.
    const struct {
        int key;
        bool found;
        int32_t index;
    } cases[] = {{10, true, 0}, {40, true, 3}, {25, false, 2}, {5, false, 0}, {50, false, 4}, {30, true, 2}};
    for (const auto& c : cases) {
        int32_t index = -1;
        EXPECT_EQ(list.FindKey(&c.key, CompareInts, index), c.found) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
    TFindList empty;
    // Preset to 7 so the check shows FindKey writes the index even on an empty list, where the
    // insertion point is 0.
    int32_t index = 7;
    const int key = 1;
    EXPECT_FALSE(empty.FindKey(&key, CompareInts, index));
    EXPECT_EQ(index, 0);
}

TEST(FindList, AddSortedKeepsOrderAndRefusesDuplicates)
{
    std::vector<int> storage(200);
    std::iota(storage.begin(), storage.end(), 0);
    std::shuffle(storage.begin(), storage.end(), std::mt19937(7));
    int duplicate = 42;

    TFindList list;
    list.Sorted = true;
    for (int& value : storage) list.AddSorted(&value, CompareInts);
    const int32_t countBefore = list.Count();
    // The shuffled values 0 to 199 all go in; a second 42 at another address is refused, and the
    // index returned is that of the equal element, 42, because each value equals its sorted
    // position.
    const int32_t at = list.AddSorted(&duplicate, CompareInts);
    EXPECT_EQ(list.Count(), countBefore);
    EXPECT_EQ(at, 42);
    EXPECT_NE(list[at], &duplicate);   // the element already there stays

    std::vector<int> expected(200);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(Values(list), expected);
}

TEST(FindList, UnsortedListAppendsAndSortOrders)
{
    std::vector<int> storage{3, 1, 2, 1};
    TFindList list;
    // Sorted is left false, so AddSorted appends and returns the new element's index, which is its
    // position in storage, duplicates included.
    for (int& value : storage) EXPECT_EQ(list.AddSorted(&value, CompareInts), &value - storage.data());
    EXPECT_EQ(Values(list), (std::vector<int>{3, 1, 2, 1}));
    list.Sort(CompareInts);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 1, 2, 3}));
}

TEST(FindList, OrdinaryListOperations)
{
    int a = 1, b = 2, c = 3;
    TFindList list;
    list.SetCapacity(8192);
    EXPECT_GE(list.Capacity(), 8192);
    list.Add(&a);
    list.Add(&c);
    list.Insert(1, &b);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
    EXPECT_THROW(list.Insert(5, &a), std::out_of_range);
    EXPECT_THROW(list.Items(3), std::out_of_range);
    EXPECT_THROW(list.SetCapacity(1), std::out_of_range);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
