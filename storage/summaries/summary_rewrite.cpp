// A view's statement on ov_traffic read through a summary table instead, with the same rows.
#include "storage/summaries/summary_rewrite.h"

#include "storage/sql/sql_dialect.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace {

struct TScope {
    int Begin = 0;
    int End = 0;
};

// The part of the statement that reads ov_traffic: from the parenthesis around its select (or
// the start) to the matching one (or the end).
TScope ScopeAround(const QString& statement, int position)
{
    TScope scope{0, static_cast<int>(statement.size())};
    int depth = 0;
    for (int i = position; i >= 0; --i) {
        if (statement[i] == QLatin1Char(')')) ++depth;
        if (statement[i] == QLatin1Char('(')) {
            if (depth == 0) {
                scope.Begin = i + 1;
                break;
            }
            --depth;
        }
    }
    depth = 0;
    for (int i = position; i < statement.size(); ++i) {
        if (statement[i] == QLatin1Char('(')) ++depth;
        if (statement[i] == QLatin1Char(')')) {
            if (depth == 0) {
                scope.End = i;
                break;
            }
            --depth;
        }
    }
    return scope;
}

// What the select that reads ov_traffic asks of u_dir.
struct TDirections {
    bool Restricted = false;        // it names u_dir
    bool Listed = false;            // as one group of equalities joined by "or" (or one equality), itself joined by "and"
    std::set<std::string> Values;   // the values of that group
};

TDirections DirectionsOf(const QString& select)
{
    const auto option = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression anyDirection(QStringLiteral("\\bu_dir\\b"), option);
    static const QRegularExpression group(
        QStringLiteral("(?:\\bwhere|\\band)\\s*(\\(\\s*(?:[a-z_]+\\.)?u_dir\\s*=\\s*'[a-z]*'(?:\\s+or\\s+(?:[a-z_]+\\.)?u_dir\\s*=\\s*'"
                       "[a-z]*')*\\s*\\)|(?:[a-z_]+\\.)?u_dir\\s*=\\s*'[a-z]*')\\s*(?:\\band\\b|\\bgroup\\b|$)"),
        option);
    static const QRegularExpression value(QStringLiteral("u_dir\\s*=\\s*'([a-z]*)'"), option);
    TDirections directions;
    const int mentions = static_cast<int>(select.count(anyDirection));
    directions.Restricted = mentions > 0;
    const QRegularExpressionMatch found = group.match(select);
    if (!directions.Restricted || !found.hasMatch() || found.captured(1).count(anyDirection) != mentions) return directions;
    directions.Listed = true;
    for (auto match = value.globalMatch(found.captured(1)); match.hasNext();)
        directions.Values.insert(match.next().captured(1).toStdString());
    return directions;
}

// Why the select that reads ov_traffic may not read the table's sums instead; empty when it may.
QString RefusalOf(QString select, const TSummaryLayout& layout)
{
    const auto option = QRegularExpression::CaseInsensitiveOption;
    // A total over every group ("sum(sum(u_sendlen)) over ()") adds up group sums, which the
    // sums give as well as the rows.
    static const QRegularExpression total(
        QStringLiteral("\\bsum\\s*\\(\\s*sum\\s*\\(\\s*((?:[a-z_]+\\.)?u_send(?:len|packet))\\s*\\)\\s*\\)\\s*over\\s*\\(\\s*\\)"),
        option);
    select.replace(total, QStringLiteral("sum(\\1)"));
    static const QRegularExpression call(QStringLiteral("\\b([a-z_]+)\\s*\\(\\s*([^()]*?)\\s*\\)"), option);
    static const QStringList keywords{QStringLiteral("in"),  QStringLiteral("and"),   QStringLiteral("or"),
                                      QStringLiteral("where"), QStringLiteral("not"), QStringLiteral("on")};
    static const QRegularExpression summed(QStringLiteral("^(?:[a-z_]+\\.)?u_send(?:len|packet)$"), option);
    for (auto match = call.globalMatch(select); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const QString name = found.captured(1).toLower();
        if (keywords.contains(name)) continue;
        if (name != QLatin1String("sum")) return QStringLiteral("it calls %1()").arg(name);
        if (!summed.match(found.captured(2)).hasMatch()) return QStringLiteral("it sums %1").arg(found.captured(2));
    }
    static const QRegularExpression other(QStringLiteral("\\b(select|union|join|over|distinct|having)\\b"), option);
    int selects = 0;
    for (auto match = other.globalMatch(select); match.hasNext();) {
        const QString word = match.next().captured(1).toLower();
        if (word != QLatin1String("select") || ++selects > 1) return QStringLiteral("it uses %1").arg(word);
    }

    QStringList known{QStringLiteral("u_sendlen"), QStringLiteral("u_sendpacket")};
    for (const std::string& column : GroupColumnsOf(layout)) known << QString::fromStdString(column);
    // Output names ("a.u_remoteip as u_localip") are not columns read.
    static const QRegularExpression alias(QStringLiteral("\\bas\\s+[a-z_]+"), option);
    static const QRegularExpression column(QStringLiteral("\\bu_[a-z_]+\\b"), option);
    for (auto match = column.globalMatch(QString(select).remove(alias)); match.hasNext();) {
        const QString name = match.next().captured(0).toLower();
        if (!known.contains(name)) return QStringLiteral("it reads %1, which %2 does not keep").arg(name, QLatin1String(layout.Name));
    }
    static const QRegularExpression date(QStringLiteral("\\bu_date\\s*(=|between\\b)"), option);
    if (!date.match(select).hasMatch()) return QStringLiteral("it does not restrict u_date");

    const TDirections directions = DirectionsOf(select);
    const std::vector<std::string> kept = KeptDirections(layout);
    if (!directions.Restricted) return kept.empty() ? QString() : QStringLiteral("it does not restrict u_dir");
    if (!directions.Listed) return QStringLiteral("its u_dir condition is not a list of equalities");
    if (kept.empty()) return {};
    for (const std::string& wanted : directions.Values) {
        if (std::find(kept.begin(), kept.end(), wanted) == kept.end())
            return QStringLiteral("%1 does not keep u_dir '%2'").arg(QLatin1String(layout.Name), QString::fromStdString(wanted));
    }
    return {};
}

// The span rows that answer the directions: those of the mode ('out' or 'in'), summed with
// 'inout', for a view of one mode, which hold one row per key instead of two; else none, and the
// rows of each direction are read.
std::string SpanModeOf(const TDirections& directions)
{
    if (!directions.Listed) return {};
    if (directions.Values == std::set<std::string>{"out", "inout"}) return "out";
    if (directions.Values == std::set<std::string>{"in", "inout"}) return "in";
    return {};
}

QString Quoted(const std::string& text)
{
    return QLatin1Char('\'') + QString::fromStdString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The sums' rows with spans: the spans from the span table, the days around them from the daily
// table, each stretch of days a select of its own so that each reads one range of the key. A
// stretch that holds no day (a span starting on the range's first day or ending on its last) is
// left out; a mode's rows are picked by their u_dir as well, so that a single span is read by its
// whole key.
QStringList RowsWithSpans(const TSummaryLayout& layout, const TSummarySpans& spans, const std::string& mode, const QString& notListed)
{
    const QString keys = QString::fromLatin1(layout.Keys);
    const QString rows = mode.empty() ? QStringLiteral("u_with_inout = 0")
                                      : QStringLiteral("u_with_inout = 1 and u_dir = %1").arg(Quoted(mode));
    QStringList picked;
    for (const TSummarySpan& span : spans.Spans)
        picked << QStringLiteral("(u_date = %1 and u_last = %2 and %3)").arg(Quoted(span.First), Quoted(span.Last), rows);
    QStringList arms{QStringLiteral("select u_date, u_dir, %1, u_sendlen, u_sendpacket from %2 where %3")
                         .arg(keys, QString::fromStdString(SpanTableOf(layout)), picked.join(QStringLiteral(" or ")))};
    const auto days = [&](const QString& from, const QString& to) {
        arms << QStringLiteral("select u_date, u_dir, %1, u_sendlen, u_sendpacket from %2 where %3 and %4%5")
                    .arg(keys, QLatin1String(layout.Name), from, to, notListed);
    };
    if (spans.First < spans.Spans.front().First)
        days(QStringLiteral("u_date >= ") + Quoted(spans.First), QStringLiteral("u_date < ") + Quoted(spans.Spans.front().First));
    for (std::size_t i = 1; i < spans.Spans.size(); ++i)
        days(QStringLiteral("u_date > ") + Quoted(spans.Spans[i - 1].Last), QStringLiteral("u_date < ") + Quoted(spans.Spans[i].First));
    if (spans.Spans.back().Last < spans.Last)
        days(QStringLiteral("u_date > ") + Quoted(spans.Spans.back().Last), QStringLiteral("u_date <= ") + Quoted(spans.Last));
    return arms;
}

} // namespace

std::optional<std::pair<QString, QString>> SummaryDateParameters(const QString& statement)
{
    static const QRegularExpression source(QStringLiteral("\\bfrom\\s+(ov_traffic)\\b"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = source.match(statement);
    if (!match.hasMatch()) return std::nullopt;
    const TScope scope = ScopeAround(statement, static_cast<int>(match.capturedStart(1)));
    const QString select = statement.mid(scope.Begin, scope.End - scope.Begin);
    static const QRegularExpression date(QStringLiteral("\\bu_date\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression range(
        QStringLiteral("\\bu_date\\s+between\\s+(:[a-z0-9_]+)\\s+and\\s+(:[a-z0-9_]+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = range.match(select);
    if (select.count(date) != 1 || !found.hasMatch()) return std::nullopt;
    return std::make_pair(found.captured(1), found.captured(2));
}

TSummaryRewrite ReadThroughSummary(const QString& statement, TSummaryTable table, const TSqlDialect& dialect, const TSummaryReading& reading)
{
    static const QRegularExpression source(QStringLiteral("\\bfrom\\s+(ov_traffic)\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyRead(QStringLiteral("\\bov_traffic\\b"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = source.match(statement);
    if (!match.hasMatch() || statement.count(anyRead) != 1) return {std::nullopt, QStringLiteral("it does not read ov_traffic once")};

    const TSummaryLayout& layout = SummaryLayout(table);
    const TScope scope = ScopeAround(statement, static_cast<int>(match.capturedStart(1)));
    const QString select = statement.mid(scope.Begin, scope.End - scope.Begin);
    const QString refusal = RefusalOf(select, layout);
    if (!refusal.isEmpty()) return {std::nullopt, refusal};
    const TSummarySpans* spans = reading.Spans;
    const bool withSpans = spans != nullptr && !spans->Spans.empty() && layout.Spans && SummaryDateParameters(statement);

    const QString keys = QString::fromLatin1(layout.Keys);
    QString stale = keys;
    stale.replace(QRegularExpression(QStringLiteral("\\bu_")), QStringLiteral("t.u_"));
    // The view's own conditions reach every arm (SQLite pushes them into a UNION ALL), so the
    // sums are read by their key; a single arm is flattened into the view, which then groups in
    // the key's order where the key allows. Past the watermark, "+u_date" keeps the date index
    // out of play: those rows are found by rowid, a few minutes' worth at most. The listed days
    // drive the last arm (CROSS JOIN keeps them the outer loop), each read through the date index.
    const QString notListed = QStringLiteral("u_date not in (select u_date from %1)").arg(QLatin1String(kSummaryStaleTable));
    const QString andNotListed = reading.ListedDays ? QStringLiteral(" and ") + notListed : QString();
    QStringList arms = withSpans ? RowsWithSpans(layout, *spans, SpanModeOf(DirectionsOf(select)), andNotListed)
                                 : QStringList{QStringLiteral("select u_date, u_dir, %1, u_sendlen, u_sendpacket from %2%3")
                                                   .arg(keys, QLatin1String(layout.Name),
                                                        reading.ListedDays ? QStringLiteral(" where ") + notListed : QString())};
    if (reading.RowsPast)
        arms << QStringLiteral("select %3, u_dir, %1, u_sendlen, u_sendpacket from ov_traffic where %4 > (select u_covered from %2)")
                    .arg(keys, QLatin1String(kSummaryStateTable), QString::fromStdString(dialect.WithoutIndex("u_date")),
                         QLatin1String(dialect.RowId()));
    if (reading.ListedDays)
        arms << QStringLiteral("select t.u_date, t.u_dir, %2, t.u_sendlen, t.u_sendpacket from %1 as s %4 ov_traffic as t "
                               "on t.u_date = s.u_date where t.%5 <= (select u_covered from %3)")
                    .arg(QLatin1String(kSummaryStaleTable), stale, QLatin1String(kSummaryStateTable),
                         QLatin1String(dialect.OuterLoopJoin()), QLatin1String(dialect.RowId()));
    // A derived table needs a name on PostgreSQL: ov_traffic's own, where the statement gives none.
    static const QRegularExpression named(QStringLiteral("^\\s+(as\\s+)?(?!(where|group|order|limit|union)\\b)[a-z_]+"),
                                          QRegularExpression::CaseInsensitiveOption);
    const bool aliased = !dialect.DerivedTablesNamed() || named.match(statement.mid(match.capturedEnd(1))).hasMatch();
    QString rewritten = statement;
    rewritten.replace(match.capturedStart(1), match.capturedLength(1),
                      QLatin1Char('(') + arms.join(QStringLiteral(" union all ")) + QLatin1Char(')') +
                          (aliased ? QString() : QStringLiteral(" as ov_traffic")));
    return {rewritten, {}};
}

