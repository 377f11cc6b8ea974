// The live packet log: one line of seven texts per packet, and the bounded queue that carries
// packets from the capture thread to whoever shows them.
#pragma once

#include "capture/packet_info.h"

#include <cstdint>
#include <algorithm>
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

// How much of a payload the data column shows. Hidden is what the window starts with: payloads
// carry what people wrote (mail, pages, passwords sent in clear), which an accounting tool has no
// business showing to whoever looks at its screen. A segment's flags are not payload and show
// in every view.
enum class TPayloadView { Hidden, Cut, Whole };

TPacketLogLine MakeLogLine(const TPacketInfo& packet, TPayloadView view);
// One column of that line (0 to 6): what a view asks for, row by row, only for the rows it shows.
std::string LogColumnText(const TPacketInfo& packet, int column, TPayloadView view);

// Copies every field of packet into entry, with at most payloadBytes of its payload. The entry's
// payload keeps its storage, so that refilling a slot of a ring allocates nothing once it has held
// a payload as long.
void CopyLogEntry(TPacketInfo& entry, const TPacketInfo& packet, std::size_t payloadBytes);

class TPacketLogQueue;

// The packets of one drain, oldest first. Its storage goes back to the queue at the next drain,
// so that the capture thread and the window pass the same few thousand records back and forth
// instead of allocating and freeing them.
class TPacketLogBatch {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const TPacketInfo& operator[](std::size_t i) const { return ring_[(head_ + i) % ring_.size()]; }
    uint64_t Dropped() const { return dropped_; }   // dropped since the drain before

private:
    friend class TPacketLogQueue;
    std::vector<TPacketInfo> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    uint64_t dropped_ = 0;
};

// Packets waiting to be shown, newest last, in a ring of fixed size. The capture thread copies
// each packet into the next slot (payload cut to what the log shows); the window drains them in
// batches by exchanging rings and formats none of them: a view formats the rows it shows. When the
// window falls behind, the oldest are overwritten: the log keeps only the newest rows anyway.
class TPacketLogQueue {
public:
    explicit TPacketLogQueue(std::size_t capacity = 5000) : capacity_(std::max<std::size_t>(capacity, 1)) {}

    void Push(const TPacketInfo& packet, bool fullData);
    // Hands the waiting packets over in batch and takes batch's earlier storage in exchange.
    void Drain(TPacketLogBatch& batch);

private:
    std::mutex mutex_;
    std::vector<TPacketInfo> ring_;   // grows to capacity_, then slots are reused
    std::size_t head_ = 0;            // oldest waiting packet
    std::size_t count_ = 0;
    std::size_t capacity_;
    uint64_t dropped_ = 0;
};
