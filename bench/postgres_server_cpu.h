// CPU time of a local PostgreSQL server read from /proc, for the benchmarks that write to one.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// User and system seconds of a process from /proc/PID/stat (fields 14 to 17: its own and its
// reaped children's), or of its own alone; 0 when it cannot be read.
inline double StatSeconds(const std::string& pid, bool withChildren, long* parent = nullptr)
{
    std::ifstream file("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t name = text.rfind(')');   // the command may hold spaces
    if (name == std::string::npos || name + 2 > text.size()) return 0;
    std::istringstream fields(text.substr(name + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    if (values.size() < 15) return 0;
    try {
        if (parent != nullptr) *parent = std::stol(values[1]);
        double ticks = std::stod(values[11]) + std::stod(values[12]);
        if (withChildren) ticks += std::stod(values[13]) + std::stod(values[14]);
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    } catch (const std::exception&) {
        return 0;
    }
}

// The CPU so far of the server whose data folder is FOLDER/data: the postmaster with every
// backend it has reaped, and those still running. A backend that has just ended counts once the
// postmaster has reaped it. 0 when the server's pid file cannot be read.
inline double ServerCpuSeconds(const std::string& folder)
{
    std::ifstream pidFile(folder + "/data/postmaster.pid");
    std::string postmaster;
    if (!std::getline(pidFile, postmaster)) return 0;
    double seconds = StatSeconds(postmaster, true);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        long parent = 0;
        const double own = StatSeconds(pid, false, &parent);
        if (std::to_string(parent) == postmaster) seconds += own;
    }
    return seconds;
}

} // namespace bench
