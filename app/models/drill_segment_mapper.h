#pragma once

#include "app/models/gps_data_point.h"
#include "app/models/session_drill_model.h"
#include "app/models/session_model.h"
#include "app/models/session_segment_model.h"

#include <QString>
#include <vector>

namespace kv {

// Turns a session's timed structure into segments of one recording: each drill of a training
// session, or each playing period of a match, becomes a window in percent of the recording's
// time span. No state; never fails: missing data gives an empty list or false.
class DrillSegmentMapper {
public:
    // Empty: nothing could be mapped and the full session stands.
    std::vector<SegmentModel> mapSessionSegments(const std::vector<GPSDataPoint>& points,
                                                 const SessionModel& session) const;
    std::vector<SegmentModel> mapDrillsToSegments(const std::vector<SessionDrillModel>& drills,
                                                  const std::vector<GPSDataPoint>& points) const;
    std::vector<SegmentModel> mapPeriodsToSegments(const std::vector<GPSDataPoint>& points,
                                                   const std::vector<SessionMatchPeriodModel>& periods,
                                                   const QString& sessionId) const;
    // Whether enough of the structure carries start times to try.
    bool canAutoMapSession(const SessionModel& session) const;
    bool canAutoMapDrills(const std::vector<SessionDrillModel>& drills) const;

private:
    bool canAutoMapPeriods(const std::vector<SessionMatchPeriodModel>& periods) const;
};

} // namespace kv
