// Service names by port number from services-style files: the site's "ports.txt" and the shipped defaults.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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

// The names file shipped with both programs: common ports the fixed well-known table lacks.
inline constexpr std::string_view kDefaultPortNamesFile = "default-ports.txt";

// Where the shipped names may lie for a program in `programFolder`, in the order looked at:
// beside the program (as in the build), then an install's share/trafcap and share/trafview.
std::vector<std::filesystem::path> DefaultPortNameFiles(const std::filesystem::path& programFolder);
// The first of them that is a file, or nothing.
std::optional<std::filesystem::path> FindDefaultPortNames(const std::filesystem::path& programFolder);

// The process's shipped names, loaded once on first use from the first of those files that
// exists for the running program; an empty table when there is none.
const TPortNameTable& DefaultPortNameTable();
