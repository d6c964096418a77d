/*
 * Builds a notice dialog that takes the inputs of an assignment, hands the session, sport and
 * linked teams back through its getters, and closes its route when Close is pressed.
 */
#include "app/pages/sessions/desktop/components/assign_team_sheet_stand_in.h"

#include "app/components/kv_label.h"
#include "app/theme/kv/kv_theme.h"

namespace kv {

AssignTeamSheetStandIn::AssignTeamSheetStandIn(QString sessionId, std::optional<QString> sport, QStringList linkedTeamIds,
                                               std::function<void()> onAssigned, QWidget* parent)
    : KvDialog(QStringLiteral("Assign team"),
               KvDialog::body(KvLabel::wrapping(QStringLiteral("Linking a team to this session is not available here yet."),
                                                KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted)),
               {.width = 420, .secondary = KvDialogAction{QStringLiteral("Close")}}, parent),
      sessionId_(std::move(sessionId)), sport_(std::move(sport)), linkedTeamIds_(std::move(linkedTeamIds)),
      onAssigned_(std::move(onAssigned)) {
    // AssignTeamSheet sets this same object name, so a lookup by name finds whichever of the two
    // is open.
    setObjectName(QStringLiteral("assignTeamSheet"));
    connect(this, &KvDialog::secondaryPressed, this, [this] { closeRouteOf(this); });
}

} // namespace kv
