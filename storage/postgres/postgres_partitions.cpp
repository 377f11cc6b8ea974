// ov_traffic on PostgreSQL as one partition per calendar month and a default one: the months made, the purge by whole months.
//
// Why months: the purge of the days older than logday would otherwise be one DELETE over the
// whole table, which writes every deleted row's death into the table and its indexes and leaves
// it to VACUUM. A month wholly past the cutoff is emptied instead (TRUNCATE locks that partition
// alone; the flushes write into the current month's), and dropped after the purge committed. The
// default partition catches what no month takes (a date of a month nobody made yet, a text that
// is not a date), so no insert ever fails for want of a partition.
//
// Locks: TRUNCATE waits for the readers of that month and holds off new ones until the purge
// commits; ATTACH PARTITION takes the parent in SHARE UPDATE EXCLUSIVE, which no flush and no
// reader conflicts with, and the default partition alone in ACCESS EXCLUSIVE while it checks that
// no row there belongs to the new month; DROP takes the whole table, so it runs after the purge
// in a moment of its own and gives up quickly. A flush meanwhile waits; no reader is cancelled.
#include "storage/postgres/postgres_partitions.h"

#include "storage/postgres/postgres_libpq.h"
#include "storage/postgres/postgres_summaries.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

using namespace postgres;

namespace {

constexpr const char* kColumns =
    "u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, u_recpacket, u_firsttime, "
    "u_lasttime, u_inside, u_lmac, u_rhost, u_dir, u_rowid";

// A partition of ov_traffic as the catalog has it.
struct TPartition {
    std::string Name;      // as a statement names it (quoted, with its schema where needed)
    std::string Bound;     // "FOR VALUES FROM ('2026/11/01') TO ('2026/12/01')", "DEFAULT", ...
    bool Default = false;
    std::optional<std::string> Lower;   // a range's quoted bounds; none for MINVALUE or anything else
    std::optional<std::string> Upper;
    bool MayTruncate = false;
    bool Owned = false;   // the role owns it (or is a member of its owner), so may drop it
};

// The single quoted text of "('...')" at the start of text; none for MINVALUE, MAXVALUE or more columns.
std::optional<std::string> QuotedValue(std::string_view text)
{
    if (!text.starts_with("('")) return std::nullopt;
    std::string value;
    for (std::size_t i = 2; i < text.size(); ++i) {
        if (text[i] != '\'') {
            value += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\'') {
            value += '\'';
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == ')') return value;
        return std::nullopt;
    }
    return std::nullopt;
}

void ReadBounds(TPartition& partition)
{
    const std::string_view bound = partition.Bound;
    partition.Default = bound == "DEFAULT";
    constexpr std::string_view kFrom = "FOR VALUES FROM ";
    const std::size_t to = bound.find(") TO ");
    if (!bound.starts_with(kFrom) || to == std::string_view::npos) return;
    partition.Lower = QuotedValue(bound.substr(kFrom.size(), to + 1 - kFrom.size()));
    partition.Upper = QuotedValue(bound.substr(to + 5));
}

std::optional<std::vector<TPartition>> Partitions(PGconn* connection, std::string& error)
{
    const TResult result = Run(connection,
                               "select cast(cast(c.oid as regclass) as text), pg_get_expr(c.relpartbound, c.oid), "
                               "has_table_privilege(c.oid, 'TRUNCATE'), pg_has_role(c.relowner, 'USAGE') from pg_inherits as i "
                               "join pg_class as c on c.oid = i.inhrelid where i.inhparent = to_regclass('ov_traffic') order by 2",
                               error);
    if (!result) return std::nullopt;
    std::vector<TPartition> partitions;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        TPartition& partition = partitions.emplace_back();
        partition.Name = Text(result, row, 0);
        partition.Bound = Text(result, row, 1);
        partition.MayTruncate = Text(result, row, 2) == "t";
        partition.Owned = Text(result, row, 3) == "t";
        ReadBounds(partition);
    }
    return partitions;
}

int Digits(std::string_view text)
{
    int value = -1;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size() ? value : -1;
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// The rows of the days before `before`, as the purge counted them.
int64_t RowsBefore(std::span<const std::pair<std::string, int64_t>> rowsPerDay, const std::string& before)
{
    int64_t rows = 0;
    for (const auto& [day, count] : rowsPerDay)
        if (day < before) rows += count;
    return rows;
}

bool SetLockWait(PGconn* connection, int64_t milliseconds, std::string& error)
{
    return Execute(connection, ("set local lock_timeout = " + std::to_string(std::max<int64_t>(milliseconds, 1))).c_str(), error);
}

} // namespace

std::optional<TTrafficMonth> MonthOfDate(std::string_view date)
{
    if (date.size() != 10 || date[4] != '/' || date[7] != '/') return std::nullopt;
    const int year = Digits(date.substr(0, 4));
    const int month = Digits(date.substr(5, 2));
    if (year < 0 || month < 1 || month > 12 || Digits(date.substr(8, 2)) < 0) return std::nullopt;
    return TTrafficMonth{year, month};
}

TTrafficMonth NextMonth(TTrafficMonth month)
{
    return month.Month == 12 ? TTrafficMonth{month.Year + 1, 1} : TTrafficMonth{month.Year, month.Month + 1};
}

std::string PartitionName(TTrafficMonth month)
{
    char name[32];
    std::snprintf(name, sizeof name, "ov_traffic_%04d_%02d", month.Year, month.Month);
    return name;
}

std::string MonthStart(TTrafficMonth month)
{
    char date[16];
    std::snprintf(date, sizeof date, "%04d/%02d/01", month.Year, month.Month);
    return date;
}

std::vector<std::string> TrafficSequenceStatements()
{
    return {"create sequence if not exists ov_traffic_u_rowid_seq as bigint"};
}

std::vector<std::string> TrafficPartitionStatements()
{
    return {"alter sequence ov_traffic_u_rowid_seq owned by ov_traffic.u_rowid",
            "create table ov_traffic_default partition of ov_traffic default"};
}

std::optional<bool> PostgresTrafficIsPartitioned(PGconn* connection, std::string& error)
{
    const TResult result = Run(connection,
                               "select count(*) from pg_partitioned_table as p join pg_attribute as a on a.attrelid = p.partrelid "
                               "and a.attnum = p.partattrs[0] where p.partrelid = to_regclass('ov_traffic') and p.partstrat = 'r' "
                               "and p.partnatts = 1 and a.attname = 'u_date'",
                               error);
    if (!result) return std::nullopt;
    return Text(result, 0, 0) != "0";
}

std::optional<std::vector<TTrafficMonth>> PostgresTrafficMonths(PGconn* connection, std::string& error)
{
    const std::optional<std::vector<TPartition>> partitions = Partitions(connection, error);
    if (!partitions) return std::nullopt;
    std::vector<TTrafficMonth> months;
    for (const TPartition& partition : *partitions) {
        if (!partition.Lower) continue;
        const std::optional<TTrafficMonth> month = MonthOfDate(*partition.Lower);
        if (month && partition.Upper == MonthStart(NextMonth(*month))) months.push_back(*month);
    }
    return months;
}

bool EnsurePostgresDefaultPartition(PGconn* connection, std::string& error)
{
    const auto present = [&]() -> std::optional<bool> {
        const std::optional<std::vector<TPartition>> partitions = Partitions(connection, error);
        if (!partitions) return std::nullopt;
        return std::any_of(partitions->begin(), partitions->end(), [](const TPartition& partition) { return partition.Default; });
    };
    const std::optional<bool> there = present();
    if (!there || *there) return there.has_value();
    return InTransaction(connection, error, [&] {
        if (!Execute(connection, "select pg_advisory_xact_lock($1)", error, {std::to_string(kPostgresSchemaLock)})) return false;
        const std::optional<bool> made = present();
        return made && (*made || Execute(connection, "create table ov_traffic_default partition of ov_traffic default", error));
    });
}

std::optional<bool> EnsurePostgresMonth(PGconn* connection, TTrafficMonth month, int64_t lockWaitMilliseconds, std::string& error)
{
    const std::string name = PartitionName(month);
    const std::string lower = MonthStart(month);
    const std::string upper = MonthStart(NextMonth(month));
    bool made = false;
    const bool done = InTransaction(connection, error, [&] {
        if (!SetLockWait(connection, lockWaitMilliseconds, error) ||
            !Execute(connection, "select pg_advisory_xact_lock($1)", error, {std::to_string(kPostgresSchemaLock)}))
            return false;
        const std::optional<std::vector<TPartition>> partitions = Partitions(connection, error);
        if (!partitions) return false;
        // Made by another collector meanwhile, or a partition made by hand that takes these dates.
        const auto covers = [&](const TPartition& partition) {
            return partition.Lower && partition.Upper && *partition.Lower < upper && lower < *partition.Upper;
        };
        if (std::any_of(partitions->begin(), partitions->end(), covers)) return true;
        const auto fallback = std::find_if(partitions->begin(), partitions->end(), [](const TPartition& p) { return p.Default; });
        // Made apart and attached, rather than made as a partition at once, which would lock
        // ov_traffic whole: attaching lets the flushes and readers go on.
        if (!Execute(connection, ("create table " + name + " (like ov_traffic including defaults)").c_str(), error)) return false;
        if (fallback != partitions->end()) {
            const std::string move = "with moved as (delete from " + fallback->Name + " where u_date >= $1 and u_date < $2 returning " +
                                     kColumns + ") insert into " + name + " (" + kColumns + ") select " + kColumns + " from moved";
            if (!Execute(connection, move.c_str(), error, {lower, upper})) return false;
        }
        const std::string attach =
            "alter table ov_traffic attach partition " + name + " for values from (" + Quoted(lower) + ") to (" + Quoted(upper) + ")";
        if (!Execute(connection, attach.c_str(), error)) return false;
        made = true;
        return true;
    });
    if (!done) return std::nullopt;
    return made;
}

std::optional<int64_t> DeletePartitionedTraffic(PGconn* connection, const std::string& cutoff,
                                                std::span<const std::pair<std::string, int64_t>> rowsPerDay,
                                                int64_t lockWaitMilliseconds, std::vector<std::string>& emptied, std::string& error)
{
    const std::optional<std::vector<TPartition>> partitions = Partitions(connection, error);
    if (!partitions) return std::nullopt;
    // The months at or before the cutoff: every date they take is below their upper bound.
    std::vector<const TPartition*> whole;
    std::string below;   // every row under this date is in an emptied partition or the default one
    for (const TPartition& partition : *partitions) {
        if (partition.Default || !partition.Upper || *partition.Upper > cutoff || !partition.MayTruncate) continue;
        whole.push_back(&partition);
        below = std::max(below, *partition.Upper);
    }
    // The rows under `below` must all be in the emptied partitions or the default one; a
    // partition that starts lower and stays (one the role may not empty, bounds of another
    // shape) leaves the purge to delete row by row.
    const bool byMonths = !whole.empty() && std::all_of(partitions->begin(), partitions->end(), [&](const TPartition& partition) {
        return partition.Default || std::find(whole.begin(), whole.end(), &partition) != whole.end() ||
               (partition.Lower && *partition.Lower >= below);
    });
    if (!byMonths) {
        const TResult deleted = Run(connection, "delete from ov_traffic where u_date <= $1", error, {cutoff});
        if (!deleted) return std::nullopt;
        return Number(PQcmdTuples(deleted.get()));
    }
    // The months to empty are locked first, waiting only a moment for their readers: meanwhile
    // flushes wait for the purge (its hold on the summaries' state), and every new reader waits
    // behind the lock asked for. A month still read after that leaves the purge to the next time.
    std::string truncated;
    for (const TPartition* partition : whole) {
        // One emptied by an earlier purge but not dropped yet is not locked again.
        const TResult any = Run(connection, ("select exists (select 1 from " + partition->Name + ")").c_str(), error);
        if (!any) return std::nullopt;
        if (Text(any, 0, 0) == "t") truncated += (truncated.empty() ? "" : ", ") + partition->Name;
        if (partition->Owned) emptied.push_back(partition->Name);
    }
    if (!truncated.empty()) {
        const TResult wait = Run(connection, "select current_setting('lock_timeout')", error);
        if (!wait || !SetLockWait(connection, lockWaitMilliseconds, error) ||
            !Execute(connection, ("lock table " + truncated + " in access exclusive mode").c_str(), error) ||
            !Execute(connection, "select set_config('lock_timeout', $1, true)", error, {Text(wait, 0, 0)}))
            return std::nullopt;
    }
    const TResult inMonths = Run(connection, "delete from ov_traffic where u_date >= $1 and u_date <= $2", error, {below, cutoff});
    if (!inMonths) return std::nullopt;
    for (const TPartition& partition : *partitions)
        if (partition.Default && !Execute(connection, ("delete from " + partition.Name + " where u_date < $1").c_str(), error, {below}))
            return std::nullopt;
    // What lay under `below` (the emptied months, the default partition's old rows) as counted.
    const int64_t removed = Number(PQcmdTuples(inMonths.get())) + RowsBefore(rowsPerDay, below);
    if (!truncated.empty() && !Execute(connection, ("truncate " + truncated).c_str(), error)) return std::nullopt;
    return removed;
}

void DropEmptiedPartitions(PGconn* connection, std::span<const std::string> names, int64_t lockWaitMilliseconds)
{
    for (const std::string& name : names) {
        std::string error;
        InTransaction(connection, error, [&] {
            if (!SetLockWait(connection, lockWaitMilliseconds, error)) return false;
            // Rows of an old date may have come in since (another writer); the next purge empties it again.
            if (!Execute(connection, ("lock table " + name + " in access exclusive mode").c_str(), error)) return false;
            const TResult any = Run(connection, ("select exists (select 1 from " + name + ")").c_str(), error);
            if (!any || Text(any, 0, 0) == "t") return false;
            return Execute(connection, ("drop table " + name).c_str(), error);
        });
    }
}
