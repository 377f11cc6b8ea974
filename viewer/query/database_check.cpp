// The check of the traffic database when the viewer starts: why it cannot show traffic, said to a person.
#include "viewer/query/database_check.h"

#include "storage/database_name.h"
#include "storage/traffic_store.h"

#include <QCoreApplication>



QString ShownDatabaseName(const QString& database)
{
    return QString::fromStdString(PrintableDatabaseName(database.toStdString()));
}

QString WithoutSecrets(const QString& message, const QString& database)
{
    if (database.isEmpty()) return message;
    return QString(message).replace(database, ShownDatabaseName(database));
}

std::optional<QString> DatabaseProblem(TTrafficStore& database)
{
    // The open goes first: its failure is also the status bar's line, which the worker tells.
    const TStoreResult opened = database.Open();
    // What the messages print: a URI's password never reaches a dialog.
    const QString name = QString::fromStdString(database.Name());
    // A server has no file to look at: its open tells what is wrong.
    if (const std::optional<TFileProblem> file = database.FileProblem()) {
        using TKind = TFileProblem::TKind;
        const QString detail = QString::fromLocal8Bit(file->Detail.c_str());
        switch (file->Kind) {
        case TKind::Missing: return QCoreApplication::translate("DatabaseCheck", "找不到資料庫檔案 %1").arg(name);
        // A file in a folder this user may not enter cannot be looked at: that is the cause to
        // tell, not a missing file.
        case TKind::FolderClosed:
            return QCoreApplication::translate("DatabaseCheck", "無法讀取資料庫檔案 %1:%2")
                .arg(name, QCoreApplication::translate("DatabaseCheck", "權限不足,無法進入資料夾 %1").arg(detail));
        case TKind::Unreadable: return QCoreApplication::translate("DatabaseCheck", "無法讀取資料庫檔案 %1:%2").arg(name, detail);
        case TKind::Folder:
            return QCoreApplication::translate("DatabaseCheck", "無法讀取資料庫檔案 %1:%2")
                .arg(name, QCoreApplication::translate("DatabaseCheck", "這是一個資料夾"));
        case TKind::Empty: return QCoreApplication::translate("DatabaseCheck", "資料庫檔案 %1 是空的(0 位元組),沒有任何資料表").arg(name);
        case TKind::NotADatabase: return QCoreApplication::translate("DatabaseCheck", "檔案 %1 不是 SQLite 資料庫").arg(name);
        }
    }
    if (!opened.Ok) return QCoreApplication::translate("DatabaseCheck", "無法開啟資料庫 %1:%2").arg(name, QString::fromStdString(opened.Error));
    // A file the collector has just created has its tables and no rows yet: nothing to tell.
    if (!database.HoldsTraffic())
        return QCoreApplication::translate("DatabaseCheck", "無法讀取資料庫 %1 的流量資料表 ov_traffic:%2").arg(name, QString::fromStdString(database.LastError()));
    return std::nullopt;
}
