/*
 * Lets one player's position in a session be picked from the configured list and saves the pick.
 * The coroutine at the end drives it: it puts the body in a dialog frame, waits for the dialog to
 * close, then writes and reports. The body writes nothing itself; a tapped row emits its choice,
 * and that closes the frame with the value. The body redraws when the shared positions state
 * changes, so it can open before the list has loaded. The container must outlive both the dialog
 * and the write, as it is held by reference and by bare pointer.
 */
#include "app/pages/sessions/desktop/components/session_position_dialog.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/desktop/components/player_list_menu.h"
#include "app/providers/auth/onboarding_providers.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/providers/service_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"

#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace kv {

namespace {

bool positionDialogHasText(const std::optional<QString>& s) { return s && !s->isEmpty(); }

} // namespace

QStringList offeredSessionPositions(const std::vector<SportPositionModel>& all, const std::optional<QString>& sport) {
    // The set drops duplicates and sorts in one go; capitals come before small letters, so "Wing"
    // precedes "back".
    std::set<QString> unique; // QString's operator< compares code units
    for (const SportPositionModel& p : all) {
        if (!positionDialogHasText(p.position)) continue;
        // The match is exact, case included. A position with no sport of its own passes for any
        // sport asked for.
        if (sport && p.sportName && *p.sportName != *sport) continue;
        unique.insert(*p.position);
    }
    return QStringList(unique.begin(), unique.end());
}

SessionPositionDialog::SessionPositionDialog(ProviderContainer& container, QString playerName, std::optional<QString> currentPosition,
                                             std::optional<QString> sport, QWidget* parent)
    : KvWidget(parent), container_(container), playerName_(std::move(playerName)), current_(std::move(currentPosition)),
      sport_(std::move(sport)) {
    setObjectName(QStringLiteral("sessionPositionDialog"));
    setMinimumWidth(280); // 320 inside the dialog's padding
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // The listener covers later changes; the direct call below builds the first content from
    // whatever the state holds now.
    positionsWatch_ = container_.listen(sportPositionsStateProvider, [this](const AsyncValue<std::vector<SportPositionModel>>&) { rebuild(); });
    rebuild();
}

QStringList SessionPositionDialog::rowTexts() const {
    QStringList out;
    if (!content_) return out;
    // Searches the current content and not the whole dialog, so rows of a replaced content that
    // still await deletion are not reported.
    for (auto* r : content_->findChildren<PlayerMenuRow*>()) out << r->entry().label;
    return out;
}

void SessionPositionDialog::rebuild() {
    auto* next = new QWidget(this);
    auto* v = new QVBoxLayout(next);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const AsyncValue<std::vector<SportPositionModel>>& positions = container_.read(sportPositionsStateProvider);
    // The error is tested first, so it wins over any value the state may also hold.
    if (positions.hasError()) {
        v->addWidget(KvLabel::wrapping(QStringLiteral("Could not load positions."), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, next));
    } else if (!positions.hasValue()) {
        auto* box = new QWidget(next);
        box->setFixedHeight(96);
        auto* h = new QVBoxLayout(box);
        h->addWidget(new KvSpinner(24, 2.5, box), 0, Qt::AlignCenter);
        v->addWidget(box);
    } else {
        const QStringList offered = offeredSessionPositions(*positions.valueOrNull(), sport_);
        if (offered.isEmpty()) {
            v->addWidget(KvLabel::wrapping(QStringLiteral("No positions are configured for this sport."), KvTheme::sansStyle({.fontSize = 13}),
                                           KvColor::inkMuted, next));
        }
        for (const QString& position : offered) {
            auto* row = new PlayerMenuRow({.key = QStringLiteral("position"), .label = position, .current = current_ == position}, next);
            if (row->entry().current) row->setAccessibleDescription(QStringLiteral("current"));
            // The position is captured by copy, because the list it comes from ends with this call
            // while the row lives on.
            connect(row, &KvButtonBase::tapped, this, [this, position] { emit chosen(PositionChoice{position, false}); });
            v->addWidget(row);
        }
        // Depends on the current position alone, so one that is no longer in the offered list, or
        // has no offered list at all, can still be cleared.
        if (positionDialogHasText(current_)) {
            v->addSpacing(4);
            v->addWidget(new KvDivider(next));
            v->addSpacing(4);
            auto* clear = new PlayerMenuRow({.key = QStringLiteral("clear"), .label = QStringLiteral("Clear position"),
                                             .icon = KvIcon::material(MaterialIcons::clear), .tone = KvColor::red},
                                            next);
            connect(clear, &KvButtonBase::tapped, this, [this] { emit chosen(PositionChoice{std::nullopt, true}); });
            v->addWidget(clear);
        }
    }
    if (content_) {
        column_->replaceWidget(content_, next);
        content_->hide();
        content_->deleteLater();
    } else {
        column_->addWidget(next);
    }
    next->show();
    content_ = next;
    // Rows that replace the spinner in an open dialog take the keyboard focus. During construction
    // the widget is not visible yet, so nothing is focused then.
    if (isVisible())
        if (auto* first = next->findChild<PlayerMenuRow*>()) first->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> showSessionPositionDialog(const QWidget* context, std::optional<QString> currentPosition, QString playerId,
                                            QString playerName, ProviderContainer* container, QString sessionId,
                                            std::optional<QString> sport) {
    // The page may be destroyed while the dialog is open or the write is running; this pointer
    // then turns null, where the bare one would dangle.
    QPointer<const QWidget> screen(context);
    auto* body = new SessionPositionDialog(*container, playerName, currentPosition, sport);
    KvDialog::Options options;
    options.width = 360;
    options.secondary = KvDialogAction{.label = QStringLiteral("Cancel")};
    auto* dialog = new KvDialog(QStringLiteral("Session position — ") + playerName, KvDialog::body(body), options);
    dialog->setObjectName(QStringLiteral("sessionPositionDialogFrame"));
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog); });
    QObject::connect(body, &SessionPositionDialog::chosen, dialog, [dialog](const PositionChoice& c) { closeRouteOf(dialog, c); });
    const std::optional<PositionChoice> choice = co_await dialog->show<PositionChoice>(context);
    // Cancel closes the route without a value, so nothing is written or reported.
    if (!choice) co_return;
    const std::optional<QString> position = choice->clear ? std::nullopt : choice->position;
    // The failure is kept and not handled in the catch block, so that the check for a vanished
    // page comes first for success and failure alike.
    std::exception_ptr failure;
    try {
        co_await setSessionPlayerPosition(container, sessionId, playerId, position);
    } catch (...) {
        failure = std::current_exception();
    }
    // The write stands even when the page has gone; there is just nowhere left to report it.
    if (!screen) co_return;
    if (failure) {
        const QString fallback = QStringLiteral("Failed to update position. Please try again.");
        QString text;
        try {
            // Rethrown to tell a partial save, where the position was stored, from a write that
            // failed as a whole.
            std::rethrow_exception(failure);
        } catch (const SessionRowsNotUpdatedException& e) {
            // The enrolment has the new position; only the metric rows lag behind.
            text = QStringLiteral("Saved ") + playerName + QStringLiteral("’s session position, but their metric rows were not updated: ") +
                   friendlyMessage(e.cause, fallback);
        } catch (...) {
            text = friendlyMessage(failure, fallback);
        }
        StandardSnackbarVariants::error(screen, text);
        co_return;
    }
    // No position means that it was cleared, which gets its own wording.
    StandardSnackbar::show(screen, position ? QStringLiteral("Set ") + playerName + QStringLiteral("’s position to ") + *position
                                            : QStringLiteral("Cleared ") + playerName + QStringLiteral("’s position"));
}

} // namespace kv
