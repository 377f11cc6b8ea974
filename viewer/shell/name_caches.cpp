// Host and service names looked up for calculated fields, each name asked once per query run.
#include "viewer/shell/name_caches.h"

namespace {
const QString kHostLookup = QStringLiteral("select u_lhost  from ov_localip where u_lip=:u_lip and u_lmac=:u_lmac");
}

// Keyed by the address and MAC pair. A failed query or a missing row caches an empty name, so the
// database is asked once per pair either way.
QString THostNameCache::Name(const QString& address, const QString& mac)
{
    const auto key = std::make_pair(address, mac);
    if (const auto found = names_.constFind(key); found != names_.constEnd()) return *found;
    const TQueryParameter parameters[] = {{QStringLiteral(":u_lip"), address}, {QStringLiteral(":u_lmac"), mac}};
    const TQueryResult result = database_.Select(kHostLookup, parameters);
    QString name;
    // Checks for success, at least one row and at least one column before reading the first field
    // of the first row.
    if (result.Ok && !result.Rows.empty() && !result.Rows.front().isEmpty()) name = result.Rows.front().front().toString();
    names_.insert(key, name);
    return name;
}

std::optional<QString> TServiceNameCache::Name(const QString& service)
{
    // A missing service is cached as an empty optional, so callers can tell "no stored name" from
    // a stored empty name.
    if (const auto found = names_.constFind(service); found != names_.constEnd()) return *found;
    std::optional<QString> name;
    if (const std::optional<std::string> stored = database_.ServiceName(service.toStdString()))
        name = QString::fromStdString(*stored);
    names_.insert(service, name);
    return name;
}

TServiceLabel TServiceNameCache::Label(const QString& protocol, const QString& service)
{
    // Protocol numbers arrive as text. Protocol 1 is ICMP, with the trimmed service as its type,
    // so " 8" becomes "TYPE8". Protocols 6 and 17 are TCP and UDP, with the stored name or else
    // the service itself. Any other protocol gets an empty label.
    if (protocol == QLatin1String("1")) return {QStringLiteral("ICMP"), QStringLiteral("TYPE") + service.trimmed()};
    if (protocol == QLatin1String("6") || protocol == QLatin1String("17"))
        return {protocol == QLatin1String("6") ? QStringLiteral("TCP") : QStringLiteral("UDP"), Name(service).value_or(service)};
    return {};
}
