// SIGINT and SIGTERM as a stop request: a readable descriptor for event loops, a flag for loops
// without one, and an immediate end at the second signal.
#pragma once

#include <string>

// Installs the handlers once per process. False, with the reason in `error`, when the pipe or a
// handler cannot be set up.
bool InstallStopSignals(std::string& error);

// Readable once a stop was asked for (-1 before InstallStopSignals): watch it in an event loop.
int StopSignalDescriptor();

// The first stop signal received (SIGINT or SIGTERM), or 0. Safe to call from any thread.
int StopSignalReceived();

// "SIGINT", "SIGTERM" or the number.
std::string StopSignalName(int signal);
