#pragma once
// The session list's table: month groups, each with its header, the column captions and one
// row per session; rows report primary and secondary clicks. Only the rows in view are drawn.

#include "app/design_system/kv_scroll_area.h"
#include "app/models/session_model.h"
#include "app/theme/kv/kv_tokens.h"
#include "platform/base/date_time.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

class SessionsListCanvas;

// One month of the table: local midnight of its first day and its sessions in list order.
struct SessionMonthGroup {
    DateTime month;
    std::vector<SessionModel> sessions;
    // "MAR 2026".
    QString monoLabel() const;
};

// Consecutive sessions of one month form a group (by start time, else date, else now); the same
// month forms two groups when another month lies between.
std::vector<SessionMonthGroup> groupSessionsByMonth(const std::vector<SessionModel>& sessions, const DateTime& now);
// The summed player load: "" when missing or not above 0; below 1000 the nearest whole number;
// then thousands with one decimal below 10K, none from 10K on, and "K".
QString formatSessionLoad(std::optional<double> load);
// The colour of a session type (lower-case activity).
KvColor sessionTypeColor(const QString& type);
// The type chip's label and colour: the four known types, another in capitals (inkMuted), "—".
std::pair<QString, KvColor> sessionTypeChip(const QString& type);
// The intensity pill: "RED", "AMBER", "GREEN" (HIGH, MEDIUM, LOW alike) or "—" (inkSubtle).
std::pair<QString, KvColor> sessionIntensityPill(const std::optional<QString>& intensity);
// The second line of a row: the first team's name and the status in capitals, or "—".
QString sessionRowSubtitle(const SessionModel& session);

// (No Q_OBJECT: the records' headers are beyond moc; the table reports through its actions.)
class MacOSSessionsList : public KvScrollArea {
public:
    using TapAction = std::function<void(const SessionModel&)>;
    using ContextMenuAction = std::function<void(const SessionModel&, QPoint globalPosition)>;

    MacOSSessionsList(std::vector<SessionModel> sessions, TapAction onTap, ContextMenuAction onContextMenu,
                      QWidget* parent = nullptr);
    ~MacOSSessionsList() override;

    const std::vector<SessionMonthGroup>& groups() const;
    int rowCount() const;
    // Row n (groups in order, sessions within) in the canvas's coordinates.
    QRect rowRect(int row) const;
    // The canvas that draws and takes the clicks and keys (Up / Down choose a row, Enter opens it,
    // the menu key or Shift+F10 opens its menu).
    QWidget* canvas() const;
    int currentRow() const;
    int hoveredRow() const;

private:
    SessionsListCanvas* canvas_;
};

} // namespace kv
