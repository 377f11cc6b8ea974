// Read-only memory map of a capture file with release of the pages already read.
#include "capture/mapped_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pages are given back in steps of this size, not after every record.
constexpr std::size_t kReleaseStep = 16u << 20;

std::string SystemError(const std::string& step)
{
    return step + ": " + std::strerror(errno);
}

} // namespace

std::unique_ptr<TMappedFile> TMappedFile::Open(const std::string& path, std::string& errorText)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errorText = SystemError(path);
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
        errorText = S_ISREG(status.st_mode) ? path + ": empty file" : path + ": not a regular file";
        ::close(fd);
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);   // the mapping keeps the file open
    if (data == MAP_FAILED) {
        errorText = SystemError("mmap " + path);
        return nullptr;
    }
    madvise(data, size, MADV_SEQUENTIAL);
    return std::make_unique<TMappedFile>(TKey{}, static_cast<const uint8_t*>(data), size);
}

TMappedFile::~TMappedFile()
{
    munmap(const_cast<uint8_t*>(data_), size_);
}

void TMappedFile::ReleaseBefore(std::size_t offset)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t end = std::min(offset, size_) / page * page;
    if (end < released_ + kReleaseStep) return;
    madvise(const_cast<uint8_t*>(data_) + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}
