// A capture file read a window at a time into one reused buffer and walked in place by the parser.
#pragma once

#include "capture/capture_file_parser.h"
#include "capture/file_descriptor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Reads with plain read() calls into a buffer that stays in the processor's cache: cheaper than
// faulting a memory map in page by page, and memory stays at the buffer's size whatever the file's.
class TCaptureFileReader {
public:
    enum class TOpened { Yes, NotRecognised, Refused };

    // Opens the file and recognises its format from the first window. NotRecognised: not a pcap
    // or pcapng file this reader reads (or not readable at all), for libpcap to judge; Refused:
    // one it reads but cannot use, with errorText (and unsupportedLinkType) saying why.
    static TOpened Open(const std::string& path, std::unique_ptr<TCaptureFileReader>& reader, std::string& errorText,
                        std::optional<uint32_t>& unsupportedLinkType);

    // The next record (its Frame valid until the next call), End, or Damaged with Error().
    TCaptureFileParser::TStatus Next(TCaptureRecord& record);
    const std::string& Error() const { return error_.empty() ? parser_->Error() : error_; }

    struct TKey {   // only Open makes one
    private:
        friend class TCaptureFileReader;
        TKey() = default;
    };
    explicit TCaptureFileReader(TKey) {}

private:
    bool Fill();   // reads until the buffer is full or the file ends; false on a read error

    TFileDescriptor file_;
    std::vector<uint8_t> buffer_;
    std::size_t filled_ = 0;
    bool atEnd_ = false;
    std::optional<TCaptureFileParser> parser_;
    std::string error_;   // a failed read; the parser keeps what it found wrong in the file
};
