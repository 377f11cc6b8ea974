// A small traffic database for the viewer's tests: the collector's layout, rows written directly.
#pragma once

#include "support/raw_connection.h"
#include "support/temp_folder.h"
#include "common/traffic_database.h"

#include <cstdint>
#include <memory>
#include <string>

class TViewerFixture {
public:
    TViewerFixture() : path_(folder_.File("traffic.sqlite"))
    {
        TTrafficDatabase creator(path_);   // collector mode creates the tables and ov_service
        const TDatabaseResult created = creator.Open();
        EXPECT_TRUE(created.Ok) << created.Error;
        creator.Close();
        raw_ = std::make_unique<TRawConnection>(path_);
    }

    const std::string& Path() const { return path_; }
    const TTempFolder& Folder() const { return folder_; }
    TRawConnection& Raw() { return *raw_; }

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
    };
    void AddTraffic(const TTraffic& row)
    {
        const std::string error = raw_->Exec(
            "insert into ov_traffic values('" + row.Date + "','" + row.LocalIp + "','" + row.RemoteIp + "','" + row.Type +
            "','" + row.Service + "'," + std::to_string(row.SendLen) + "," + std::to_string(row.SendPacket) +
            ",0,0,'10:00:00','10:01:00','0','" + row.LocalMac + "','" + row.RemoteMac + "','" + row.Dir + "')");
        EXPECT_EQ(error, "");
    }
    void AddLocalHost(const std::string& ip, const std::string& mac, const std::string& name)
    {
        EXPECT_EQ(raw_->Exec("insert into ov_localip (u_lip, u_lmac, u_lhost) values('" + ip + "','" + mac + "','" + name + "')"), "");
    }
    void ReplaceServices(const std::string& values)   // e.g. "('80','http'),('53','domain')"
    {
        EXPECT_EQ(raw_->Exec("delete from ov_service"), "");
        if (!values.empty()) {
            EXPECT_EQ(raw_->Exec("insert into ov_service values " + values), "");
        }
    }

private:
    TTempFolder folder_;
    std::string path_;
    std::unique_ptr<TRawConnection> raw_;
};
