/*
 * Supplies a sample GPS recording by copying an asset to a cache file, parsing that file and
 * deriving a short summary. Each step calls the one before it: the summary asks for the points,
 * and the points ask for the file. The file path and parsed points are kept in the loader, so
 * later calls skip the work. A failed copy gives no path, which getDemoDataPoints turns into an
 * exception. Trimming a recording to a given length is separate and keeps no state.
 */
#include "app/services/demo_data_loader.h"
#include "platform/base/log_categories.h"

#include "app/services/kv_raw_data_parser.h"
#include "platform/base/clock.h"
#include "platform/base/number_format.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>
#include <stdexcept>

namespace kv {

namespace {
void demoLog(const QString& line) { qCDebug(kvSync).noquote() << line; }
} // namespace

// The ":/" prefix addresses Qt's compiled-in resources. A failed open throws, and the callers here
// catch it.
QByteArray DemoDataLoader::readBundledAsset(const QString& assetPath) {
    QFile f(QStringLiteral(":/") + assetPath);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("Unable to load asset: " + assetPath.toStdString());
    return f.readAll();
}

// The cache location can be empty on some systems; loadDemoDataToTemp checks for that before
// writing.
DemoDataLoader::DemoDataLoader()
    : DemoDataLoader(&DemoDataLoader::readBundledAsset, QStandardPaths::writableLocation(QStandardPaths::CacheLocation)) {}

DemoDataLoader::DemoDataLoader(AssetReader reader, QString cacheDir) : reader_(std::move(reader)), cacheDir_(std::move(cacheDir)) {}

// Tests by reading the whole asset and dropping the bytes, without touching the cache.
QCoro::Task<bool> DemoDataLoader::isDemoDataAvailable() {
    try {
        (void)reader_(kAssetPath);
        co_return true;
    } catch (const std::exception& e) {
        demoLog(QStringLiteral("Demo data not available: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> DemoDataLoader::loadDemoDataToTemp() {
    // The file is checked as well as the path, because a cache folder can be cleared while the
    // program runs; the copy is then made again.
    if (cachedPath_ && QFileInfo::exists(*cachedPath_)) {
        demoLog(QStringLiteral("Using cached demo data at: ") + *cachedPath_);
        std::optional<QString> path = cachedPath_;
        co_return path;
    }
    try {
        demoLog(QStringLiteral("Loading demo data from assets: ") + kAssetPath);
        const QByteArray bytes = reader_(kAssetPath);
        // The user's own cache folder, written whole or not at all (no shared temporary name).
        if (cacheDir_.isEmpty() || !QDir().mkpath(cacheDir_)) throw std::runtime_error("No cache folder to write to");
        const QString path = cacheDir_ + QStringLiteral("/") + kFileName;
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw std::runtime_error(out.errorString().toStdString());
        // Set only after the commit, so a failed write is tried again on the next call.
        cachedPath_ = path;
        demoLog(QStringLiteral("Demo data cached to: ") + path);
        co_return path;
    } catch (const std::exception& e) {
        demoLog(QStringLiteral("Error loading demo data: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<std::vector<GPSDataPoint>> DemoDataLoader::getDemoDataPoints() {
    if (cachedPoints_) {
        demoLog(QStringLiteral("Returning cached demo data points: %1 points").arg(cachedPoints_->size()));
        std::vector<GPSDataPoint> copy = *cachedPoints_; // co_return of a member may move from it
        co_return copy;
    }
    const std::optional<QString> path = co_await loadDemoDataToTemp();
    if (!path) throw std::runtime_error("Failed to load demo data file");
    demoLog(QStringLiteral("Parsing demo data file..."));
    std::vector<GPSDataPoint> points = co_await KVRawDataParser::parseFile(*path, Clock::instance().now().toLocal());
    cachedPoints_ = points;
    demoLog(QStringLiteral("Parsed %1 demo data points").arg(points.size()));
    co_return points;
}

QCoro::Task<DemoDataSummary> DemoDataLoader::getDemoDataSummary() {
    const std::vector<GPSDataPoint> points = co_await getDemoDataPoints();
    DemoDataSummary s;
    // front() and back() below need at least one point, so an empty recording returns the default
    // summary.
    if (points.empty()) co_return s;
    s.pointCount = int(points.size());
    // 60000000 microseconds make a minute and the division drops the rest: 90.5 minutes gives 90.
    s.durationMinutes = int(KVRawDataParser::getSessionDuration(points).inMicroseconds() / 60000000);
    s.totalDistance = KVRawDataParser::getSummaryStats(points)["total_distance_m"].get<double>();
    s.firstTime = points.front().timestamp();
    s.lastTime = points.back().timestamp();
    co_return s;
}

// A duration under one second means no trimming and returns the points unchanged.
std::vector<GPSDataPoint> DataVarianceGenerator::trimToSessionDuration(const std::vector<GPSDataPoint>& points,
                                                                       Duration duration) {
    if (points.empty() || duration.inSeconds() < 1) return points;
    // Time is measured from the first point and the limit is inclusive: with a start at 5 s and a
    // duration of 10 s, a point at 15 s stays and one at 16 s goes.
    const int64_t first = points.front().timestampUs();
    std::vector<GPSDataPoint> kept;
    kept.reserve(points.size());
    for (const auto& p : points)
        if (p.timestampUs() - first <= duration.inMicroseconds()) kept.push_back(p);
    return kept;
}

} // namespace kv
