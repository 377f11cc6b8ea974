// The one-collector-per-file lock on "<database>.lock".
#include "common/collector_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

// The process id the holder wrote, or nothing when the file holds none (it may be between its
// lock and its write).
std::optional<long> HolderOf(int fd)
{
    char text[32];
    const ssize_t count = ::pread(fd, text, sizeof text - 1, 0);
    if (count <= 0) return std::nullopt;
    long pid = 0;
    const auto [end, error] = std::from_chars(text, text + count, pid);
    if (error != std::errc() || end == text || pid <= 0) return std::nullopt;
    return pid;
}

} // namespace

std::string TCollectorLock::LockFileOf(const std::string& databasePath)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(databasePath, error);
    return (error ? databasePath : real.string()) + ".lock";
}

bool TCollectorLock::Held() const
{
    std::lock_guard lock(mutex_);
    return file_.IsOpen();
}

TCollectorLock::TResult TCollectorLock::Acquire(const std::string& databasePath)
{
    const std::string lockPath = LockFileOf(databasePath);
    std::lock_guard lock(mutex_);
    if (file_.IsOpen()) {
        if (lockPath == lockedPath_) return {true, {}};
        return {false, "This collector already writes " + lockedPath_.substr(0, lockedPath_.size() - 5) +
                           " and cannot write " + databasePath + " too"};
    }
    // O_NOFOLLOW: a link put in the lock file's place is not followed to some other file.
    TFileDescriptor file(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.IsOpen())
        return {false, "Cannot use the traffic database " + databasePath + ": its lock file " + lockPath +
                           " cannot be opened (" + std::strerror(errno) + "); is the file or its folder read-only?"};
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return {false, "Cannot lock the traffic database " + databasePath + " (" + lockPath + ": " +
                               std::strerror(errno) + ")"};
        const std::optional<long> holder = HolderOf(file.Get());
        return {false, "The traffic database " + databasePath + " is in use by another collector (" +
                           (holder ? "process " + std::to_string(*holder) : std::string("a process that holds ") + lockPath) +
                           "); a second one would store every packet twice"};
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The id is only for the message of a refused collector; failing to write it changes nothing else.
    if (::ftruncate(file.Get(), 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(file.Get(), pid.data(), pid.size(), 0);
    }
    file_ = std::move(file);
    lockedPath_ = lockPath;
    return {true, {}};
}
