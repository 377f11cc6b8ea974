// Daily sums of ov_traffic: their tables, the statements that fill and trim them, and how a view reads them.
//
// The sums trail ov_traffic by a watermark, a rowid kept in ov_sum_state: the tables hold exactly
// the rows up to it, and a view adds the few rows past it from ov_traffic in the same statement,
// so what it shows is exact at every moment. They are filled by the collector's maintenance
// worker in short transactions of their own rather than in each flush or by triggers: in a
// minute of office traffic most rows start a group of their own in the per-user shapes, so
// keeping the sums inside the flush (or per row by triggers) cost two to five times the flush
// itself, while the catch-up costs the flush nothing and also covers rows that a writer knowing
// nothing of the sums appends. The purge trims the sums with the rows, in its transaction.
//
// A rowid is the row's place only until the table is rewritten (VACUUM renumbers the rows of a
// table without an INTEGER PRIMARY KEY, as ov_traffic is, unless an index pins them; the date
// index does, but a file may lose it), so the watermark stands on an
// existing row and keeps that row's fingerprint: when the row at the watermark is no longer the
// same, the sums are dropped and built again.
#include "common/traffic_summaries.h"

#include <QRegularExpression>

#include <stdexcept>

namespace {

// The declared types of the key columns, those of ov_traffic, so that a value groups the same
// way in a summary as in ov_traffic.
QString DeclaredType(const QString& column)
{
    if (column == QLatin1String("u_date")) return QStringLiteral("varchar(10)");
    if (column == QLatin1String("u_dir")) return QStringLiteral("varchar(5)");
    if (column == QLatin1String("u_type") || column == QLatin1String("u_service")) return QStringLiteral("varchar(5)");
    return QStringLiteral("varchar(17)");
}

QStringList KeysOf(const TSummaryLayout& layout)
{
    QStringList keys = QString::fromLatin1(layout.Keys).split(QLatin1Char(','));
    for (QString& key : keys) key = key.trimmed();
    return keys;
}

// Every key column in key order: the user's two columns first for the per-user tables (their
// pages look one user up), else the day first (the rankings read whole days).
QStringList PrimaryKeyOf(const TSummaryLayout& layout)
{
    const QStringList keys = KeysOf(layout);
    if (!layout.UserFirst) return QStringList{QStringLiteral("u_date"), QStringLiteral("u_dir")} + keys;
    return keys.mid(0, 2) + QStringList{QStringLiteral("u_date"), QStringLiteral("u_dir")} + keys.mid(2);
}

// Grouping columns as the views see them: day, direction, then the keys.
QString GroupColumns(const TSummaryLayout& layout)
{
    return QStringLiteral("u_date, u_dir, ") + QString::fromLatin1(layout.Keys);
}

} // namespace

const TSummaryLayout& SummaryLayout(TSummaryTable table)
{
    for (const TSummaryLayout& layout : kSummaryLayouts)
        if (layout.Table == table) return layout;
    throw std::logic_error("unknown summary table");
}

QStringList SummaryCreateStatements()
{
    QStringList statements;
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        QStringList columns;
        for (const QString& column : PrimaryKeyOf(layout)) columns << column + QLatin1Char(' ') + DeclaredType(column);
        columns << QStringLiteral("u_sendlen bigint") << QStringLiteral("u_sendpacket bigint");
        // WITHOUT ROWID: the rows live in key order, so a range of days or one user's rows are
        // read in one sweep.
        statements << QStringLiteral("create table %1 (%2, primary key (%3)) without rowid")
                          .arg(QLatin1String(layout.Name), columns.join(QStringLiteral(", ")),
                               PrimaryKeyOf(layout).join(QStringLiteral(", ")));
        // The purge deletes by day; the per-user tables need an index for it.
        if (layout.UserFirst)
            statements << QStringLiteral("create index %1_date on %1 (u_date)").arg(QLatin1String(layout.Name));
    }
    statements << QStringLiteral("create table %1 (u_version integer not null, u_covered integer not null, "
                                 "u_fingerprint text not null)")
                      .arg(QLatin1String(kSummaryStateTable));
    statements << QStringLiteral("insert into %1 values (%2, 0, '')").arg(QLatin1String(kSummaryStateTable)).arg(kSummaryVersion);
    return statements;
}

QStringList SummaryDropStatements()
{
    QStringList statements;
    for (const TSummaryLayout& layout : kSummaryLayouts)
        statements << QStringLiteral("drop table if exists %1").arg(QLatin1String(layout.Name));
    statements << QStringLiteral("drop table if exists %1").arg(QLatin1String(kSummaryStateTable));
    return statements;
}

QString SummaryAddStatement(const TSummaryLayout& layout)
{
    const QString directions = *layout.Directions == '\0'
                                   ? QString()
                                   : QStringLiteral(" and u_dir in (%1)").arg(QLatin1String(layout.Directions));
    // A sum over nothing but nulls is null, as sum() makes it; a null on either side of the
    // addition leaves the other side.
    return QStringLiteral("insert into %1 (%2, u_sendlen, u_sendpacket) select %2, sum(u_sendlen), sum(u_sendpacket) "
                          "from ov_traffic where rowid > :from and rowid <= :to%3 group by %2 "
                          "on conflict (%4) do update set "
                          "u_sendlen = coalesce(u_sendlen + excluded.u_sendlen, u_sendlen, excluded.u_sendlen), "
                          "u_sendpacket = coalesce(u_sendpacket + excluded.u_sendpacket, u_sendpacket, excluded.u_sendpacket)")
        .arg(QLatin1String(layout.Name), GroupColumns(layout), directions, PrimaryKeyOf(layout).join(QStringLiteral(", ")));
}

QString SummaryDeleteStatement(const TSummaryLayout& layout)
{
    return QStringLiteral("delete from %1 where u_date <= :date1").arg(QLatin1String(layout.Name));
}

QString RowFingerprintExpression()
{
    static const char* const kColumns[] = {"u_date",    "u_localip",   "u_remoteip", "u_type",   "u_service",
                                           "u_sendlen", "u_sendpacket", "u_reclen",   "u_recpacket", "u_firsttime",
                                           "u_lasttime", "u_inside",    "u_lmac",     "u_rhost",  "u_dir"};
    QStringList parts;
    for (const char* column : kColumns) parts << QStringLiteral("quote(%1)").arg(QLatin1String(column));
    return parts.join(QStringLiteral("||','||"));
}

std::optional<QString> ReadThroughSummary(const QString& statement, TSummaryTable table)
{
    static const QRegularExpression source(QStringLiteral("\\bfrom\\s+(ov_traffic)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyRead(QStringLiteral("\\bov_traffic\\b"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = source.match(statement);
    if (!match.hasMatch() || statement.count(anyRead) != 1) return std::nullopt;

    const TSummaryLayout& layout = SummaryLayout(table);
    const QString keys = QString::fromLatin1(layout.Keys);
    // The view's own conditions reach both arms (SQLite pushes them into a UNION ALL), so the
    // summary arm is read by its key. In the other arm "+u_date" keeps the date index out of
    // play: the rows past the watermark are found by rowid, a few minutes' worth at most.
    const QString rows =
        QStringLiteral("(select u_date, u_dir, %1, u_sendlen, u_sendpacket from %2 union all "
                       "select +u_date, u_dir, %1, u_sendlen, u_sendpacket from ov_traffic "
                       "where rowid > (select u_covered from %3))")
            .arg(keys, QLatin1String(layout.Name), QLatin1String(kSummaryStateTable));
    QString rewritten = statement;
    rewritten.replace(match.capturedStart(1), match.capturedLength(1), rows);
    return rewritten;
}
