// The one-collector-per-file lock: an exclusive lock on a file beside the database, held for the process's life.
#pragma once

#include "capture/file_descriptor.h"

#include <mutex>
#include <string>

// Two collectors writing one database would store every packet twice, so each collector holds
// an exclusive flock(2) on "<database>.lock" (the database's real path, links resolved) from
// before its first change to the file until it ends. The kernel drops the lock with the process,
// so a collector that was killed leaves no stale lock; the file itself stays (removing it would
// let a third process lock a new file while the second still holds the old one). The holder
// writes its process id into it, so that the one refused can name it.
//
// One object serves all connections of a collector: the first Acquire takes the lock, later ones
// (other threads' connections of the same collector) find it held by this object and succeed.
class TCollectorLock {
public:
    struct TResult {
        bool Ok = false;
        std::string Error;   // one line naming the database, and the holder's process id when known
    };

    TCollectorLock() = default;
    TCollectorLock(const TCollectorLock&) = delete;
    TCollectorLock& operator=(const TCollectorLock&) = delete;

    // Takes the lock for databasePath, which must exist (it is resolved to its real path), or
    // finds it already held by this object for the same file. Never waits.
    TResult Acquire(const std::string& databasePath);
    bool Held() const;
    // The lock file of a database path: its real path (when it exists) with ".lock" added.
    static std::string LockFileOf(const std::string& databasePath);

private:
    mutable std::mutex mutex_;
    TFileDescriptor file_;
    std::string lockedPath_;
};
