#pragma once

#include "platform/base/date_time.h"
#include "app/providers/pod_link/pod_protocol.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace kv {

// The pod's live telemetry: its clock fields (the rest of the message is not interpreted).
struct LiveTelemetry : pod_protocol::TelemetryTime {
    // None when the payload (the bytes after the type byte) has fewer than 72 bytes.
    static std::optional<LiveTelemetry> fromBytes(QByteArrayView payload);
    // The pod's clock as a local wall-clock time; none when the pod has no time (year 0).
    std::optional<DateTime> getTimestamp() const;

    bool operator==(const LiveTelemetry&) const = default;
    QString toString() const;
};

} // namespace kv
