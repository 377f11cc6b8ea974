// The check of the traffic database when the viewer starts: why it cannot show traffic, said to a person.
#include "viewer/query/database_check.h"

#include "common/database_name.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

QString ShownDatabaseName(const QString& database)
{
    return QString::fromStdString(PrintableDatabaseName(database.toStdString()));
}

QString WithoutSecrets(const QString& message, const QString& database)
{
    if (database.isEmpty()) return message;
    return QString(message).replace(database, ShownDatabaseName(database));
}

std::optional<QString> DatabaseProblem(TTrafficDatabase& database)
{
    // The open goes first: its failure is also the status bar's line, which the worker tells.
    const TDatabaseResult opened = database.Open();
    const QString path = QString::fromStdString(database.Path());
    // What the messages print: a URI's password never reaches a dialog.
    const QString name = QString::fromStdString(database.Name());
    // A PostgreSQL database has no file to look at: its open tells what is wrong.
    if (!database.IsPostgres()) {
        const QFileInfo file(path);
        // A file in a folder this user may not enter cannot be looked at: that is the cause to
        // tell, not a missing file.
        struct stat status {};
        const int looked = ::stat(database.Path().c_str(), &status) == 0 ? 0 : errno;
        if (looked != 0 && looked != ENOENT) {
            const QString folder = QString::fromStdString(UnsearchableFolder(database.Path()));
            const QString reason = looked == EACCES && !folder.isEmpty()
                                       ? QCoreApplication::translate("DatabaseCheck", "權限不足,無法進入資料夾 %1").arg(folder)
                                       : QString::fromLocal8Bit(std::strerror(looked));
            return QCoreApplication::translate("DatabaseCheck", "無法讀取資料庫檔案 %1:%2").arg(name, reason);
        }
        if (!file.exists()) return QCoreApplication::translate("DatabaseCheck", "找不到資料庫檔案 %1").arg(name);
        QFile contents(path);
        if (file.isDir() || !contents.open(QIODevice::ReadOnly))
            return QCoreApplication::translate("DatabaseCheck", "無法讀取資料庫檔案 %1:%2").arg(name, file.isDir() ? QCoreApplication::translate("DatabaseCheck", "這是一個資料夾") : contents.errorString());
        if (file.size() == 0) return QCoreApplication::translate("DatabaseCheck", "資料庫檔案 %1 是空的(0 位元組),沒有任何資料表").arg(name);
        // Every SQLite 3 file starts with these 16 bytes.
        if (contents.read(16) != QByteArray("SQLite format 3\0", 16)) return QCoreApplication::translate("DatabaseCheck", "檔案 %1 不是 SQLite 資料庫").arg(name);
    }
    if (!opened.Ok) return QCoreApplication::translate("DatabaseCheck", "無法開啟資料庫 %1:%2").arg(name, QString::fromStdString(opened.Error));
    // A file the collector has just created has its tables and no rows yet: nothing to tell.
    const TQueryResult traffic = database.Select(QStringLiteral("select 1 from ov_traffic limit 1"));
    if (!traffic.Ok) return QCoreApplication::translate("DatabaseCheck", "無法讀取資料庫 %1 的流量資料表 ov_traffic:%2").arg(name, QString::fromStdString(traffic.Error));
    return std::nullopt;
}
