// Sums ov_traffic rows into every summary table's groups in memory, then writes the groups in key order.
#pragma once

#include "storage/sql/sql_session.h"
#include "storage/summaries/summary_layouts.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The columns the summing reads, in this order (the row id follows where a step asks for it); the
// hour as KeySourcesOf reads it from u_firsttime.
const std::string& SummaryReadColumns();

// Every text value of one pass, numbered from 1; the groups hold numbers instead of texts.
class TTextPool {
public:
    uint32_t Id(std::string_view text);
    // The id of a text already pooled, or 0.
    uint32_t Find(std::string_view text) const;
    const std::string& Text(uint32_t id) const { return *texts_[id - 1]; }
    std::size_t Size() const { return texts_.size(); }
    // The place of every text in byte order (memcmp, then length), by id: groups written in key
    // order go into the tables' b-trees one after the other.
    std::vector<uint32_t> Ranks() const;

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, uint32_t, THash, std::equal_to<>> ids_;
    std::vector<const std::string*> texts_;
};

// u_date, u_dir and up to four key columns, as pool ids in GroupColumnsOf order.
using TGroupKey = std::array<uint32_t, 6>;

// A sum as sum() makes it: null over nothing but nulls.
struct TSum {
    int64_t Value = 0;
    bool Present = false;
    // False when the total leaves 64 bits.
    bool Add(int64_t value)
    {
        if (!Present) {
            Present = true;
            Value = value;
            return true;
        }
        return !__builtin_add_overflow(Value, value, &Value);
    }
    bool operator==(const TSum&) const = default;
};

struct TSums {
    TSum Length;
    TSum Packets;
};

// The groups of one table: open addressing in one array, since a step looks a group up for every
// row of every table and a node per group made that the builder's largest cost. A key whose day
// is 0 marks a free slot (pool ids start at 1).
class TGroupTable {
public:
    using TEntry = std::pair<TGroupKey, TSums>;

    TSums& operator[](const TGroupKey& key);
    const TSums* Find(const TGroupKey& key) const;
    std::size_t size() const { return size_; }
    void clear()
    {
        slots_.clear();
        size_ = 0;
    }
    template <typename TVisit>
    void ForEach(TVisit&& visit) const
    {
        for (const TEntry& slot : slots_)
            if (slot.first[0] != 0) visit(slot);
    }

private:
    static std::size_t Slot(const std::vector<TEntry>& entries, const TGroupKey& key);
    void Grow();

    std::vector<TEntry> slots_;
    std::size_t size_ = 0;
};

struct TTableGroups {
    const TSummaryLayout* Layout = nullptr;
    std::vector<int> Columns;            // read columns of the group key, in GroupColumnsOf order
    std::vector<std::string> Directions; // kept directions, empty for all
    TGroupTable Groups;
};

class TSqlDialect;

class TSummaryBuilder {
public:
    TSummaryBuilder();

    // Days whose rows are not summed here (listed as stale or raw already).
    void SkipDays(const std::set<std::string>& days) { skipped_ = days; }

    // Adds the rows a statement returns (its columns as SummaryReadColumns). Returns the rows read.
    std::optional<int64_t> AddRows(TSqlStatement& rows, std::string& error);
    // The same for rows in row id order with the row id after SummaryReadColumns, ending, once at
    // least leastRows are read, before the first row of another day: a day's groups are then
    // written in one step rather than added to in the next. lastRowId is the last row added.
    std::optional<int64_t> AddRowsToDayEnd(TSqlStatement& rows, int64_t leastRows, int64_t& lastRowId, std::string& error);

    // Days found in the rows that the sums cannot hold.
    const std::set<std::string>& RawDays() const { return rawDays_; }
    // Days of the rows added, listed or not.
    const std::set<std::string>& Days() const { return days_; }

    // Writes every group of a day not found raw, adding to what the tables hold; a total that
    // would leave 64 bits makes its day raw instead. Then the weeks and months that hold a day
    // of the rows take its groups as well.
    bool Write(TSqlSession& session, std::string& error);

    // Whether the tables hold exactly the groups summed here for the day (read in the caller's
    // transaction); nothing when reading failed.
    std::optional<bool> Matches(TSqlSession& session, const std::string& day, std::string& error) const;

private:
    bool WriteSpans(TSqlSession& session, std::string& error);
    bool AddToSpan(TSqlSession& session, const TTableGroups& table, const TSummarySpan& span, bool ok, std::string& error);
    bool WriteGroups(TSqlSession& session, const TSummaryLayout& layout, std::size_t width,
                     const std::vector<const TGroupTable::TEntry*>& groups, std::string& error);
    void Bind(TSqlStatement& statement, std::size_t first, std::size_t width, const TGroupTable::TEntry& group) const;
    uint32_t ColumnId(int column, std::string_view text);
    uint32_t TablesKeeping(uint32_t direction);
    bool Skipped(uint32_t day);
    void AddRow(const TSqlStatement& row);

    std::vector<TTableGroups> tables_;
    TTextPool pool_;
    std::set<std::string> skipped_;
    std::set<std::string> rawDays_;
    std::set<std::string> days_;
    uint32_t lastDay_ = 0;
    std::vector<int8_t> skipCache_;   // by day id: -1 not looked up yet, 0 summed, 1 skipped
    std::vector<uint32_t> keeping_;   // by direction id, ~0 until looked up
    std::array<std::string, 8> lastTexts_;
    std::array<uint32_t, 8> lastIds_{};
};

// The upsert of a table of grouping columns and the two sums on its key, for rows values (each
// the columns, then the two sums): a null on either side of an addition leaves the other side, as
// sum() skips nulls, and a total that would leave 64 bits changes nothing in its row.
std::string SummaryUpsert(const TSqlDialect& dialect, const std::string& table, const std::vector<std::string>& columns,
                          const std::string& key, std::size_t rows);
