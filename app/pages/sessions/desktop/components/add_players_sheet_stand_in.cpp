/*
 * Builds a small notice dialog whose single Close button is wired by hand to close its route, and
 * a static opener that waits for it to go away. The session id is only carried along for callers
 * to read back.
 */
#include "app/pages/sessions/desktop/components/add_players_sheet_stand_in.h"

#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/theme/kv/kv_theme.h"

namespace kv {

AddPlayersSheetStandIn::AddPlayersSheetStandIn(QString sessionId, QWidget* parent)
    : KvDialog(QStringLiteral("Add players"),
               KvDialog::body(KvLabel::wrapping(QStringLiteral("Adding players to this session is not available here yet."),
                                                KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted)),
               {.width = 420, .secondary = KvDialogAction{QStringLiteral("Close")}}, parent),
      sessionId_(std::move(sessionId)) {
    setObjectName(QStringLiteral("addPlayersSheet"));
    connect(this, &KvDialog::secondaryPressed, this, [this] { closeRouteOf(this); });
}

QCoro::Task<void> AddPlayersSheetStandIn::show(const QWidget* context, QString sessionId) {
    // The factory copies the id because it may run after this call's arguments are gone. The
    // dialog's optional answer is dropped, so callers learn only that it closed.
    QCoro::Task<std::optional<bool>> shown = AdaptiveSheet::show<bool>(context, [sessionId] { return new AddPlayersSheetStandIn(sessionId); });
    co_await std::move(shown);
}

} // namespace kv
