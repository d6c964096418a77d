#pragma once
// The choice sheets of the playback pages: a titled list of actions, each an icon (or a lettered
// circle) with its text and an optional muted caption, and a red "Cancel" at the end. Up and
// Down move between the actions, Enter chooses, Escape cancels.

#include "app/design_system/kv_icon.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace kv {

struct PlaybackSheetAction {
    QString label;
    KvIcon icon{};
    QString initial{};  // shown in an accent circle instead of the icon when set
    QString caption{};  // a muted line at the right
};

namespace PlaybackActionSheet {
// The chosen action's place, or none when cancelled or dismissed.
QCoro::Task<std::optional<int>> show(const QWidget* context, QString title, std::vector<PlaybackSheetAction> actions);
// The first character of a name in upper case, "?" for an empty name.
QString initialOf(const QString& name);
} // namespace PlaybackActionSheet

} // namespace kv
