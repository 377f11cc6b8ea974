// How an SQLite traffic file is opened: the checks of its name and of what lies beside it, and a reader's failures in words.
#pragma once

#include "storage/store_types.h"

#include <optional>
#include <string>

struct sqlite3;

// Why the collector cannot use this path at all, before SQLite sees it; empty when it may try.
std::string UnusablePathReason(const std::string& path);

// How a reader opens the file without making files beside it that another user would own (see
// the source); Error tells why it cannot read the file at all.
struct TReaderOpenPlan {
    bool Ok = true;
    bool Immutable = false;
    std::string Error;
};
TReaderOpenPlan ReaderOpenPlan(const std::string& path);

// The engine's error of a failed read, with what it means for a reader that may not write.
std::string ReaderFailure(sqlite3* handle, const std::string& path, const std::string& error);

// A path in SQLite's URI form with the given parameters: every byte that is not unreserved or
// "/" is escaped, so "?", "#" and "%" in a file name stay part of it.
std::string SqliteUri(const std::string& path, const char* parameters);

// The first folder on the way to a file that this process may not enter (no search permission),
// or empty: the cause of a file that cannot be looked at although it may be there.
std::string UnsearchableFolder(const std::string& path);

// What a reader finds wrong with the file before SQLite is asked; nothing when it looks like a
// database it may read.
std::optional<TFileProblem> SqliteFileProblem(const std::string& path);
