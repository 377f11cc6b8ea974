// The live packet log: one line of seven texts per packet, and the bounded queue that carries
// packets from the capture thread to whoever shows them.
#pragma once

#include "capture/packet_info.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Columns of the log: time, type, source, destination, service, data length, data.
struct TPacketLogLine {
    std::string Time;
    std::string Type;
    std::string Source;
    std::string Destination;
    std::string Service;
    std::string DataLength;
    std::string Data;   // payload bytes, one character per byte (shown as Latin-1)
};

// Payload bytes shown between the brackets unless the whole payload is asked for.
constexpr std::size_t kLogPayloadBytes = 96;

TPacketLogLine MakeLogLine(const TPacketInfo& packet, bool fullData);

// Packets waiting to be shown, newest last. The capture thread pushes a copy of each packet
// (payload cut to what the log shows); the window drains them in batches and formats only
// those. When the window falls behind, the oldest are dropped: the log keeps only the newest
// rows anyway.
class TPacketLogQueue {
public:
    explicit TPacketLogQueue(std::size_t capacity = 5000) : capacity_(capacity) {}

    void Push(const TPacketInfo& packet, bool fullData);
    // The waiting packets as log lines, oldest first, and how many were dropped since the
    // previous drain.
    std::vector<TPacketLogLine> Drain(bool fullData, uint64_t* dropped = nullptr);

private:
    std::mutex mutex_;
    std::deque<TPacketInfo> packets_;
    std::size_t capacity_;
    uint64_t dropped_ = 0;
};
