/*
 * Shows the notifications inbox and keeps its counters, type chips, list and detail panel in step
 * with one provider. The provider's listener and the user's choices of text, type or record all
 * end in rebuild(), which reads the provider's state afresh, filters it and refills the widgets.
 * Marking as read and reloading are handed to the notifier as spawned tasks, and their effect
 * comes back through the listener. The choice of record is held as an id, separate from the id the
 * list model is showing, so it can outlast a refill. While the code itself moves the list's
 * current row, syncing_ must be set, or the move would be taken for a choice by the user.
 */
#include "app/components/kv_button.h"
#include "app/pages/notifications/desktop/macos_notifications_page.h"

#include "app/components/kv_back_link.h"
#include "app/components/kv_chip.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_status_view.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/pages/notifications/desktop/notification_list.h"
#include "app/pages/notifications/desktop/notification_presentation.h"
#include "app/providers/notifications/notifications_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/clock.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

// A plain function, so the row delegate can be given its address; the detail panel gets its time
// from it too, and both measure ages by the same clock.
DateTime inboxNow() { return Clock::instance().now(); }

// A strip on the page background with a line along its bottom edge.
class InboxStrip : public KvWidget {
public:
    explicit InboxStrip(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().background);
        // The line is the last pixel row inside the strip: row 47 for the toolbar's height of 48.
        p.fillRect(QRect(0, height() - 1, width(), 1), tokens().line);
    }
};

// The message's bordered box.
class InboxMessageBox : public KvWidget {
public:
    explicit InboxMessageBox(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts a one-pixel stroke on whole pixels. At a width of 200 the
        // edges lie at 0.5 and 199.5, so the stroke fills columns 0 and 199 instead of blurring
        // over two.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, tokens().surface, tokens().line);
    }
};

// MARK ALL READ: ink on a strong border; under the pointer an accent border on the surface fill;
// inactive, the subtle ink on the plain line.
KvButton* inboxMarkAllButton(QWidget* parent) {
    // Designated initialisers have to follow the order in which the fields are declared, so a new
    // one cannot be put just anywhere.
    auto* b = new KvButton({.normal = {KvColor::background, KvColor::lineStrong, KvColor::ink},
                            .hover = KvButtonColors{KvColor::surface, KvColor::accent, KvColor::ink},
                            .disabled = KvButtonColors{KvColor::background, KvColor::line,
                                                       KvTone::readableOn(KvColor::inkSubtle, KvColor::background)},
                            .radius = 6,
                            .inset = 0.5,
                            .text = KvTheme::sans(12, 700, {}, 1.0, 0.96),
                            .iconSize = 14,
                            .iconGap = 8,
                            .padX = 14,
                            .height = 32,
                            .colorMs = 100},
                           QStringLiteral("MARK ALL READ"), KvIcon::material(MaterialIcons::doneAll), parent);
    b->setObjectName(QStringLiteral("markAllRead"));
    return b;
}

} // namespace

// ---- detail panel -----------------------------------------------------------------------------

NotificationDetailPanel::NotificationDetailPanel(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("notificationDetail"));
    // Created without a parent, because the scroll area made at the end of the constructor
    // receives it.
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(32, 28, 32, 28);
    v->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    type_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 11, .fontWeight = 800, .letterSpacing = 1.0}), KvColor::ink, content);
    type_->setReadableOn(KvColor::background);
    pill_ = new KvChip(QStringLiteral("UNREAD"), KvChipTone::accent, false, content);
    age_ = new KvLabel(QString(), KvTheme::monoStyle({.fontSize = 11}), KvColor::inkMuted, content);
    age_->setReadableOn(KvColor::background);
    header->addWidget(type_);
    header->addWidget(pill_);
    header->addStretch(1);
    header->addWidget(age_);
    v->addLayout(header);
    title_ = KvLabel::wrapping(QString(), KvTheme::sans(26, 800, {}, 1.15), KvColor::ink, content);
    v->addWidget(title_);
    auto* box = new InboxMessageBox(content);
    auto* bv = new QVBoxLayout(box);
    bv->setContentsMargins(18, 16, 18, 16);
    message_ = KvLabel::wrapping(QString(), KvTheme::sans(14, 400, {}, 1.5), KvColor::ink, box);
    bv->addWidget(message_);
    v->addWidget(box);
    markRead_ = KvButton::primary(QStringLiteral("MARK AS READ"), KvIcon::material(MaterialIcons::check), false, content);
    readCaption_ = new KvLabel(QStringLiteral("READ"), KvTheme::sansStyle({.fontSize = 11, .fontWeight = 800, .letterSpacing = 1.0}),
                               KvColor::inkMuted, content);
    readCaption_->setReadableOn(KvColor::background);
    // The button and the READ caption take turns in this place: show() makes one visible and hides
    // the other.
    v->addWidget(markRead_, 0, Qt::AlignLeft);
    v->addWidget(readCaption_, 0, Qt::AlignLeft);
    v->addStretch(1);
    connect(markRead_, &KvButtonBase::tapped, this, &NotificationDetailPanel::markReadPressed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new KvScrollArea(content, Qt::Vertical, this));
}

// Fills the labels but does not make the panel itself visible. It also hides QWidget::show() for
// calls made through this type. The caller passes the time, so the age is fixed at this call and
// does not advance until the next one.
void NotificationDetailPanel::show(const NotificationModel& record, const DateTime& now) {
    const NotificationTypeMeta meta = notificationTypeMeta(record.type.value);
    // Anything other than true counts as unread, the same test that clickRecord() uses.
    const bool unread = record.read != true;
    type_->setText(meta.label);
    type_->setColorRole(meta.color);
    pill_->setVisible(unread);
    age_->setText(longTimeAgo(record.date, now));
    title_->setText(record.title);
    message_->setText(record.message);
    markRead_->setVisible(unread);
    readCaption_->setVisible(!unread);
}

QString NotificationDetailPanel::ageText() const { return age_->text(); }
QString NotificationDetailPanel::titleText() const { return title_->text(); }
// Asks for the pill's own hidden flag, so the answer is right even while the page is not on
// screen; isVisible() would then be false in either case.
bool NotificationDetailPanel::showsUnreadPill() const { return !pill_->isHidden(); }

void NotificationDetailPanel::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

// ---- page -------------------------------------------------------------------------------------

MacOSNotificationsPage::MacOSNotificationsPage(ProviderContainer& container, std::function<void()> back, QWidget* parent)
    : KvWidget(parent), container_(container), backFn_(std::move(back)), category_(kAllNotificationTypes) {
    setObjectName(QStringLiteral("MacOSNotificationsPage"));
    // Lets the page itself hold the keyboard focus when there is no list to give it to, as
    // showEvent() does.
    setFocusPolicy(Qt::StrongFocus);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* toolbar = new InboxStrip(this);
    toolbar->setFixedHeight(48);
    auto* th = new QHBoxLayout(toolbar);
    th->setContentsMargins(12, 0, 20, 0);
    back_ = new KvBackLink(QStringLiteral("BACK"), toolbar);
    back_->setObjectName(QStringLiteral("pageBack"));
    markAll_ = inboxMarkAllButton(toolbar);
    th->addWidget(back_);
    th->addStretch(1);
    th->addWidget(markAll_);
    v->addWidget(toolbar);
    connect(back_, &KvButtonBase::tapped, this, [this] {
        // Calling an empty std::function throws, so a page built without a back action ignores the
        // tap.
        if (backFn_) backFn_();
    });
    connect(markAll_, &KvButtonBase::tapped, this, [this] {
        // The page changes no record itself; it redraws when the provider's listener fires.
        spawn(container_.notifier(notificationsProvider).markAllAsRead(), "NotificationsNotifier.markAllAsRead");
    });

    counters_ = new QWidget(this);
    auto* ch = new QHBoxLayout(counters_);
    ch->setContentsMargins(20, 16, 20, 12);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    figures->addWidget(new KvLabel(QStringLiteral("NOTIFICATIONS"), KvTheme::sansStyle({.fontSize = 11, .fontWeight = 800, .letterSpacing = 1.2}),
                                   KvColor::inkMuted, counters_));
    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(10);
    unreadLabel_ = new KvLabel(QStringLiteral("0"), KvTheme::sans(34, 900, {}, 1.0, -0.5), KvColor::ink, counters_);
    totalLabel_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 12, .fontWeight = 800, .letterSpacing = 1.0}), KvColor::accent, counters_);
    totalLabel_->setReadableOn(KvColor::background);
    numbers->addWidget(unreadLabel_, 0, Qt::AlignBottom);
    numbers->addWidget(totalLabel_, 0, Qt::AlignBottom);
    numbers->addStretch(1);
    figures->addLayout(numbers);
    ch->addLayout(figures, 1);
    searchInput_ = new KvSearchInput(QString(), QStringLiteral("SEARCH NOTIFICATIONS…"), 240, KvSearchVariant::compact, counters_);
    ch->addWidget(searchInput_, 0, Qt::AlignBottom);
    v->addWidget(counters_);
    connect(searchInput_, &KvSearchInput::changed, this, &MacOSNotificationsPage::setSearchText);

    chipHolder_ = new QWidget(this);
    chipColumn_ = new QVBoxLayout(chipHolder_);
    chipColumn_->setContentsMargins(0, 0, 0, 0);
    v->addWidget(chipHolder_);

    body_ = new QStackedWidget(this);
    split_ = new QWidget(body_);
    auto* sh = new QHBoxLayout(split_);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(0);
    model_ = new NotificationListModel(this);
    list_ = new NotificationListView(split_);
    list_->setModel(model_);
    list_->setItemDelegate(new NotificationRowDelegate(list_, &inboxNow));
    detail_ = new NotificationDetailPanel(split_);
    // The stretch factors share the width 5 to 7: of 1200 free pixels the list gets 500 and the
    // detail 700, as long as no minimum size interferes.
    sh->addWidget(list_, 5);
    sh->addWidget(new KvDivider(Qt::Vertical, split_));
    sh->addWidget(detail_, 7);
    body_->addWidget(split_);
    v->addWidget(body_, 1);

    // A click and a keyboard activation both go through clickRecord(), which may mark the record
    // read. Moving the current row, handled below, only shows it.
    connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { clickRecord(model_->record(i.row()).id); });
    connect(list_, &QAbstractItemView::activated, this, [this](const QModelIndex& i) { clickRecord(model_->record(i.row()).id); });
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        // Without the syncing_ test, rebuild() would re-enter itself, since it sets the current
        // row through syncListSelection(). An invalid index means the list has lost its current
        // row, which is no choice either.
        if (syncing_ || !i.isValid()) return;
        selectedId_ = model_->record(i.row()).id;
        rebuild();
    });
    connect(detail_, &NotificationDetailPanel::markReadPressed, this, [this] { markShownRead(); });

    // Subscribed last, because the callback runs rebuild(), which touches the widgets created
    // above. The direct call that follows fills the page from the state that is already there.
    watch_ = container_.listen(notificationsProvider, [this](const AsyncValue<std::vector<NotificationModel>>&) { rebuild(); });
    rebuild();
}

MacOSNotificationsPage::~MacOSNotificationsPage() = default;

void MacOSNotificationsPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

void MacOSNotificationsPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // With a list on show the arrow keys should work at once, so the list gets the focus; in the
    // other states the page keeps it.
    if (content_ == Content::list) list_->setFocus(Qt::OtherFocusReason);
    else setFocus(Qt::OtherFocusReason);
}

void MacOSNotificationsPage::setSearchText(const QString& text) {
    search_ = text;
    // Keeps the field in agreement when the text is set from code; when it comes from typing, this
    // is the value it already has.
    searchInput_->setValue(text);
    rebuild();
}

void MacOSNotificationsPage::setCategory(const QString& category) {
    category_ = category;
    // A new type starts at the first record of its list. A new search text, by contrast, leaves
    // the choice alone.
    selectedId_.reset();
    rebuild();
}

// Null unless the list is showing and the shown id is found in the model. The pointer leads into
// the model's records, so do not keep it across a rebuild(), which replaces them.
const NotificationModel* MacOSNotificationsPage::shownRecord() const {
    if (content_ != Content::list || !model_->shownId()) return nullptr;
    const int row = model_->rowOf(*model_->shownId());
    return row >= 0 ? &model_->record(row) : nullptr;
}

QStringList MacOSNotificationsPage::chipLabels() const {
    QStringList out;
    for (const KvFilterChip* c : chips_) out << c->accessibleName();
    return out;
}

// Rebuilds first, so that shownRecord() answers for the new choice. An id that the filters leave
// out makes rebuild() fall back to the first record, and the comparison of ids keeps that one from
// being marked read.
void MacOSNotificationsPage::clickRecord(const QString& id) {
    selectedId_ = id;
    rebuild();
    const NotificationModel* shown = shownRecord();
    if (shown && shown->id == id && shown->read != true)
        spawn(container_.notifier(notificationsProvider).updateNotification(id), "NotificationsNotifier.updateNotification");
}

void MacOSNotificationsPage::markShownRead() {
    const NotificationModel* shown = shownRecord();
    if (!shown) return;
    // Comes before rebuild(), which replaces the records that shown points into. Dropping the
    // choice then moves the panel to the first record of the filtered list, unlike clickRecord(),
    // which stays on the one picked.
    spawn(container_.notifier(notificationsProvider).updateNotification(shown->id), "NotificationsNotifier.updateNotification");
    selectedId_.reset();
    rebuild();
}

void MacOSNotificationsPage::showStatus(Content content) {
    content_ = content;
    // The old view leaves the stack at once but is deleted later, because this call may have been
    // set off by that view's own retry button. The null pointer also makes statusView() return
    // nothing while the list is shown.
    if (status_) {
        body_->removeWidget(status_);
        status_->deleteLater();
        status_ = nullptr;
    }
    if (content == Content::list) {
        body_->setCurrentWidget(split_);
        return;
    }
    KvStatusView::Options o;
    if (content == Content::loading) {
        o.loading = true;
        o.message = QStringLiteral("LOADING NOTIFICATIONS…");
    } else if (content == Content::error) {
        o.icon = KvIcon::material(MaterialIcons::errorOutline);
        o.error = true;
        o.message = QStringLiteral("UNABLE TO LOAD NOTIFICATIONS");
        o.retry = true;
    } else {
        o.icon = KvIcon::material(MaterialIcons::notificationsNone);
        // Decided by the filters alone: an inbox with no records at all still reads NO MATCHES
        // while a type or a search text is set.
        const bool narrowed = category_ != kAllNotificationTypes || !search_.isEmpty();
        o.message = narrowed ? QStringLiteral("NO MATCHES") : QStringLiteral("NO NOTIFICATIONS");
        o.detail = narrowed ? QStringLiteral("Try adjusting the type filter or search.")
                            : QStringLiteral("Alerts, pod updates and session events will land here.");
    }
    status_ = new KvStatusView(o, body_);
    connect(status_, &KvStatusView::retryPressed, this, [this] {
        spawn(container_.notifier(notificationsProvider).reloadData(), "NotificationsNotifier.reloadData");
    });
    body_->addWidget(status_);
    body_->setCurrentWidget(status_);
}

void MacOSNotificationsPage::rebuildChips(const std::vector<NotificationModel>& all) {
    std::vector<NotificationTypeCount> counts = notificationTypeCounts(all);
    // The row is rebuilt only when the counts differ. They are taken before filtering, so tapping
    // a chip does not change them by itself, and the chip normally survives its own signal;
    // otherwise just the selection is refreshed.
    if (counts != counts_ || !chipRow_) {
        counts_ = std::move(counts);
        if (chipRow_) chipRow_->deleteLater();
        chips_.clear();
        QList<QWidget*> widgets;
        for (const NotificationTypeCount& t : counts_) {
            const bool all = t.value == kAllNotificationTypes;
            auto* chip = new KvFilterChip(all ? QStringLiteral("ALL") : t.value.toUpper(), t.count, false);
            // Copied for the lambda, because counts_ is replaced the next time the counts change.
            const QString value = t.value;
            connect(chip, &KvFilterChip::tapped, this, [this, value] { setCategory(value); });
            chips_.push_back(chip);
            widgets << chip;
        }
        chipRow_ = new KvChipRow(widgets, {.label = QStringLiteral("TYPE:"), .padding = QMargins(20, 10, 20, 10), .bottomBorder = true},
                                 chipHolder_);
        chipColumn_->addWidget(chipRow_);
        // A child added to a parent already on screen starts out hidden.
        chipRow_->show();
    }
    // chips_ and counts_ are filled in the same loop, so an index means the same type in both. If
    // category_ is no longer among the counts, no chip is selected.
    for (size_t i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(counts_[i].value == category_);
}

// Makes the list's highlight follow the model's shown id. With no such row the selection and the
// current row are both cleared, and syncing_ keeps either change from being read as a choice.
void MacOSNotificationsPage::syncListSelection() {
    syncing_ = true;
    const int row = model_->shownId() ? model_->rowOf(*model_->shownId()) : -1;
    if (row >= 0) list_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
    else list_->selectionModel()->clear();
    syncing_ = false;
}

void MacOSNotificationsPage::rebuild() {
    // A local copy of the state, so the reference "all" taken from it below stays valid to the end
    // of the method.
    const AsyncValue<std::vector<NotificationModel>> state = container_.read(notificationsProvider);
    const bool hasList = state.kind() == AsyncValue<std::vector<NotificationModel>>::Kind::data;
    counters_->setVisible(hasList);
    chipHolder_->setVisible(hasList);
    if (!hasList) {
        unread_ = 0;
        markAll_->setActive(false);
        // Emptying the model can move the current row, hence the guard. selectedId_ is left as it
        // is, so after a reload the same record is shown again if it is still there.
        syncing_ = true;
        model_->setRecords({});
        syncing_ = false;
        filtered_.clear();
        showStatus(state.isLoading() ? Content::loading : Content::error);
        return;
    }
    const std::vector<NotificationModel>& all = state.requireValue();
    // Counted over the whole inbox, not the filtered list: with 9 records, 2 of them unread, the
    // header reads 2 and "UNREAD · 9 TOTAL" whatever the search.
    unread_ = unreadCount(all);
    markAll_->setActive(unread_ > 0);
    unreadLabel_->setText(QString::number(unread_));
    unreadLabel_->setColorRole(unread_ > 0 ? KvColor::ink : KvColor::inkMuted);
    totalLabel_->setText(QStringLiteral("UNREAD · %1 TOTAL").arg(all.size()));
    totalLabel_->setColorRole(unread_ > 0 ? KvColor::accent : KvColor::inkSubtle);
    rebuildChips(all);
    filtered_ = applyNotificationFilters(all, search_, category_);
    // A removed current row moves the view's current row: that is no choice of the coach's.
    syncing_ = true;
    model_->setRecords(filtered_);
    syncing_ = false;
    // The selection is kept by id, so the record being read stays shown when it comes back read.
    std::optional<QString> shown;
    // With B chosen and A and B in the list, B is shown. If a search leaves just A, then A is
    // shown, but selectedId_ still holds B, so clearing the search brings B back.
    if (selectedId_ && model_->rowOf(*selectedId_) >= 0) shown = selectedId_;
    else if (!filtered_.empty()) shown = filtered_.front().id;
    // Done before the empty case returns, so the model does not keep the id of a record that is
    // gone.
    model_->setShownId(shown);
    if (filtered_.empty()) {
        showStatus(Content::empty);
        return;
    }
    // Has to be read before showStatus() overwrites content_.
    const bool wasList = content_ == Content::list;
    showStatus(Content::list);
    // The list is not empty here, so shown holds an id that was either looked up in the model or
    // taken from its first record.
    detail_->show(model_->record(model_->rowOf(*shown)), inboxNow());
    syncListSelection();
    // When records arrive while the page itself has the focus, the list takes it over. Focus in
    // the search field is left there, so typing is not interrupted.
    if (!wasList && isVisible() && hasFocus()) list_->setFocus(Qt::OtherFocusReason);
}

} // namespace kv
