// Host and service names looked up for calculated fields, each name asked once per query run.
#include "viewer/query/name_caches.h"

#include "capture/ip_protocols.h"
#include "capture/naming.h"

QString THostNameCache::Name(const QString& address, const QString& mac)
{
    const auto key = std::make_pair(address, mac);
    if (const auto found = names_.constFind(key); found != names_.constEnd()) return *found;
    const QString name = QString::fromStdString(database_.HostName(address.toStdString(), mac.toStdString()).value_or(std::string()));
    names_.insert(key, name);
    return name;
}

// A view of a month may list tens of thousands of services, most of them ports without a name;
// asking for each one costs more than the view's statement. ov_service is small, so it is read
// once instead, when that gives the same answers as the lookup by number: its u_service must
// compare as text, and the first row of a number must win, as the lookup's first row does.
void TServiceNameCache::ReadAllNames()
{
    readAll_ = true;
    const TServiceNameRows rows = database_.ServiceNames();
    if (!rows.Ok || !rows.KeysAreText) return;
    QHash<QString, QString> names;
    for (const auto& [service, name] : rows.Rows)
        if (!names.contains(service)) names.insert(service, name);
    allNames_ = std::move(names);
}

std::optional<QString> TServiceNameCache::Name(const QString& service)
{
    if (!readAll_) ReadAllNames();
    if (allNames_) {
        const auto named = allNames_->constFind(service);
        return named == allNames_->constEnd() ? std::nullopt : std::optional<QString>(*named);
    }
    if (const auto found = names_.constFind(service); found != names_.constEnd()) return *found;
    std::optional<QString> name;
    if (const std::optional<std::string> stored = database_.ServiceName(service.toStdString()))
        name = QString::fromStdString(*stored);
    names_.insert(service, name);
    return name;
}

TServiceLabel TServiceNameCache::Label(const QString& protocol, const QString& service)
{
    const QString tcp = QString::number(kProtocolTcp);
    if (protocol == QString::number(kProtocolIcmp)) return {QLatin1String(kIcmpName), QStringLiteral("TYPE") + service.trimmed()};
    if (protocol == QString::number(kProtocolIcmpv6)) return {QLatin1String(kIcmpv6Name), Icmpv6Name(service)};
    if (protocol == tcp || protocol == QString::number(kProtocolUdp))
        return {protocol == tcp ? QStringLiteral("TCP") : QStringLiteral("UDP"),
                Name(service).value_or(CollectorPortName(ports_, defaults_, service).value_or(service))};
    return {};
}

QString TServiceNameCache::Icmpv6Name(const QString& service)
{
    bool number = false;
    const int type = service.trimmed().toInt(&number);
    if (!number || type < 0 || type > 255) return QStringLiteral("TYPE") + service.trimmed();
    if (const std::optional<QString> stored = Name(QString::fromStdString(Icmpv6ServiceKey(static_cast<uint16_t>(type)))))
        return *stored;
    if (const std::optional<std::string_view> known = Icmpv6TypeName(static_cast<uint16_t>(type)))
        return QString::fromUtf8(known->data(), static_cast<qsizetype>(known->size()));
    return QStringLiteral("TYPE") + QString::number(type);
}

std::optional<QString> CollectorPortName(const TPortNameTable& ports, const TPortNameTable& defaults, const QString& service)
{
    bool number = false;
    const int port = service.trimmed().toInt(&number);
    if (!number || port <= 0 || port > 65535) return std::nullopt;
    const std::string_view name = PortName(ports, defaults, port);
    if (name.empty()) return std::nullopt;
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}
