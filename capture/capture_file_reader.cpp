// Windowed reading of capture files: fill, parse in place, keep the unfinished record, refill.
#include "capture/capture_file_reader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One window: large enough that a read costs little per record, small enough to stay cached.
constexpr std::size_t kWindowBytes = 1u << 20;
// A record larger than the window grows it, up to the largest block the parser accepts.
constexpr std::size_t kLargestWindow = 64u << 20;

} // namespace

TCaptureFileReader::TOpened TCaptureFileReader::Open(const std::string& path, std::unique_ptr<TCaptureFileReader>& reader,
                                                     std::string& errorText, std::optional<uint32_t>& unsupportedLinkType)
{
    auto opened = std::make_unique<TCaptureFileReader>(TKey{});
    opened->file_ = TFileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!opened->file_.IsOpen()) return TOpened::NotRecognised;
    opened->buffer_.resize(kWindowBytes);
    if (!opened->Fill()) return TOpened::NotRecognised;
    const std::span<const uint8_t> first(opened->buffer_.data(), opened->filled_);
    opened->parser_ = TCaptureFileParser::Recognise(first, opened->atEnd_);
    if (!opened->parser_) return TOpened::NotRecognised;
    if (!opened->parser_->Open()) {
        errorText = opened->parser_->Error();
        unsupportedLinkType = opened->parser_->UnsupportedLinkType();
        return TOpened::Refused;
    }
    reader = std::move(opened);
    return TOpened::Yes;
}

bool TCaptureFileReader::Fill()
{
    while (filled_ < buffer_.size()) {
        const ssize_t got = ::read(file_.Get(), buffer_.data() + filled_, buffer_.size() - filled_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error_ = std::string("read error: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) {
            atEnd_ = true;
            break;
        }
        filled_ += static_cast<std::size_t>(got);
    }
    return true;
}

TCaptureFileParser::TStatus TCaptureFileReader::Next(TCaptureRecord& record)
{
    while (true) {
        const TCaptureFileParser::TStatus status = parser_->Next(record);
        if (status != TCaptureFileParser::TStatus::NeedMore) return status;
        // Keep the unfinished record at the front, and read on behind it.
        const std::size_t kept = filled_ - parser_->Position();
        std::memmove(buffer_.data(), buffer_.data() + parser_->Position(), kept);
        filled_ = kept;
        if (filled_ == buffer_.size() && buffer_.size() < kLargestWindow) buffer_.resize(buffer_.size() * 2);
        if (!Fill()) return TCaptureFileParser::TStatus::Damaged;
        parser_->Refill(std::span<const uint8_t>(buffer_.data(), filled_), atEnd_);
    }
}
