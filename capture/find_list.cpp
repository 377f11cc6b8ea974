// The sorted pointer list with binary search.
#include "capture/find_list.h"

#include <algorithm>
#include <stdexcept>

void TFindList::SetCapacity(int32_t capacity)
{
    if (capacity < Count()) throw std::out_of_range("TFindList capacity below its count");
    // Growing needs only reserve; reserve never shrinks a vector, so a smaller capacity is got by
    // copying into a fresh vector reserved to that size and swapping it in.
    if (static_cast<std::size_t>(capacity) > items_.capacity()) {
        items_.reserve(static_cast<std::size_t>(capacity));
    } else {
        std::vector<void*> resized;
        resized.reserve(static_cast<std::size_t>(capacity));
        resized.assign(items_.begin(), items_.end());
        items_.swap(resized);
    }
}

int32_t TFindList::Add(void* item)
{
    items_.push_back(item);
    return Count() - 1;
}

void TFindList::Insert(int32_t index, void* item)
{
    if (index < 0 || index > Count()) throw std::out_of_range("TFindList insert index out of range");
    items_.insert(items_.begin() + index, item);
}

void TFindList::Clear()
{
    items_.clear();
}

void TFindList::Sort(TFindCompare compare)
{
    // TFindCompare returns a three-way result and sort needs a strict less-than, so only a
    // negative result counts.
    std::sort(items_.begin(), items_.end(), [compare](const void* a, const void* b) { return compare(a, b) < 0; });
}

int32_t TFindList::AddSorted(void* item, TFindCompare compare)
{
    // With Sorted off the item is appended even when an equal key is already present.
    if (!Sorted) return Add(item);
    int32_t index = 0;
    if (FindKey(item, compare, index)) return index;
    Insert(index, item);
    return index;
}

bool TFindList::FindKey(const void* key, TFindCompare compare, int32_t& index) const
{
    index = 0;
    if (items_.empty()) return false;
    int32_t low = 0;
    int32_t high = Count() - 1;
    bool found = false;
    // When no element equals the key, low ends at the insertion point: keys 10, 20, 30 searched
    // for 25 move low to 2, then high to 1, so index is 2.
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const int c = compare(items_[static_cast<std::size_t>(middle)], key);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                found = true;
                low = middle;
            }
        }
    }
    index = low;
    return found;
}
