// Service names by port number from an optional services-style file ("ports.txt").
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Names for ports 1 to 9999 from lines of the form "name port/protocol ...". The table's limit
// tells its state: -1 before loading, 0 when there was no usable file, 10000 when loaded.
class TPortNameTable {
public:
    static constexpr int kSize = 10000;
    static constexpr int kNotLoaded = -1;

    int Limit() const { return limit_; }
    bool IsLoaded() const { return limit_ != kNotLoaded; }

    // Reads the file; a missing, unreadable or empty file leaves the limit at 0.
    void LoadFromFile(const std::filesystem::path& path);
    // Fills the table from file content as if it had been read from a file.
    void LoadFromText(std::string_view content);

    // The name of a port, or empty text when 0 < port < limit does not hold or it has none.
    std::string_view NameOf(int port) const;

private:
    struct NameSpan {
        uint32_t Offset = 0;
        uint32_t Length = 0;
    };

    int limit_ = kNotLoaded;
    std::string content_;            // the file as read; names point into it
    std::vector<NameSpan> names_;    // by port; an empty span is no name
};

// The process's table, loaded once from "ports.txt" in the current directory on first use.
const TPortNameTable& PortNameTable();
