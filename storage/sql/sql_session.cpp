// The few helpers every SQL session shares.
#include "storage/sql/sql_session.h"

std::optional<int64_t> SingleInt(TSqlSession& session, std::string_view sql, std::string& error)
{
    const std::unique_ptr<TSqlStatement> statement = session.Prepare(sql, error);
    if (!statement) return std::nullopt;
    const TSqlStep step = statement->Step(error);
    // A failed step yields nothing, with the engine's words left in error by Step.
    if (step == TSqlStep::Failed) return std::nullopt;
    // Only the first row is read, and a query with no row yields 0, the same as a stored zero.
    const int64_t value = step == TSqlStep::Row ? statement->Int(0) : 0;
    statement->Reset();
    return value;
}
