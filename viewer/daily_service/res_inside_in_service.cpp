// Tresinsideinservice: the print report of the service interval window: every service with its share.
#include "viewer/daily_service/res_inside_in_service.h"

#include "viewer/daily_service/daily_service_reports.h"
#include "viewer/daily_service/service_queries.h"

void Tresinsideinservice::PrintReport(const QString& start, const QString& end, TTrafficMode side)
{
    Show(std::make_shared<TServiceTrafficQuery>(TServiceRequest{start, end, side}), ServiceReportLayout(start, end, side));
}
