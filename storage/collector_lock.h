// The one-collector-per-file lock: a lock on the database file itself and one on a file beside it, held for the process's life.
#pragma once

#include "capture/file_descriptor.h"

#include <sys/types.h>

#include <mutex>
#include <string>

// Two collectors writing one database would store every packet twice (and, through two names of
// one file, each keep a -wal of its own, losing rows at the checkpoints), so each collector holds,
// from before its first change to the file until it ends:
// - an open-file-description lock on one byte of the database file far past anything SQLite
//   locks, which follows the file whatever it is called (a hard link, a bind mount, a link to it
//   or to its folder) and never meets SQLite's own locks;
// - an exclusive flock(2) on "<database>.lock" (the database's real path, links resolved), into
//   which the holder writes its process id, so that the one refused can name it; earlier
//   collectors knew only this one.
// The kernel drops both with the process, so a collector that was killed leaves no stale lock;
// the lock file itself stays (removing it would let a third process lock a new file while the
// second still holds the old one).
//
// One object serves all connections of a collector: the first Acquire takes the lock, later ones
// (other threads' connections of the same collector) find it held by this object for the same
// file and succeed.
class TCollectorLock {
public:
    struct TResult {
        bool Ok = false;
        std::string Error;   // one line naming the database, and the holder's process id when known
    };

    TCollectorLock() = default;
    TCollectorLock(const TCollectorLock&) = delete;
    TCollectorLock& operator=(const TCollectorLock&) = delete;

    // Takes the lock for databasePath, which must exist, or finds it already held by this object
    // for the same file (by device and inode, whatever the name). Never waits.
    TResult Acquire(const std::string& databasePath);
    bool Held() const;
    // The lock file of a database path: its real path (when it exists) with ".lock" added.
    static std::string LockFileOf(const std::string& databasePath);

private:
    mutable std::mutex mutex_;
    TFileDescriptor file_;       // the lock file beside the database
    TFileDescriptor database_;   // the database file, holding the lock on its byte
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::string lockedPath_;     // the database path the lock was taken for
};
