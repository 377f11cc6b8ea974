// A capture file mapped into memory read-only, whose pages are given back as reading moves on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class TMappedFile {
public:
    // The whole file mapped for sequential reading; null with errorText set when it cannot be
    // opened or mapped (an empty file cannot be mapped either).
    static std::unique_ptr<TMappedFile> Open(const std::string& path, std::string& errorText);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    std::span<const uint8_t> Bytes() const { return {data_, size_}; }

    // The reader is done with every byte before offset: those pages leave this process's
    // memory (they stay in the page cache), so that a large file never counts in full.
    void ReleaseBefore(std::size_t offset);

    struct TKey {   // only Open makes one
    private:
        friend class TMappedFile;
        TKey() = default;
    };
    TMappedFile(TKey, const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

private:

    const uint8_t* data_;
    std::size_t size_;
    std::size_t released_ = 0;
};
