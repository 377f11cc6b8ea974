// The kernel's list of interface addresses (getifaddrs), freed when its owner goes.
#pragma once

#include <ifaddrs.h>

#include <cerrno>

class TInterfaceAddresses {
public:
    TInterfaceAddresses() : error_(getifaddrs(&list_) == 0 ? 0 : errno) {}
    ~TInterfaceAddresses()
    {
        if (list_ != nullptr) freeifaddrs(list_);
    }
    TInterfaceAddresses(const TInterfaceAddresses&) = delete;
    TInterfaceAddresses& operator=(const TInterfaceAddresses&) = delete;

    // 0 when the list was read, else the errno of getifaddrs.
    int Error() const { return error_; }

    class TIterator {
    public:
        explicit TIterator(const ifaddrs* entry) : entry_(entry) {}
        const ifaddrs& operator*() const { return *entry_; }
        TIterator& operator++()
        {
            entry_ = entry_->ifa_next;
            return *this;
        }
        bool operator!=(const TIterator& other) const { return entry_ != other.entry_; }

    private:
        const ifaddrs* entry_;
    };
    TIterator begin() const { return TIterator(list_); }
    TIterator end() const { return TIterator(nullptr); }

private:
    ifaddrs* list_ = nullptr;
    int error_ = 0;
};
