// A flush's rows into PostgreSQL: COPY in the stored forms, and the senders registered.
#include "storage/postgres/postgres_copy.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "storage/postgres/postgres_libpq.h"
#include "storage/postgres/postgres_summaries.h"

using namespace postgres;

namespace {

constexpr int64_t kLocalHostLock = kPostgresLocalHostLock;

constexpr const char* kCopyTraffic =
    "copy ov_traffic (u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, "
    "u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir) from stdin";
// Pairs in one order for every collector, so that two registering the same new pairs at once never
// wait for each other in a circle.
constexpr const char* kRegisterIgnoringKnown =
    "insert into ov_localip (u_lip, u_lmac) select ip, mac from unnest(cast($1 as varchar[]), cast($2 as varchar[])) "
    "as pair(ip, mac) order by ip, mac on conflict do nothing";
constexpr const char* kRegisterUnknown =
    "insert into ov_localip (u_lip, u_lmac) select ip, mac from unnest(cast($1 as varchar[]), cast($2 as varchar[])) "
    "as pair(ip, mac) where not exists (select 1 from ov_localip as known where known.u_lip = pair.ip and "
    "known.u_lmac = pair.mac) order by ip, mac";

// COPY's text format: columns split by tabs, rows by newlines; a backslash, tab or line break
// inside a value is escaped.
void AppendCopyText(std::string& out, std::string_view value)
{
    for (const char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

template <std::size_t N>
void AppendChars(std::string& out, const char (&chars)[N], std::size_t length = N)
{
    out.append(chars, length);
}

void AppendNumber(std::string& out, int64_t value)
{
    char digits[24];
    out.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}

// One ov_traffic row in COPY's text format, in the stored forms of the SQLite insert.
class TCopyRows {
public:
    void Append(std::string& out, const TTrafficRow& row)
    {
        const TTrafficInfo& record = row.Record;
        if (date_.empty() || row.FlushTime != dateOf_) {
            date_ = DateText(row.FlushTime);
            dateOf_ = row.FlushTime;
        }
        char address[kAddressTextLength], time[8], mac[17];
        out += date_;
        out += '\t';
        AppendChars(out, address, LocalAddressChars(record, address));
        out += '\t';
        AppendChars(out, address, RemoteAddressChars(record, address));
        out += '\t';
        AppendNumber(out, record.ServiceProto);
        out += '\t';
        AppendNumber(out, record.ServicePort);
        for (const int64_t value : {static_cast<int64_t>(record.SentBytes), static_cast<int64_t>(record.SentPackets),
                                    static_cast<int64_t>(record.ReceivedBytes), static_cast<int64_t>(record.ReceivedPackets)}) {
            out += '\t';
            AppendNumber(out, value);
        }
        out += '\t';
        TimeOfDayChars(record.FirstSeen, time);
        AppendChars(out, time);
        out += '\t';
        TimeOfDayChars(record.LastSeen, time);
        AppendChars(out, time);
        out += "\t1\t";
        MacToChars(record.LocalMac, mac);
        AppendChars(out, mac);
        out += '\t';
        MacToChars(record.RemoteMac, mac);
        AppendChars(out, mac);
        out += '\t';
        AppendCopyText(out, row.Direction);
        out += '\n';
    }

private:
    std::string date_;
    double dateOf_ = 0.0;
};

// Sends the rows through COPY in pieces of about kPieceBytes. A failure leaves the transaction
// failed; the caller rolls it back.
} // namespace

bool CopyPostgresTrafficRows(PGconn* connection, std::span<const TTrafficRow> rows, std::string& error)
{
    constexpr std::size_t kPieceBytes = 256 * 1024;
    TResult started(PQexec(connection, kCopyTraffic));
    if (!started || PQresultStatus(started.get()) != PGRES_COPY_IN) {
        error = OneLine(started ? PQresultErrorMessage(started.get()) : PQerrorMessage(connection));
        return false;
    }
    TCopyRows format;
    std::string piece;
    piece.reserve(kPieceBytes + 256);
    bool sent = true;
    for (std::size_t i = 0; i < rows.size() && sent; ++i) {
        format.Append(piece, rows[i]);
        if (piece.size() >= kPieceBytes || i + 1 == rows.size()) {
            sent = PQputCopyData(connection, piece.data(), static_cast<int>(piece.size())) == 1;
            piece.clear();
        }
    }
    if (!sent) error = OneLine(PQerrorMessage(connection));
    if (PQputCopyEnd(connection, sent ? nullptr : "the traffic batch could not be sent") != 1 && sent) {
        error = OneLine(PQerrorMessage(connection));
        sent = false;
    }
    // The COPY's own result, then the end of its results.
    bool stored = sent;
    while (TResult result{PQgetResult(connection)}) {
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
            if (stored) error = OneLine(PQresultErrorMessage(result.get()));
            stored = false;
        }
    }
    return stored;
}



bool RegisterPostgresLocalHosts(PGconn* handle, bool uniqueHosts, std::span<const std::pair<std::string, std::string>> pairs,
                                std::string& error)
{
    if (pairs.empty()) return true;
    std::vector<std::string> addresses, macs;
    for (const auto& [address, mac] : pairs) {
        addresses.push_back(address);
        macs.push_back(mac);
    }
    if (uniqueHosts)
        return Execute(handle, kRegisterIgnoringKnown, error, {ArrayLiteral(addresses), ArrayLiteral(macs)});
    return Execute(handle, "select pg_advisory_xact_lock($1)", error, {std::to_string(kLocalHostLock)}) &&
           Execute(handle, kRegisterUnknown, error, {ArrayLiteral(addresses), ArrayLiteral(macs)});
}

