/*
 * Shows e-mail figures for a chosen window of days: headline tiles, a breakdown by template and
 * the recent messages. The constructor builds fixed holders first and then subscribes to four
 * providers, and each subscription refills its own part, so one part can fail or load while the
 * others show data. Taps only write to providers; the change comes back through the apply methods.
 * Resizing also calls applyStats when the tile grid needs another number of columns. Recent rows
 * are painted by a delegate inside a list as tall as its rows, so the page does the scrolling.
 */
#include "app/pages/admin/email_stats_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_metric_grid.h"
#include "app/components/kv_metric_tile.h"
#include "app/components/kv_overline.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/pages/admin/admin_page_parts.h"
#include "app/providers/admin/email_stats_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

// applyWindow pairs these with chips_ by index. The constructor creates the chips by walking this
// array, so the two keep the same order and length.
constexpr int kEmailWindows[3] = {7, 30, 90};

const QString kEmailComplaintNotice = QStringLiteral(
    "Someone marked one of these as spam. Complaints carry more weight than bounces with Amazon — worth looking at what was sent and to whom.");
const QString kEmailBounceNotice = QStringLiteral("More than one in twenty is bouncing. Sustained bounce rates get a sending domain throttled.");

// A box with a border, optionally marked by a coloured bar at its left.
class EmailBox final : public KvWidget {
public:
    EmailBox(std::optional<KvColor> bar, QWidget* parent = nullptr) : KvWidget(parent), bar_(bar) {
        layout_ = new QVBoxLayout(this);
        // With a bar the left margin grows from 14 to 18, the extra 4 being the bar's width, so
        // text keeps its distance from the colour.
        layout_->setContentsMargins(bar ? 18 : 14, 12, 14, 12);
        layout_->setSpacing(4);
    }
    QVBoxLayout* column() const { return layout_; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // The half-pixel inset keeps the outline inside the widget's edges; the bar then starts
        // one pixel in, so it doesn't cover the outline.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, t.surface, t.line);
        if (bar_) p.fillRect(QRectF(1, 1, 4, height() - 2), t.color(*bar_));
    }

private:
    std::optional<KvColor> bar_;
    QVBoxLayout* layout_;
};

QWidget* emailLoading() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("emailLoading"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 24, 0, 24);
    v->addWidget(new AdaptiveLoadingIndicator, 0, Qt::AlignCenter);
    return w;
}

QWidget* emailFailed(const QString& message) {
    auto* box = new EmailBox(KvColor::red);
    box->setObjectName(QStringLiteral("emailFailed"));
    auto* title = new KvLabel(QStringLiteral("Could not load email stats."), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::ink);
    title->setReadableOn(KvColor::surface);
    auto* detail = KvLabel::wrapping(message, KvTheme::sansStyle({.fontSize = 11}), KvColor::inkSubtle);
    detail->setReadableOn(KvColor::surface);
    detail->setObjectName(QStringLiteral("emailFailedMessage"));
    box->column()->addWidget(title);
    box->column()->addWidget(detail);
    return box;
}

QWidget* emailEmpty() {
    auto* box = new EmailBox(std::nullopt);
    box->setObjectName(QStringLiteral("emailEmpty"));
    box->column()->setContentsMargins(14, 20, 14, 20);
    auto* l = new KvLabel(QStringLiteral("No email sent yet."), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted);
    l->setReadableOn(KvColor::surface);
    l->setAlignment(Qt::AlignCenter);
    box->column()->addWidget(l);
    return box;
}

// Empties a layout so that it can be refilled at once. takeAt hands the item to the caller, hence
// the delete, but that doesn't delete the widget. The widget is hidden immediately because
// deleteLater leaves it alive until control returns to the event loop, and it would otherwise show
// beside its replacement. Only widgets added directly are removed: those in a nested layout would
// stay behind, so wrap such a row in a widget first, as applyByTemplate does with its boxes.
void emailClear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Matches the exact lower-case status; anything else, a new status included, gets the neutral
// colour.
QColor emailStatusColor(const KvTokens& t, const QString& status) {
    if (status == QLatin1String("delivered")) return t.green;
    if (status == QLatin1String("bounced") || status == QLatin1String("rejected")) return t.red;
    if (status == QLatin1String("complained")) return t.amber;
    return t.inkSubtle;
}

// The refresh is requested before the wait, so that the wait covers the load it asks for. Only the
// headline stats are awaited: the pull can end while the breakdown or the recent list is still
// loading.
QCoro::Task<void> emailPullRefresh(ProviderContainer* c) {
    c->read(emailStatsRefreshProvider)();
    co_await c->settled(emailStatsProvider);
}

} // namespace

QString emailPercent(int64_t part, int64_t whole) {
    // Nothing sent or delivered yet gives a dash instead of a division by zero.
    if (whole <= 0) return QStringLiteral("—");
    // The counts become doubles before dividing, since integer division would turn most shares
    // into 0. For 2 of 3 this is 66.67, shown as "67%".
    return toStringAsFixed(double(part) / double(whole) * 100.0, 0) + QLatin1Char('%');
}

std::optional<QString> emailNoticeText(const EmailStats& stats) {
    if (!stats.needsAttention()) return std::nullopt;
    // Complaints win when there are bounces as well, so at most one notice is shown.
    return stats.complained > 0 ? kEmailComplaintNotice : kEmailBounceNotice;
}

// The space counts only on a narrow page: 380 pixels give two columns, 379 give one.
int emailGridColumns(bool widePage, int space) {
    if (widePage) return 3;
    return space >= 380 ? 2 : 1;
}

// ---- the recent list ------------------------------------------------------------------------

EmailRecentModel::EmailRecentModel(QObject* parent)
    : KvRowsModel<EmailMessageSummary>([](const EmailMessageSummary& m) { return m.id; }, parent) {}

QVariant EmailRecentModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const EmailMessageSummary& m = row(index.row());
    if (role == Qt::DisplayRole) return m.recipient;
    if (role == Qt::AccessibleTextRole)
        return m.recipient + QStringLiteral(", ") + m.templateLabel() + QStringLiteral(", ") + m.status +
               (m.wasOpened() ? QStringLiteral(", opened") : QString()) + (m.wasClicked() ? QStringLiteral(", clicked") : QString());
    return {};
}

// The height includes the 8 pixels left free under the painted card, which form the gap between
// rows. It must stay the same for all rows, because the list has uniform item sizes and
// applyRecent multiplies it by the row count.
QSize EmailRecentDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const { return {option.rect.width(), kRowHeight}; }

// Both paint and helpEvent take the text from here: its width decides where the marks sit, so a
// different text in either would move the tooltips away from the marks.
QString EmailRecentDelegate::timeText(const EmailMessageSummary& m) {
    return m.createdAt ? formatDatePattern(m.createdAt->toLocal(), u"d MMM HH:mm") : QStringLiteral("—");
}

// Lays out the right end of a row from the measured time text, working leftwards. Paint and
// helpEvent share it so that what is drawn and what answers the pointer coincide.
EmailRecentDelegate::RowParts EmailRecentDelegate::partsOf(const QRect& item, const QString& time) {
    RowParts parts;
    const int height = kRowHeight - 8;
    // Rounded up, so that the time isn't given less room than it was measured to need.
    const double width = std::ceil(KvText::measure(KvTheme::monoStyle({.fontSize = 11}), time).width());
    parts.time = QRectF(item.right() - 14 - width, item.top(), width, height);
    const int right = int(std::floor(parts.time.left())) - 12;
    // A mark takes a 26-pixel step: 6 of gap and 20 of box. In a row from 0 to 599 with a time 60
    // wide, the time starts at 525 and right is 513, so the marks start at 467 and 493.
    for (int which = 0; which < 2; ++which) parts.marks[which] = QRect(right - (2 - which) * 26 + 6, item.top() + height / 2 - 10, 20, 20);
    return parts;
}

void EmailRecentDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked: the list must use an EmailRecentModel directly. A proxy model in
    // between would make this undefined behaviour, here and in helpEvent.
    const auto* model = static_cast<const EmailRecentModel*>(index.model());
    const EmailMessageSummary& m = model->row(index.row());
    const KvTokens& t = KvTokens::of(view_);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card(option.rect.left(), option.rect.top(), option.rect.width(), kRowHeight - 8);
    KvPaint::box(*p, QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 6, t.surface, t.line);
    const QColor status = emailStatusColor(t, m.status);
    p->fillRect(QRectF(card.left() + 14, card.center().y() - 4, 8, 8), status);

    const TextStyle mono = KvTheme::monoStyle({.fontSize = 11});
    const QString timeText = EmailRecentDelegate::timeText(m);
    // From here the row is filled from right to left: time, marks, then the status on a wide page.
    // The recipient and template label get what remains.
    const RowParts parts = partsOf(option.rect, timeText);
    KvText::draw(*p, parts.time, mono.copyWith({.color = t.readable(t.inkMuted, t.surface)}), timeText,
                 {.alignment = Qt::AlignRight | Qt::AlignVCenter});
    const TextStyle markStyle = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .height = 1.0});
    for (int which = 0; which < 2; ++which) {
        const bool lit = which == 0 ? m.wasOpened() : m.wasClicked();
        const QRect r = parts.marks[which];
        KvPaint::box(*p, QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, lit ? withOpacity(t.accent, 0.12) : QColor(Qt::transparent),
                     lit ? t.accent : t.line);
        // A lit mark has a translucent fill, so its letter is checked against the accent mixed
        // into the surface at the same 0.12, which is the colour really behind it. An unlit box is
        // transparent and shows the plain surface. Change both 0.12 values together.
        const QColor ink = lit ? t.readable(t.accent, mixColor(t.surface, t.accent, 0.12)) : t.readable(t.inkSubtle, t.surface, 3.0);
        KvText::draw(*p, r, markStyle.copyWith({.color = ink}), which == 0 ? QStringLiteral("O") : QStringLiteral("C"),
                     {.alignment = Qt::AlignCenter});
    }
    int right = parts.marks[0].left() - 12;
    // The status word appears only when the page has called setWide(true); otherwise the coloured
    // square at the left stands for it. Moving right past the word keeps the recipient from
    // running into it.
    if (wide_) {
        const QSizeF s = KvText::measure(mono, m.status);
        const QRectF r(right - s.width(), card.top(), s.width(), card.height());
        KvText::draw(*p, r, mono.copyWith({.color = t.readable(status, t.surface)}), m.status, {.alignment = Qt::AlignRight | Qt::AlignVCenter});
        right = int(r.left()) - 12;
    }
    const int left = card.left() + 36;
    // In a very narrow row the marks can lie left of the text's start, so the width is held at 0
    // instead of going negative.
    const double width = std::max(0, right - left);
    KvText::draw(*p, QRectF(left, card.top() + 9, width, 18), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}).copyWith({.color = t.readable(t.ink, t.surface)}),
                 m.recipient, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    KvText::draw(*p, QRectF(left, card.top() + 29, width, 16), KvTheme::sansStyle({.fontSize = 11}).copyWith({.color = t.readable(t.inkSubtle, t.surface)}),
                 m.templateLabel(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true});
    p->restore();
}

// The marks are painted, not widgets, so their tooltips need a hit test: the row's geometry is
// worked out again and compared with the pointer. True reports the event as handled; elsewhere in
// the row the base class decides.
bool EmailRecentDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* model = static_cast<const EmailRecentModel*>(index.model());
    const RowParts parts = partsOf(option.rect, timeText(model->row(index.row())));
    for (int which = 0; which < 2; ++which) {
        if (parts.marks[which].contains(event->pos())) {
            QToolTip::showText(event->globalPos(), which == 0 ? QStringLiteral("Opened") : QStringLiteral("Clicked"), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- the page -------------------------------------------------------------------------------

EmailStatsPage::EmailStatsPage(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    ProviderContainer* c = &container_;

    refresh_ = new KvIconButton(DesktopIcons::refresh(), QStringLiteral("Refresh"));
    refresh_->setObjectName(QStringLiteral("emailRefresh"));
    connect(refresh_, &KvButtonBase::tapped, this, [c] { c->read(emailStatsRefreshProvider)(); });
    // The wrapper exists to give the button 12 pixels of space at its right within the app bar.
    auto* slot = new QWidget;
    auto* sh = new QHBoxLayout(slot);
    sh->setContentsMargins(0, 0, 12, 0);
    sh->addWidget(refresh_);
    QVBoxLayout* v = adminPageFrame(this, QStringLiteral("EmailStatsPage"), QStringLiteral("Email"), {.actions = {slot}, .showBackButton = false});

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("emailContent"));
    auto* cv = new QVBoxLayout(content);
    cv->setContentsMargins(20, 16, 20, 24);
    cv->setSpacing(16);

    auto* picker = new QHBoxLayout;
    picker->setSpacing(8);
    for (int days : kEmailWindows) {
        auto* chip = new KvFilterChip(QStringLiteral("%1 DAYS").arg(days));
        chip->setObjectName(QStringLiteral("emailWindow%1").arg(days));
        // A tap doesn't select the chip itself. It sets the window provider, and applyWindow marks
        // the chip when the new value arrives, so the chips also follow a change made elsewhere.
        connect(chip, &KvFilterChip::tapped, this, [c, days] { c->notifier(emailStatsWindowProvider).set(days); });
        picker->addWidget(chip);
        chips_ << chip;
    }
    picker->addStretch(1);
    cv->addLayout(picker);

    headline_ = new QWidget;
    headline_->setObjectName(QStringLiteral("emailHeadline"));
    headlineLayout_ = new QVBoxLayout(headline_);
    headlineLayout_->setContentsMargins(0, 0, 0, 0);
    headlineLayout_->setSpacing(12);
    cv->addWidget(headline_);

    byTemplate_ = new QWidget;
    byTemplate_->setObjectName(QStringLiteral("emailByTemplate"));
    byTemplateLayout_ = new QVBoxLayout(byTemplate_);
    byTemplateLayout_->setContentsMargins(0, 0, 0, 0);
    byTemplateLayout_->setSpacing(6);
    cv->addWidget(byTemplate_);

    cv->addWidget(new KvOverline(QStringLiteral("Recent")));
    recent_ = new QWidget;
    recent_->setObjectName(QStringLiteral("emailRecent"));
    recentLayout_ = new QVBoxLayout(recent_);
    recentLayout_->setContentsMargins(0, 0, 0, 0);
    list_ = adminListView(QStringLiteral("emailRecentList"));
    list_->setUniformItemSizes(true);
    // The list never scrolls by itself: applyRecent makes it as tall as its rows, and the scroll
    // area around the whole content moves it. A scroll bar here would take width from the rows.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    // setModel doesn't take ownership, so the list is made the model's parent.
    model_ = new EmailRecentModel(list_);
    list_->setModel(model_);
    delegate_ = new EmailRecentDelegate(list_);
    list_->setItemDelegate(delegate_);
    // Hidden until applyRecent has rows, so that an empty list doesn't take up space beside the
    // loading or empty box.
    list_->hide();
    recentLayout_->addWidget(list_);
    cv->addWidget(recent_);
    cv->addStretch(1);

    auto* scroll = new KvScrollArea(content);
    scroll->setObjectName(QStringLiteral("emailScroll"));
    pull_ = new AdaptiveRefreshIndicator([c]() { return emailPullRefresh(c); }, scroll);
    v->addWidget(pull_, 1);

    // The callbacks for the three loads ignore the value they are given and read the provider
    // again. That lets applyStats be called from resizeEvent too, where there is no new value.
    windowWatch_ = container_.listen(emailStatsWindowProvider, [this](const int& days) { applyWindow(days); }, true);
    statsWatch_ = container_.listen(emailStatsProvider, [this](const AsyncValue<EmailStats>&) { applyStats(); }, true);
    templateWatch_ = container_.listen(emailStatsByTemplateProvider, [this](const AsyncValue<std::vector<TemplateBreakdown>>&) { applyByTemplate(); }, true);
    recentWatch_ = container_.listen(recentEmailsProvider, [this](const AsyncValue<std::vector<EmailMessageSummary>>&) { applyRecent(); }, true);
}

EmailStatsPage::~EmailStatsPage() = default;

// Measures the window, not this page, so a side panel that narrows the page doesn't change the
// answer.
bool EmailStatsPage::isWide() const { return window()->width() >= 1024; }

void EmailStatsPage::resizeEvent(QResizeEvent* event) {
    KvWidget::resizeEvent(event);
    // Before the first layout the headline has no width; the page's width less the content's side
    // margins, 20 and 20, stands in for it. applyStats uses the same estimate.
    const int columns = emailGridColumns(isWide(), headline_->width() > 0 ? headline_->width() : width() - 40);
    // Tiles are rebuilt only when the column count changes, not at every pixel of a drag. While
    // loading or after a failure grid_ is null and there is nothing to rearrange.
    if (grid_ && columns != gridColumns_) applyStats();
    if (delegate_) {
        delegate_->setWide(isWide());
        // Width decides whether the status word is drawn but never the row height, so a repaint is
        // enough and no new layout is needed.
        list_->viewport()->update();
    }
}

void EmailStatsPage::applyWindow(int days) {
    // A window that isn't one of the three leaves all chips unselected.
    for (int i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(kEmailWindows[i] == days);
}

void EmailStatsPage::applyStats() {
    const AsyncValue<EmailStats> s = container_.read(emailStatsProvider);
    emailClear(headlineLayout_);
    // emailClear has just scheduled the old grid for deletion. Without this reset, an early return
    // below would leave a dangling pointer that makes resizeEvent rebuild for nothing.
    grid_ = nullptr;
    gridColumns_ = 0;
    // The error is tested before the value, so a failure replaces the tiles even if a value is
    // still held.
    if (s.hasError()) {
        headlineLayout_->addWidget(emailFailed(s.errorText()));
        return;
    }
    const EmailStats* stats = s.valueOrNull();
    if (!stats) {
        headlineLayout_->addWidget(emailLoading());
        return;
    }
    const bool attention = stats->needsAttention();
    QList<QWidget*> tiles;
    auto tile = [&](const QString& caption, const QString& value, std::optional<QString> note, bool accent) {
        auto* w = new KvMetricTile(caption, value, KvMetricTile::Options{.note = std::move(note), .accent = accent});
        w->setObjectName(QStringLiteral("emailTile_") + caption);
        tiles << w;
    };
    tile(QStringLiteral("Sent"), QString::number(stats->sent), std::nullopt, false);
    // Delivered and bounced are shares of sent, but opened and clicked are shares of delivered, as
    // their notes say. With 200 sent, 190 delivered and 95 opened, the tiles read 95% and 50%.
    // With nothing delivered, the last two show a dash.
    tile(QStringLiteral("Delivered"), emailPercent(stats->delivered, stats->sent),
         QString::number(stats->delivered) + QStringLiteral(" of ") + QString::number(stats->sent), false);
    tile(QStringLiteral("Opened"), emailPercent(stats->opened, stats->delivered), QStringLiteral("of delivered"), false);
    tile(QStringLiteral("Clicked"), emailPercent(stats->clicked, stats->delivered), QStringLiteral("of delivered"), false);
    tile(QStringLiteral("Bounced"), QString::number(stats->bounced), emailPercent(stats->bounced, stats->sent), attention);
    tile(QStringLiteral("Complaints"), QString::number(stats->complained), std::nullopt, stats->complained > 0);
    const int space = headline_->width() > 0 ? headline_->width() : width() - 40;
    // Remembered so that resizeEvent can tell whether a new width needs another grid.
    gridColumns_ = emailGridColumns(isWide(), space);
    grid_ = new KvMetricGrid(gridColumns_, tiles, 10);
    grid_->setObjectName(QStringLiteral("emailGrid"));
    headlineLayout_->addWidget(grid_);
    if (const std::optional<QString> notice = emailNoticeText(*stats)) {
        auto* box = new EmailBox(KvColor::red);
        box->setObjectName(QStringLiteral("emailNotice"));
        auto* l = KvLabel::wrapping(*notice, KvTheme::sansStyle({.fontSize = 13, .height = 1.4}), KvColor::ink);
        l->setReadableOn(KvColor::surface);
        l->setObjectName(QStringLiteral("emailNoticeText"));
        box->column()->addWidget(l);
        headlineLayout_->addWidget(box);
    }
}

void EmailStatsPage::applyByTemplate() {
    const AsyncValue<std::vector<TemplateBreakdown>> s = container_.read(emailStatsByTemplateProvider);
    emailClear(byTemplateLayout_);
    if (s.hasError()) {
        byTemplateLayout_->addWidget(emailFailed(friendlyGraphQLError(s.error())));
        byTemplate_->show();
        return;
    }
    const std::vector<TemplateBreakdown>* rows = s.valueOrNull();
    // Unlike the other two parts, this one disappears while it has no rows, heading included, and
    // shows no loading sign. The paths that add content must therefore call show() again.
    if (!rows || rows->empty()) {
        byTemplate_->hide();
        return;
    }
    byTemplateLayout_->addWidget(new KvOverline(QStringLiteral("By email")));
    for (const TemplateBreakdown& b : *rows) {
        auto* box = new EmailBox(std::nullopt);
        box->setObjectName(QStringLiteral("emailTemplateRow"));
        auto* h = new QHBoxLayout;
        h->setSpacing(12);
        auto* label = new KvLabel(b.label(), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::ink);
        label->setReadableOn(KvColor::surface);
        // The stretch gives the label the spare width and pushes the counts to the right edge.
        h->addWidget(label, 1);
        auto* sent = new KvLabel(QString::number(b.sent) + QStringLiteral(" sent"), KvTheme::monoStyle({.fontSize = 11}), KvColor::inkMuted);
        sent->setReadableOn(KvColor::surface);
        h->addWidget(sent);
        if (b.bounced > 0) {
            auto* bounced = new KvLabel(QString::number(b.bounced) + QStringLiteral(" bounced"), KvTheme::monoStyle({.fontSize = 11}), KvColor::red);
            bounced->setReadableOn(KvColor::surface);
            h->addWidget(bounced);
        }
        box->column()->addLayout(h);
        byTemplateLayout_->addWidget(box);
    }
    byTemplate_->show();
}

void EmailStatsPage::applyRecent() {
    const AsyncValue<std::vector<EmailMessageSummary>> s = container_.read(recentEmailsProvider);
    // Only the state box is taken out. emailClear would be wrong here, as list_ sits in the same
    // layout and is reused for the page's lifetime.
    if (recentState_) {
        recentLayout_->removeWidget(recentState_);
        recentState_->deleteLater();
        recentState_->hide();
        recentState_ = nullptr;
    }
    const std::vector<EmailMessageSummary>* rows = s.valueOrNull();
    // Error, not loaded and empty are tried in that order. If none applies, recentState_ stays
    // null, which also proves that rows points to at least one message for the code after the
    // early return.
    if (s.hasError()) recentState_ = emailFailed(s.errorText());
    else if (!rows) recentState_ = emailLoading();
    else if (rows->empty()) recentState_ = emailEmpty();
    if (recentState_) {
        list_->hide();
        recentLayout_->addWidget(recentState_);
        return;
    }
    model_->setRows(*rows);
    // Room for all rows at once: with 20 messages, 20 times kRowHeight. It has to be set again
    // with each new set of rows, or later rows would be cut off with no scroll bar to reach them.
    list_->setFixedHeight(int(rows->size()) * EmailRecentDelegate::kRowHeight);
    list_->show();
}

} // namespace kv
