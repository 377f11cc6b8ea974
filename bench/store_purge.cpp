// The store's purge of the oldest days, and the exactness of every view afterwards: the senders,
// services and destinations of every day read through the summaries against ov_traffic.
//
//   store_purge DB CUTOFF [--no-check]   purges every day up to CUTOFF ("yyyy/mm/dd") as the
//                                        collector does, then compares the views (unless --no-check)
//   store_purge DB --check               only compares the views (after a delete made by another program)
#include "bench/cpu_time.h"
#include "storage/traffic_store.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

TTrafficView EveryDay(std::vector<TViewKey> keys, TTrafficMode mode)
{
    TTrafficView view;
    view.Keys = std::move(keys);
    view.Sums = {{TViewMeasure::Bytes, "bytes"}, {TViewMeasure::Packets, "packets"}};
    view.Mode = mode;
    view.First = "0000/00/00";
    view.Last = "9999/99/99";
    return view;
}

// The views whose rows must not change whether read through the summaries or not; "" when none differs.
std::string Differences(const std::string& database)
{
    TTrafficStore summarized(database, {TStoreMode::Viewer});
    TTrafficStore plain(database, {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    std::string differences;
    for (const TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive}) {
        for (const TTrafficView& view : {EveryDay({{TViewField::UserIp, "ip"}, {TViewField::UserMac, "mac"}}, mode),
                                         EveryDay({{TViewField::Type, "type"}, {TViewField::Service, "service"}}, mode),
                                         EveryDay({{TViewField::UserIp, "ip"}, {TViewField::PeerIp, "peer"}}, mode)}) {
            const TQueryResult through = summarized.ReadView(view);
            const TQueryResult raw = plain.ReadView(view);
            if (!through.Ok || !raw.Ok) return "read failed: " + through.Error + raw.Error;
            if (through.Rows != raw.Rows) differences += "a view differs; ";
            if (!summarized.LastViewReading().Table) differences += "read from ov_traffic (" + summarized.LastViewReading().Refusal + "); ";
        }
    }
    return differences;
}

}

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const bool noCheck = argc == 4 && std::string(argv[3]) == "--no-check";
    if (argc != 3 && !noCheck) {
        std::fprintf(stderr, "usage: store_purge DB CUTOFF [--no-check] | store_purge DB --check\n");
        return 2;
    }
    const std::string database = argv[1], cutoff = argv[2];
    if (cutoff != "--check") {
        TTrafficStore collector(database);
        if (const TStoreResult opened = collector.Open(); !opened.Ok) {
            std::fprintf(stderr, "store_purge: %s\n", opened.Error.c_str());
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpu = bench::ProcessCpuSeconds();
        const TDeleteResult purged = collector.DeleteTrafficUpTo(cutoff);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!purged.Ok) {
            std::fprintf(stderr, "store_purge: %s\n", purged.Error.c_str());
            return 1;
        }
        std::printf("purge up to %s: %lld rows in %.2f s wall, %.2f s CPU of this process (the server's own not included)\n",
                    cutoff.c_str(), static_cast<long long>(purged.RowsDeleted), wall, bench::ProcessCpuSeconds() - cpu);
    }
    if (noCheck) return 0;
    const std::string differences = Differences(database);
    std::printf("views through the summaries against ov_traffic: %s\n", differences.empty() ? "the same" : differences.c_str());
    return differences.empty() ? 0 : 1;
}
