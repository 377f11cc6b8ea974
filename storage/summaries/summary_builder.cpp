// Sums ov_traffic rows into every summary table's groups in memory, then writes the groups in key order.
#include "storage/summaries/summary_builder.h"

#include "storage/sql/sql_dialect.h"
#include "storage/summaries/summary_spans.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>

namespace {

constexpr int kKeyColumns = 9;   // the text columns before the two sums
constexpr int kSendLenColumn = 9;
constexpr int kSendPacketColumn = 10;
// Groups to a statement when they are written: one statement for many rows costs a fraction of
// a statement per row, and on a server one round trip instead of many.
constexpr std::size_t kChunkGroups = 64;

int ReadColumnIndex(const std::string& column)
{
    static const char* const kNames[] = {"u_date", "u_dir", "u_localip", "u_lmac", "u_remoteip", "u_rhost", "u_type", "u_service", "u_hour"};
    for (int i = 0; i < kKeyColumns; ++i)
        if (column == kNames[i]) return i;
    throw std::logic_error("unknown summary key column " + column);
}

std::size_t HashOf(const TGroupKey& key)
{
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t part : key) hash = (hash ^ part) * 1099511628211ull;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
}

void BindSum(TSqlStatement& statement, int parameter, const TSum& sum)
{
    if (sum.Present)
        statement.BindInt(parameter, sum.Value);
    else
        statement.BindNull(parameter);
}

std::string InsertStatement(const TSummaryLayout& layout, std::size_t rows)
{
    const std::vector<std::string> columns = GroupColumnsOf(layout);
    std::string row = "(?";
    for (std::size_t i = 1; i < columns.size() + 2; ++i) row += ", ?";
    row += ")";
    std::string statement = std::string("insert into ") + layout.Name + " (" + Join(columns) + ", u_sendlen, u_sendpacket) values " + row;
    for (std::size_t i = 1; i < rows; ++i) statement += ", " + row;
    return statement;
}

} // namespace

const std::string& SummaryReadColumns()
{
    static const std::string columns = "u_date, u_dir, u_localip, u_lmac, u_remoteip, u_rhost, u_type, u_service, " +
                                       KeySourcesOf(SummaryLayout(TSummaryTable::Hour)) + ", u_sendlen, u_sendpacket";
    return columns;
}

std::string SummaryUpsert(const TSqlDialect& dialect, const std::string& table, const std::vector<std::string>& columns,
                          const std::string& key, std::size_t rows)
{
    std::string row = "(?";
    for (std::size_t i = 1; i < columns.size() + 2; ++i) row += ", ?";
    row += ")";
    std::string values = row;
    for (std::size_t i = 1; i < rows; ++i) values += ", " + row;
    const auto add = [&](const char* column) {
        const std::string mine = table + "." + column, theirs = std::string("excluded.") + column;
        return std::string(column) + " = coalesce(" + mine + " + " + theirs + ", " + mine + ", " + theirs + ")";
    };
    return "insert into " + table + " (" + Join(columns) + ", u_sendlen, u_sendpacket) values " + values + " on conflict (" + key +
           ") do update set " + add("u_sendlen") + ", " + add("u_sendpacket") + " where " +
           dialect.SumFits(table + ".u_sendlen", "excluded.u_sendlen") + " and " +
           dialect.SumFits(table + ".u_sendpacket", "excluded.u_sendpacket");
}

// ---- The pool and the groups -------------------------------------------------------------------

uint32_t TTextPool::Id(std::string_view text)
{
    const auto found = ids_.find(text);
    if (found != ids_.end()) return found->second;
    const auto [inserted, ignored] = ids_.emplace(std::string(text), static_cast<uint32_t>(texts_.size() + 1));
    texts_.push_back(&inserted->first);
    return inserted->second;
}

uint32_t TTextPool::Find(std::string_view text) const
{
    const auto found = ids_.find(text);
    return found == ids_.end() ? 0 : found->second;
}

std::vector<uint32_t> TTextPool::Ranks() const
{
    std::vector<uint32_t> order(texts_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return *texts_[a] < *texts_[b]; });
    std::vector<uint32_t> ranks(texts_.size() + 1, 0);
    for (uint32_t place = 0; place < order.size(); ++place) ranks[order[place] + 1] = place;
    return ranks;
}

std::size_t TGroupTable::Slot(const std::vector<TEntry>& entries, const TGroupKey& key)
{
    const std::size_t mask = entries.size() - 1;
    for (std::size_t index = HashOf(key) & mask;; index = (index + 1) & mask)
        if (entries[index].first[0] == 0 || entries[index].first == key) return index;
}

TSums& TGroupTable::operator[](const TGroupKey& key)
{
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    TEntry& slot = slots_[Slot(slots_, key)];
    if (slot.first[0] == 0) {
        slot.first = key;
        ++size_;
    }
    return slot.second;
}

const TSums* TGroupTable::Find(const TGroupKey& key) const
{
    if (slots_.empty()) return nullptr;
    const TEntry& slot = slots_[Slot(slots_, key)];
    return slot.first[0] == 0 ? nullptr : &slot.second;
}

void TGroupTable::Grow()
{
    std::vector<TEntry> larger(std::max<std::size_t>(slots_.size() * 2, 1024));
    for (const TEntry& slot : slots_)
        if (slot.first[0] != 0) larger[Slot(larger, slot.first)] = slot;
    slots_.swap(larger);
}

// ---- Summing -------------------------------------------------------------------------------------

TSummaryBuilder::TSummaryBuilder()
{
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        TTableGroups table;
        table.Layout = &layout;
        for (const std::string& column : GroupColumnsOf(layout)) table.Columns.push_back(ReadColumnIndex(column));
        table.Directions = KeptDirections(layout);
        tables_.push_back(std::move(table));
    }
}

std::optional<int64_t> TSummaryBuilder::AddRows(TSqlStatement& rows, std::string& error)
{
    int64_t count = 0;
    while (true) {
        const TSqlStep step = rows.Step(error);
        if (step == TSqlStep::Done) break;
        if (step == TSqlStep::Failed) return std::nullopt;
        ++count;
        AddRow(rows);
    }
    rows.Reset();
    return count;
}

std::optional<int64_t> TSummaryBuilder::AddRowsToDayEnd(TSqlStatement& rows, int64_t leastRows, int64_t& lastRowId, std::string& error)
{
    int64_t count = 0;
    std::string day;
    while (true) {
        const TSqlStep step = rows.Step(error);
        if (step == TSqlStep::Done) break;
        if (step == TSqlStep::Failed) return std::nullopt;
        const std::string_view date = rows.Text(0);
        if (count >= leastRows && date != day) break;
        if (date != day) day.assign(date);
        ++count;
        lastRowId = rows.Int(kSendPacketColumn + 1);
        AddRow(rows);
    }
    rows.Reset();
    return count;
}

uint32_t TSummaryBuilder::ColumnId(int column, std::string_view text)
{
    // The day and the direction repeat from row to row, so the last one is kept; the other
    // columns change too often for that to pay.
    if (column > 1) return pool_.Id(text);
    if (lastIds_[column] != 0 && lastTexts_[column] == text) return lastIds_[column];
    lastTexts_[column].assign(text);
    lastIds_[column] = pool_.Id(text);
    return lastIds_[column];
}

uint32_t TSummaryBuilder::TablesKeeping(uint32_t direction)
{
    if (keeping_.size() <= direction) keeping_.resize(direction + 1, ~0u);
    if (keeping_[direction] == ~0u) {
        uint32_t tables = 0;
        for (std::size_t i = 0; i < tables_.size(); ++i) {
            const std::vector<std::string>& kept = tables_[i].Directions;
            if (kept.empty() || std::find(kept.begin(), kept.end(), pool_.Text(direction)) != kept.end()) tables |= 1u << i;
        }
        keeping_[direction] = tables;
    }
    return keeping_[direction];
}

bool TSummaryBuilder::Skipped(uint32_t day)
{
    if (skipped_.empty()) return false;
    if (skipCache_.size() <= day) skipCache_.resize(day + 1, -1);
    if (skipCache_[day] < 0) skipCache_[day] = skipped_.contains(pool_.Text(day)) ? 1 : 0;
    return skipCache_[day] == 1;
}

void TSummaryBuilder::AddRow(const TSqlStatement& row)
{
    if (row.Type(0) != TSqlType::Text) return;   // a row without a text date is in no view
    std::array<uint32_t, kKeyColumns> ids{};
    ids[0] = ColumnId(0, row.Text(0));
    if (ids[0] != lastDay_) {
        lastDay_ = ids[0];
        days_.insert(pool_.Text(ids[0]));
    }
    if (Skipped(ids[0])) return;
    // Keys that are not text (a null) and sums that are not whole numbers are rows the sums
    // cannot hold: their day is read from ov_traffic, where the plain statement groups them.
    bool holdable = true;
    for (int column = 1; column < kKeyColumns && holdable; ++column) {
        holdable = row.Type(column) == TSqlType::Text;
        if (holdable) ids[static_cast<std::size_t>(column)] = ColumnId(column, row.Text(column));
    }
    for (int column : {kSendLenColumn, kSendPacketColumn})
        holdable = holdable && (row.Type(column) == TSqlType::Integer || row.Type(column) == TSqlType::Null);
    if (!holdable) {
        rawDays_.insert(pool_.Text(ids[0]));
        return;
    }
    const uint32_t keeping = TablesKeeping(ids[1]);
    const bool hasLength = row.Type(kSendLenColumn) == TSqlType::Integer;
    const bool hasPackets = row.Type(kSendPacketColumn) == TSqlType::Integer;
    const int64_t length = row.Int(kSendLenColumn), packets = row.Int(kSendPacketColumn);
    for (std::size_t index = 0; index < tables_.size(); ++index) {
        if ((keeping & (1u << index)) == 0) continue;
        TTableGroups& table = tables_[index];
        TGroupKey key{};
        for (std::size_t i = 0; i < table.Columns.size(); ++i) key[i] = ids[static_cast<std::size_t>(table.Columns[i])];
        TSums& sums = table.Groups[key];
        const bool lengthFits = !hasLength || sums.Length.Add(length);
        const bool packetsFit = !hasPackets || sums.Packets.Add(packets);
        if (!lengthFits || !packetsFit) rawDays_.insert(pool_.Text(ids[0]));
    }
}

// ---- Writing ---------------------------------------------------------------------------------------

bool TSummaryBuilder::Write(TSqlSession& session, std::string& error)
{
    const std::vector<uint32_t> ranks = pool_.Ranks();
    for (TTableGroups& table : tables_) {
        const std::vector<int> order = PrimaryKeyOrder(*table.Layout);
        std::vector<const TGroupTable::TEntry*> groups;
        groups.reserve(table.Groups.size());
        table.Groups.ForEach([&](const TGroupTable::TEntry& group) {
            if (!rawDays_.contains(pool_.Text(group.first[0]))) groups.push_back(&group);
        });
        std::sort(groups.begin(), groups.end(), [&](const auto* a, const auto* b) {
            for (int position : order) {
                const uint32_t left = ranks[a->first[static_cast<std::size_t>(position)]];
                const uint32_t right = ranks[b->first[static_cast<std::size_t>(position)]];
                if (left != right) return left < right;
            }
            return false;
        });
        if (!WriteGroups(session, *table.Layout, table.Columns.size(), groups, error)) return false;
    }
    if (!WriteSpans(session, error)) return false;
    for (TTableGroups& table : tables_) table.Groups.clear();
    return true;
}

// The groups also go into every summed week and month that holds their day, one upsert per
// row of the span: the month so far keeps up with the newest day at the cost of a step's
// groups rather than of summing the month again. A span holding a day the sums leave to
// ov_traffic (raw, or listed before the step) goes, as does one listed as too large, to be
// summed again once its days allow it.
bool TSummaryBuilder::WriteSpans(TSqlSession& session, std::string& error)
{
    std::set<std::string> unsummed = rawDays_;
    for (const std::string& day : days_)
        if (skipped_.contains(day)) unsummed.insert(day);
    if (!DropSpansHolding(session, unsummed, error)) return false;
    for (const TTableGroups& table : tables_) {
        const std::optional<std::vector<TListedSpan>> spans = SpansHolding(session, *table.Layout, days_, error);
        if (!spans) return false;
        for (const TListedSpan& span : *spans)
            if (!AddToSpan(session, table, span.Span, span.Ok, error)) return false;
    }
    return true;
}

// A span takes the groups of its days: each as a row of its direction, and as a row of each
// mode it belongs to ('out' or 'in', 'inout' to both), summed in memory first so that each row
// of the span is written once. A total that would leave 64 bits empties the span and lists it
// as too large, as summing it whole would have.
bool TSummaryBuilder::AddToSpan(TSqlSession& session, const TTableGroups& table, const TSummarySpan& span, bool ok, std::string& error)
{
    const TSummaryLayout& layout = *table.Layout;
    if (!ok) return DropSpans(session, {{span.First, span.Last}}, error, &layout);
    // A mode's name may be in no row of the step ('in' for rows all 'inout'): pooled here.
    const uint32_t out = pool_.Id("out"), in = pool_.Id("in"), inout = pool_.Id("inout");
    // The rows of the span: u_with_inout + 1 in the day's place, then the direction and the keys.
    TGroupTable rows;
    bool fits = true;
    const auto add = [&](const TGroupTable::TEntry& group, uint32_t withInout, uint32_t direction) {
        TGroupKey key = group.first;
        key[0] = withInout + 1;
        key[1] = direction;
        TSums& sums = rows[key];
        if (group.second.Length.Present) fits = sums.Length.Add(group.second.Length.Value) && fits;
        if (group.second.Packets.Present) fits = sums.Packets.Add(group.second.Packets.Value) && fits;
    };
    table.Groups.ForEach([&](const TGroupTable::TEntry& group) {
        const std::string& day = pool_.Text(group.first[0]);
        if (day < span.First || day > span.Last || rawDays_.contains(day)) return;
        const uint32_t direction = group.first[1];
        add(group, 0, direction);
        if (direction == out || direction == inout) add(group, 1, out);
        if (direction == in || direction == inout) add(group, 1, in);
    });
    const std::vector<std::string> key = SpanKeyOf(layout);
    const std::size_t width = table.Columns.size();
    const std::size_t perRow = width + 4;   // the span's two days and u_with_inout, the direction and keys, two sums
    std::vector<const TGroupTable::TEntry*> pending;
    std::unique_ptr<TSqlStatement> chunk, single;
    const auto flush = [&](std::size_t count) {
        std::unique_ptr<TSqlStatement>& statement = count == kChunkGroups ? chunk : single;
        if (!statement)
            statement = session.Prepare(SummaryUpsert(session.Dialect(), SpanTableOf(layout), key, SpanPrimaryKeyOf(layout), count), error);
        if (!statement) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const TGroupTable::TEntry& row = *pending[i];
            const int base = static_cast<int>(i * perRow);
            statement->BindText(base + 1, span.First);
            statement->BindText(base + 2, span.Last);
            statement->BindInt(base + 3, static_cast<int64_t>(row.first[0]) - 1);
            for (std::size_t column = 1; column < width; ++column)
                statement->BindText(base + static_cast<int>(column) + 3, pool_.Text(row.first[column]));
            BindSum(*statement, base + static_cast<int>(width) + 3, row.second.Length);
            BindSum(*statement, base + static_cast<int>(width) + 4, row.second.Packets);
        }
        if (!statement->Run(error)) return false;
        // The update's WHERE refuses a total past 64 bits: that row did not change.
        fits = fits && statement->Changed() == static_cast<int64_t>(count);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
        return true;
    };
    bool failed = false;
    rows.ForEach([&](const TGroupTable::TEntry& row) {
        if (failed || !fits) return;
        pending.push_back(&row);
        if (pending.size() == kChunkGroups) failed = !flush(kChunkGroups);
    });
    while (!failed && fits && !pending.empty()) failed = !flush(1);
    if (failed) return false;
    return fits || (DropSpans(session, {{span.First, span.Last}}, error, &layout) && ListSpan(session, span, layout, false, error));
}

// Groups of a day the table holds nothing of yet are new rows: they go in by plain inserts, which
// cost a third less than upserts. The others are added to what the table holds by upserts; a
// chunk of them in which a total would leave 64 bits marks the days of its groups raw (the sums
// of a raw day are never read, so those of its groups that did change do no harm).
bool TSummaryBuilder::WriteGroups(TSqlSession& session, const TSummaryLayout& layout, std::size_t width,
                                  const std::vector<const TGroupTable::TEntry*>& groups, std::string& error)
{
    std::map<uint32_t, bool> newDay;
    const std::unique_ptr<TSqlStatement> held =
        session.Prepare(std::string("select exists (select 1 from ") + layout.Name + " where u_date = ?1)", error);
    if (!held) return false;
    for (const auto* group : groups) {
        if (newDay.contains(group->first[0])) continue;
        held->BindText(1, pool_.Text(group->first[0]));
        if (held->Step(error) != TSqlStep::Row) return false;
        newDay[group->first[0]] = held->Int(0) == 0;
        held->Reset();
    }
    std::vector<const TGroupTable::TEntry*> inserts, upserts;
    for (const auto* group : groups) (newDay[group->first[0]] ? inserts : upserts).push_back(group);

    const std::vector<std::string> columns = GroupColumnsOf(layout);
    const std::string key = PrimaryKeyOf(layout);
    std::unique_ptr<TSqlStatement> insertChunk, insertOne, upsertChunk, upsertOne;
    const auto write = [&](const std::vector<const TGroupTable::TEntry*>& rows, bool upsert) {
        for (std::size_t next = 0; next < rows.size();) {
            const std::size_t count = rows.size() - next >= kChunkGroups ? kChunkGroups : 1;
            std::unique_ptr<TSqlStatement>& statement =
                upsert ? (count == 1 ? upsertOne : upsertChunk) : (count == 1 ? insertOne : insertChunk);
            if (!statement)
                statement = session.Prepare(upsert ? SummaryUpsert(session.Dialect(), layout.Name, columns, key, count)
                                                   : InsertStatement(layout, count),
                                            error);
            if (!statement) return false;
            for (std::size_t i = 0; i < count; ++i) Bind(*statement, i * (width + 2), width, *rows[next + i]);
            if (!statement->Run(error)) return false;
            if (upsert && statement->Changed() != static_cast<int64_t>(count))
                for (std::size_t i = 0; i < count; ++i) rawDays_.insert(pool_.Text(rows[next + i]->first[0]));
            next += count;
        }
        return true;
    };
    return write(inserts, false) && write(upserts, true);
}

void TSummaryBuilder::Bind(TSqlStatement& statement, std::size_t first, std::size_t width, const TGroupTable::TEntry& group) const
{
    for (std::size_t i = 0; i < width; ++i) statement.BindText(static_cast<int>(first + i + 1), pool_.Text(group.first[i]));
    BindSum(statement, static_cast<int>(first + width + 1), group.second.Length);
    BindSum(statement, static_cast<int>(first + width + 2), group.second.Packets);
}

// ---- Checking --------------------------------------------------------------------------------------

std::optional<bool> TSummaryBuilder::Matches(TSqlSession& session, const std::string& day, std::string& error) const
{
    if (rawDays_.contains(day)) return false;   // a day the sums cannot hold is to be listed
    const uint32_t dayId = pool_.Find(day);
    for (const TTableGroups& table : tables_) {
        const std::vector<std::string> columns = GroupColumnsOf(*table.Layout);
        const std::unique_ptr<TSqlStatement> stored = session.Prepare(
            "select " + Join(columns) + ", u_sendlen, u_sendpacket from " + table.Layout->Name + " where u_date = ?1", error);
        if (!stored) return std::nullopt;
        stored->BindText(1, day);
        std::size_t found = 0;
        const std::size_t width = columns.size();
        while (true) {
            const TSqlStep step = stored->Step(error);
            if (step == TSqlStep::Failed) return std::nullopt;
            if (step == TSqlStep::Done) break;
            TGroupKey key{};
            bool known = dayId != 0;
            for (std::size_t i = 0; i < width && known; ++i) {
                key[i] = stored->Type(static_cast<int>(i)) == TSqlType::Text ? pool_.Find(stored->Text(static_cast<int>(i))) : 0;
                known = key[i] != 0;
            }
            const TSums* sums = known ? table.Groups.Find(key) : nullptr;
            if (sums == nullptr) return false;
            const auto sumOf = [&](int column) {
                TSum sum;
                if (stored->Type(column) != TSqlType::Null) sum.Add(stored->Int(column));
                return sum;
            };
            if (!(sums->Length == sumOf(static_cast<int>(width))) || !(sums->Packets == sumOf(static_cast<int>(width) + 1)))
                return false;
            ++found;
        }
        std::size_t summed = 0;
        table.Groups.ForEach([&](const TGroupTable::TEntry& group) { summed += group.first[0] == dayId ? 1 : 0; });
        if (found != summed) return false;
    }
    return true;
}
