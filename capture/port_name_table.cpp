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

std::vector<std::filesystem::path> DefaultPortNameFiles(const std::filesystem::path& programFolder)
{
    const std::filesystem::path share = programFolder / ".." / "share";
    return {programFolder / kDefaultPortNamesFile, share / "trafcap" / kDefaultPortNamesFile,
            share / "trafview" / kDefaultPortNamesFile};
}

std::optional<std::filesystem::path> FindDefaultPortNames(const std::filesystem::path& programFolder)
{
    for (const std::filesystem::path& file : DefaultPortNameFiles(programFolder)) {
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) return file;
    }
    return std::nullopt;
}

const TPortNameTable& DefaultPortNameTable()
{
    static const TPortNameTable table = [] {
        TPortNameTable loaded;
        std::error_code error;
        // Linux names the running program here; elsewhere there are no shipped names.
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return loaded;
        if (const std::optional<std::filesystem::path> file = FindDefaultPortNames(program.parent_path()))
            loaded.LoadFromFile(*file);
        return loaded;
    }();
    return table;
}
