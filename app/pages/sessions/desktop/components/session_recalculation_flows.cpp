/*
 * Runs three waiting tasks for the session screen as coroutines and tells the user how they ended.
 * Each flow awaits work done through the provider container, closes its progress dialog if it
 * opened one, and asks flowShown() again before it shows a message or goes on, since the screen
 * can be closed or hidden during the wait. Screen and progress route are held in QPointer, so
 * deletion elsewhere leaves null instead of a dangling pointer. The plain functions ahead of the
 * flows turn session data into names, sentences and player values without touching a widget.
 */
#include "app/pages/sessions/desktop/components/session_recalculation_flows.h"
#include "app/config/route_paths.h"
#include "platform/base/log_categories.h"

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tappable_row.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/player_model.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/session_data/session_recalculation.h"
#include "platform/router/router.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <any>

namespace kv {

namespace SessionRecalculationFlows {

namespace {

// The null test has to come first, because the QPointer is empty once the widget is deleted.
// isVisible() is also false while an ancestor is hidden, so a screen on a hidden page counts as
// not shown.
bool flowShown(const QPointer<QWidget>& screen) { return screen && screen->isVisible(); }

// The body of the progress dialog: a spinner in the accent colour and an optional text.
class RecalculationProgressBody : public KvWidget {
public:
    RecalculationProgressBody(const QString& text, bool smallSpinner) {
        setObjectName(QStringLiteral("recalculationProgress"));
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(24, 22, 28, 22);
        h->setSpacing(16);
        auto* spinner = new KvSpinner(smallSpinner ? 18 : 28, smallSpinner ? 2 : 2.5, this);
        spinner->setColor(std::nullopt);
        h->addWidget(spinner, 0, Qt::AlignVCenter);
        if (!text.isEmpty()) {
            auto* label = new KvLabel(text, KvTheme::monoStyle({.fontSize = 12, .fontWeight = 700, .letterSpacing = 1.0}),
                                      KvColor::ink, this);
            label->setObjectName(QStringLiteral("recalculationProgressText"));
            label->setReadableOn(KvColor::surface);
            h->addWidget(label, 0, Qt::AlignVCenter);
        } else {
            // Without a label the uneven margins made for spinner plus text give way to equal
            // ones, which keep the lone spinner in the middle.
            h->setContentsMargins(28, 28, 28, 28);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().surface);
    }
};

// One option of the reference-player dialog; Up / Down move between the options.
class ReferencePlayerOption : public KvTappableRow {
public:
    ReferencePlayerOption(const QString& label, QWidget* parent) : KvTappableRow(Look{.radius = 4}, parent) {
        setObjectName(QStringLiteral("referencePlayerOption"));
        setAccessibleName(label);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(16, 10, 16, 10);
        auto* text = new KvLabel(label, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 500}), KvColor::ink, this);
        text->setReadableOn(KvColor::surface);
        text->setEllipsis(true);
        // Mouse events pass through the label to the row beneath, so a click on the words counts
        // as a click on the option.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(text, 1);
        setFixedHeight(44);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
            // Siblings come back in the order they were created, which askReferencePlayer() also
            // uses for the layout. Creating options in another order than they are shown would
            // make the arrow keys jump.
            QList<ReferencePlayerOption*> all = parentWidget()->findChildren<ReferencePlayerOption*>(Qt::FindDirectChildrenOnly);
            const int i = int(all.indexOf(this)) + (e->key() == Qt::Key_Down ? 1 : -1);
            // The step does not wrap: with three options, Down on index 2 gives 3 and Up on index
            // 0 gives -1, so the focus stays where it is. The key is still used up, as the return
            // keeps it from the base class.
            if (i >= 0 && i < all.size()) all[i]->setFocus(Qt::TabFocusReason);
            return;
        }
        KvTappableRow::keyPressEvent(e);
    }
};

// Falls back to the raw id when the player has no usable name. A row without an id looks up the
// empty string, which playerNames() never stores, so its label is empty.
QString flowRowLabel(const SessionDataModel& row, const std::map<QString, QString>& names) {
    const QString id = row.player_id.value_or(QString());
    auto it = names.find(id);
    return it != names.end() ? it->second : id;
}

// The dialog listing one option per kept row; the chosen player id, or none when dismissed.
QCoro::Task<std::optional<QString>> askReferencePlayer(const QWidget* screen, std::vector<SessionDataModel> rows,
                                                       std::map<QString, QString> names) {
    auto* list = new QWidget;
    auto* v = new QVBoxLayout(list);
    v->setContentsMargins(8, 8, 8, 12);
    v->setSpacing(2);
    ReferencePlayerOption* first = nullptr;
    for (const SessionDataModel& row : rows) {
        auto* option = new ReferencePlayerOption(flowRowLabel(row, names), list);
        const QString playerId = row.player_id.value_or(QString());
        // A tap closes the dialog's route with the player id, which becomes the result awaited
        // below, so it must stay a QString to match showRoute<QString>(). The id is captured by
        // copy because the handler runs long after this loop.
        QObject::connect(option, &KvButtonBase::tapped, option, [option, playerId] { closeRouteOf(option, playerId); });
        v->addWidget(option);
        if (!first) first = option;
    }
    auto* dialog = new KvDialog(QStringLiteral("Select Reference Player"), list, {.width = 380});
    dialog->setObjectName(QStringLiteral("referencePlayerDialog"));
    OverlayRoute* route = dialog->makeRoute(screen);
    // Showing and waiting are split so that the first option can take the focus while the dialog
    // is open; once co_await returns, the question has already been answered.
    auto shown = showRoute<QString>(screen, route);
    if (first) first->setFocus(Qt::TabFocusReason);
    co_return co_await std::move(shown);
}

} // namespace

std::map<QString, QString> playerNames(const SessionModel& session) {
    std::map<QString, QString> out;
    for (const SessionPlayerModel& sp : session.session_players.value_or(std::vector<SessionPlayerModel>{})) {
        // Entries without a player record or id are skipped, and so is the placeholder name below,
        // so a missing key means "no usable name". If an id occurs twice, the later usable name
        // replaces the earlier one.
        if (!sp.player || sp.player_id.isEmpty()) continue;
        const QString name = sp.player->displayName();
        if (!name.isEmpty() && name != QLatin1String("Unknown Player")) out[sp.player_id] = name;
    }
    return out;
}

std::optional<std::vector<SegmentModel>> segmentsForPlayer(const SessionModel& session, const QString& playerId) {
    // No list at all is kept apart from an empty list: for nullopt, segmentAllPlayers() leaves out
    // the existingSegments entry altogether.
    if (!session.session_segments) return std::nullopt;
    return segmentsOfPlayer(*session.session_segments, playerId);
}

std::optional<double> playerWeight(const SessionModel& session, const QString& playerId) {
    // The first match decides, even when it has no player record or no weight; a later entry with
    // the same id is not consulted.
    for (const SessionPlayerModel& sp : session.session_players.value_or(std::vector<SessionPlayerModel>{}))
        if (sp.player_id == playerId) return sp.player ? sp.player->weight_kg : std::nullopt;
    return std::nullopt;
}

QString recalculatedText(int count) {
    return QStringLiteral("Recalculated metrics for ") + QString::number(count) + QStringLiteral(" player") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

// Up to three names are written out: A, B, C give "A, B and C". From four on, the first three are
// followed by a count, so five names give "A, B, C and 2 more".
QString keptUnchangedText(int recalculated, const QStringList& unchanged) {
    constexpr qsizetype kNamed = 3;
    QString names;
    if (unchanged.size() > kNamed) {
        names = unchanged.mid(0, kNamed).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
                QString::number(unchanged.size() - kNamed) + QStringLiteral(" more");
    } else if (unchanged.size() > 1) {
        names = unchanged.mid(0, unchanged.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + unchanged.last();
    } else {
        // Handles one name or none: value(0) yields an empty string for an empty list, where
        // first() would not be allowed.
        names = unchanged.value(0);
    }
    const QString kept = QStringLiteral("Raw recording unavailable for ") + names + QStringLiteral(": metrics kept unchanged");
    return recalculated > 0 ? recalculatedText(recalculated) + QStringLiteral(". ") + kept : kept;
}

// Returns as soon as the route is pushed, without waiting for it to close. Neither a click outside
// nor Escape removes it, so the caller has to close it on every path. The screen must be alive
// here, which the flows make sure of with flowShown().
OverlayRoute* showProgress(const QWidget* screen, const QString& text, bool smallSpinner) {
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(40, 32, 40, 32);
    style.backgroundRole = KvColor::surface;
    style.radius = 8;
    style.barrierDismissible = false;
    style.escapeDismissible = false; // the progress stays until the work ends
    auto* route = new OverlayRoute(new RecalculationProgressBody(text, smallSpinner), style);
    OverlayHost::of(screen)->push(route);
    return route;
}

QCoro::Task<void> recalculateMetrics(QPointer<QWidget> screen, ProviderContainer* container, QString sessionId) {
    if (!flowShown(screen)) co_return;
    QPointer<OverlayRoute> progress = showProgress(screen, QStringLiteral("Recalculating metrics..."));
    std::optional<RecalculationResult> result;
    QString failure;
    try {
        auto run = recalculateSessionPowerPlays(container, sessionId);
        result = co_await std::move(run);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    // The dialog is closed on this path too, otherwise a screen that was only hidden could come
    // back with the progress still over it.
    if (!flowShown(screen)) {
        if (progress) progress->closeWith();
        co_return;
    }
    if (progress) progress->closeWith();
    // The result is empty only after an exception was caught, so failure holds its text here.
    if (!result) {
        StandardSnackbarVariants::error(screen, QStringLiteral("Recalculation failed: ") + failure);
    } else if (result->updated > 0) {
        StandardSnackbarVariants::success(screen, result->message);
    } else if (result->updated + result->failed + result->skipped != 0) {
        StandardSnackbarVariants::error(screen, result->message);
    } else {
        StandardSnackbar::show(screen, QStringLiteral("No GPS data found. Import GPS data first."));
    }
}

QCoro::Task<void> recalculateSessionData(QPointer<QWidget> screen, ProviderContainer* container, SessionModel session,
                                         QString sessionId, MetricThresholds thresholds) {
    QPointer<OverlayRoute> progress;
    // A hidden screen only suppresses the dialog here. Unlike recalculateMetrics(), the
    // recalculation itself still runs.
    if (flowShown(screen)) progress = showProgress(screen, QStringLiteral("RECALCULATING METRICS..."), true);
    const auto closeProgress = [&progress] {
        if (progress) progress->closeWith();
    };
    // The names must be read before the session is moved into the call below, as the messages at
    // the end need them.
    const std::map<QString, QString> names = playerNames(session);
    std::optional<SessionRowsRecalculation> outcome;
    QString failure;
    try {
        auto run = recalculateSessionRows(container, std::move(session), sessionId, std::move(thresholds));
        outcome = co_await std::move(run);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    // Closing comes before the screen check, so the dialog goes away after success, failure and a
    // hidden screen alike.
    closeProgress();
    if (!flowShown(screen)) co_return;
    if (!outcome) {
        StandardSnackbarVariants::error(screen, QStringLiteral("Recalculation failed: ") + failure);
        co_return;
    }
    if (outcome->noRows) {
        StandardSnackbar::show(screen, QStringLiteral("No GPS data found. Import GPS data first."));
        co_return;
    }
    QStringList unchanged;
    for (const SessionDataModel& row : outcome->keptUnchanged) unchanged << flowRowLabel(row, names);
    // Kept rows take precedence, so there is one message at most: 2 recalculated and A kept gives
    // a single warning that states both. With nothing kept and nothing recalculated, no message
    // appears.
    if (!unchanged.isEmpty()) StandardSnackbarVariants::warning(screen, keptUnchangedText(outcome->recalculated, unchanged));
    else if (outcome->recalculated > 0) StandardSnackbarVariants::success(screen, recalculatedText(outcome->recalculated));
}

// The navigator is held by reference across all the waits, so it has to outlive this coroutine.
QCoro::Task<void> segmentAllPlayers(QPointer<QWidget> screen, ProviderContainer* container, SessionModel session,
                                    QString sessionId, KvNavigator& navigation) {
    std::vector<SessionDataModel> rows;
    try {
        auto load = loadKeptSessionRows(container, sessionId);
        rows = co_await std::move(load);
    } catch (const std::exception& e) {
        // A failed load is only logged. No dialog is open yet, so there is nothing to close.
        qCDebug(kvSync).noquote() << QStringLiteral("[SessionToolbar] Segment rows not loaded: ") + exceptionText(e);
        co_return;
    }
    if (rows.empty()) {
        if (flowShown(screen)) StandardSnackbar::show(screen, QStringLiteral("No GPS data available. Sync pods first."));
        co_return;
    }
    const std::map<QString, QString> names = playerNames(session);
    // Here and in the search below player_id is read without a test, which relies on
    // loadKeptSessionRows() returning rows that have one. A single row is its own reference and
    // needs no question.
    QString referenceId = *rows.front().player_id;
    if (rows.size() > 1) {
        if (!flowShown(screen)) co_return;
        auto ask = askReferencePlayer(screen, rows, names);
        const std::optional<QString> chosen = co_await std::move(ask);
        if (!chosen) co_return;
        referenceId = *chosen;
    }
    // Points into rows and is used after the next wait, so rows must not be changed or moved from
    // until the end. If a player has several rows, the first one loaded is taken.
    const SessionDataModel* reference = nullptr;
    for (const SessionDataModel& row : rows)
        if (*row.player_id == referenceId) {
            reference = &row;
            break;
        }
    if (!reference || !flowShown(screen)) co_return;
    QPointer<OverlayRoute> progress = showProgress(screen, QString());
    auto loadPoints = loadRowPoints(container, *reference);
    std::optional<RowPoints> points = co_await std::move(loadPoints);
    if (progress) progress->closeWith();
    if (!flowShown(screen)) co_return;
    // The row id is needed for the editor's path, so a row without one ends here just like missing
    // points.
    if (!points || !reference->id) {
        StandardSnackbarVariants::error(screen, QStringLiteral("Could not load GPS data for this player"));
        co_return;
    }
    ExtraMap extra;
    extra[QStringLiteral("gpsDataPoints")] = points->points;
    extra[QStringLiteral("pointsFromChartCache")] = points->fromChartCache;
    // The session is still read further down, so it must not be moved into the map.
    extra[QStringLiteral("session")] = session;
    extra[QStringLiteral("playerId")] = referenceId;
    // Optional values are left out when unknown rather than stored empty, so the receiver has to
    // test whether the key is there.
    if (reference->player && reference->player->personal_max_speed_ms)
        extra[QStringLiteral("playerMaxSpeed")] = *reference->player->personal_max_speed_ms;
    if (const std::optional<double> weight = playerWeight(session, referenceId)) extra[QStringLiteral("playerWeight")] = *weight;
    if (std::optional<std::vector<SegmentModel>> segments = segmentsForPlayer(session, referenceId))
        extra[QStringLiteral("existingSegments")] = std::move(*segments);
    extra[QStringLiteral("applyToAll")] = true;
    navigation.pushWith(paths::sessionSnipping(sessionId, *reference->id),
                        std::move(extra));
}

} // namespace SessionRecalculationFlows

} // namespace kv
