// Host and service names looked up for calculated fields, each name asked once per query run.
#pragma once

#include "capture/port_name_table.h"
#include "storage/traffic_store.h"

#include <QHash>
#include <QString>

#include <optional>
#include <utility>

// u_lhost of the local host registered with (address, hardware address); empty when unknown.
class THostNameCache {
public:
    explicit THostNameCache(TTrafficStore& database) : database_(database) {}
    QString Name(const QString& address, const QString& mac);

private:
    TTrafficStore& database_;
    QHash<std::pair<QString, QString>, QString> names_;
};

// What a (protocol number, service) pair is called in the grids: the protocol label and the
// service name. ICMP rows name their type ("TYPE8"); ICMPv6 rows take the name ov_service gives
// their type (under Icmpv6ServiceKey), else the collector's, else "TYPE" and the number; TCP and
// UDP ports take their ov_service name, else the collector's name of the port (its port-name
// table, as the live log shows it), else the port number; other protocols have neither.
struct TServiceLabel {
    QString Type;
    QString Name;
};

class TServiceNameCache {
public:
    // `ports` and `defaults` name the ports ov_service does not, as the collector does: by default
    // its own tables ("ports.txt" in the working directory, then the well-known services, then
    // the shipped default names).
    explicit TServiceNameCache(TTrafficStore& database, const TPortNameTable& ports = PortNameTable(),
                               const TPortNameTable& defaults = DefaultPortNameTable())
        : database_(database), ports_(ports), defaults_(defaults)
    {
    }
    // u_sname of the first ov_service row for the service text, or nothing.
    std::optional<QString> Name(const QString& service);
    TServiceLabel Label(const QString& protocol, const QString& service);

private:
    void ReadAllNames();
    QString Icmpv6Name(const QString& service);

    TTrafficStore& database_;
    const TPortNameTable& ports_;
    const TPortNameTable& defaults_;
    QHash<QString, std::optional<QString>> names_;
    bool readAll_ = false;                    // tried to read every name at once
    std::optional<QHash<QString, QString>> allNames_;   // every name, when they could be read at once
};

// The collector's name of a port: the site's port-name table's, else the well-known services',
// else the shipped defaults' (the names its live log shows); nothing for a port none names.
std::optional<QString> CollectorPortName(const TPortNameTable& ports, const TPortNameTable& defaults, const QString& service);
