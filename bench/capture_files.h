// Large capture files for the replay benchmarks, cached between runs, and the bare libpcap loop
// they are measured against.
#pragma once

#include "bench/cpu_time.h"
#include "support/capture_file_writer.h"
#include "support/traffic_stream.h"

#include <pcap/pcap.h>

#include <chrono>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

inline double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

inline double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// A capture of `frames` frames of the stream, written once under $TRAF_BENCH_CACHE (default
// /var/tmp/trafcap-bench) as NAME.pcap: generating it takes longer than reading it.
inline std::string StreamFile(const std::string& name, uint64_t frames, const frames::StreamOptions& options,
                              uint32_t snapLength = 2000)
{
    const char* folder = std::getenv("TRAF_BENCH_CACHE");
    const std::filesystem::path dir = folder != nullptr ? folder : "/var/tmp/trafcap-bench";
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / (name + ".pcap");
    const std::filesystem::path done = path.string() + ".complete";
    if (std::filesystem::exists(done) && std::filesystem::exists(path)) return path;

    std::printf("writing %s ...\n", path.c_str());
    std::fflush(stdout);
    frames::TrafficStream stream(options);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<uint8_t> chunk = capfile::PcapHeader(capfile::kLinkEthernet, snapLength);
    for (uint64_t i = 0; i < frames; ++i) {
        const frames::StreamFrame& frame = stream.Next();
        capfile::AppendPcapRecord(chunk, {frame.Seconds, frame.Microseconds, frame.WireLength, frame.Bytes});
        if (chunk.size() > (1u << 22)) {
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    out.close();
    std::ofstream(done).put('\n');
    return path;
}

// The baseline: libpcap's own record loop over the file and nothing else. Returns the wall time;
// cpuSeconds, when given, receives the CPU time.
inline double BareLoop(const std::string& path, uint64_t& frames, double* cpuSeconds = nullptr)
{
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* pcap = pcap_open_offline(path.c_str(), error);
    if (pcap == nullptr) {
        std::fprintf(stderr, "%s\n", error);
        std::exit(1);
    }
    pcap_pkthdr* header = nullptr;
    const u_char* bytes = nullptr;
    frames = 0;
    while (pcap_next_ex(pcap, &header, &bytes) == 1) ++frames;
    pcap_close(pcap);
    if (cpuSeconds != nullptr) *cpuSeconds = ProcessCpuSeconds() - cpuStart;
    return Seconds(std::chrono::steady_clock::now() - start);
}

// One run of a program with its output in a log file: wall and CPU seconds, peak memory, status.
// Start it while this process is small: a child's peak memory counts its parent's at the fork.
struct TProgramRun {
    double Seconds = 0;
    double CpuSeconds = 0;   // user + system time of the program and its threads
    long PeakKilobytes = 0;
    int Status = -1;
};

inline TProgramRun RunProgram(const char* program, const std::vector<std::string>& arguments, const std::string& log)
{
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    TProgramRun run;
    run.Seconds = Seconds(std::chrono::steady_clock::now() - start);
    run.CpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.PeakKilobytes = usage.ru_maxrss;
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace bench
