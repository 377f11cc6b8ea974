// Times the sqlite3 command-line shell on a statement, alone or alternating with our own code.
#include "bench/sqlite_shell_time.h"

#include "bench/cpu_time.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

// Passed to posix_spawnp, so the shell inherits this process's environment, including the PATH
// used to find the program.
extern char** environ;

namespace bench {
namespace {

// Turns an rusage time into seconds, e.g. 2 s and 500000 µs give 2.5.
double Seconds(const timeval& value)
{
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

// One run of the shell: its wall and CPU time, or the reason it failed (its own error text).
bool RunShellOnce(const std::string& program, const std::string& database, const std::string& sql, TTiming& timing,
                  std::string& error)
{
    // Both pipe ends are close-on-exec, so neither leaks into the shell as is; only the copy that
    // the dup2 action puts on stderr stays open there, since dup2 clears the flag on the new
    // descriptor.
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The statement's rows go to /dev/null, so a large result neither fills a pipe nor adds to the
    // measured work here.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    const char* arguments[] = {program.c_str(), "-readonly", "-batch", database.c_str(), sql.c_str(), nullptr};

    // The clock starts before the spawn, so wall time includes the shell's start-up and loading of
    // the program.
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, const_cast<char**>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never see end of file
    // and the loop below would block after the shell exits.
    close(errors[1]);
    if (spawned != 0) {
        close(errors[0]);
        error = "cannot run " + program + ": " + std::strerror(spawned);
        return false;
    }
    // Read the error output before waiting, so that a long complaint cannot block the shell.
    std::string complaint;
    char buffer[4096];
    // Reads until end of file (0 bytes); an interrupted read is retried, and any other error just
    // stops collecting the text.
    for (ssize_t got; (got = read(errors[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        complaint.append(buffer, static_cast<std::size_t>(got));
    }
    close(errors[0]);
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and fills usage with the CPU time of that child alone; it is retried
    // when a signal interrupts it.
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    timing.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    timing.CpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    // Success needs exit status 0 and nothing at all on stderr, so a shell that prints an error
    // but exits 0 still counts as failed.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && complaint.empty()) return true;
    while (!complaint.empty() && (complaint.back() == '\n' || complaint.back() == ' ')) complaint.pop_back();
    // A child ended without exiting normally is reported as "(killed)"; otherwise the message is
    // like "PROGRAM failed (exit 1): TEXT".
    error = program + " failed" +
            (WIFEXITED(status) ? " (exit " + std::to_string(WEXITSTATUS(status)) + ")" : std::string(" (killed)")) +
            (complaint.empty() ? "" : ": " + complaint);
    return false;
}

} // namespace

// Sorts a copy; e.g. {3, 1, 2} gives 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Each median is taken on its own, so the wall and CPU figures returned may come from different
// runs.
TTiming Medians(const std::vector<TTiming>& timings)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const TTiming& timing : timings) {
        wall.push_back(timing.WallSeconds);
        cpu.push_back(timing.CpuSeconds);
    }
    return {Median(wall), Median(cpu)};
}

TShellTiming SqliteShellTime(const std::string& database, const std::string& sql, int runs, const std::string& program)
{
    TShellTiming result;
    std::vector<TTiming> timings;
    // A count below 1 still makes one run; the first failing run returns with Ok false and Error
    // set, and earlier timings are dropped.
    for (int run = 0; run < std::max(runs, 1); ++run) {
        TTiming timing;
        if (!RunShellOnce(program, database, sql, timing, result.Error)) return result;
        timings.push_back(timing);
    }
    result.Ok = true;
    result.Timing = Medians(timings);
    result.Runs = static_cast<int>(timings.size());
    return result;
}

TComparison CompareWithShell(const std::string& database, const std::string& sql, const std::function<void()>& ours,
                             int runs, const std::string& program)
{
    TComparison result;
    std::vector<TTiming> ourTimings;
    std::vector<TTiming> shellTimings;
    for (int run = 0; run < std::max(runs, 1); ++run) {
        // Only the call to ours is inside this measurement; spawning and waiting for the shell
        // fall outside it.
        const double cpuBefore = bench::ProcessCpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        ours();
        ourTimings.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                              bench::ProcessCpuSeconds() - cpuBefore});
        TTiming shell;
        if (!RunShellOnce(program, database, sql, shell, result.Error)) return result;
        shellTimings.push_back(shell);
    }
    result.Ok = true;
    result.Ours = Medians(ourTimings);
    result.Shell = Medians(shellTimings);
    result.Runs = static_cast<int>(ourTimings.size());
    return result;
}

std::string TComparison::Text() const
{
    // A failed comparison shows only its error text, without any timings.
    if (!Ok) return Error;
    char text[200];
    std::snprintf(text, sizeof text, "ours %.3f s (CPU %.3f s), sqlite3 %.3f s (CPU %.3f s): %.2fx wall, %.2fx CPU, median of %d",
                  Ours.WallSeconds, Ours.CpuSeconds, Shell.WallSeconds, Shell.CpuSeconds, WallRatio(), CpuRatio(), Runs);
    return text;
}

} // namespace bench
