// A connection through SQLite's own interface, independent of the layer under test: it sees
// what really is in a file, and it can hold locks and transactions against the code under test.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

using TTextRows = std::vector<std::vector<std::string>>;

class TRawConnection {
public:
    explicit TRawConnection(const std::string& path)
    {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "raw open failed: " << path;
    }
    ~TRawConnection() { sqlite3_close(db_); }
    // Waits up to that long for another connection's lock instead of failing at once (a
    // collector's maintenance worker may be in a short transaction of its own).
    void WaitForLocks(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }
    TRawConnection(const TRawConnection&) = delete;
    TRawConnection& operator=(const TRawConnection&) = delete;
    // Triggers off (or on again) for this connection's statements, as any program may switch them.
    void SwitchTriggers(bool on) { sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, on ? 1 : 0, nullptr); }

    // The engine's error text, empty on success.
    std::string Exec(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return {};
        std::string text = message != nullptr ? message : "error";
        sqlite3_free(message);
        return text;
    }

    // Every row as text ("<null>" for null).
    TTextRows Rows(const std::string& sql)
    {
        TTextRows rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return rows;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const unsigned char* text = sqlite3_column_text(statement, column);
                row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "<null>");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return rows;
    }

    std::string Scalar(const std::string& sql)
    {
        const TTextRows rows = Rows(sql);
        return rows.empty() || rows.front().empty() ? "<none>" : rows.front().front();
    }

private:
    sqlite3* db_ = nullptr;
};

