// One captured frame as a capture source hands it out, with its time stamp, lengths and link type.
#pragma once

#include "capture/link_layer.h"

#include <cstdint>
#include <span>

// Frame points into the source's buffer (libpcap's, or a mapped file) and is valid only until
// the source is read again.
struct TCaptureRecord {
    uint32_t Seconds = 0;        // time stamp since 1970-01-01 UTC
    uint32_t Microseconds = 0;
    uint32_t CapturedLength = 0;
    uint32_t WireLength = 0;     // the frame's full length on the wire, link header included
    uint32_t LinkType = link_type::kEthernet;
    std::span<const uint8_t> Frame;
};
