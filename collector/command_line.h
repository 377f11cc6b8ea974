// The trafcap command line: modes, options and their checks.
#pragma once

#include <string>
#include <vector>

struct TCollectorOptions {
    enum class Mode { Window, Headless, Replay, ListInterfaces, Help, Version };

    Mode RunMode = Mode::Window;
    std::string InterfaceName;   // --interface: live capture on this adapter
    bool RawSocket = false;      // --raw-socket: capture through the packet socket
    std::string CapturePath;     // --read
    std::string DatabasePath;    // --db; empty: apppath + "ovethpacket.sqlite"
    std::string PrefixesPath;    // --prefixes; empty: apppath + "kestromip.txt"
    std::string SettingsFolder;  // --settings; empty: the system's settings folder
    bool Lookups = true;         // reverse lookups; off in replay unless --lookups
    int TickMilliseconds = 1000; // --tick-ms: the flush tick, shortened by tests
};

struct TCommandLine {
    bool Ok = false;
    TCollectorOptions Options;
    std::string Error;           // what was wrong, for one line on stderr
};

// Reads the arguments after the program name.
TCommandLine ParseCollectorArguments(const std::vector<std::string>& arguments);

std::string CollectorUsage();
