// Times the sqlite3 command-line shell on a statement, alone or alternating with our own code.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

// Medians over the runs, in seconds. CPU is user plus system time: of the sqlite3 process for
// the shell, of this whole process for our code.
struct TTiming {
    double WallSeconds = 0.0;
    double CpuSeconds = 0.0;
};

struct TShellTiming {
    bool Ok = false;
    std::string Error;   // why the shell could not be run or failed on the statement
    TTiming Timing;
    int Runs = 0;
};

// Runs `sqlite3 -readonly -batch DB SQL` `runs` times, its output thrown away, and gives the
// medians. The program is looked up on PATH unless `program` names it with a "/".
TShellTiming SqliteShellTime(const std::string& database, const std::string& sql, int runs = 5,
                             const std::string& program = "sqlite3");

struct TComparison {
    bool Ok = false;
    std::string Error;
    TTiming Ours;
    TTiming Shell;
    int Runs = 0;

    double WallRatio() const { return Shell.WallSeconds > 0.0 ? Ours.WallSeconds / Shell.WallSeconds : 0.0; }
    double CpuRatio() const { return Shell.CpuSeconds > 0.0 ? Ours.CpuSeconds / Shell.CpuSeconds : 0.0; }
    // "ours 0.412 s (CPU 0.401 s), sqlite3 0.380 s (CPU 0.372 s): 1.08x wall, 1.08x CPU, median of 5"
    std::string Text() const;
};

// Alternates `ours` and the shell on the same statement `runs` times each (ours first), so that
// both see the same state of the page cache and of the machine's other load, and gives the
// medians of both. A failing shell run ends the comparison.
TComparison CompareWithShell(const std::string& database, const std::string& sql, const std::function<void()>& ours,
                             int runs = 5, const std::string& program = "sqlite3");

// The median of a set of values (the mean of the middle two for an even count); 0 when empty.
double Median(std::vector<double> values);
// The medians of the wall and of the CPU times, each on its own.
TTiming Medians(const std::vector<TTiming>& timings);

} // namespace bench
