/*
 * Turns a list of pods into what an overview of them shows: a health rating per pod, counts per
 * state, the searched and sorted rows, and the texts for names, dates and labels. The functions
 * keep no state; they read PodModel through a few shared predicates, so rating, counting and
 * filtering rest on the same battery and connection tests. PodOverviewModel serves pods as rows,
 * giving a view the name to show and the id to act on.
 */
#include "app/pages/pods/desktop/macos_pod_management_page.h"
#include "app/utils/date_text.h"

#include "app/config/route_paths.h"
#include "platform/base/clock.h"
#include "platform/base/date_format.h"
#include <algorithm>

namespace kv {

namespace podOverview {

// A battery reading, a battery time or a sync time is each enough to count as seen. isHealthy()
// and isStale() both ask this, so a pod with none of them is stale whatever its connection status
// says.
bool isNeverSeen(const PodModel& pod) { return !pod.batteryPercentage && !pod.batteryUpdatedAt && !pod.lastSynced; }
bool isHealthy(const PodModel& pod) { return pod.isHealthy() && !isNeverSeen(pod); }

// Critical is tested first. The limit here is 20, below the 30 of isLowBattery(): at 19 percent a
// pod is critical, while at 20 one that isn't offline is good or warning, depending on
// isHealthy().
Rating ratingOf(const PodModel& pod) {
    if ((pod.batteryPercentage && *pod.batteryPercentage < 20) || isOffline(pod)) return Rating::critical;
    return isHealthy(pod) ? Rating::good : Rating::warning;
}

bool isLowBattery(const PodModel& pod) { return pod.batteryPercentage && *pod.batteryPercentage < 30; }
bool isOffline(const PodModel& pod) { return pod.connectionStatus() == PodConnectionStatus::disconnected; }
bool isStale(const PodModel& pod) { return pod.connectionStatus() == PodConnectionStatus::stale || isNeverSeen(pod); }

HealthCounts healthCounts(const std::vector<PodModel>& pods) {
    // Each pod counts once, under the first of these that holds, so the counts add up to the total.
    HealthCounts c;
    for (const PodModel& p : pods) {
        // A pod in maintenance with 10 percent battery adds to maintenance alone. Healthy is what
        // remains after the other tests, not the result of isHealthy().
        if (p.connectionStatus() == PodConnectionStatus::maintenance) ++c.maintenance;
        else if (isOffline(p)) ++c.offline;
        else if (isStale(p)) ++c.stale;
        else if (isLowBattery(p)) ++c.lowBattery;
        else ++c.healthy;
    }
    c.total = int(pods.size());
    return c;
}

namespace {

// The needle must already be in lower case, since only the pod's side is lowered here. A missing
// name or serial is read as empty text and so can't match. An unknown filter key keeps the pod.
bool overviewKeeps(const PodModel& p, const QString& needle, const QString& filter) {
    if (!needle.isEmpty() && !p.name.value_or(QString()).toLower().contains(needle) &&
        !p.deviceSerial.value_or(QString()).toLower().contains(needle))
        return false;
    if (filter == QLatin1String("healthy")) return isHealthy(p);
    if (filter == QLatin1String("lowBattery")) return isLowBattery(p);
    if (filter == QLatin1String("disconnected")) return isOffline(p);
    if (filter == QLatin1String("stale")) return isStale(p);
    if (filter == QLatin1String("maintenance")) return p.status == QStringLiteral("maintenance");
    return true;
}

int overviewSign(auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); }

} // namespace

std::vector<PodModel> filterAndSort(const std::vector<PodModel>& pods, const QString& search, const QString& filter,
                                    const QString& sortKey, bool ascending) {
    const QString needle = search.toLower();
    std::vector<PodModel> out;
    for (const PodModel& p : pods)
        if (overviewKeeps(p, needle, filter)) out.push_back(p);
    // Negative: a before b. Pods never synced stay last whatever the direction.
    const auto compare = [&](const PodModel& a, const PodModel& b) -> int {
        int c = 0;
        if (sortKey == QLatin1String("battery")) {
            // The arguments are swapped, so ascending puts the fullest pod first: a at 80 and b at
            // 30 gives -1. A missing percentage sorts as 0.
            c = overviewSign(b.batteryPercentage.value_or(0), a.batteryPercentage.value_or(0));
        } else if (sortKey == QLatin1String("status")) {
            c = isHealthy(a) == isHealthy(b) ? 0 : (isHealthy(a) ? -1 : 1);
        } else if (sortKey == QLatin1String("lastSynced")) {
            const std::optional<DateTime> ta = a.lastSynced ? DateTime::tryParse(*a.lastSynced) : std::nullopt;
            const std::optional<DateTime> tb = b.lastSynced ? DateTime::tryParse(*b.lastSynced) : std::nullopt;
            // These returns skip the sign change at the end, which is what keeps pods without a
            // readable sync time last in both directions.
            if (!ta && !tb) return 0;
            if (!ta) return 1;
            if (!tb) return -1;
            c = overviewSign(tb->microsecondsSinceEpoch(), ta->microsecondsSinceEpoch());
        } else {
            c = overviewSign(a.name.value_or(QString()), b.name.value_or(QString()));
        }
        return ascending ? c : -c;
    };
    // Pods that compare equal keep the order they came in, in both directions, because negating 0
    // changes nothing.
    std::stable_sort(out.begin(), out.end(), [&](const PodModel& a, const PodModel& b) { return compare(a, b) < 0; });
    return out;
}

QString filterLabel(const QString& key) {
    if (key == QLatin1String("healthy")) return QStringLiteral("Healthy");
    if (key == QLatin1String("lowBattery")) return QStringLiteral("Low Battery");
    if (key == QLatin1String("disconnected")) return QStringLiteral("Offline");
    if (key == QLatin1String("stale")) return QStringLiteral("Stale");
    if (key == QLatin1String("maintenance")) return QStringLiteral("Maintenance");
    return QStringLiteral("All");
}

QString sortLabel(const QString& key) {
    if (key == QLatin1String("battery")) return QStringLiteral("Battery");
    if (key == QLatin1String("status")) return QStringLiteral("Status");
    if (key == QLatin1String("lastSynced")) return QStringLiteral("Synced");
    return QStringLiteral("Name");
}

QString shownName(const PodModel& pod) {
    if (pod.name) return *pod.name;
    // Without a name, an id such as 12345678 gives Pod 123456; without an id too, only the prefix
    // is left.
    return QStringLiteral("Pod ") + pod.id.value_or(QString()).left(6);
}

QString syncDate(const std::optional<QString>& text) {
    if (!text) return QStringLiteral("Never");
    const std::optional<DateTime> at = DateTime::tryParse(*text);
    // Text that can't be parsed is shown as it stands.
    if (!at) return *text;
    return formatDateTime(*at, DateForm::shortForm);
}

QString countText(int shown, int selected) {
    if (selected > 0) return QStringLiteral("%1 selected").arg(selected);
    return QStringLiteral("%1 %2").arg(shown).arg(shown == 1 ? QStringLiteral("pod") : QStringLiteral("pods"));
}

} // namespace podOverview

PodOverviewModel::PodOverviewModel(QObject* parent)
    : KvRowsModel<PodModel>([](const PodModel& p) { return p.id.value_or(QString()); }, parent) {}

void PodOverviewModel::marksChanged() {
    // With no rows the last index would be row -1, so nothing is emitted.
    if (size() > 0) emit dataChanged(index(0), index(size() - 1));
}


QVariant PodOverviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= size()) return {};
    const PodModel& pod = row(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return podOverview::shownName(pod);
    if (role == podRole) return pod.id.value_or(QString());
    return {};
}

} // namespace kv
