// The text form of one settings key: "name=value" lines, read leniently and rewritten in place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A settings file larger than this is not one of ours; it is neither read nor rewritten.
constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

// The values of one key. Each line is "name=value"; a backslash escapes "\\", "\n", "\r" (and
// "=", "#", ";" in names) so that any byte string survives; other escapes stay as written, so a
// hand-typed "C:\data\" keeps its backslashes. Lines starting with "#" or ";", blank lines and
// lines without "=" are not values: they are kept as they are when the file is rewritten, so an
// administrator's comments survive the program's writes. Names match without regard to ASCII
// case, as registry value names do; the first line of a name wins. Values are bytes (UTF-8).
class TSettingsFile {
public:
    static TSettingsFile Parse(std::string_view bytes);

    std::optional<std::string> Value(std::string_view name) const;
    // Replaces the first line of that name and drops later ones, or appends a line.
    void SetValue(std::string_view name, std::string_view value);
    std::string Serialize() const;

    struct TEntry {
        std::string Name;
        std::string Value;
    };
    // Every value line in file order, duplicates included.
    std::vector<TEntry> Entries() const;

private:
    struct TLine {
        std::string Text;                  // the line as stored, without its "\n"
        std::optional<std::string> Name;   // set when the line is a value
        std::string Value;
    };

    std::vector<TLine> lines_;
};
