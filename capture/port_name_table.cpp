// Loading of the port-name file; lines follow the services-file layout "name port/proto aliases".
#include "capture/port_name_table.h"

#include "capture/naming.h"

#include <fstream>
#include <iterator>
#include <sstream>

void TPortNameTable::LoadFromFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        limit_ = 0;
        content_.clear();
        names_.clear();
        return;
    }
    std::ifstream file(path, std::ios::binary);
    std::string content;
    if (file) {
        std::ostringstream buffer;
        buffer << file.rdbuf();
        // A read failure counts as a file without lines.
        if (!file.bad()) content = std::move(buffer).str();
    }
    LoadFromText(content);
}

void TPortNameTable::LoadFromText(std::string_view text)
{
    // Names are kept as 32-bit offsets into the text; anything past 4 GiB is not a services file.
    content_.assign(text.substr(0, UINT32_MAX));
    names_.assign(kSize, NameSpan{});
    limit_ = kSize;
    if (content_.empty()) {
        limit_ = 0;
        names_.clear();
        return;
    }
    std::string_view content = content_;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (line.size() < 5 || line.front() == '#') continue;
        const std::size_t blank = line.find(' ');
        const std::size_t slash = line.find('/');
        // The name needs at least one character before the blank, and the port lies between the
        // blank and the slash.
        if (blank == std::string_view::npos || blank < 1 || slash == std::string_view::npos || slash < blank)
            continue;
        const int port = ReadIntLenient(TrimBlanks(line.substr(blank, slash - blank)));
        if (port >= 1 && port < kSize)
            names_[static_cast<std::size_t>(port)] = NameSpan{static_cast<uint32_t>(line.data() - content_.data()),
                                                              static_cast<uint32_t>(blank)};
    }
}

std::string_view TPortNameTable::NameOf(int port) const
{
    if (port <= 0 || port >= limit_ || names_.empty()) return {};
    const NameSpan name = names_[static_cast<std::size_t>(port)];
    return std::string_view(content_).substr(name.Offset, name.Length);
}

const TPortNameTable& PortNameTable()
{
    static const TPortNameTable table = [] {
        TPortNameTable loaded;
        loaded.LoadFromFile("ports.txt");
        return loaded;
    }();
    return table;
}
