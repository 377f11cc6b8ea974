// A small traffic database for the viewer's tests: the collector's layout, rows written directly.
// An SQLite file by default; a test that runs on both backends names its backend.
#pragma once

#include "support/backend_database.h"
#include "support/raw_connection.h"
#include "storage/traffic_store.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class TViewerFixture {
public:
    explicit TViewerFixture(TBackend backend = TBackend::Sqlite) : database_(backend)
    {
        TTrafficStore creator(Path());   // collector mode creates the tables and ov_service
        const TStoreResult created = creator.Open();
        EXPECT_TRUE(created.Ok) << created.Error;
        creator.Close();
        if (!database_.Postgres()) raw_ = std::make_unique<TRawConnection>(Path());
    }

    // The --db argument: the file, or the PostgreSQL database's URI.
    const std::string& Path() const { return database_.Path(); }
    const TTempFolder& Folder() const { return database_.Folder(); }
    // SQLite only: a connection to the file.
    TRawConnection& Raw()
    {
        if (!raw_) throw std::logic_error("the viewer fixture's database is not an SQLite file");
        return *raw_;
    }
    // Runs a statement on either backend; empty, or the engine's words.
    std::string Exec(const std::string& statement) { return raw_ ? raw_->Exec(statement) : database_.Exec(statement); }

    struct TTraffic {
        std::string Date;
        std::string LocalIp;
        std::string LocalMac;
        std::string RemoteIp;
        std::string RemoteMac;
        std::string Type = "6";
        std::string Service = "80";
        int64_t SendLen = 0;
        int64_t SendPacket = 0;
        std::string Dir = "out";
        std::string FirstTime = "10:00:00";   // u_firsttime, whose first two characters are the hour
    };
    void AddTraffic(const TTraffic& row)
    {
        const std::string error = Exec(
            "insert into ov_traffic values('" + row.Date + "','" + row.LocalIp + "','" + row.RemoteIp + "','" + row.Type +
            "','" + row.Service + "'," + std::to_string(row.SendLen) + "," + std::to_string(row.SendPacket) +
            ",0,0,'" + row.FirstTime + "','10:01:00','0','" + row.LocalMac + "','" + row.RemoteMac + "','" + row.Dir + "')");
        EXPECT_EQ(error, "");
    }
    void AddLocalHost(const std::string& ip, const std::string& mac, const std::string& name)
    {
        EXPECT_EQ(Exec("insert into ov_localip (u_lip, u_lmac, u_lhost) values('" + ip + "','" + mac + "','" + name + "')"), "");
    }
    void ReplaceServices(const std::string& values)   // e.g. "('80','http'),('53','domain')"
    {
        EXPECT_EQ(Exec("delete from ov_service"), "");
        if (!values.empty()) {
            EXPECT_EQ(Exec("insert into ov_service values " + values), "");
        }
    }

private:
    TBackendDatabase database_;
    std::unique_ptr<TRawConnection> raw_;
};
