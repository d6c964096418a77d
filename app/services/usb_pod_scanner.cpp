/*
 * Walks mounted volumes or one chosen folder, recognises pod directories by name, configuration or
 * recordings, and returns them as devices with their files newest first. The coroutines at the end
 * start the synchronous scans on a worker thread and poll the future, so the caller's event loop
 * keeps running. One UsbScanContext is made per scan and handed down by reference, which makes its
 * deadline cover the whole walk and not one folder. File-system errors are mostly absorbed per
 * folder or per volume, while a time-out unwinds to the scan function and becomes the result's
 * error.
 */
#include "app/services/usb_pod_scanner.h"
#include "platform/base/log_categories.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace kv {

namespace {

// The text is printed without QDebug's quoting and escaping, so paths and arrows stay readable.
void usbLog(const QString& line) { qCDebug(kvSync).noquote() << line; }

// Derives from runtime_error and not from filesystem_error, so the handlers that skip an
// unreadable folder or volume let it pass and the whole scan ends.
class UsbScanTimeout : public std::runtime_error {
public:
    explicit UsbScanTimeout(int64_t ms) : std::runtime_error("Scan timed out after " + std::to_string(ms) + " ms") {}
};

// The scan's deadline and limits, checked before every file-system step.
struct UsbScanContext {
    UsbScanOptions options;
    // Monotonic, so a change of the system time during a scan does not move the deadline.
    QElapsedTimer clock;

    explicit UsbScanContext(const UsbScanOptions& o) : options(o) { clock.start(); }
    // The comparison is strict: with 100 ms the check still passes at 100 and throws at 101. A
    // negative time-out throws at the first check.
    void check() const {
        if (clock.elapsed() > options.timeoutMs) throw UsbScanTimeout(options.timeoutMs);
    }
};

// A symbolic link has both flags false, so the walk treats it neither as a folder to enter nor as
// a recording.
struct UsbEntry {
    QString path;
    QString name;
    bool isDir = false;
    bool isFile = false;
};

// The folder's entries sorted by name, links not followed. Throws std::filesystem errors.
std::vector<UsbEntry> usbList(const QString& dir, const UsbScanContext& ctx) {
    namespace fs = std::filesystem;
    // One check per listing; the loop below runs to its end even when the deadline passes
    // meanwhile.
    ctx.check();
    std::vector<UsbEntry> out;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(dir.toStdString()))) {
        // Reads the status of the link itself. Following links could lead the walk off the volume
        // or round in a circle.
        const fs::file_status st = e.symlink_status();
        const QString path = QString::fromStdString(e.path().string());
        out.push_back({path, QString::fromStdString(e.path().filename().string()), fs::is_directory(st),
                       fs::is_regular_file(st)});
    }
    // The iterator gives no defined order; sorting makes the order of devices repeatable. Names
    // compare by character code, so "POD 10" comes before "POD 3".
    std::sort(out.begin(), out.end(), [](const UsbEntry& a, const UsbEntry& b) { return a.name < b.name; });
    return out;
}

// Anchored at both ends: eight digits, an underscore, six digits, then an optional tail that
// starts with "_" or "-" and holds no dot. "20240315_143000-a.bin" matches, "20240315_1430.bin"
// does not. The static is built once, and its initialisation is thread-safe for scans on several
// workers.
const QRegularExpression& usbBinPattern() {
    static const QRegularExpression re(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})_(\d{2})(\d{2})(\d{2})(?:[_-][^.]*)?\.bin$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
// Day comes before month here. There is no anchor at the start, so a prefix as in
// "pod7_log(5-3-2024)time(0930).csv" is accepted.
const QRegularExpression& usbCsvPattern() {
    static const QRegularExpression re(QStringLiteral(R"(log\((\d{1,2})-(\d{1,2})-(\d{4})\)time\((\d{4})\)\.csv$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
// Needs white space and something after it: "pod 3" matches, "POD3" does not.
const QRegularExpression& usbPodNamePattern() {
    static const QRegularExpression re(QStringLiteral(R"(^POD\s+.+$)"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Stable, so files with equal dates keep the name order that usbList gave them.
void usbSortNewestFirst(std::vector<UsbPodFile>& files) {
    std::stable_sort(files.begin(), files.end(), [](const UsbPodFile& a, const UsbPodFile& b) {
        return a.date.microsecondsSinceEpoch() > b.date.microsecondsSinceEpoch();
    });
}

QString usbTwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Reads one folder without descending. A failed listing is logged and gives an empty list, so one
// unreadable folder does not end the scan.
std::vector<UsbPodFile> usbScanDirectoryForFiles(const QString& folder, const UsbScanContext& ctx) {
    const QString path = UsbPodScanner::_normalizeVolumePath(folder);
    std::vector<UsbPodFile> files;
    QStringList nonMatching;
    int seen = 0, matched = 0;
    try {
        for (const UsbEntry& e : usbList(path, ctx)) {
            ++seen;
            if (!e.isFile) continue;
            if (!UsbPodScanner::isPodFile(e.name)) {
                nonMatching << e.name;
                continue;
            }
            ++matched;
            // Reading a file's size can be slow on a poor drive, so the deadline is checked per
            // recording as well as per listing.
            ctx.check();
            std::error_code ec;
            const auto size = std::filesystem::file_size(std::filesystem::path(e.path.toStdString()), ec);
            // Goes to the handler below: the loop over this folder ends there, and the files
            // collected before it are kept.
            if (ec) throw std::filesystem::filesystem_error(ec.message(), ec);
            DateTime date;
            // The name's date is preferred to the modification time, which changes when a file is
            // written again.
            if (const auto fromName = UsbPodScanner::parseDateFromFileName(e.name)) date = *fromName;
            else date = DateTime::fromMillisecondsSinceEpoch(QFileInfo(e.path).lastModified().toMSecsSinceEpoch());
            const auto f = date.fields();
            // The time text comes from the name when it matches a pattern, else from the chosen
            // date, padded to the same "HH:mm" form: 9 and 5 give "09:05".
            files.push_back({e.path, e.name, date,
                             UsbPodScanner::parseTimeFromFileName(e.name).value_or(usbTwoDigits(f.hour) + QLatin1Char(':') +
                                                                                    usbTwoDigits(f.minute)),
                             int64_t(size)});
        }
    } catch (const std::filesystem::filesystem_error& e) {
        usbLog(QStringLiteral("Cannot scan directory ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    }
    QString summary = QStringLiteral("UsbPodScanner: scanned \"") + path + QStringLiteral("\" \u2014 %1 entit").arg(seen) +
                      (seen == 1 ? QStringLiteral("y") : QStringLiteral("ies")) +
                      QStringLiteral(", %1 matched isPodFile(), %2 accepted").arg(matched).arg(files.size());
    if (!nonMatching.isEmpty()) summary += QStringLiteral("; non-matching: ") + nonMatching.mid(0, 10).join(QStringLiteral(", "));
    usbLog(summary);
    if (!nonMatching.isEmpty()) {
        QString line = QStringLiteral("Scan ") + path + QStringLiteral(": %1 file").arg(nonMatching.size()) +
                       (nonMatching.size() == 1 ? QString() : QStringLiteral("s")) +
                       QStringLiteral(" did not match the pod filename format: ") + nonMatching.mid(0, 20).join(QStringLiteral(", "));
        // With 25 non-matching names the line lists 20 and ends in "(+5 more)".
        if (nonMatching.size() > 20) line += QStringLiteral(" (+%1 more)").arg(nonMatching.size() - 20);
        usbLog(line);
    }
    usbSortNewestFirst(files);
    return files;
}

// Searches level by level: the folders directly below first, and the next level only when none of
// them held a recording. With depth 2 a file in sub1/sub2 is found, one in sub1/sub2/sub3 is not.
std::vector<UsbPodFile> usbScanSubdirsForFiles(const QString& folder, int depth, const UsbScanContext& ctx) {
    std::vector<QString> subdirs;
    try {
        for (const UsbEntry& e : usbList(folder, ctx))
            if (e.isDir) subdirs.push_back(e.path);
    } catch (const std::filesystem::filesystem_error& e) {
        usbLog(QStringLiteral("UsbPodScanner: subdir scan failed for ") + folder + QStringLiteral(": ") +
               QString::fromLocal8Bit(e.what()));
        // An unreadable branch counts as empty, so the caller goes on with its siblings.
        return {};
    }
    std::vector<UsbPodFile> files;
    for (const QString& sub : subdirs) {
        auto found = usbScanDirectoryForFiles(sub, ctx);
        files.insert(files.end(), found.begin(), found.end());
    }
    // One recording anywhere on this level stops the descent for all the subfolders. The falling
    // depth bounds the recursion.
    if (files.empty() && depth > 1) {
        for (const QString& sub : subdirs) {
            auto found = usbScanSubdirsForFiles(sub, depth - 1, ctx);
            files.insert(files.end(), found.begin(), found.end());
        }
    }
    // Each partial list is sorted on its own, but joined lists are not, so the whole is sorted
    // again.
    usbSortNewestFirst(files);
    return files;
}

// Decides whether a folder is a pod: it needs a readable configuration, a recording directly
// inside or a pod name, and gives none when all three are absent.
std::optional<UsbPodDevice> usbTryBuildPodDevice(const QString& folder, const std::optional<QString>& overrideName,
                                                 const UsbScanContext& ctx) {
    const QString path = UsbPodScanner::_normalizeVolumePath(folder);
    const QString name = overrideName ? *overrideName : UsbPodScanner::_extractDirectoryName(path);
    // readConfigTxt takes no context, so the deadline is checked here before it touches the drive.
    ctx.check();
    auto config = UsbPodScanner::readConfigTxt(path, ctx.options.maxConfigBytes);
    std::vector<UsbPodFile> files = usbScanDirectoryForFiles(path, ctx);
    const bool podName = usbPodNamePattern().match(name).hasMatch();
    // Must come before the deeper search: an ordinary folder is turned down after one listing,
    // even if recordings lie further below.
    if (!config && files.empty() && !podName) return std::nullopt;
    if (files.empty()) {
        files = usbScanSubdirsForFiles(path, 2, ctx);
        if (!files.empty())
            usbLog(QStringLiteral("UsbPodScanner: ") + path + QStringLiteral(" had no root files; found %1 in subdirectories")
                                                                   .arg(files.size()));
    }
    QString finalName = name;
    // A pod name wins over the configured player number: "pod 12" becomes "POD 12" whatever the
    // configuration says. Other names give way to "Player 7" when a number is set, and stay as
    // they are when it is not.
    if (podName) finalName = name.toUpper();
    else if (const auto n = config ? config->playerNumber() : std::nullopt) finalName = QStringLiteral("Player %1").arg(*n);
    return UsbPodDevice{path, finalName, std::move(files), std::move(config)};
}

// Waits for the worker without blocking the event loop; past the time-out the scan is reported
// as failed (a worker stuck in the file system is left to finish on its own).
QCoro::Task<UsbScanResult> usbAwaitScan(QFuture<UsbScanResult> future, int64_t timeoutMs) {
    // Starts when the wait starts, so time the worker spends queued for a thread counts here,
    // though the scan's own clock is not running yet.
    QElapsedTimer clock;
    clock.start();
    while (!future.isFinished()) {
        // The extra 250 ms let a worker that still responds report its own time-out first; this
        // branch is for one that is stuck in a call.
        if (clock.elapsed() > timeoutMs + 250) {
            const QString error = QString::fromStdString(UsbScanTimeout(timeoutMs).what());
            usbLog(QStringLiteral("USB scan error: ") + error);
            co_return UsbScanResult{{}, error};
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }
    // The future is finished, so this returns at once without blocking.
    co_return future.result();
}

} // namespace

// Strips trailing slashes but keeps the root: "/media/x//" gives "/media/x", and "/" stays "/".
QString UsbPodScanner::_normalizeVolumePath(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    return p;
}

// Accepts both kinds of slash. "/media/coach/POD 12/" gives "POD 12", a name without a separator
// comes back whole, and "/" gives an empty string.
QString UsbPodScanner::_extractDirectoryName(const QString& path) {
    QString p = path;
    while (!p.isEmpty() && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\')))) p.chop(1);
    const qsizetype cut = std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? p : p.mid(cut + 1);
}

// Looks at the extension alone, so it accepts more than the date patterns do; a recording with an
// unknown name is still listed and dated by its modification time.
bool UsbPodScanner::isPodFile(const QString& fileName) {
    return fileName.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

// The patterns check the number of digits and not their range, so a month of 13 is passed on to
// DateTime::local as it is.
std::optional<DateTime> UsbPodScanner::parseDateFromFileName(const QString& fileName) {
    if (const auto m = usbCsvPattern().match(fileName); m.hasMatch()) {
        const QString hm = m.captured(4);
        // Captures are day, month, year, so they are passed in reverse:
        // "log(5-3-2024)time(0930).csv" gives 5 March 2024, 09:30.
        return DateTime::local(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(), hm.left(2).toInt(),
                               hm.right(2).toInt());
    }
    if (const auto m = usbBinPattern().match(fileName); m.hasMatch())
        return DateTime::local(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                               m.captured(5).toInt(), m.captured(6).toInt());
    return std::nullopt;
}

// Cuts the text straight from the name, trying the patterns in the same order as
// parseDateFromFileName so that date and time come from the same match.
std::optional<QString> UsbPodScanner::parseTimeFromFileName(const QString& fileName) {
    if (const auto m = usbCsvPattern().match(fileName); m.hasMatch())
        return m.captured(4).left(2) + QLatin1Char(':') + m.captured(4).right(2);
    if (const auto m = usbBinPattern().match(fileName); m.hasMatch())
        return m.captured(4) + QLatin1Char(':') + m.captured(5);
    return std::nullopt;
}

std::shared_ptr<const PodConfig> UsbPodScanner::readConfigTxt(const QString& folder, int64_t maxBytes) {
    const QString dir = _normalizeVolumePath(folder);
    const QString path = QDir(dir).filePath(QStringLiteral("config.txt"));
    QFile file(path);
    if (!file.exists()) return nullptr;
    // Turns a large file down before it is opened. A file of exactly maxBytes is still read.
    if (file.size() > maxBytes) {
        usbLog(QStringLiteral("UsbPodScanner: cannot read config.txt at ") + dir +
               QStringLiteral(": larger than %1 bytes").arg(maxBytes));
        return nullptr;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        usbLog(QStringLiteral("UsbPodScanner: cannot read config.txt at ") + dir + QStringLiteral(": ") + file.errorString());
        return nullptr;
    }
    // Read no more than the cap even if the file grew after its size was taken.
    const QByteArray bytes = file.read(maxBytes + 1);
    // The one byte asked for beyond the cap shows that there was more to read.
    if (bytes.size() > maxBytes) {
        usbLog(QStringLiteral("UsbPodScanner: cannot read config.txt at ") + dir +
               QStringLiteral(": larger than %1 bytes").arg(maxBytes));
        return nullptr;
    }
    auto config = std::make_shared<const PodConfig>(PodConfig::parse(QString::fromUtf8(bytes)));
    usbLog(QStringLiteral("UsbPodScanner: parsed config.txt at ") + dir + QStringLiteral(" \u2192 ") + config->toString());
    return config;
}

bool UsbPodScanner::isRemovableDevice(const QString& device, const QString& sysRoot) {
    if (!device.startsWith(QLatin1String("/dev/"))) return false;
    // Only the last part of the device path is looked up, so "/dev/sdb1" becomes class/block/sdb1.
    const QString name = _extractDirectoryName(device);
    const QFileInfo entry(QDir(sysRoot).filePath(QStringLiteral("class/block/") + name));
    if (!entry.exists()) return false;
    // The entry is a link into the device tree. It must be resolved first, since only the real
    // path, such as block/sdb/sdb1, has the disk as its parent.
    const QString real = entry.canonicalFilePath();
    // A partition has no flag of its own: its disk is the folder above it.
    for (const QString& dir : {real, QFileInfo(real).path()}) {
        QFile flag(QDir(dir).filePath(QStringLiteral("removable")));
        // The first flag file that opens decides, so a whole disk is judged by its own flag and
        // its parent is not asked. The trim removes the line break after the digit.
        if (flag.open(QIODevice::ReadOnly)) return flag.read(8).trimmed() == "1";
    }
    return false;
}

std::vector<UsbVolume> UsbPodScanner::mountedVolumes(const QString& sysRoot) {
    std::vector<UsbVolume> out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        if (!s.isValid() || !s.isReady()) continue;
        // A blank label becomes none, which makes the scan build a name from the mount path.
        const QString label = s.name().trimmed();
        out.push_back({s.rootPath(), label.isEmpty() ? std::nullopt : std::optional<QString>(label),
                       isRemovableDevice(QString::fromLocal8Bit(s.device()), sysRoot)});
    }
    return out;
}

// A file-system error costs only the volume it occurs on; a time-out or other exception ends the
// scan and returns the error without the devices found so far.
UsbScanResult UsbPodScanner::scanVolumesNow(const std::vector<UsbVolume>& volumes, const UsbScanOptions& options) {
    try {
        const UsbScanContext ctx(options);
        UsbScanResult result;
        for (const UsbVolume& v : volumes) {
            const QString root = _normalizeVolumePath(v.rootPath);
            // Fixed and network drives are never read.
            usbLog(QStringLiteral("Volume scan: checking volume ") + root + QStringLiteral(" \u2014 removable=") +
                   (v.removable ? QStringLiteral("true") : QStringLiteral("false")));
            if (!v.removable) continue;
            try {
                // A volume that has gone since the list was made is passed over without an error.
                if (!QFileInfo(root).isDir()) continue;
                // The substitute name starts with "USB", so it does not match the pod name
                // pattern: a volume without a label needs a configuration or a recording to be
                // accepted.
                const QString name = v.label ? *v.label : QStringLiteral("USB Pod (") + root + QStringLiteral(")");
                if (auto device = usbTryBuildPodDevice(root, name, ctx)) {
                    usbLog(QStringLiteral("Volume scan: accepted root ") + root + QStringLiteral(" \u2192 ") + device->name +
                           QStringLiteral(" (config=") + (device->config ? QStringLiteral("true") : QStringLiteral("false")) +
                           QStringLiteral(", files=%1)").arg(device->files.size()));
                    result.devices.push_back(std::move(*device));
                    // Once the root is a pod, its folders belong to it and are not tried as
                    // further devices.
                    continue;
                }
                // The root is no pod itself, so each direct subfolder is judged by its own name
                // and content.
                for (const UsbEntry& e : usbList(root, ctx)) {
                    if (!e.isDir) continue;
                    if (auto device = usbTryBuildPodDevice(e.path, std::nullopt, ctx)) {
                        usbLog(QStringLiteral("Volume scan: accepted subdir ") + e.path + QStringLiteral(" \u2192 ") +
                               device->name);
                        result.devices.push_back(std::move(*device));
                    }
                }
            } catch (const std::filesystem::filesystem_error& e) {
                usbLog(QStringLiteral("Volume scan: volume ") + root + QStringLiteral(" errored and was skipped: ") +
                       QString::fromLocal8Bit(e.what()));
            }
        }
        return result;
    } catch (const std::exception& e) {
        usbLog(QStringLiteral("USB scan error: ") + QString::fromUtf8(e.what()));
        return {{}, QString::fromUtf8(e.what())};
    }
}

// Unlike a volume scan, this asks for no removable flag and goes on to the subfolders even when
// the folder itself is a pod.
UsbScanResult UsbPodScanner::scanDirectoryNow(const QString& folder, const UsbScanOptions& options) {
    const QString path = _normalizeVolumePath(folder);
    if (!QFileInfo(path).isDir()) return {{}, QStringLiteral("Directory not found: ") + path};
    try {
        const UsbScanContext ctx(options);
        UsbScanResult result;
        if (auto device = usbTryBuildPodDevice(path, std::nullopt, ctx)) result.devices.push_back(std::move(*device));
        // A failed listing of the chosen folder reaches the outer handler and becomes the result's
        // error, as there is no other volume to go on with.
        for (const UsbEntry& e : usbList(path, ctx)) {
            if (!e.isDir) continue;
            if (auto device = usbTryBuildPodDevice(e.path, std::nullopt, ctx)) result.devices.push_back(std::move(*device));
        }
        return result;
    } catch (const std::exception& e) {
        usbLog(QStringLiteral("Directory scan error: ") + QString::fromUtf8(e.what()));
        return {{}, QString::fromUtf8(e.what())};
    }
}

std::optional<QString> UsbPodScanner::podVolumeSetting() {
    const QString folder = qEnvironmentVariable("KV_POD_VOLUME");
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

// A source given by the caller takes precedence; the setting is consulted only without one.
QCoro::Task<UsbScanResult> UsbPodScanner::scanVolumes(UsbScanOptions options, VolumeSource source) {
    if (!source) {
        if (const std::optional<QString> folder = podVolumeSetting()) {
            usbLog(QStringLiteral("Volume scan: reading the pod volume folder of KV_POD_VOLUME: ") + *folder);
            co_return co_await scanDirectory(*folder, options);
        }
    }
    // The captures are copies because the worker may outlive this coroutine after a time-out.
    QFuture<UsbScanResult> future = QtConcurrent::run([options, source]() {
        try {
            // The volume list is also fetched on the worker, since asking a stuck drive for its
            // details can block.
            return scanVolumesNow(source ? source() : mountedVolumes(), options);
        } catch (const std::exception& e) {
            // Catches what the source throws, which happens before scanVolumesNow can handle it.
            usbLog(QStringLiteral("USB scan error: ") + QString::fromUtf8(e.what()));
            return UsbScanResult{{}, QString::fromUtf8(e.what())};
        }
    });
    co_return co_await usbAwaitScan(std::move(future), options.timeoutMs);
}

QCoro::Task<UsbScanResult> UsbPodScanner::scanDirectory(QString path, UsbScanOptions options) {
    QFuture<UsbScanResult> future = QtConcurrent::run([path, options]() { return scanDirectoryNow(path, options); });
    co_return co_await usbAwaitScan(std::move(future), options.timeoutMs);
}

} // namespace kv
