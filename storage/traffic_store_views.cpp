// The traffic store's reads of views: a view's plan, its source (summaries or ov_traffic) and its
// statement, read in one transaction with the summaries' status.
#include "storage/traffic_store.h"

#include "storage/sql/sql_session.h"
#include "storage/store_backend.h"
#include "storage/summaries/summary_engine.h"
#include "storage/summaries/summary_spans.h"

#include <algorithm>
#include <cctype>

namespace {

// A service's number as a sort key: its leading decimal digits (after blanks and a sign), 0 when
// it has none, as SQLite casts a text to an integer.
int64_t ServiceNumber(const QString& service)
{
    const std::string text = service.toStdString();
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (number > (INT64_MAX - 9) / 10) break;   // past any port; the order among such texts does not matter
        number = number * 10 + (text[i] - '0');
    }
    return negative ? -number : number;
}

}

std::optional<TBoundSql> TTrafficStore::ChooseStatement(const TTrafficView& view, std::string& error)
{
    TSqlSession& session = backend_->Session();
    if (!options_.UseSummaries) {
        lastReading_.Refusal = "the summaries are not used";
        return CompileView(view, session.Dialect());
    }
    TSummaryEngine engine(session, backend_->Summaries());
    // A status that cannot be read fails the read: on a server the transaction is over (a
    // cancelled statement, a lost connection), and a file that answers nothing would not answer
    // the view either.
    const std::optional<TSummaryStatus> status = engine.Status(error);
    if (!status) return std::nullopt;
    const TViewPlan plan = PlanView(view);
    if (!status->Usable()) {
        lastReading_.Refusal = "the summaries are not usable";
        return CompileView(view, session.Dialect());
    }
    if (!plan.Table) {
        lastReading_.Refusal = plan.Refusal;
        return CompileView(view, session.Dialect());
    }
    TViewSource source;
    source.Layout = &SummaryLayout(*plan.Table);
    source.ListedDays = status->ListedDays > 0;
    source.RowsPast = status->Last > status->Covered;
    std::optional<TSummarySpans> spans;
    if (plan.Spans && view.First < view.Last) spans = SpansWithin(session, *plan.Table, view.First, view.Last, error);
    source.Spans = spans ? &*spans : nullptr;
    lastReading_.Table = plan.Table;
    lastReading_.Spans = spans && !spans->Spans.empty();
    return CompileView(view, session.Dialect(), source);
}

TQueryResult TTrafficStore::ReadView(const TTrafficView& view)
{
    lastReading_ = {};
    if (const std::string problem = ViewProblem(view); !problem.empty()) return Fail<TQueryResult>(problem);
    if (TStoreResult ready = Ready(TStatementKind::Reads, {}); !ready.Ok) return {false, ready.Error, {}, {}};
    TSqlSession& session = backend_->Session();
    std::string error;
    // One read transaction: the sums are read as the status found them, even if the collector
    // rebuilds them a moment later.
    if (!session.BeginRead(error)) return Fail<TQueryResult>(error + " (" + name_ + ")");
    const std::optional<TBoundSql> statement = ChooseStatement(view, error);
    if (!statement) {
        session.Rollback();
        return Fail<TQueryResult>(error + " (" + name_ + ")");
    }
    TQueryResult result = Fetch(*statement);
    std::string ignored;
    if (!session.Commit(ignored)) session.Rollback();
    return result;
}

std::optional<TBoundSql> TTrafficStore::ViewStatement(const TTrafficView& view)
{
    lastReading_ = {};
    if (!ViewProblem(view).empty()) return std::nullopt;
    if (TStoreResult ready = Ready(TStatementKind::Reads, {}); !ready.Ok) return std::nullopt;
    TSqlSession& session = backend_->Session();
    std::string error;
    if (!session.BeginRead(error)) return std::nullopt;
    std::optional<TBoundSql> statement = ChooseStatement(view, error);
    session.Rollback();
    return statement;
}

TQueryResult TTrafficStore::ServiceNameTable()
{
    if (TStoreResult ready = Ready(TStatementKind::Reads, {}); !ready.Ok) return {false, ready.Error, {}, {}};
    TQueryResult names = Fetch({"select u_service, u_sname from ov_service", {}});
    if (!names.Ok) return names;
    std::stable_sort(names.Rows.begin(), names.Rows.end(), [](const QVariantList& left, const QVariantList& right) {
        const int64_t a = ServiceNumber(left.value(0).toString()), b = ServiceNumber(right.value(0).toString());
        if (a != b) return a < b;
        return left.value(1).toString().toUtf8() < right.value(1).toString().toUtf8();
    });
    return names;
}
