// The collector engine's set-up for the benchmarks: a database, prefix file and settings in a scratch folder.
#pragma once

#include "collector/collector_engine.h"

#include <QTemporaryDir>

#include <fstream>

namespace bench {

// The engine writes into `folder`; the local network is 10.1.0.0 and no host name is looked up.
inline TCollectorEngine::TConfig EngineConfigIn(const QTemporaryDir& folder)
{
    std::ofstream(folder.filePath("kestromip.txt").toStdString()) << "10.1.0.0\n";
    TCollectorEngine::TConfig config;
    config.DatabasePath = folder.filePath("traffic.sqlite").toStdString();
    config.PrefixesPath = folder.filePath("kestromip.txt").toStdString();
    config.SettingsFolder = folder.filePath("settings").toStdString();
    config.Lookups = false;
    return config;
}

} // namespace bench
