// The check of the traffic database when the viewer starts: why it cannot show traffic, said to a person.
#pragma once

#include "storage/traffic_store.h"

#include <QString>

#include <optional>

// Nothing when the file is a readable SQLite database with an ov_traffic table (rows or none);
// otherwise one sentence in the interface's language naming the file and the cause: missing, not
// readable, empty (no bytes, so no tables), not SQLite, or not openable (the engine's reason,
// such as a missing table).
// The name says the file, or the URI with its secrets replaced.
std::optional<QString> DatabaseProblem(TTrafficStore& database);

// A database's name as a person may be shown it (PrintableDatabaseName): a file name as it is; a
// PostgreSQL URI or connection string with every secret replaced by "***", so that no box,
// status line or list of recent databases repeats one.
QString ShownDatabaseName(const QString& database);
// A message about that database with every mention of its name as given replaced by the shown
// name (the database layer's messages name a URI as it was given).
QString WithoutSecrets(const QString& message, const QString& database);
