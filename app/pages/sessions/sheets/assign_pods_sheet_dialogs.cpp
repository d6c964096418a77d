/*
 * Builds the two modal surfaces opened over the assignment sheet: a warning that asks whether to
 * go on despite pod problems, and a list for choosing who wears one pod. Both are static
 * coroutines holding the sheet through a QPointer, since it can be destroyed while they wait. The
 * warning returns its answer as the result of its route. The selector returns nothing: a tapped
 * row edits the sheet's pairs through unassignPod or assignPodToPlayer and then closes the route.
 * Both read everything they need from the sheet before they first suspend.
 */
#include "app/pages/sessions/sheets/assign_pods_sheet_parts.h"

#include "app/design_system/kv_form_builder.h"
#include "app/components/kv_tile_button.h"

namespace kv {

namespace {

// A filled action in one theme colour (the confirmation's "Continue").
KvTileButton* assignPodsFilledButton(const QString& label, KvColor fill, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setAccessibleName(label);
    b->setFixedHeight(34);
    // The hint is the measured label plus 32, which leaves 16 on each side of the text. Style and
    // spacing arguments must match those in the painter below, otherwise the text would be
    // measured differently from how it is drawn.
    b->setSizeHint([label](const KvTileButton& b) {
        const TextStyle style = KvButtonContent::labelStyle(12, 0.6);
        return QSize(int(KvButtonContent::width(&b, style, label, {}, 0, 0)) + 32, 34);
    });
    // The painter outlives this function, so label and fill are captured by value; its own
    // parameter b hides the outer pointer.
    b->setPainter([label, fill](QPainter& p, const KvTileButton& b) {
        // At full hover the fill takes in 12% ink. The text colour is chosen against this mixed
        // shade rather than the plain fill, so it follows the hover.
        const QColor shown = mixColor(b.tokens().color(fill), b.tokens().ink, 0.12 * b.hoverValue());
        p.setPen(Qt::NoPen);
        p.setBrush(shown);
        p.drawRoundedRect(QRectF(b.rect()), 6, 6);
        KvButtonContent::paint(p, QRectF(b.rect()), KvButtonContent::labelStyle(12, 0.6), label, {}, 0, 0,
                               b.tokens().onFill(shown), b.textScale());
    });
    return b;
}

} // namespace

// Yields true only when the coach presses Continue. The issues are taken by value because the
// coroutine frame must own them across the wait.
QCoro::Task<bool> AssignPodsSheet::showCriticalIssuesConfirmation(QPointer<AssignPodsSheet> self, std::vector<QString> issues) {
    if (!self) co_return false;
    auto* alert = new AssignPodsFrame(KvColor::surface, 1.0, KvColor::line, 1, 12);
    alert->setObjectName(QStringLiteral("podIssuesDialog"));
    alert->setAccessibleName(QStringLiteral("Pod Issues Detected"));
    KvFormBuilder column(alert, QMargins(24, 20, 24, 16), 10);
    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(new KvIconView(KvIcon::material(MaterialIcons::warning), 24, KvColor::red, alert));
    title->addWidget(assignPodsLabel(QStringLiteral("Pod Issues Detected"), KvTheme::sans(18, 700), KvColor::ink, alert), 1);
    column.add(title);
    column.add(assignPodsLabel(QStringLiteral("Some assigned pods have issues:"), AppTypography::body(alert),
                                      KvColor::ink, alert));
    // At most three issues are spelled out so that the dialog stays short. With five issues, three
    // lines appear and the next block adds "+2 more issues"; with exactly three, that block is
    // skipped.
    for (size_t i = 0; i < issues.size() && i < 3; ++i) {
        auto* line = assignPodsLabel(issues[i], AppTypography::small(alert), KvColor::ink, alert);
        line->setObjectName(QStringLiteral("issueLine"));
        column.row(8, [&](KvFormBuilder& row) {
            row.add(new KvIconView(KvIcon::material(MaterialIcons::error), 16, KvColor::red, alert))
                .add(line, 1);
        });
    }
    if (issues.size() > 3) {
        // The text styles have no italic face: the line is set apart by its muted colour.
        column.add(assignPodsLabel(QStringLiteral("+") + QString::number(issues.size() - 3) + QStringLiteral(" more issues"),
                                          AppTypography::small(alert), KvColor::inkMuted, alert));
    }
    column.add(assignPodsLabel(QStringLiteral("Continue anyway?"), AppTypography::body(alert), KvColor::ink, alert));
    auto* cancel = new KvButton(QStringLiteral("Cancel"), KvButtonVariant::ghost, {}, alert);
    auto* go = assignPodsFilledButton(QStringLiteral("Continue"), KvColor::amber, alert);
    column.row(-1, [&](KvFormBuilder& actions) { actions.stretch(1).add(cancel).add(go); });
    // The flag passed to closeRouteOf becomes the awaited answer below. Using alert as the context
    // object drops the connection together with the dialog.
    QObject::connect(cancel, &KvButtonBase::tapped, alert, [alert] { closeRouteOf(alert, false); });
    QObject::connect(go, &KvButtonBase::tapped, alert, [alert] { closeRouteOf(alert, true); });

    RouteStyle s;
    s.kind = RouteStyle::Kind::dialog;
    s.insets = QMargins(40, 24, 40, 24);
    s.maxWidth = 420;
    auto* route = new OverlayRoute(alert, s);
    // Nothing has suspended since the null check at the top, so self is still set here. After the
    // wait it may be gone, and for that reason the code below does not touch it.
    const std::optional<bool> answer = co_await showRoute<bool>(self.data(), route);
    // A route that closes without a value, with neither button pressed, counts as Cancel.
    co_return answer.value_or(false);
}

// Lists the players for one pod and applies the choice to the sheet's pairs at once. Pod and
// players are taken by value, so a reload in the sheet cannot change them under an open selector.
QCoro::Task<void> AssignPodsSheet::showPlayerSelector(QPointer<AssignPodsSheet> self, PodModel pod,
                                                     std::vector<SessionPlayerModel> players) {
    // The id is the key of the pairing, so a pod without one cannot be assigned and no selector
    // opens.
    if (!self || !pod.id) co_return;
    const QString podId = *pod.id;
    auto* content = new KvWidget;
    content->setObjectName(QStringLiteral("playerSelector"));
    KvFormBuilder column(content, QMargins(16, 16, 16, 16), 6);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new KvIconView(assignPodsIcon(kAssignPodsSensors), 24, assignPodsStatusRole(pod.healthColor()), content));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(assignPodsLabel(QStringLiteral("Assign ") + pod.name.value_or(QStringLiteral("Pod")),
                                      KvTheme::sans(16, 700), KvColor::ink, content));
    titles->addWidget(assignPodsLabel(QStringLiteral("Select a player"), AppTypography::small(content), KvColor::inkMuted, content));
    header->addLayout(titles, 1);
    auto* close = new KvIconButton(KvIcon::material(MaterialIcons::close), QStringLiteral("Close"), 20, KvColor::inkMuted, content);
    QObject::connect(close, &KvButtonBase::tapped, content, [content] { closeRouteOf(content); });
    header->addWidget(close, 0, Qt::AlignTop);
    column.add(header);

    auto* list = new QWidget;
    KvFormBuilder rows(list, QMargins(0, 4, 0, 0), 6);
    const auto addRow = [&](AssignPodsTappable* row) {
        rows.add(row);
        return row;
    };
    {
        // This row is added whether or not the pod is held by someone, and it comes before the
        // players.
        auto* row = addRow(new AssignPodsTappable(list));
        row->setObjectName(QStringLiteral("unassignPod"));
        row->setAccessibleName(QStringLiteral("Unassign pod"));
        KvFormBuilder l(row, QMargins(12, 8, 12, 8), 2);
        l.add(assignPodsLabel(QStringLiteral("Unassign pod"), AppTypography::bodyBold(row), KvColor::ink, row));
        l.add(assignPodsLabel(QStringLiteral("Remove current assignment"), AppTypography::small(row), KvColor::inkMuted, row));
        QObject::connect(row, &KvButtonBase::tapped, row, [self, podId, row] {
            if (self) self->unassignPod(podId);
            closeRouteOf(row);
        });
    }
    std::vector<SessionPlayerModel> ordered;
    // Entries without a player or without an id are dropped here. The sort and the row loop
    // dereference both without checking, so they rely on this filter.
    for (const auto& p : players)
        if (p.player && p.player->id) ordered.push_back(p);
    // A missing set and an empty one end up the same: nobody is marked as matched.
    const std::set<QString> pre = self->preselected_.value_or(std::set<QString>{});
    // count() on a set is 0 or 1, so matched players come first, and the stable sort keeps the
    // incoming order within each group. With A, B, C and only C matched, the list reads C, A, B.
    std::stable_sort(ordered.begin(), ordered.end(), [&pre](const SessionPlayerModel& a, const SessionPlayerModel& b) {
        return pre.count(*a.player->id) > pre.count(*b.player->id);
    });
    for (const auto& p : ordered) {
        const QString playerId = *p.player->id;
        const QString name = assignPodsPlayerName(p);
        // The pointer leads into the sheet's own vector, so it is used only within this pass,
        // before a tap can edit the pairs. For pod p1, a player holding p1 gives isThis, one
        // holding p2 gives other, and one without a pod gives neither.
        const QString* held = assignPodsFind(self->playerToPod_, playerId);
        const bool isThis = held && *held == podId;
        const bool other = held && !isThis;
        const bool matched = pre.count(playerId) != 0;
        auto* row = addRow(new AssignPodsTappable(list));
        // The object name changes with the match, so a lookup by name has to know whether the
        // player was preselected.
        row->setObjectName(matched ? QStringLiteral("prehighlighted-") + playerId : QStringLiteral("player-") + playerId);
        row->setAccessibleName(name);
        row->border = matched ? std::optional<KvColor>(KvColor::accent) : std::nullopt;
        row->fill = KvColor::surface;
        KvFormBuilder l(KvFormBuilder::rowLayout(row, QMargins(12, 8, 12, 8), 10));
        l.add(new AssignPodsAvatar(assignPodsInitial(name), isThis ? KvColor::accent : assignPodsStatusColor(p.status), 32, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        nameRow->addWidget(assignPodsLabel(name, isThis ? AppTypography::bodyBold(row) : AppTypography::body(row), KvColor::ink, row));
        if (matched) {
            auto* bolt = new KvIconView(assignPodsIcon(kAssignPodsBolt), 14, KvColor::accent, row);
            bolt->setAccessibleName(QStringLiteral("Auto-matched"));
            nameRow->addWidget(bolt);
        }
        nameRow->addStretch(1);
        texts->addLayout(nameRow);
        // A pod held elsewhere takes the place of the position line. It is a notice only: the row
        // stays tappable, and a tap moves the player to this pod.
        KvLabel* sub = other ? assignPodsLabel(QStringLiteral("Has another pod assigned"), AppTypography::small(row), KvColor::amber, row)
                             : assignPodsLabel(p.player->position.value_or(QStringLiteral("No position")), AppTypography::small(row),
                                               KvColor::inkMuted, row);
        sub->setReadableOn(KvColor::surface);
        texts->addWidget(sub);
        l.box()->addLayout(texts, 1);
        if (isThis) l.add(new KvIconView(KvIcon::material(MaterialIcons::check), 20, KvColor::accent, row));
        else if (other) l.add(new KvIconView(assignPodsIcon(kAssignPodsSwap), 20, KvColor::amber, row));
        // Ids are captured by value because the loop variables are gone by the time of the tap.
        // The sheet is checked again since it may have been destroyed meanwhile; the selector
        // closes either way. The edit comes before the close, so the pairs are up to date when the
        // wait ends.
        QObject::connect(row, &KvButtonBase::tapped, row, [self, podId, playerId, row] {
            if (self) self->assignPodToPlayer(podId, playerId);
            closeRouteOf(row);
        });
    }
    rows.stretch(1);
    column.add(new KvScrollArea(list, Qt::Vertical, content), 1);

    AdaptiveSheetOptions options;
    // Tokens and display size are read from the sheet before the wait, while self is known to be
    // set.
    options.backgroundColor = KvTokens::of(self).surface;
    // On a display 1000 high the selector may grow to 600; longer lists scroll inside the scroll
    // area.
    options.maxHeight = 0.6 * displaySize(self).height();
    options.isScrollControlled = true;
    // The builder hands over the widget made above instead of making a new one, so each call would
    // return the same instance. Being a local of the coroutine, it lives until the wait is over.
    WidgetBuilder builder = [content] { return content; };
    co_await showAdaptiveSheet<bool>(self.data(), builder, options);
}

} // namespace kv
