// Bounds-checked reads over captured packet and capture-file bytes; a field past the end reads 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// A view of captured bytes that never reads outside them. Offsets are relative to the view's
// start; a read that does not fit entirely inside the captured bytes yields 0, which is what the
// decoder reports for header fields that were not captured.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size(); }

    uint8_t u8(std::size_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }

    uint16_t be16(std::size_t offset) const
    {
        if (!fits(offset, 2)) return 0;
        return static_cast<uint16_t>((bytes_[offset] << 8) | bytes_[offset + 1]);
    }

    uint32_t be32(std::size_t offset) const
    {
        if (!fits(offset, 4)) return 0;
        return (uint32_t{bytes_[offset]} << 24) | (uint32_t{bytes_[offset + 1]} << 16) |
               (uint32_t{bytes_[offset + 2]} << 8) | uint32_t{bytes_[offset + 3]};
    }

    uint16_t le16(std::size_t offset) const
    {
        if (!fits(offset, 2)) return 0;
        return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
    }

    uint32_t le32(std::size_t offset) const
    {
        if (!fits(offset, 4)) return 0;
        return uint32_t{bytes_[offset]} | (uint32_t{bytes_[offset + 1]} << 8) | (uint32_t{bytes_[offset + 2]} << 16) |
               (uint32_t{bytes_[offset + 3]} << 24);
    }

    // Capture files keep their header fields in the writer's byte order.
    uint16_t u16(std::size_t offset, bool bigEndian) const { return bigEndian ? be16(offset) : le16(offset); }
    uint32_t u32(std::size_t offset, bool bigEndian) const { return bigEndian ? be32(offset) : le32(offset); }

    // The four bytes at offset in memory order (an IPv4 address kept in wire byte order).
    uint32_t wire32(std::size_t offset) const
    {
        if (!fits(offset, 4)) return 0;
        uint32_t value = 0;
        std::memcpy(&value, bytes_.data() + offset, 4);
        return value;
    }

    // Up to count bytes starting at offset, cut at the end of the captured bytes.
    std::span<const uint8_t> bytes(std::size_t offset, std::size_t count) const
    {
        if (offset >= bytes_.size()) return {};
        std::size_t available = bytes_.size() - offset;
        return bytes_.subspan(offset, count < available ? count : available);
    }

    // Fills out with the bytes at offset; those past the end of the captured bytes read 0.
    template <std::size_t N>
    void copyTo(std::size_t offset, std::array<uint8_t, N>& out) const
    {
        if (fits(offset, N)) {
            std::memcpy(out.data(), bytes_.data() + offset, N);
            return;
        }
        for (std::size_t i = 0; i < N; ++i) out[i] = u8(offset + i);
    }

    // A reader over the bytes from offset on (empty when offset is past the end).
    ByteReader skip(std::size_t offset) const { return ByteReader(bytes(offset, bytes_.size())); }

private:
    bool fits(std::size_t offset, std::size_t count) const
    {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }

    std::span<const uint8_t> bytes_;
};
