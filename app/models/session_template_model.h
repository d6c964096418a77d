#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// One planned drill of a session template.
class TemplateDrillModel {
public:
    std::optional<QString> id; // absent until saved
    QString templateId;
    QString name;
    int64_t plannedDurationMinutes = 0;
    int64_t orderIndex = 0;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<DateTime> deletedAt;

    static TemplateDrillModel fromJson(const Json& row);
    // Optional keys are written only when set.
    Json toJson() const;
    // Same id (two unsaved drills are equal).
    bool operator==(const TemplateDrillModel& o) const { return id == o.id; }
    QString toString() const;
};

// One match period of a session template (a row of match_template_periods).
class TemplatePeriodModel {
public:
    std::optional<QString> id; // absent until saved
    QString templateId;
    QString periodName;
    int64_t periodNumber = 0;
    int64_t plannedDurationMinutes = 0;
    bool isBreak = false;

    static TemplatePeriodModel fromJson(const Json& row);
    // Optional keys are written only when set.
    Json toJson() const;
    // Same id (two unsaved periods are equal).
    bool operator==(const TemplatePeriodModel& o) const { return id == o.id; }
};

// A session template (a row of session_templates) with its drills and match periods.
class SessionTemplateModel {
public:
    std::optional<QString> id; // absent until saved
    QString name;
    std::optional<QString> description;
    QString sport;
    QString activity;
    QString createdByUserId;
    bool isPublic = false;
    bool isSystemTemplate = false;
    std::optional<int64_t> expectedDurationMinutes;
    std::optional<QString> sessionClassification;
    std::optional<QString> sessionIntensity;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<DateTime> deletedAt;
    std::optional<std::vector<TemplateDrillModel>> templateDrills;
    std::optional<std::vector<TemplatePeriodModel>> matchTemplatePeriods;

    static SessionTemplateModel fromJson(const Json& row);
    // Optional keys are written only when set.
    Json toJson() const;
    // Sum of the drills' planned minutes; 0 without drills.
    int64_t totalDrillDuration() const;
    // Same id (two unsaved templates are equal).
    bool operator==(const SessionTemplateModel& o) const { return id == o.id; }
    QString toString() const;
};

} // namespace kv
