// Replay of a capture file on its own clock into the traffic database.
#pragma once

#include "capture/host_resolver.h"
#include "collector/flush_writer.h"
#include "common/local_prefix_list.h"
#include "storage/traffic_store.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct TReplayOptions {
    std::string CapturePath;
    std::string DatabasePath = TTrafficStore::kDefaultFileName;
    TStoreOptions Database;
    bool Lookups = false;                          // reverse lookups of the records' hosts
    THostResolver* Resolver = nullptr;             // null: the system's
    std::chrono::milliseconds WritePatience{60'000};
    bool Append = false;                           // store even when the file holds rows of the capture's dates
    int64_t KeyBudget = 0;                         // records the aggregator may hold; 0: no limit
    bool DecodeIpv6 = true;                        // false: IPv6 packets are not counted
    std::function<void(const std::string&)> Log;   // one line per flush written and per error
    // Polled between batches of packets and while waiting for the writer: true stops reading;
    // what was read is flushed and written as at the end of the file.
    std::function<bool()> StopRequested;
};

struct TReplaySummary {
    bool Opened = false;              // the capture file and the database could be used: reading began
    bool Ok = false;                  // everything read and written
    bool Interrupted = false;         // stopped on request before the end of the file
    std::string Error;                // why not: capture file or database
    uint64_t PacketsRead = 0;         // frames taken from the file
    uint64_t MalformedFrames = 0;     // of those, refused for an IP header that is not one
    uint64_t RowsWritten = 0;
    uint64_t Flushes = 0;             // flushes that held traffic
    uint64_t EarlyFlushes = 0;        // of those, flushes made early by the key budget
    uint64_t RowsNotWritten = 0;      // Lost.Total()
    TRowsLost Lost;
};

// Reads the file, accounts its packets and flushes them exactly as live monitoring would, with
// the one-second tick following the packets' time stamps: a flush on every 61st tick of capture
// time and once more at the end. Stored dates and times are the capture clock's, in local time.
// Returns when every flush is written, or when the database has refused one for WritePatience.
// Before reading a packet it refuses a database it cannot use and, unless Append is set, one that
// already holds rows dated within the capture's time range (a replay run before).
TReplaySummary RunReplay(const TReplayOptions& options, const TLocalPrefixList& prefixes);
