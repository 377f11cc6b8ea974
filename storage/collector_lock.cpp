// The one-collector-per-file lock on the database file's own byte and on "<database>.lock".
#include "storage/collector_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace {

// The byte the collector locks in the database file: far past the end of any real file and past
// the bytes SQLite locks (from 2^30), so SQLite's locks and ours never overlap.
constexpr off_t kLockedByte = off_t{1} << 62;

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

bool LockByte(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockedByte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The process that holds the byte's lock on the file, found through the locks the kernel lists
// for each open file of each process (/proc/PID/fdinfo): an open-file-description lock carries no
// process id of its own. Nothing when none can be read (another user's processes, say).
std::optional<long> ByteHolderOf(const struct stat& file)
{
    char wanted[96];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu %lld ", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino), static_cast<long long>(kLockedByte));
    const std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir("/proc"), &::closedir);
    if (!processes) return std::nullopt;
    const long self = ::getpid();
    while (const dirent* process = ::readdir(processes.get())) {
        long pid = 0;
        const char* name = process->d_name;
        const auto [end, failure] = std::from_chars(name, name + std::strlen(name), pid);
        if (failure != std::errc() || *end != '\0' || pid == self) continue;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::string(name) + "/fdinfo", ignored)) {
            std::ifstream info(entry.path());
            for (std::string line; std::getline(info, line);)
                if (line.find("OFDLCK") != std::string::npos && line.find("WRITE") != std::string::npos &&
                    line.find(wanted) != std::string::npos)
                    return pid;
        }
    }
    return std::nullopt;
}

std::string InUse(const std::string& databasePath, std::optional<long> holder, const std::string& what)
{
    return "The traffic database " + databasePath + " is in use by another collector (" +
           (holder ? "process " + std::to_string(*holder) : "a process that holds " + what) +
           "); a second one would store every packet twice";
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
    struct stat database {};
    if (::stat(databasePath.c_str(), &database) != 0)
        return {false, "Cannot lock the traffic database " + databasePath + " (" + std::strerror(errno) + ")"};
    const std::string lockPath = LockFileOf(databasePath);
    std::lock_guard lock(mutex_);
    if (file_.IsOpen()) {
        if (database.st_dev == device_ && database.st_ino == inode_) return {true, {}};
        return {false, "This collector already writes " + lockedPath_ + " and cannot write " + databasePath + " too"};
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
        return {false, InUse(databasePath, HolderOf(file.Get()), lockPath)};
    }
    // A file this process may not write is refused by the first change the collector tries, with
    // its own words; without write access no byte lock can be taken, and none is needed.
    TFileDescriptor data(::open(databasePath.c_str(), O_RDWR | O_CLOEXEC));
    if (!data.IsOpen() && errno != EACCES && errno != EROFS && errno != EPERM)
        return {false, "Cannot lock the traffic database " + databasePath + " (" + std::strerror(errno) + ")"};
    if (data.IsOpen() && !LockByte(data.Get())) {
        if (errno != EAGAIN && errno != EACCES)
            return {false, "Cannot lock the traffic database " + databasePath + " (" + std::strerror(errno) + ")"};
        return {false, InUse(databasePath, ByteHolderOf(database), "a lock on it under another name")};
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The id is only for the message of a refused collector; failing to write it changes nothing else.
    if (::ftruncate(file.Get(), 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(file.Get(), pid.data(), pid.size(), 0);
    }
    file_ = std::move(file);
    database_ = std::move(data);
    device_ = database.st_dev;
    inode_ = database.st_ino;
    lockedPath_ = databasePath;
    return {true, {}};
}
