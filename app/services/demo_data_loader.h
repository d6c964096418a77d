#pragma once

#include "app/models/demo_data_summary.h"
#include "app/models/gps_data_point.h"
#include "platform/base/date_time.h"
#include "platform/base/duration.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kv {


// The shipped sample recording as a picked file: copied out of the application's assets into
// the user's cache folder, parsed once and summarised. Each loader keeps its own copy path and
// points.
class DemoDataLoader {
public:
    static inline const QString kAssetPath = QStringLiteral("assets/data/korvane_export.csv");
    static inline const QString kFileName = QStringLiteral("korvane_demo.csv");

    // Reads an asset's bytes; throws std::runtime_error when it is not there.
    using AssetReader = std::function<QByteArray(const QString& assetPath)>;
    // The application's own assets (compiled-in resources) and the user's cache folder.
    DemoDataLoader();
    DemoDataLoader(AssetReader reader, QString cacheDir);

    QCoro::Task<bool> isDemoDataAvailable();
    QCoro::Task<std::optional<QString>> loadDemoDataToTemp();
    QCoro::Task<std::vector<GPSDataPoint>> getDemoDataPoints(); // throws "Failed to load demo data file"
    QCoro::Task<DemoDataSummary> getDemoDataSummary();

    static QByteArray readBundledAsset(const QString& assetPath);

private:
    AssetReader reader_;
    QString cacheDir_;
    std::optional<QString> cachedPath_;
    std::optional<std::vector<GPSDataPoint>> cachedPoints_;
};

class DataVarianceGenerator {
public:
    // The points up to `duration` after the first one (inclusive); the list itself when it is
    // empty or the duration is under one second.
    static std::vector<GPSDataPoint> trimToSessionDuration(const std::vector<GPSDataPoint>& points, Duration duration);
};

} // namespace kv
