// Holding the viewer's queries: an exclusive lock on a rollback-journal database file, and a patient connection.
#pragma once

#include "support/raw_connection.h"
#include "support/viewer_fixture.h"
#include "viewer/query/query_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

// Switches the fixture's file to a rollback journal: a writer's exclusive lock then keeps every
// reader out (in WAL mode readers go on reading). No other connection may have the file open.
inline void UseRollbackJournal(TViewerFixture& fixture)
{
    EXPECT_EQ(fixture.Raw().Exec("PRAGMA journal_mode=DELETE"), "");
}

// A connection that would wait ten minutes for a lock: a query still waiting when a test
// supersedes it or closes its window was not stopped, and the test hangs.
inline TDatabaseSource PatientSource(const std::string& path)
{
    TDatabaseSource source{path};
    source.Options.BusyTimeout = std::chrono::minutes(10);
    return source;
}

// Holds the exclusive lock of a rollback-journal file from another connection until Release:
// every statement that reads the file waits meanwhile.
class TExclusiveLock {
public:
    explicit TExclusiveLock(const std::string& path) : connection_(path) { EXPECT_EQ(connection_.Exec("begin exclusive"), ""); }
    ~TExclusiveLock() { Release(); }
    TExclusiveLock(const TExclusiveLock&) = delete;
    TExclusiveLock& operator=(const TExclusiveLock&) = delete;

    void Release()
    {
        if (!held_) return;
        held_ = false;
        EXPECT_EQ(connection_.Exec("commit"), "");
    }

private:
    TRawConnection connection_;
    bool held_ = true;
};
