// The layout of a printed statistics report: captions, pagination and cell texts.
#include "viewer/report/report_layout.h"

#include "viewer/query/value_format.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>

QString ReportModeCaption(TTrafficMode mode)
{
    return mode == TTrafficMode::Send ? QCoreApplication::translate("ReportLayout", "傳送流量") : QCoreApplication::translate("ReportLayout", "接收流量");
}

QString ReportDateCaption(const QString& start, const QString& end, TTrafficMode mode)
{
    // Only a null end gives the single date. An empty but non-null end still gets the tilde: start
    // "A" with end "B" gives "A~B", and with an empty end gives "A~".
    const QString dates = end.isNull() ? start : start + QLatin1Char('~') + end;
    return dates + QStringLiteral("    ") + ReportModeCaption(mode);
}

int ReportRowsPerPage(const TReportLayout& layout)
{
    // With the default bands the body is 297 − 20 − 35.7 − 9.5 = 231.8 mm, and 231.8 / 9.5 = 24.4,
    // so 24 rows fit a page. The 1e-9 stops a body that is an exact multiple of the row height
    // from flooring one row short through rounding.
    const double body = kReportPageHeight - 2 * kReportMargin - layout.HeaderHeight - layout.FooterHeight;
    // A layout whose bands leave no room still prints one row per page rather than none.
    return std::max(1, static_cast<int>(std::floor(body / layout.DetailHeight + 1e-9)));
}

int ReportPageCount(const TReportLayout& layout, std::size_t rows)
{
    const std::size_t perPage = static_cast<std::size_t>(ReportRowsPerPage(layout));
    // This is a ceiling division. For example, 50 rows at 24 per page give (50 + 23) / 24 = 3
    // pages, and zero rows give 0, which is raised to the one page.
    return static_cast<int>(std::max<std::size_t>(1, (rows + perPage - 1) / perPage));
}

QString ReportCellText(const TReportColumn& column, const QVariant& value)
{
    // A count is read as a 64-bit integer and two decimals as a double. A text column, or any
    // other value, falls through to the display text.
    switch (column.Format) {
    case TColumnFormat::Count: return FormatCount(value.toLongLong());
    case TColumnFormat::TwoDecimals: return FormatDecimals(value.toDouble(), 2);
    case TColumnFormat::Text: break;
    }
    return DisplayText(value.toString());
}

QString ReportPageNumberText(int page)
{
    return QStringLiteral("Page.") + QString::number(page);
}
