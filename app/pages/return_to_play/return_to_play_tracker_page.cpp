/*
 * Shows one player's return-to-play plan and lets staff start, advance, step back, clear and
 * annotate it. Data comes from a provider keyed by the player id: the page listens to it and
 * rebuilds its whole body on a change. Buttons open sheets, whose callbacks lead to one shared
 * coroutine that calls the notifier and reports the result in a snack bar. Removing a load entry
 * has its own coroutine, with a question first. Sheets and saves can outlast the page, so they
 * hold a guarded pointer and test it after each wait.
 */
#include "app/pages/return_to_play/return_to_play_tracker_page.h"
#include "app/components/kv_desktop.h"
#include "app/utils/date_text.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/brutalist_back_button.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_status_view.h"
#include "app/components/kv_button.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/return_to_play/rtp_status_components.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/adaptive_window.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/user_model.h"
#include "app/pages/return_to_play/sheets/rtp_clearance_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_load_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_note_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_regress_sheet.h"
#include "app/pages/return_to_play/sheets/rtp_start_sheet.h"
#include "app/providers/auth_providers.h"
#include "app/providers/player_performance/rtp_tracker_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/clock.h"
#include "platform/base/date_format.h"
#include "platform/base/exception_text.h"
#include "platform/base/log_categories.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

// 24 * 60 * 60 * 1,000,000 microseconds. The value does not fit in 32 bits, hence the 64-bit type.
constexpr int64_t kTrackerMicrosPerDay = 86'400'000'000;
constexpr char32_t kMedicalServices = 0xf109, kHistory = 0xe889, kFitness = 0xeb43, kNote = 0xe06f;

// Makes a label that is kept readable against the plain card surface. Labels inside a tinted or
// raised box are created directly and passed to that box's keepReadable instead, because their
// background is another colour. With wrap set, long text breaks into lines.
KvLabel* trackerLabel(const QString& text, double size, int weight, KvColor color, QWidget* parent, bool wrap = false) {
    auto* l = wrap ? KvLabel::wrapping(text, KvTheme::sans(size, weight, {}, 1.35), color, parent)
                   : new KvLabel(text, KvTheme::sans(size, weight, {}, 1.3), color, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

// A bordered surface card headed by an icon and a title, with an optional button at the right.
struct TrackerCard {
    // The parent for widgets put into the card, and what the caller adds to the page once the card
    // is filled.
    RtpTintBox* box;
    // The layout below the header. It belongs to box, so it must not be used after box is deleted.
    QVBoxLayout* body;
};

// Builds the frame and the header but places the card nowhere: the caller fills body and then adds
// box to its own layout. headerAction may be null. If given, it usually arrives without a parent,
// and the card takes it over here.
TrackerCard trackerCard(const char* id, char32_t icon, KvColor iconTone, const QString& title, QWidget* parent,
                        QWidget* headerAction = nullptr) {
    auto* box = new RtpTintBox(std::nullopt, KvColor::surface, parent);
    box->setObjectName(QString::fromLatin1(id));
    box->setBorder(true);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 14, 16, 16);
    v->setSpacing(10);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(new RtpIcon(icon, 20, iconTone, box));
    // The stretch lets the title take the free width, which pushes the action to the right edge.
    header->addWidget(trackerLabel(title, 16, 700, KvColor::ink, box), 1);
    if (headerAction) {
        headerAction->setParent(box);
        header->addWidget(headerAction);
    }
    v->addLayout(header);
    return {box, v};
}

// The label and value row of the injury details.
void trackerDetailRow(QVBoxLayout* into, QWidget* parent, const QString& label, const QString& value, const char* id) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* l = trackerLabel(label + QLatin1Char(':'), 13, 400, KvColor::inkMuted, parent);
    // A fixed width makes the values of all rows start at the same place. The label is held at the
    // top because a long value may wrap to several lines.
    l->setFixedWidth(130);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(l, 0, Qt::AlignTop);
    auto* v = trackerLabel(value, 13, 600, KvColor::ink, parent, true);
    v->setObjectName(QString::fromLatin1(id));
    row->addWidget(v, 1);
    into->addLayout(row);
}

// With a target both numbers are rounded to whole metres: a load of 3200.4 with a target of 3500
// gives "3200m / 3500m target". Without one the load is not rounded, so 3200.4 gives "3200.4m (no
// target)".
QString trackerLoadText(const RTPLoadData& e) {
    if (e.targetLoad) {
        return QString::number(std::llround(e.load)) + QStringLiteral("m / ") + QString::number(std::llround(*e.targetLoad)) +
               QStringLiteral("m target");
    }
    return QString::number(e.load) + QStringLiteral("m (no target)");
}

// The button is returned without a parent or a connection. The caller connects it and either sets
// the parent or hands it to trackerCard, which does so.
KvIconButton* trackerPlus(const QString& tooltip, const char* id) {
    auto* b = new KvIconButton(KvIcon::material(RtpIcons::add), tooltip, 20, KvColor::accent);
    b->setObjectName(QString::fromLatin1(id));
    return b;
}

} // namespace

// Sets up the fixed parts, which are the app bar and an empty host for the body. The body itself
// is made by rebuild, so bodyHost_ and appBarStart_ must both be set before the first call to it.
ReturnToPlayTrackerPage::ReturnToPlayTrackerPage(ProviderContainer& container, QString playerId, QString playerName, QWidget* parent)
    : KvWidget(parent), container_(container), playerId_(std::move(playerId)), playerName_(std::move(playerName)) {
    setObjectName(QStringLiteral("returnToPlayTrackerPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QWidget;
    auto* tv = new QVBoxLayout(title);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(0);
    tv->addWidget(new KvLabel(QStringLiteral("Return-to-Play Tracker"), KvTheme::sans(18, 700), KvColor::ink, title));
    auto* name = new KvLabel(playerName_, KvTheme::sans(12, 400), KvColor::inkMuted, title);
    name->setObjectName(QStringLiteral("rtpTrackerPlayerName"));
    tv->addWidget(name);
    // The bar lays out its actions once: the start button sits in a holder shown as the plan asks.
    auto* actionSlot = new QWidget;
    auto* slotLayout = new QHBoxLayout(actionSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    KvIconButton* start = trackerPlus(QStringLiteral("Start new return-to-play"), "rtpAppBarStart");
    // trackerPlus gives no parent, so the holder takes the button. The bar gets the holder and the
    // button can be hidden inside it at any time.
    start->setParent(actionSlot);
    slotLayout->addWidget(start);
    connect(start, &KvButtonBase::tapped, this, [this] { showStartSheet(); });
    // rebuild hides and shows the button through this pointer without a null check.
    appBarStart_ = start;
    // The way back: the page beneath, or the roster when the tracker was opened alone.
    auto* back = new BrutalistBackButton;
    back->setObjectName(QStringLiteral("pageBack"));
    back->setAccessibleName(QStringLiteral("Back"));
    connect(back, &BrutalistBackButton::tapped, this, [this] {
        // Without a navigator for this page the tap does nothing.
        if (KvNavigator* n = desktopOf(container_)->navigator(this)) n->back();
    });
    column->addWidget(new AdaptiveAppBar({.title = title, .leading = back, .actions = {actionSlot}, .showBackButton = false}, this));

    bodyHost_ = new QVBoxLayout;
    bodyHost_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodyHost_, 1);

    // The order matters: the subscription comes first so that no change made by the load is
    // missed, the direct rebuild then fills the body from the current state without waiting for a
    // change, and the load starts last.
    watch_ = container_.listen(rtpTrackerProvider(playerId_), [this](const RtpTrackerState&) { rebuild(); });
    rebuild();
    reload();
}

// The listener captures this, so it is closed before the page's members go. A later change to the
// plan would otherwise call rebuild on a destroyed page.
ReturnToPlayTrackerPage::~ReturnToPlayTrackerPage() { watch_.close(); }

// Looked up by player id on each use, so saves go to the same keyed provider that the page listens
// to.
RtpTrackerNotifier& ReturnToPlayTrackerPage::holder() const { return container_.notifier(rtpTrackerProvider(playerId_)); }

// Returns a copy, so a caller can keep using it after the provider's state has changed.
std::optional<ReturnToPlayProgression> ReturnToPlayTrackerPage::plan() const { return container_.read(rtpTrackerProvider(playerId_)).plan; }

// Starts the load without waiting for it. The result comes back through the subscription. The
// constructor and the Retry button both use this.
void ReturnToPlayTrackerPage::reload() { spawn(holder().load(), "ReturnToPlayTrackerPage.load"); }

void ReturnToPlayTrackerPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
}

// Only the plan view depends on the width class. It is rebuilt when the window crosses the tablet
// limit in either direction, measured against the value kept at the last build, and not on every
// step of a resize.
void ReturnToPlayTrackerPage::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    if (shown_ == Shown::plan && isTabletWindow(this) != capped_) rebuild();
}

// Replaces the whole body with a view for the current state. The tests run in a fixed order:
// loading wins over an error, and an error wins over a plan, so a plan still held during a reload
// is not shown until loading ends.
void ReturnToPlayTrackerPage::rebuild() {
    const RtpTrackerState& state = container_.read(rtpTrackerProvider(playerId_));
    QWidget* next = nullptr;
    // Hidden for every state first, then shown again only in the plan branch.
    appBarStart_->setVisible(false);
    if (state.loading) {
        shown_ = Shown::loading;
        next = new KvStatusView(KvStatusView::loadingOptions());
    } else if (state.loadError) {
        shown_ = Shown::error;
        auto* view = new KvStatusView({.icon = KvIcon::material(MaterialIcons::errorOutline),
                                       .message = QStringLiteral("Couldn't load this player's return-to-play plan."),
                                       .error = true,
                                       .retry = true});
        // The view is thrown away at the next rebuild, and the connection goes with it.
        connect(view, &KvStatusView::retryPressed, this, [this] { reload(); });
        next = view;
    } else if (!state.plan) {
        shown_ = Shown::empty;
        auto* view = new KvStatusView(
            {.icon = KvIcon::material(RtpIcons::healing),
             .message = QStringLiteral("No Active RTP Progression"),
             .detail = QStringLiteral("Start a return-to-play progression to track this player's recovery from injury."),
             .actionLabel = QStringLiteral("START RTP PROGRESSION")});
        connect(view, &KvStatusView::actionPressed, this, [this] { showStartSheet(); });
        next = view;
    } else {
        shown_ = Shown::plan;
        // A new plan can be started from the bar only when the one shown has ended. With no plan
        // at all, the empty view offers its own start button, so the two don't appear together.
        appBarStart_->setVisible(!state.plan->isActive);
        QWidget* view = buildPlan(*state.plan);
        // Kept for resizeEvent, which compares it with the new width class. On a tablet-sized
        // window the content is limited to 900 and centred, otherwise it takes the full width.
        capped_ = isTabletWindow(this);
        auto* scroll = new KvScrollArea(capped_ ? new KvPageWidth(view, 900, Qt::AlignTop | Qt::AlignHCenter, true) : view);
        scroll->setObjectName(QStringLiteral("rtpTrackerScroll"));
        next = scroll;
    }
    // The status views have no name at this point and get the common one. The scroll area keeps
    // the name it was given above.
    next->setObjectName(next->objectName().isEmpty() ? QStringLiteral("rtpTrackerBody") : next->objectName());
    // A new plan keeps the place the reader had scrolled to.
    auto* oldScroll = qobject_cast<QScrollArea*>(body_);
    // Both casts succeed only when one plan view replaces another. On the first build body_ is
    // null, and the cast of a null pointer gives null.
    auto* newScroll = qobject_cast<QScrollArea*>(next);
    if (oldScroll && newScroll) {
        // Read now, while the old scroll area still has its contents and range.
        const int at = oldScroll->verticalScrollBar()->value();
        QPointer<QScrollArea> target(newScroll);
        // The new area has not been laid out yet, so its scroll range may still be 0 and setValue
        // would cut a position such as 400 down to 0. The zero timer waits for the event loop to
        // come round. It is tied to newScroll and is dropped if that is deleted first.
        QTimer::singleShot(0, newScroll, [target, at] {
            if (target) target->verticalScrollBar()->setValue(at);
        });
    }
    if (body_) {
        bodyHost_->removeWidget(body_);
        body_->hide();
        // The rebuild may have been started by a button inside this very body, such as Retry or
        // "View all". Deleting it at once would destroy the sender while its signal is still being
        // handled, so it is hidden now and deleted later.
        body_->deleteLater();
    }
    body_ = next;
    bodyHost_->addWidget(body_, 1);
}

// Builds the sections from top to bottom and returns the widget without a parent, for rebuild to
// place. Nothing is updated in place: each change of the plan makes new widgets. The buttons that
// change the plan are created only while it is active, with the removal of a load entry as the
// exception.
QWidget* ReturnToPlayTrackerPage::buildPlan(const ReturnToPlayProgression& plan) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("rtpTrackerContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 24);
    v->setSpacing(16);
    const bool active = plan.isActive;

    // 1-2: progress and the current stage.
    v->addWidget(new RTPProgressIndicator(plan, content));
    // Both stay empty functions for an inactive plan, so the stage card then gets no action to
    // call.
    std::function<void()> onProgress, onRegress;
    if (active) {
        onProgress = [this] { showProgressSheet(); };
        // There is nothing to go back to from the first stage.
        if (previousRTPStage(plan.currentStage)) onRegress = [this] { showRegressSheet(); };
    }
    v->addWidget(new RTPStageCard(plan, onProgress, onRegress, content));

    // 3: medical clearance.
    {
        // A cleared plan shows the green box with whatever date and notes it holds. An uncleared
        // one shows the requirement, and the grant button only while the plan is active.
        const bool cleared = plan.medicalClearance;
        TrackerCard card = trackerCard("rtpClearanceSection", cleared ? RtpIcons::verified : kMedicalServices,
                                       cleared ? KvColor::green : KvColor::inkMuted, QStringLiteral("Medical Clearance"), content);
        if (cleared) {
            auto* box = new RtpTintBox(KvColor::green, KvColor::surface, card.box);
            box->setObjectName(QStringLiteral("rtpClearedBox"));
            auto* bv = new QVBoxLayout(box);
            bv->setContentsMargins(12, 10, 12, 10);
            bv->setSpacing(6);
            auto* top = new QHBoxLayout();
            top->setSpacing(8);
            top->addWidget(new RtpIcon(RtpIcons::checkCircleOutline, 18, KvColor::green, box));
            auto* l = new KvLabel(QStringLiteral("Cleared for progression"), KvTheme::sans(14, 600), KvColor::green, box);
            box->keepReadable(l, KvColor::green);
            top->addWidget(l, 1);
            bv->addLayout(top);
            // Date and notes are optional and independent, so the box may show either, both or
            // just its heading.
            if (plan.medicalClearanceDate) {
                auto* d = new KvLabel(QStringLiteral("Date: ") + formatDate(*plan.medicalClearanceDate, DateForm::shortForm),
                                      KvTheme::sans(13, 400), KvColor::ink, box);
                box->keepReadable(d, KvColor::ink);
                bv->addWidget(d);
            }
            if (plan.medicalNotes) {
                auto* n = KvLabel::wrapping(*plan.medicalNotes, KvTheme::sans(13, 400, {}, 1.35), KvColor::ink, box);
                n->setObjectName(QStringLiteral("rtpMedicalNotes"));
                box->keepReadable(n, KvColor::ink);
                bv->addWidget(n);
            }
            card.body->addWidget(box);
        } else {
            card.body->addWidget(trackerLabel(QStringLiteral("Medical clearance required before progressing to next stage."), 13, 400,
                                              KvColor::inkMuted, card.box, true));
            if (active) {
                auto* grant = new RtpActionButton(QStringLiteral("Grant Medical Clearance"), RtpIcons::verified, KvColor::green,
                                                  RtpActionButton::Look::filled, card.box);
                grant->setObjectName(QStringLiteral("rtpGrantClearance"));
                connect(grant, &KvButtonBase::tapped, this, [this] { showClearanceSheet(); });
                card.body->addWidget(grant);
            }
        }
        v->addWidget(card.box);
    }

    // 4: injury details.
    {
        TrackerCard card = trackerCard("rtpInjurySection", RtpIcons::hospital, KvColor::red, QStringLiteral("Injury Details"), content);
        trackerDetailRow(card.body, card.box, QStringLiteral("Type"), plan.injuryType, "rtpInjuryType");
        trackerDetailRow(card.body, card.box, QStringLiteral("Description"), plan.injuryDescription, "rtpInjuryDescription");
        trackerDetailRow(card.body, card.box, QStringLiteral("Injury Date"), formatDate(plan.injuryDate, DateForm::shortForm), "rtpInjuryDate");
        // The row is left out when no return date is set, so no empty value is shown.
        if (plan.expectedReturnDate) {
            trackerDetailRow(card.body, card.box, QStringLiteral("Expected Return"), formatDate(*plan.expectedReturnDate, DateForm::shortForm),
                             "rtpExpectedReturn");
        }
        // Counts full spans of 24 hours and not calendar days, since the integer division drops
        // the rest. An injury on Monday at 20:00 seen on Wednesday at 08:00 is 36 hours old and
        // reads "1 days".
        const int64_t days =
            (Clock::instance().now().microsecondsSinceEpoch() - plan.injuryDate.microsecondsSinceEpoch()) / kTrackerMicrosPerDay;
        trackerDetailRow(card.body, card.box, QStringLiteral("Days Since Injury"), QString::number(days) + QStringLiteral(" days"),
                         "rtpDaysSinceInjury");
        v->addWidget(card.box);
    }

    // 5: load tracking.
    {
        const bool any = !plan.loadData.empty();
        KvIconButton* add = nullptr;
        // The header button appears only when there are entries. An empty list has a larger button
        // in the body instead, so there is one way to add in this card at a time.
        if (any && active) {
            add = trackerPlus(QStringLiteral("Add Load Data"), "rtpLoadHeaderAdd");
            connect(add, &KvButtonBase::tapped, this, [this] { showLoadSheet(); });
        }
        // The card takes over the add button here. A null pointer leaves the header without one.
        TrackerCard card = trackerCard("rtpLoadSection", kFitness, any ? KvColor::accent : KvColor::inkMuted, QStringLiteral("Load Tracking"),
                                       content, add);
        if (!any) {
            card.body->addWidget(trackerLabel(QStringLiteral("No load data recorded yet. Add training session data to track progression."),
                                              13, 400, KvColor::inkMuted, card.box, true));
            if (active) {
                auto* b = new RtpActionButton(QStringLiteral("Add Load Data"), RtpIcons::add, KvColor::accent, RtpActionButton::Look::outlined,
                                              card.box);
                b->setObjectName(QStringLiteral("rtpAddLoadEmpty"));
                connect(b, &KvButtonBase::tapped, this, [this] { showLoadSheet(); });
                card.body->addWidget(b);
            }
        } else {
            // Shows the first five entries in the order the plan stores them, until allLoads_ is
            // set. With 8 entries, 5 rows appear and the button below reads "View all 8 entries".
            // With 5 or fewer there is no button.
            const size_t shown = allLoads_ ? plan.loadData.size() : std::min<size_t>(plan.loadData.size(), 5);
            for (size_t i = 0; i < shown; ++i) {
                const RTPLoadData& e = plan.loadData[i];
                auto* row = new QWidget(card.box);
                row->setObjectName(QStringLiteral("rtpLoadRow"));
                auto* h = new QHBoxLayout(row);
                h->setContentsMargins(0, 4, 0, 4);
                h->setSpacing(10);
                auto* texts = new QVBoxLayout();
                texts->setSpacing(2);
                auto* top = new QHBoxLayout();
                top->setSpacing(8);
                top->addWidget(trackerLabel(formatDate(e.date, DateForm::shortWithoutYear), 13, 600, KvColor::ink, row));
                auto* tag = new RtpTintBox(KvColor::accent, KvColor::surface, row);
                tag->setRadius(4);
                auto* th = new QHBoxLayout(tag);
                th->setContentsMargins(6, 1, 6, 1);
                auto* tl = new KvLabel(e.sessionType, KvTheme::sans(11, 600), KvColor::accent, tag);
                // This text lies on the tag's tint and not on the card, so the tag looks after its
                // contrast.
                tag->keepReadable(tl, KvColor::accent);
                th->addWidget(tl);
                top->addWidget(tag);
                top->addStretch(1);
                texts->addLayout(top);
                auto* load = trackerLabel(trackerLoadText(e), 12, 400, KvColor::inkMuted, row);
                load->setObjectName(QStringLiteral("rtpLoadText"));
                texts->addWidget(load);
                h->addLayout(texts, 1);
                // targetMet is optional, and an unset value is drawn like a missed target, with
                // the amber icon. This also changes the object name by which the icon is found.
                const bool met = e.targetMet.value_or(false);
                auto* icon = new RtpIcon(met ? RtpIcons::checkCircleOutline : RtpIcons::info, 20, met ? KvColor::green : KvColor::amber, row);
                icon->setObjectName(met ? QStringLiteral("rtpTargetMet") : QStringLiteral("rtpTargetMissed"));
                h->addWidget(icon);
                auto* remove = new KvIconButton(KvIcon::material(RtpIcons::close), QStringLiteral("Remove load entry"), 18, KvColor::inkMuted, row);
                remove->setObjectName(QStringLiteral("rtpLoadRemove"));
                // e is captured by value. It refers into the plan's list, which may have been
                // replaced by the time the button is tapped.
                connect(remove, &KvButtonBase::tapped, this, [this, e] { removeLoad(e); });
                h->addWidget(remove);
                card.body->addWidget(row);
            }
            if (shown < plan.loadData.size()) {
                auto* all = KvButton::textButton(QStringLiteral("View all ") + QString::number(plan.loadData.size()) + QStringLiteral(" entries"),
                                             false, card.box);
                all->setObjectName(QStringLiteral("rtpLoadViewAll"));
                connect(all, &KvButtonBase::tapped, this, [this] {
                    // Nothing here sets the flag back, so the full list stays open through later
                    // rebuilds of this page, also after entries are added or removed.
                    allLoads_ = true;
                    rebuild();
                });
                card.body->addWidget(all, 0, Qt::AlignHCenter);
            }
        }
        v->addWidget(card.box);
    }

    // 6: notes, the three newest first.
    {
        KvIconButton* add = nullptr;
        // Unlike the load card, the notes card has its add button in the header even when the list
        // is empty, because its empty text comes without a button.
        if (active) {
            add = trackerPlus(QStringLiteral("Add Note"), "rtpNoteHeaderAdd");
            connect(add, &KvButtonBase::tapped, this, [this] { showNoteSheet(); });
        }
        TrackerCard card = trackerCard("rtpNotesSection", kNote, KvColor::accent, QStringLiteral("Notes"), content, add);
        if (plan.notes.empty()) {
            card.body->addWidget(trackerLabel(QStringLiteral("No notes recorded yet."), 13, 400, KvColor::inkMuted, card.box));
        } else {
            const size_t n = plan.notes.size();
            const size_t shown = allNotes_ ? n : std::min<size_t>(n, 3);
            // New notes are at the end of the list, so the loop counts down. With 5 notes and 3
            // shown, i runs 5, 4, 3 and reads indexes 4, 3 and 2. Using i - 1 lets the unsigned
            // counter stop above 0, so it never wraps, even when all notes are shown.
            for (size_t i = n; i > n - shown; --i) {
                const RTPNote& note = plan.notes[i - 1];
                auto* box = new RtpTintBox(std::nullopt, KvColor::raised, card.box);
                box->setObjectName(QStringLiteral("rtpNoteCard"));
                auto* nv = new QVBoxLayout(box);
                nv->setContentsMargins(12, 10, 12, 10);
                nv->setSpacing(4);
                auto* top = new QHBoxLayout();
                auto* author = new KvLabel(note.authorName, KvTheme::sans(13, 600), KvColor::ink, box);
                author->setObjectName(QStringLiteral("rtpNoteAuthor"));
                box->keepReadable(author, KvColor::ink);
                top->addWidget(author, 1);
                auto* date = new KvLabel(formatDate(note.date, DateForm::shortWithoutYear) + QStringLiteral(", ") + formatTime(note.date), KvTheme::sans(12, 400), KvColor::inkMuted, box);
                box->keepReadable(date, KvColor::inkMuted);
                top->addWidget(date);
                nv->addLayout(top);
                auto* text = KvLabel::wrapping(note.note, KvTheme::sans(13, 400, {}, 1.35), KvColor::ink, box);
                text->setObjectName(QStringLiteral("rtpNoteText"));
                box->keepReadable(text, KvColor::ink);
                nv->addWidget(text);
                // A note need not belong to a stage, and the line is left out if it doesn't.
                if (note.relatedStage) {
                    auto* stage = new KvLabel(QStringLiteral("Stage: ") + rtpStageLabel(*note.relatedStage),
                                              KvTheme::sans(12, 400), KvColor::inkMuted, box);
                    box->keepReadable(stage, KvColor::inkMuted);
                    nv->addWidget(stage);
                }
                card.body->addWidget(box);
            }
            if (shown < n) {
                auto* all = KvButton::textButton(QStringLiteral("View all ") + QString::number(n) + QStringLiteral(" notes"), false, card.box);
                all->setObjectName(QStringLiteral("rtpNotesViewAll"));
                connect(all, &KvButtonBase::tapped, this, [this] {
                    // Works as allLoads_ does for the load card, and the two lists open
                    // independently of each other.
                    allNotes_ = true;
                    rebuild();
                });
                card.body->addWidget(all, 0, Qt::AlignHCenter);
            }
        }
        v->addWidget(card.box);
    }

    // 7: stage history, newest first.
    if (!plan.stageHistory.empty()) {
        TrackerCard card = trackerCard("rtpHistorySection", kHistory, KvColor::accent, QStringLiteral("Stage History"), content);
        // Replaces the spacing of 10 set by trackerCard, so the tiles follow each other without a
        // gap.
        card.body->setSpacing(0);
        // Counts down like the notes. The tile made at i == 1 is the oldest entry and the last one
        // drawn, and it is told so by its second argument.
        for (size_t i = plan.stageHistory.size(); i > 0; --i)
            card.body->addWidget(new RTPStageHistoryTile(plan.stageHistory[i - 1], i == 1, card.box));
        v->addWidget(card.box);
    }

    // 8: quick actions.
    if (active) {
        // These two buttons open the same sheets as the buttons in the notes and load cards.
        TrackerCard card = trackerCard("rtpQuickActions", RtpIcons::play, KvColor::accent, QStringLiteral("Quick Actions"), content);
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        auto* note = new RtpActionButton(QStringLiteral("Add Note"), RtpIcons::noteAdd, KvColor::accent, RtpActionButton::Look::outlined, card.box);
        note->setObjectName(QStringLiteral("rtpQuickNote"));
        auto* load = new RtpActionButton(QStringLiteral("Add Load"), RtpIcons::showChart, KvColor::accent, RtpActionButton::Look::outlined,
                                         card.box);
        load->setObjectName(QStringLiteral("rtpQuickLoad"));
        connect(note, &KvButtonBase::tapped, this, [this] { showNoteSheet(); });
        connect(load, &KvButtonBase::tapped, this, [this] { showLoadSheet(); });
        row->addWidget(note, 1);
        row->addWidget(load, 1);
        card.body->addLayout(row);
        v->addWidget(card.box);
    }
    // Takes up the spare height, so a short plan keeps its cards together at the top.
    v->addStretch(1);
    return content;
}

// ---- openers ------------------------------------------------------------------------------------

void ReturnToPlayTrackerPage::showStartSheet() {
    // The callback runs when the user confirms, and the page may be gone by then. The guarded
    // pointer turns null in that case, and confirm returns without doing anything.
    QPointer<ReturnToPlayTrackerPage> self(this);
    // The type travels as confirm's text and the description as its second text. The final 0 fills
    // the load, which this action does not read. Unlike the other openers, this one needs no
    // existing plan.
    RtpStartConfirm onConfirm = [self](QString type, QString description, std::optional<DateTime> expected) {
        return confirm(self, Action::start, std::move(type), std::move(description), std::move(expected), 0);
    };
    spawn(RTPStartSheet::show(this, playerName_, std::move(onConfirm)), "ReturnToPlayTrackerPage.start");
}

void ReturnToPlayTrackerPage::showClearanceSheet() {
    // The sheet gets this copy of the plan as it was when the sheet opened. If there is no plan
    // any more, the tap does nothing.
    const std::optional<ReturnToPlayProgression> shown = plan();
    if (!shown) return;
    QPointer<ReturnToPlayTrackerPage> self(this);
    RtpTextConfirm onConfirm = [self](QString notes) { return confirm(self, Action::clearance, std::move(notes), {}, std::nullopt, 0); };
    spawn(RTPClearanceSheet::show(this, *shown, std::move(onConfirm)), "ReturnToPlayTrackerPage.clearance");
}

void ReturnToPlayTrackerPage::showLoadSheet() {
    const std::optional<ReturnToPlayProgression> shown = plan();
    if (!shown) return;
    QPointer<ReturnToPlayTrackerPage> self(this);
    // The session type takes the text argument and the amount takes the last one, so the order
    // differs from that of the callback.
    RtpLoadConfirm onConfirm = [self](double load, QString type) { return confirm(self, Action::load, std::move(type), {}, std::nullopt, load); };
    spawn(RTPLoadSheet::show(this, *shown, std::move(onConfirm)), "ReturnToPlayTrackerPage.load");
}

void ReturnToPlayTrackerPage::showNoteSheet() {
    const std::optional<ReturnToPlayProgression> shown = plan();
    if (!shown) return;
    QPointer<ReturnToPlayTrackerPage> self(this);
    RtpTextConfirm onConfirm = [self](QString note) { return confirm(self, Action::note, std::move(note), {}, std::nullopt, 0); };
    // The name is read when the sheet opens, for display. It is read again at the save, so a
    // change of user in between shows up in the stored note.
    spawn(RTPNoteSheet::show(this, *shown, noteAuthorName(), std::move(onConfirm)), "ReturnToPlayTrackerPage.note");
}

// Gives an empty string when nobody is signed in.
QString ReturnToPlayTrackerPage::noteAuthorName() const {
    const std::optional<UserModel> user = container_.read(userStateProvider);
    return user ? user->fullName() : QString();
}

// Takes the entry by value, so the coroutine can own it while the question is open and the list
// behind it changes.
void ReturnToPlayTrackerPage::removeLoad(RTPLoadData entry) {
    spawn(runRemoveLoad(QPointer<ReturnToPlayTrackerPage>(this), std::move(entry)), "ReturnToPlayTrackerPage.removeLoad");
}

// Asks, removes and reports. It works through self and not through this, and tests self again
// after each wait, because the page can be closed while the question is open or the removal is
// running.
QCoro::Task<void> ReturnToPlayTrackerPage::runRemoveLoad(QPointer<ReturnToPlayTrackerPage> self, RTPLoadData entry) {
    if (!self) co_return;
    KvConfirmQuestion question{.title = QStringLiteral("Remove Load Entry?"),
                               .text = QStringLiteral("The entry of ") + formatDate(entry.date, DateForm::shortWithoutYear) + QStringLiteral(" (") +
                                       entry.sessionType + QStringLiteral(") leaves the load history."),
                               .confirm = QStringLiteral("REMOVE"),
                               .objectName = QStringLiteral("confirmRemoveLoad")};
    // Held in a local shared pointer so that the desktop stays alive for as long as the question
    // is waiting.
    const std::shared_ptr<KvDesktop> desktop = desktopOf(self->container_);
    const bool confirmed = co_await desktop->confirm(self, std::move(question));
    // A refusal and a closed page both end here, before anything has been changed.
    if (!self || !confirmed) co_return;
    QCoro::Task<RtpTrackerNotifier::Outcome> save = self->holder().removeLoadData(entry);
    const RtpTrackerNotifier::Outcome outcome = co_await std::move(save);
    if (!self) co_return;
    // A failure comes back as a value in the outcome. The exact text goes to the debug log, and
    // the user sees a general message.
    if (outcome.failure) {
        qCDebug(kvApp).noquote() << QStringLiteral("RTP load removal failed: ") + exceptionText(outcome.failure);
        StandardSnackbarVariants::error(self, QStringLiteral("Couldn't save that. Please try again."));
        co_return;
    }
    StandardSnackbarVariants::success(self, QStringLiteral("Load entry removed"));
}

void ReturnToPlayTrackerPage::showProgressSheet() {
    const std::optional<ReturnToPlayProgression> shown = plan();
    if (!shown) return;
    // Follows the pattern of the clearance sheet: a copy of the plan for display, a guarded
    // pointer for the callback, and notes that go to confirm as its text.
    QPointer<ReturnToPlayTrackerPage> self(this);
    RtpTextConfirm onConfirm = [self](QString notes) { return confirm(self, Action::progress, std::move(notes), {}, std::nullopt, 0); };
    spawn(RTPProgressSheet::show(this, *shown, std::move(onConfirm)), "ReturnToPlayTrackerPage.progress");
}

void ReturnToPlayTrackerPage::showRegressSheet() {
    const std::optional<ReturnToPlayProgression> shown = plan();
    if (!shown) return;
    QPointer<ReturnToPlayTrackerPage> self(this);
    // The text is the reason for stepping back. The button for this sheet exists only when the
    // current stage has one before it.
    RtpTextConfirm onConfirm = [self](QString reason) { return confirm(self, Action::regress, std::move(reason), {}, std::nullopt, 0); };
    spawn(RTPRegressSheet::show(this, *shown, std::move(onConfirm)), "ReturnToPlayTrackerPage.regress");
}

// ---- saves --------------------------------------------------------------------------------------

QCoro::Task<void> ReturnToPlayTrackerPage::confirm(QPointer<ReturnToPlayTrackerPage> self, Action action, QString text, QString second,
                                                   std::optional<DateTime> date, double load) {
    // All sheets end up here, each with only the arguments its action reads. The page may have
    // been closed while its sheet was still open, and then nothing is saved.
    if (!self) co_return;
    RtpTrackerNotifier& holder = self->holder();
    // Chooses the notifier call and returns its task. Capturing by reference is fine because the
    // lambda is called on the spot and is not a coroutine itself: it has finished before the first
    // wait.
    QCoro::Task<RtpTrackerNotifier::Outcome> save = [&]() -> QCoro::Task<RtpTrackerNotifier::Outcome> {
        switch (action) {
        case Action::start:
            // The only action that builds a whole new plan. The player comes from the page, the
            // injury from the sheet, and the return date may be absent.
            return holder.start(ReturnToPlayProgression::create({.playerId = self->playerId_, .playerName = self->playerName_,
                                                                 .injuryType = text, .injuryDescription = second,
                                                                 .expectedReturnDate = date}));
        case Action::clearance: return holder.grantMedicalClearance(text);
        case Action::load: return holder.addLoadData(text, load);
        case Action::note: {
            // The author is whoever is signed in when the note is saved, named as the sheet showed.
            const std::optional<UserModel> user = self->container_.read(userStateProvider);
            // Without a signed-in user, or with a user that has no id, the note gets an empty
            // author id.
            return holder.addNote(user ? user->id.value_or(QString()) : QString(), self->noteAuthorName(), text);
        }
        case Action::progress: return holder.progressToNextStage(text);
        // Leaves the switch for the return below it, so the lambda returns a task on every path.
        case Action::regress: break;
        }
        return holder.regressToPreviousStage(text);
    }();
    // text, second and date were taken by value and live in this coroutine until it ends, so they
    // remain valid while the save is running.
    const RtpTrackerNotifier::Outcome outcome = co_await std::move(save);
    const std::exception_ptr failure = outcome.failure;
    // The save has already finished here. If the page was closed meanwhile, its result stands and
    // only the message is dropped.
    if (!self) co_return;
    if (failure) {
        qCDebug(kvApp).noquote() << QStringLiteral("RTP action failed: ") + exceptionText(failure);
        StandardSnackbarVariants::error(self, QStringLiteral("Couldn't save that. Please try again."));
        co_return;
    }
    // Only the message is chosen here. The new plan reaches the screen through the provider
    // subscription and rebuild.
    switch (action) {
    case Action::start: StandardSnackbarVariants::success(self, QStringLiteral("RTP progression started")); break;
    case Action::clearance: StandardSnackbarVariants::success(self, QStringLiteral("Medical clearance granted")); break;
    case Action::load: StandardSnackbarVariants::success(self, QStringLiteral("Load data added")); break;
    case Action::note: StandardSnackbarVariants::success(self, QStringLiteral("Note added")); break;
    case Action::progress: StandardSnackbarVariants::success(self, QStringLiteral("Progressed to next stage")); break;
    // Stepping back succeeded as well, but it is shown as a warning to set it apart from progress.
    case Action::regress: StandardSnackbarVariants::warning(self, QStringLiteral("Regressed to previous stage")); break;
    }
}

} // namespace kv
