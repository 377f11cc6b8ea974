// A capture file of generated LAN traffic for the trafcap program tests.
#pragma once

#include "support/capture_file_writer.h"
#include "support/temp_folder.h"
#include "support/traffic_stream.h"

#include <string>
#include <vector>

// Writes stream.pcap into the folder: `minutes` minutes with a different set of hosts each minute.
inline std::string WriteCapture(const TTempFolder& folder, int minutes, int framesPerMinute)
{
    frames::StreamOptions options;
    options.LocalHosts = 50;
    options.RemoteHosts = 500;
    options.Conversations = 2000;
    options.Payloads = false;
    options.FramesPerSecond = framesPerMinute / 60.0;
    frames::TrafficStream stream(options);
    std::vector<uint8_t> bytes = capfile::PcapHeader();
    for (int i = 0; i < minutes * framesPerMinute; ++i) {
        const frames::StreamFrame& frame = stream.Next();
        capfile::AppendPcapRecord(bytes, capfile::Record{frame.Seconds, frame.Microseconds, frame.WireLength, frame.Bytes});
    }
    const std::string path = folder.File("stream.pcap");
    capfile::WriteFile(path, bytes);
    return path;
}
