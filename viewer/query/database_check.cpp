// The check of the traffic database when the viewer starts: why it cannot show traffic, said to a person.
#include "viewer/query/database_check.h"

#include "common/postgres_database.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

QString ShownDatabaseName(const QString& database)
{
    if (!IsPostgresUri(database.toStdString())) return database;
    QUrl url(database);
    if (!url.isValid()) return database.section(QLatin1String("://"), 0, 0) + QStringLiteral("://***");
    const QString hidden = QStringLiteral("***");
    if (!url.userInfo().isEmpty()) url.setUserInfo(hidden);
    QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("password")) || query.hasQueryItem(QStringLiteral("user"))) {
        QList<std::pair<QString, QString>> items = query.queryItems();
        for (auto& [key, value] : items)
            if (key == QLatin1String("password") || key == QLatin1String("user")) value = hidden;
        query.setQueryItems(items);
        url.setQuery(query);
    }
    return url.toString();
}

QString WithoutSecrets(const QString& message, const QString& database)
{
    if (database.isEmpty()) return message;
    return QString(message).replace(database, ShownDatabaseName(database));
}

std::optional<QString> DatabaseProblem(TTrafficDatabase& database)
{
    // The open goes first: its failure is also the status bar's line, which the worker tells.
    // Its file name is kept for the checks below; every message names the shown name.
    const QString file = QString::fromStdString(database.Path());
    const TDatabaseResult opened = database.Open();
    const QString path = ShownDatabaseName(file);
    // A PostgreSQL database has no file to look at: its open tells what is wrong.
    if (!database.IsPostgres()) {
        const QFileInfo info(file);
        if (!info.exists()) return QCoreApplication::translate("DatabaseCheck", "找不到資料庫檔案 %1").arg(path);
        QFile contents(file);
        if (info.isDir() || !contents.open(QIODevice::ReadOnly))
            return QCoreApplication::translate("DatabaseCheck", "無法讀取資料庫檔案 %1:%2").arg(path, info.isDir() ? QCoreApplication::translate("DatabaseCheck", "這是一個資料夾") : contents.errorString());
        if (info.size() == 0) return QCoreApplication::translate("DatabaseCheck", "資料庫檔案 %1 是空的(0 位元組),沒有任何資料表").arg(path);
        // Every SQLite 3 file starts with these 16 bytes.
        if (contents.read(16) != QByteArray("SQLite format 3\0", 16)) return QCoreApplication::translate("DatabaseCheck", "檔案 %1 不是 SQLite 資料庫").arg(path);
    }
    if (!opened.Ok) return QCoreApplication::translate("DatabaseCheck", "無法開啟資料庫 %1:%2").arg(path, WithoutSecrets(QString::fromStdString(opened.Error), file));
    // A file the collector has just created has its tables and no rows yet: nothing to tell.
    const TQueryResult traffic = database.Select(QStringLiteral("select 1 from ov_traffic limit 1"));
    if (!traffic.Ok) return QCoreApplication::translate("DatabaseCheck", "無法讀取資料庫 %1 的流量資料表 ov_traffic:%2").arg(path, WithoutSecrets(QString::fromStdString(traffic.Error), file));
    return std::nullopt;
}
