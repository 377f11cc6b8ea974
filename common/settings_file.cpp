// The text form of one settings key: "name=value" lines, read leniently and rewritten in place.
#include "common/settings_file.h"

#include <algorithm>

namespace {

// Reads one line's bytes front to back; every access is checked against the end.
class TLineCursor {
public:
    explicit TLineCursor(std::string_view text) : text_(text) {}

    bool AtEnd() const { return position_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[position_]; }
    char Take() { return AtEnd() ? '\0' : text_[position_++]; }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// The byte an escape stands for, or nothing when the pair is not an escape and stays as written.
std::optional<char> Unescape(char code)
{
    switch (code) {
    case '\\': return '\\';
    case 'n': return '\n';
    case 'r': return '\r';
    case '=': return '=';
    case '#': return '#';
    case ';': return ';';
    default: return std::nullopt;
    }
}

// Decodes up to the first unescaped stop byte (when stopAtEquals) or to the end. Returns false
// when a stop byte was wanted and not found.
bool Decode(TLineCursor& cursor, bool stopAtEquals, std::string& out)
{
    while (!cursor.AtEnd()) {
        const char c = cursor.Take();
        if (stopAtEquals && c == '=') return true;
        if (c != '\\' || cursor.AtEnd()) {
            out.push_back(c);
            continue;
        }
        if (const std::optional<char> plain = Unescape(cursor.Peek())) {
            cursor.Take();
            out.push_back(*plain);
        } else {
            out.push_back(c);
        }
    }
    return !stopAtEquals;
}

std::string Encode(std::string_view text, bool isName)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (isName && c == '=') out += "\\=";
        else if (isName && i == 0 && (c == '#' || c == ';')) out += std::string("\\") + c;
        else out.push_back(c);
    }
    return out;
}

bool IsCommentStart(char c)
{
    return c == '#' || c == ';';
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

} // namespace

TSettingsFile TSettingsFile::Parse(std::string_view bytes)
{
    TSettingsFile file;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view raw = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        // A CRLF line end is not part of the value; the line keeps it when written back, so a
        // value that ends in a bare "\r" before it survives the rewrite.
        std::string_view text = raw;
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);

        TLine line{std::string(raw), std::nullopt, {}};
        TLineCursor cursor(text);
        std::string name;
        if (!text.empty() && !IsCommentStart(text.front()) && Decode(cursor, true, name)) {
            Decode(cursor, false, line.Value);
            line.Name = std::move(name);
        }
        file.lines_.push_back(std::move(line));
    }
    return file;
}

std::optional<std::string> TSettingsFile::Value(std::string_view name) const
{
    for (const TLine& line : lines_)
        if (line.Name && SameName(*line.Name, name)) return line.Value;
    return std::nullopt;
}

void TSettingsFile::SetValue(std::string_view name, std::string_view value)
{
    TLine replacement{Encode(name, true) + "=" + Encode(value, false), std::string(name), std::string(value)};
    const auto sameName = [name](const TLine& line) { return line.Name && SameName(*line.Name, name); };
    const auto first = std::find_if(lines_.begin(), lines_.end(), sameName);
    if (first == lines_.end()) {
        lines_.push_back(std::move(replacement));
        return;
    }
    *first = std::move(replacement);
    lines_.erase(std::remove_if(std::next(first), lines_.end(), sameName), lines_.end());
}

std::string TSettingsFile::Serialize() const
{
    std::string out;
    for (const TLine& line : lines_) {
        out += line.Text;
        out.push_back('\n');
    }
    return out;
}

std::vector<TSettingsFile::TEntry> TSettingsFile::Entries() const
{
    std::vector<TEntry> entries;
    for (const TLine& line : lines_)
        if (line.Name) entries.push_back({*line.Name, line.Value});
    return entries;
}
