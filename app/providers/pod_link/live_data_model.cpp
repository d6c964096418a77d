/*
 * Turns the pod's raw telemetry payload into a typed value, its clock into an optional DateTime
 * and its fields into one line of text.
 */
#include "app/providers/pod_link/live_data_model.h"

namespace kv {

std::optional<LiveTelemetry> LiveTelemetry::fromBytes(QByteArrayView payload) {
    const auto time = pod_protocol::readTelemetryTime(payload);
    if (!time) return std::nullopt;
    LiveTelemetry t;
    // Assigns only the base part of t, which holds all its data as LiveTelemetry adds no fields.
    static_cast<pod_protocol::TelemetryTime&>(t) = *time;
    return t;
}

std::optional<DateTime> LiveTelemetry::getTimestamp() const {
    if (year == 0) return std::nullopt;
    return DateTime::local(year, month, day, hour, minute, second, millisecond);
}

QString LiveTelemetry::toString() const {
    return QStringLiteral("LiveTelemetry(timeValid: %1, %2-%3-%4 %5:%6:%7.%8)")
        .arg(timeValid ? "true" : "false")
        .arg(year)
        .arg(month)
        .arg(day)
        .arg(hour)
        .arg(minute)
        .arg(second)
        .arg(millisecond);
}

} // namespace kv
