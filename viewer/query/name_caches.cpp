// Host and service names looked up for calculated fields, each name asked once per query run.
#include "viewer/query/name_caches.h"

#include "capture/naming.h"

namespace {
const QString kHostLookup = QStringLiteral("select u_lhost  from ov_localip where u_lip=:u_lip and u_lmac=:u_lmac");
}

QString THostNameCache::Name(const QString& address, const QString& mac)
{
    const auto key = std::make_pair(address, mac);
    if (const auto found = names_.constFind(key); found != names_.constEnd()) return *found;
    const TQueryParameter parameters[] = {{QStringLiteral(":u_lip"), address}, {QStringLiteral(":u_lmac"), mac}};
    const TQueryResult result = database_.Select(kHostLookup, parameters);
    QString name;
    if (result.Ok && !result.Rows.empty() && !result.Rows.front().isEmpty()) name = result.Rows.front().front().toString();
    names_.insert(key, name);
    return name;
}

// A view of a month may list tens of thousands of services, most of them ports without a name;
// asking for each one costs more than the view's statement. ov_service is small, so it is read
// once instead, when that gives the same answers as the lookup by number: its u_service must
// compare as text (a column of text affinity, where "u_service=:u_service" is plain text
// equality), and the first row of a number must win, as the lookup's first row does.
void TServiceNameCache::ReadAllNames()
{
    readAll_ = true;
    const TQueryResult type = database_.Select(
        database_.IsPostgres() ? QStringLiteral("select upper(data_type) from information_schema.columns where table_schema = "
                                                "current_schema() and table_name = 'ov_service' and column_name = 'u_service'")
                               : QStringLiteral("select upper(type) from pragma_table_info('ov_service') where name = 'u_service'"));
    if (!type.Ok || type.Rows.empty() || type.Rows.front().isEmpty()) return;
    // SQLite's affinity rules: a type naming INT is an integer column before anything else.
    const QString declared = type.Rows.front().front().toString();
    const bool text = !declared.contains(QLatin1String("INT")) &&
                      (declared.contains(QLatin1String("CHAR")) || declared.contains(QLatin1String("CLOB")) ||
                       declared.contains(QLatin1String("TEXT")));
    if (!text) return;
    const TQueryResult rows = database_.Select(QStringLiteral("select u_service, u_sname from ov_service"));
    if (!rows.Ok) return;
    QHash<QString, QString> names;
    for (const QVariantList& row : rows.Rows) {
        // A null or a blob never equals a text.
        if (row.size() < 2 || row.at(0).isNull() || row.at(0).typeId() != QMetaType::QString) continue;
        if (!names.contains(row.at(0).toString())) names.insert(row.at(0).toString(), row.at(1).toString());
    }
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
    if (protocol == QLatin1String("1")) return {QStringLiteral("ICMP"), QStringLiteral("TYPE") + service.trimmed()};
    if (protocol == QLatin1String("58")) return {QStringLiteral("ICMPV6"), Icmpv6Name(service)};
    if (protocol == QLatin1String("6") || protocol == QLatin1String("17"))
        return {protocol == QLatin1String("6") ? QStringLiteral("TCP") : QStringLiteral("UDP"),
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
