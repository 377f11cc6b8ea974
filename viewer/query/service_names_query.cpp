// The service names table (ov_service): the names the statistics views give TCP and UDP ports.
#include "viewer/query/service_names_query.h"

#include <QCoreApplication>

std::vector<TStatisticsColumn> TServiceNamesQuery::Columns() const
{
    return {{QStringLiteral("u_service"), 5, QStringLiteral("Port")},
            {QStringLiteral("u_sname"), 20, QCoreApplication::translate("ServiceNamesQuery", "服務名稱")}};
}
