/*
 * Places a session's drills or match periods on the timeline of its GPS recording, giving segments
 * whose start and end are percentages of the span between the first and last point. The session
 * type decides the source: a match uses its periods, another session its drills. The points must
 * be in time order, since the first and last are taken as the bounds. Parts that cannot be placed
 * are skipped, so the result may be shorter than the input or empty. The canAutoMap functions only
 * judge whether enough parts have a start time; the mapping does not consult them.
 */
#include "app/models/drill_segment_mapper.h"
#include "platform/base/log_categories.h"

#include "platform/base/number_format.h"

#include <QDebug>
#include <algorithm>
#include <optional>

namespace kv {

namespace {

void mapperLog(const QString& line) { qCDebug(kvSync).noquote() << line; }

QString mapperQuoted(const QString& name) { return QStringLiteral("\"") + name + QStringLiteral("\""); }

// Positions in percent of the recording's span, computed in whole milliseconds.
class MapperTimeline {
public:
    // totalMs_ is computed from the other two members, so it must stay declared after them.
    MapperTimeline(const GPSDataPoint& first, const GPSDataPoint& last)
        : firstUs_(first.timestampUs()), lastUs_(last.timestampUs()), totalMs_((lastUs_ - firstUs_) / 1000) {}
    int64_t wholeSeconds() const { return (lastUs_ - firstUs_) / 1000000; }
    int64_t lastUs() const { return lastUs_; }
    // Divides by the span, so callers must first turn away recordings under one second, as both
    // mapping functions do through wholeSeconds. In a recording of 60 minutes, a moment 15 minutes
    // in is 900000 / 3600000, or 25 percent. Times before or after the recording are clamped to 0
    // or 100.
    double position(int64_t us) const {
        double p = double((us - firstUs_) / 1000) / double(totalMs_) * 100.0;
        return std::clamp(p, 0.0, 100.0);
    }

private:
    int64_t firstUs_;
    int64_t lastUs_;
    int64_t totalMs_;
};

// The end of a timed part: its completion, else its start plus the planned minutes (at least 1).
std::optional<int64_t> mapperEndUs(const DateTime& start, const std::optional<DateTime>& completed, int64_t plannedMinutes) {
    // A recorded completion wins over the plan, even when the part ended earlier or later than
    // planned.
    if (completed) return completed->microsecondsSinceEpoch();
    if (plannedMinutes >= 1) return start.add(Duration::fromMinutes(plannedMinutes)).microsecondsSinceEpoch();
    // Without a usable end the callers leave the part out.
    return std::nullopt;
}

QString mapperRange(double start, double end) {
    return toStringAsFixed(start, 1) + QStringLiteral("% - ") + toStringAsFixed(end, 1) + QStringLiteral("%");
}

} // namespace

std::vector<SegmentModel> DrillSegmentMapper::mapSessionSegments(const std::vector<GPSDataPoint>& points,
                                                                 const SessionModel& session) const {
    if (points.empty()) {
        mapperLog(QStringLiteral("No GPS points to map"));
        return {};
    }
    if (session.isMatch()) {
        mapperLog(QStringLiteral("Session is MATCH type - mapping from match periods"));
        if (session.session_match_periods && !session.session_match_periods->empty())
            return mapPeriodsToSegments(points, *session.session_match_periods, session.id.value_or(QString()));
        mapperLog(QStringLiteral("No match periods found - falling back to full session"));
        // The empty result leaves the full-session case to the caller; no segment is made for it,
        // and a match's drills are not tried.
        return {};
    }
    mapperLog(QStringLiteral("Session is TRAINING type - mapping from drills"));
    if (session.session_drills && !session.session_drills->empty()) return mapDrillsToSegments(*session.session_drills, points);
    mapperLog(QStringLiteral("No drills found - falling back to full session"));
    return {};
}

std::vector<SegmentModel> DrillSegmentMapper::mapDrillsToSegments(const std::vector<SessionDrillModel>& drills,
                                                                  const std::vector<GPSDataPoint>& points) const {
    if (drills.empty() || points.empty()) {
        mapperLog(QStringLiteral("No drills or GPS points to map"));
        return {};
    }
    MapperTimeline timeline(points.front(), points.back());
    mapperLog(QStringLiteral("Mapping ") + QString::number(drills.size()) + QStringLiteral(" drills to GPS timeline: ") +
              points.front().timestamp().toIso8601String() + QStringLiteral(" - ") +
              points.back().timestamp().toIso8601String() + QStringLiteral(" (") +
              QString::number(timeline.wholeSeconds() / 60) + QStringLiteral(" min)"));
    // Whole seconds are cut, not rounded, so a recording of 0.9 s counts as 0 and is refused. This
    // also keeps position from dividing by zero.
    if (timeline.wholeSeconds() <= 0) {
        mapperLog(QStringLiteral("Invalid session duration: ") + QString::number(timeline.wholeSeconds()) + QStringLiteral("s"));
        return {};
    }
    std::vector<SegmentModel> out;
    for (const auto& drill : drills) {
        const QString quoted = mapperQuoted(drill.name);
        if (!drill.startedAt) {
            mapperLog(QStringLiteral("Skipping drill ") + quoted + QStringLiteral(" - no start time"));
            continue;
        }
        auto endUs = mapperEndUs(*drill.startedAt, drill.completedAt, drill.plannedDurationMinutes);
        if (!endUs) {
            mapperLog(QStringLiteral("Skipping drill ") + quoted + QStringLiteral(" - no end time or duration"));
            continue;
        }
        double start = timeline.position(drill.startedAt->microsecondsSinceEpoch());
        double end = timeline.position(std::min(*endUs, timeline.lastUs()));
        // Clamping collapses a drill that lies wholly outside the recording: one that ended before
        // the first point becomes 0 to 0, one that began after the last point 100 to 100. Both are
        // dropped here, as is a drill completed before it started.
        if (start >= end) {
            mapperLog(QStringLiteral("Skipping drill ") + quoted + QStringLiteral(" - invalid range: ") +
                      QString::number(start) + QStringLiteral(" - ") + QString::number(end));
            continue;
        }
        // Widens a very short drill to half a percent: 40.0 to 40.2 becomes 40.0 to 40.5. The cap
        // wins at the end, so 99.8 to 100 keeps its width. Neighbours are not considered, so a
        // widened drill can overlap the next one.
        if (end - start < 0.5) end = std::min(start + 0.5, 100.0);
        SegmentModel s;
        s.id = drill.id;
        s.session_id = drill.sessionId;
        s.title = drill.name;
        s.start = start;
        s.end = end;
        // Segments keep the order of the drills passed in; nothing sorts them by start.
        out.push_back(std::move(s));
        mapperLog(QStringLiteral("Mapped drill ") + quoted + QStringLiteral(": ") + mapperRange(start, end));
    }
    mapperLog(QStringLiteral("Successfully mapped ") + QString::number(out.size()) + QStringLiteral("/") +
              QString::number(drills.size()) + QStringLiteral(" drills to segments"));
    return out;
}

std::vector<SegmentModel> DrillSegmentMapper::mapPeriodsToSegments(const std::vector<GPSDataPoint>& points,
                                                                   const std::vector<SessionMatchPeriodModel>& periods,
                                                                   const QString& sessionId) const {
    if (periods.empty() || points.empty()) {
        mapperLog(QStringLiteral("No periods or GPS points to map"));
        return {};
    }
    mapperLog(QStringLiteral("Mapping ") + QString::number(periods.size()) + QStringLiteral(" periods to GPS timeline"));
    MapperTimeline timeline(points.front(), points.back());
    if (timeline.wholeSeconds() <= 0) return {};
    std::vector<SegmentModel> out;
    for (const auto& period : periods) {
        // A break gets no segment, which leaves its stretch of the timeline uncovered.
        if (period.isBreak) {
            mapperLog(QStringLiteral("Skipping break period: ") + period.periodName);
            continue;
        }
        if (!period.startedAt) {
            mapperLog(QStringLiteral("Skipping period ") + mapperQuoted(period.periodName) + QStringLiteral(" - no start time"));
            continue;
        }
        auto endUs = mapperEndUs(*period.startedAt, period.completedAt, period.plannedDurationMinutes);
        if (!endUs) continue;
        double start = timeline.position(period.startedAt->microsecondsSinceEpoch());
        double end = timeline.position(std::min(*endUs, timeline.lastUs()));
        // The same range test as for drills, but no minimum width follows, so a very short period
        // keeps its true length.
        if (start >= end) continue;
        SegmentModel s;
        s.id = period.id;
        // A drill brings its own session id, while a period's comes from the caller and is empty
        // when the session has none.
        s.session_id = sessionId;
        s.title = period.periodName;
        s.start = start;
        s.end = end;
        out.push_back(std::move(s));
        mapperLog(QStringLiteral("Mapped period ") + mapperQuoted(period.periodName) + QStringLiteral(": ") + mapperRange(start, end));
    }
    return out;
}

bool DrillSegmentMapper::canAutoMapSession(const SessionModel& session) const {
    // A missing list is treated like an empty one, which cannot be mapped.
    if (session.isMatch()) return canAutoMapPeriods(session.session_match_periods.value_or(std::vector<SessionMatchPeriodModel>{}));
    return canAutoMapDrills(session.session_drills.value_or(std::vector<SessionDrillModel>{}));
}

bool DrillSegmentMapper::canAutoMapDrills(const std::vector<SessionDrillModel>& drills) const {
    if (drills.empty()) return false;
    auto timed = std::count_if(drills.begin(), drills.end(), [](const auto& d) { return d.startedAt.has_value(); });
    // At least half need a start time: of 5 drills 3 are enough, but 2 fall short of 2.5. End
    // times are not looked at, so a drill counted here can still be skipped by the mapping.
    return double(timed) >= double(drills.size()) / 2.0;
}

bool DrillSegmentMapper::canAutoMapPeriods(const std::vector<SessionMatchPeriodModel>& periods) const {
    if (periods.empty()) return false;
    size_t playing = 0, timed = 0;
    for (const auto& p : periods) {
        // Breaks are never mapped, so they count on neither side: of four periods with one break,
        // two timed ones suffice, as 2 is at least 1.5.
        if (p.isBreak) continue;
        ++playing;
        if (p.startedAt) ++timed;
    }
    // With nothing but breaks the test below would compare 0 with 0 and pass.
    if (playing == 0) return false;
    return double(timed) >= double(playing) / 2.0;
}

} // namespace kv
