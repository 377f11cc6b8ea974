// The service names table (ov_service): the names the statistics views give TCP and UDP ports.
#include "viewer/query/service_names_query.h"

#include <QCoreApplication>

QString TServiceNamesQuery::Statement() const
{
    // Ports are stored as text; ordered by their number, as a services file lists them.
    return QStringLiteral("select u_service, u_sname from ov_service order by cast(u_service as integer), u_sname");
}

std::vector<TStatisticsColumn> TServiceNamesQuery::Columns() const
{
    return {{QStringLiteral("u_service"), 5, QStringLiteral("Port")},
            {QStringLiteral("u_sname"), 20, QCoreApplication::translate("ServiceNamesQuery", "服務名稱")}};
}
