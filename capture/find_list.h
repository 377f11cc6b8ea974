// A pointer list that can keep itself sorted and find a key by binary search.
#pragma once

#include <cstdint>
#include <vector>

// Orders an element against a key: negative when the element comes first, 0 when equal.
using TFindCompare = int (*)(const void* element, const void* key);

// An ordinary list of untyped pointers (count, capacity, add, insert, clear, sort) with a Sorted
// flag and two searching operations. The list does not own what its pointers point to.
class TFindList {
public:
    virtual ~TFindList() = default;

    bool Sorted = false;

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    int32_t Capacity() const { return static_cast<int32_t>(items_.capacity()); }
    void SetCapacity(int32_t capacity);
    void* Items(int32_t index) const { return items_.at(static_cast<std::size_t>(index)); }
    void* operator[](int32_t index) const { return Items(index); }

    int32_t Add(void* item);
    void Insert(int32_t index, void* item);
    void Clear();
    void Sort(TFindCompare compare);

    // Inserts item at its sorted place, or appends it when Sorted is off. An item whose key is
    // already present is not inserted; the index of the present one is returned.
    virtual int32_t AddSorted(void* item, TFindCompare compare);
    // Binary search: true when found, index then being the leftmost equal element; otherwise
    // index is the insertion point.
    virtual bool FindKey(const void* key, TFindCompare compare, int32_t& index) const;

private:
    std::vector<void*> items_;
};
