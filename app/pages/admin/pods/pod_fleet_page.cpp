/*
 * Lists pods grouped by account under a grid of totals, and lets an admin hand a pod to another
 * account or return it to stock. Provider state reaches PodFleetPage::apply, which turns it into
 * model rows; PodRowDelegate paints them and reports clicks on a button that is painted rather
 * than a widget. A click, Enter or Space starts the openDistributeDialog coroutine, which loads
 * the accounts, waits for the dialog's choice and sends it through the notifier. The height of the
 * totals grid flows back into the model, so that row 0 keeps room for it.
 */
#include "app/pages/admin/pods/pod_fleet_page.h"
#include "app/utils/date_text.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_chip.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/components/kv_metric_grid.h"
#include "app/components/kv_metric_tile.h"
#include "app/components/kv_option_row.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/admin/admin_page_parts.h"
#include "app/pages/admin/console_message_view.h"
#include "app/providers/admin/account_oversight_provider.h"
#include "app/providers/admin/pod_fleet_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/date_format.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kv {

namespace {

// Used for measuring as well as painting: the button and the battery chip get their size from text
// measured in this style, so drawing them in another one would make the text miss its box.
TextStyle fleetButtonStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.8, .height = 1.0}); }

// The label sets the button's width in buttonRect and opens the dialog's title, so a change here
// shows in all three places.
QString fleetButtonLabel(const FleetPod& pod) { return pod.accountId ? QStringLiteral("MOVE") : QStringLiteral("DISTRIBUTE"); }

// The account's owner, e-mail and organisation: what the dialog's search looks through.
QString fleetAccountSearchText(const AdminAccount& a) {
    // The fields go on separate lines so that a typed text can't match across the end of one and
    // the start of the next: "Ace" and "Lee" don't answer to "acelee". Absent fields are left out.
    QStringList parts{adminAccountLabel(a)};
    for (const std::optional<QString>* t : {&a.name, &a.organisationName, &a.ownerName, &a.ownerEmail})
        if (*t) parts << **t;
    return parts.join(QLatin1Char('\n'));
}

} // namespace

QString podStatusText(const FleetPod& pod) {
    // A status of blanks counts as none. Past this line the trimmed text has at least one
    // character, which the capitalising at the end relies on.
    if (!pod.status || pod.status->trimmed().isEmpty()) return QStringLiteral("No status");
    const QString s = pod.status->trimmed().toLower();
    if (s == QLatin1String("active")) return QStringLiteral("Active");
    if (s == QLatin1String("inactive")) return QStringLiteral("Inactive");
    if (s == QLatin1String("maintenance")) return QStringLiteral("In maintenance");
    // A status without wording of its own is still shown, in lower case with a capital first
    // letter: " RETIRED " becomes "Retired".
    return s.left(1).toUpper() + s.mid(1);
}

QString podHolderLine(const FleetPod& pod) {
    // The serial is dropped when absent or empty, while status and holder always give a part, so
    // the line is never empty: a pod with nothing set reads "No status · not assigned".
    QStringList parts;
    if (pod.deviceSerial && !pod.deviceSerial->isEmpty()) parts << *pod.deviceSerial;
    parts << podStatusText(pod);
    // An empty name counts as missing and falls through to the e-mail, and an empty e-mail to "not
    // assigned".
    if (pod.coachName && !pod.coachName->isEmpty()) parts << QStringLiteral("held by ") + *pod.coachName;
    else if (pod.coachEmail && !pod.coachEmail->isEmpty()) parts << QStringLiteral("held by ") + *pod.coachEmail;
    else parts << QStringLiteral("not assigned");
    return parts.join(QStringLiteral(" · "));
}

QString podSyncLine(const FleetPod& pod) {
    if (!pod.lastSynced) return QStringLiteral("never synced");
    return QStringLiteral("last synced ") + formatDate(*pod.lastSynced, DateForm::shortForm);
}

std::optional<QString> podBatteryText(const FleetPod& pod) {
    if (!pod.batteryPercentage) return std::nullopt;
    return QString::number(*pod.batteryPercentage) + QLatin1Char('%');
}

// ---- the list -------------------------------------------------------------------------------

bool PodFleetRow::operator==(const PodFleetRow& o) const { return kind == o.kind && header == o.header && pod == o.pod; }

namespace {
// Groups by their label (the header's text carries the count, which changes), pods by id.
QString podFleetRowKey(const PodFleetRow& r) {
    switch (r.kind) {
    case PodFleetRow::Kind::totals: return QStringLiteral("totals");
    // Drops the last " · " part, which is the count: "DEMO COACHING · 9" and "DEMO COACHING · 10"
    // both give "h:DEMO COACHING". A label that contains the separator itself keeps it, as only
    // the last part goes.
    case PodFleetRow::Kind::header: return QStringLiteral("h:") + r.header.section(QStringLiteral(" · "), 0, -2);
    case PodFleetRow::Kind::pod: break;
    }
    // The prefixes keep the kinds apart, so a pod whose id is "totals" can't collide with the
    // totals row.
    return QStringLiteral("p:") + r.pod.id;
}
} // namespace

PodFleetModel::PodFleetModel(QObject* parent) : KvRowsModel<PodFleetRow>(&podFleetRowKey, parent) {}

QVariant PodFleetModel::rowData(const PodFleetRow& r, int, int role) const {
    // The totals row has no text, only a height; the delegate's sizeHint reads it back through
    // this role.
    if (r.kind == Kind::totals) return role == Qt::SizeHintRole ? QVariant(QSize(0, totalsHeight_)) : QVariant();
    if (r.kind == Kind::header) return role == Qt::DisplayRole || role == Qt::AccessibleTextRole ? QVariant(r.header) : QVariant();
    if (role == Qt::DisplayRole) return r.pod.name;
    // The card is painted, so its details exist as text only here: name, holder line, sync line
    // and, when known, the battery.
    if (role == Qt::AccessibleTextRole) {
        QString text = r.pod.name + QStringLiteral(", ") + podHolderLine(r.pod) + QStringLiteral(", ") + podSyncLine(r.pod);
        if (const auto battery = podBatteryText(r.pod)) text += QStringLiteral(", battery ") + *battery;
        return text;
    }
    return {};
}

Qt::ItemFlags PodFleetModel::flags(const QModelIndex& index) const {
    const PodFleetRow* r = rowAt(index);
    // Totals and headers are neither enabled nor selectable, so a click can't make them the
    // current row. The null test covers an index that has no row.
    if (!r || r->kind != Kind::pod) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// The prefix must stay the same as the one podFleetRowKey gives pods, or no pod would be found.
int PodFleetModel::rowOfPod(const QString& podId) const { return rowOf(QStringLiteral("p:") + podId); }

// Builds the full row list anew and leaves it to setRows to bring the model in line with it.
void PodFleetModel::setState(const PodFleetState& state) {
    std::vector<PodFleetRow> rows;
    // Without pods there is no totals row either, so the list is really empty instead of holding
    // one blank row.
    if (!state.pods.empty()) {
        // The 8 spare places are for the totals and some headers; more groups only cost a
        // reallocation.
        rows.reserve(state.pods.size() + 8);
        rows.push_back({Kind::totals, {}, {}});
        for (const PodGroup& g : state.byAccount()) {
            // Label and count are joined before upper-casing, and podFleetRowKey later splits them
            // at the same " · ", so the separator has to match in both places.
            rows.push_back({Kind::header, (g.label + QStringLiteral(" · ") + QString::number(g.pods.size())).toUpper(), {}});
            // A group holds positions in state.pods, not pods, so they are valid only against this
            // same state.
            for (size_t i : g.pods) rows.push_back({Kind::pod, {}, state.pods[i]});
        }
    }
    setRows(std::move(rows));
}

void PodFleetModel::setTotalsHeight(int height) {
    // An unchanged height must not trigger another layout of the list.
    if (height == totalsHeight_) return;
    totalsHeight_ = height;
    // No row moves; the layout signals only make the view ask for its size hints again. An empty
    // list needs none, since the stored height is read once rows arrive.
    if (size() > 0) {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
}

PodRowDelegate::PodRowDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {
    // The two chips are never shown. They are children of the view, and paint only asks them for
    // fill, border and text colours, index 0 for a normal battery and 1 for a low one.
    const KvChipTone tones[2] = {KvChipTone::defaultTone, KvChipTone::red};
    for (int i = 0; i < 2; ++i) {
        toneChips_[i] = new KvChip(QString(), tones[i], false, view);
        toneChips_[i]->hide();
    }
}

QSize PodRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast needs the view to sit directly on a PodFleetModel; with a proxy model in between it
    // would be invalid. paint and editorEvent rest on the same condition.
    const auto* model = static_cast<const PodFleetModel*>(index.model());
    switch (model->kind(index.row())) {
    case PodFleetModel::Kind::totals: return index.data(Qt::SizeHintRole).toSize();
    case PodFleetModel::Kind::header: {
        // 8 more after the group before the next overline.
        const bool first = index.row() == 1;
        return {option.rect.width(), kHeaderRowHeight + (first ? 0 : 8)};
    }
    case PodFleetModel::Kind::pod: break;
    }
    return {option.rect.width(), kPodRowHeight};
}

// Used by paint to draw the button and by editorEvent to test a click, so that the two can't drift
// apart. The item must be the whole row, including the 8 pixel gap under the card.
QRect PodRowDelegate::buttonRect(const QRect& item, const FleetPod& pod) {
    const QRect card(item.left(), item.top(), item.width(), kPodRowHeight - 8);
    // 12 pixels of padding on either side of the label.
    const int w = int(KvText::measure(fleetButtonStyle(), fleetButtonLabel(pod)).width()) + 24;
    // QRect's right() and bottom() are the last pixels inside, hence the + 1. For an item at 0,0
    // that is 400 wide and a button 80 wide, the card ends at 399,77 and the button starts at 399
    // - 12 - 80 + 1 = 308 and 77 - 12 - 26 + 1 = 40, leaving 12 pixels free to its right and
    // below.
    return QRect(card.right() - 12 - w + 1, card.bottom() - 12 - 26 + 1, w, 26);
}

// A totals row falls through both branches and stays blank.
void PodRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const PodFleetModel*>(index.model());
    const KvTokens& t = KvTokens::of(view_);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const PodFleetModel::Kind kind = model->kind(index.row());
    if (kind == PodFleetModel::Kind::header) {
        const TextStyle style = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.2});
        // Measured from the bottom, so the extra 8 pixels of a later header end up above its text.
        // A 38 pixel row at top 100 has its last pixel at 137; the text box starts at 108, is 22
        // high and leaves 8 pixels below it.
        const QRect r(option.rect.left(), option.rect.bottom() - kHeaderRowHeight + 1, option.rect.width(), kHeaderRowHeight - 8);
        KvText::draw(*p, r, style.copyWith({.color = t.readable(t.inkMuted, t.background)}), model->headerText(index.row()),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
    } else if (kind == PodFleetModel::Kind::pod) {
        const FleetPod& pod = model->pod(index.row());
        const QRect card(option.rect.left(), option.rect.top(), option.rect.width(), kPodRowHeight - 8);
        const bool focused = option.state & QStyle::State_HasFocus;
        const QColor fill = focused ? t.raised : t.surface;
        KvPaint::box(*p, QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, fill, focused ? t.lineStrong : t.line);
        // Right column: the battery chip over the button.
        const QRect button = buttonRect(option.rect, pod);
        // Tracks the leftmost edge taken by the right column, starting with the button; a chip
        // reaching further left moves it.
        int right = button.left();
        if (const auto battery = podBatteryText(pod)) {
            // 20 percent is already red, 21 is not.
            const KvChip* chip = toneChips_[*pod.batteryPercentage <= 20 ? 1 : 0];
            const QSizeF s = KvText::measure(fleetButtonStyle(), *battery);
            const QRect chipRect(card.right() - 12 - int(s.width()) - 16 + 1, card.top() + 12, int(s.width()) + 16, int(s.height()) + 8);
            KvPaint::box(*p, chipRect, 8, chip->fillColor(), chip->borderColor());
            KvText::draw(*p, chipRect, fleetButtonStyle().copyWith({.color = chip->textColor()}), *battery, {.alignment = Qt::AlignCenter});
            right = std::min(right, chipRect.left());
        }
        KvPaint::box(*p, QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 4, focused ? t.raised2 : QColor(Qt::transparent),
                     focused ? t.accent : t.lineStrong);
        // An unfocused button is transparent, so its text has to be readable against the card's
        // fill; a focused one has a fill of its own.
        KvText::draw(*p, button, fleetButtonStyle().copyWith({.color = t.readable(t.ink, focused ? t.raised2 : fill)}), fleetButtonLabel(pod),
                     {.alignment = Qt::AlignCenter});
        // Left column.
        const int left = card.left() + 12;
        // The three text lines share one width that ends 12 pixels before the right column. With
        // the card at 0 and that column at 308 it is 308 - 12 - 12 = 284. A very narrow list gives
        // 0, not a negative width.
        const int width = std::max(0, right - 12 - left);
        // Draws one line of the left column, cut with an ellipsis when too long. The colour is
        // adjusted against the current fill, which changes with focus.
        auto text = [&](int y, int h, const TextStyle& style, const QColor& color, const QString& s) {
            p->setFont(style.font());
            p->setPen(t.readable(color, fill));
            p->drawText(QRect(left, y, width, h), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(style.font()).elidedText(s, Qt::ElideRight, width));
        };
        text(card.top() + 12, 20, KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700}), t.ink, pod.name);
        text(card.top() + 34, 16, KvTheme::sansStyle({.fontSize = 11}), t.inkMuted, podHolderLine(pod));
        text(card.top() + 52, 16, KvTheme::sansStyle({.fontSize = 11}), pod.isStale() ? t.amber : t.inkMuted, podSyncLine(pod));
    }
    p->restore();
}

bool PodRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* fleet = static_cast<const PodFleetModel*>(model);
    // False leaves the event to the view, so selecting a row by mouse keeps working; the kind is
    // tested first because only a pod row has a button.
    if (fleet->kind(index.row()) != PodFleetModel::Kind::pod || event->type() != QEvent::MouseButtonRelease) return false;
    const auto* me = static_cast<QMouseEvent*>(event);
    // The click is tested against the rectangle computed from the current pod, since the label and
    // so the width depend on whether it has an account.
    if (me->button() != Qt::LeftButton || !buttonRect(option.rect, fleet->pod(index.row())).contains(me->position().toPoint())) return false;
    emit distributeRequested(index.row());
    return true;
}

// ---- the dialog -----------------------------------------------------------------------------

KvDialog* makeDistributeDialog(const FleetPod& pod, const std::vector<AdminAccount>& accounts) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(20, 14, 20, 14);
    v->setSpacing(10);
    auto* search = new KvSearchInput(QString(), QStringLiteral("Search accounts by name, owner or organisation…"), std::nullopt,
                                     KvSearchVariant::compact);
    search->setObjectName(QStringLiteral("distributeSearch"));
    v->addWidget(search);
    auto* rows = new QWidget;
    auto* rv = new QVBoxLayout(rows);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(6);
    KvOptionRow* stock = nullptr;
    // A pod already in stock has nowhere to return to, so it gets no such row.
    if (pod.accountId) {
        stock = new KvOptionRow(QStringLiteral("Return to undistributed stock"), std::nullopt, false, KvColor::amber);
        stock->setObjectName(QStringLiteral("stockOption"));
        rv->addWidget(stock);
    }
    struct Option {
        KvOptionRow* row;
        QString id;
        QString label;
        QString haystack;
    };
    std::vector<Option> options;
    options.reserve(accounts.size());
    for (const AdminAccount& a : accounts) {
        const QString label = adminAccountLabel(a);
        // True for the account that holds the pod now. An empty accountId equals no id, so for a
        // pod in stock it is false on every row.
        auto* row = new KvOptionRow(label, std::nullopt, pod.accountId == a.id);
        row->setObjectName(QStringLiteral("accountOption"));
        row->setAccessibleName(label);
        rv->addWidget(row);
        options.push_back({row, a.id, label, fleetAccountSearchText(a)});
    }
    // Starts hidden and is switched by the search handler below.
    auto* nothing = new KvLabel(QStringLiteral("No account matches that search"), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkSubtle);
    nothing->setObjectName(QStringLiteral("noAccountMatches"));
    nothing->setReadableOn(KvColor::surface);
    nothing->hide();
    rv->addWidget(nothing);
    rv->addStretch(1);
    auto* area = new KvScrollArea(rows, Qt::Vertical);
    area->setFixedHeight(320);
    v->addWidget(area);

    KvDialog::Options dialogOptions;
    dialogOptions.width = 520;
    dialogOptions.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* dialog = new KvDialog(fleetButtonLabel(pod) + QLatin1Char(' ') + pod.name.toUpper(), content, dialogOptions);
    dialog->setObjectName(QStringLiteral("distributeDialog"));
    // Cancelling closes with an empty result. That differs from the stock row, which closes with a
    // DistributeChoice whose accountId is empty.
    QObject::connect(dialog, &KvDialog::secondaryPressed, dialog, [dialog] { closeRouteOf(dialog, {}); });
    if (stock)
        QObject::connect(stock, &KvOptionRow::tapped, dialog,
                         [dialog] { closeRouteOf(dialog, DistributeChoice{std::nullopt, QStringLiteral("stock")}); });
    for (const Option& o : options) {
        // Copied for the handler, because options is gone once this function returns while the
        // dialog lives on.
        const QString id = o.id;
        const QString label = o.label;
        QObject::connect(o.row, &KvOptionRow::tapped, dialog, [dialog, id, label] { closeRouteOf(dialog, DistributeChoice{id, label}); });
    }
    // Just what the search needs, captured by value for the same reason. The stock row is not in
    // it and therefore stays visible whatever is typed.
    std::vector<std::pair<KvOptionRow*, QString>> searchable;
    for (const Option& o : options) searchable.emplace_back(o.row, o.haystack);
    QObject::connect(search, &KvSearchInput::changed, dialog, [searchable, nothing](const QString& text) {
        // Surrounding blanks are ignored, so typing only spaces shows every account again.
        const QString needle = text.trimmed();
        bool any = false;
        for (const auto& [row, haystack] : searchable) {
            const bool shown = needle.isEmpty() || haystack.contains(needle, Qt::CaseInsensitive);
            row->setVisible(shown);
            any = any || shown;
        }
        // Appears only when a search has hidden all accounts, not when there were none to begin
        // with.
        nothing->setVisible(!any && !searchable.empty());
    });
    return dialog;
}

// ---- the page -------------------------------------------------------------------------------

PodFleetPage::PodFleetPage(ProviderContainer& container, QWidget* parent) : AdminListPage(container, parent) {
    QVBoxLayout* v = adminPageFrame(this, QStringLiteral("PodFleetPage"), QStringLiteral("Pod fleet"), {.showBackButton = false});

    PodFleetNotifier* n = &container_.notifier(podFleetProvider);

    // Starts with the query held by the provider, so the field agrees with the list when the page
    // is built while a search is in force.
    addSearchBand(v, QStringLiteral("fleetSearchBand"), container_.read(podFleetProvider).searchQuery, QStringLiteral("Search by pod name or serial…"),
                  [n](const QString& text) { n->search(text); });
    v->addWidget(new KvDivider);

    list_ = adminListView(QStringLiteral("fleetList"));
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    model_ = new PodFleetModel(list_);
    list_->setModel(model_);
    auto* delegate = new PodRowDelegate(list_);
    list_->setItemDelegate(delegate);
    // The page sees the list's key presses first and replaces its arrow, Enter and Space handling.
    list_->installEventFilter(this);
    connect(delegate, &PodRowDelegate::distributeRequested, this, [this](int row) {
        // Makes the clicked row current, so that keyboard steps continue from it after the dialog.
        list_->setCurrentIndex(model_->index(row));
        spawn(openDistributeDialog(model_->pod(row)), "PodFleetPage.distribute");
    });
    addListBody(v, QMargins(14, 14, 14, 14));
    // Comes last because apply works on the list's model, the search field and the body.
    watch_ = container_.listen(podFleetProvider, [this](const PodFleetState& s) { apply(s); }, true);
}

PodFleetPage::~PodFleetPage() = default;

void PodFleetPage::apply(const PodFleetState& s) {
    search_->setValue(s.searchQuery);
    model_->setState(s);
    PodFleetNotifier* n = &container_.notifier(podFleetProvider);
    body_.show(s.isLoading, s.error, s.pods.empty(), {QStringLiteral("⏣"), QStringLiteral("No pods found")}, QStringLiteral("fleetMessage"),
               [n] { spawn(n->refresh(), "PodFleetPage.retry"); });
    // Counted once, for the list of figures as well as for the tiles.
    const int64_t stale = s.stale();
    const int64_t low = s.lowBattery();
    const std::vector<int64_t> totals{s.totalCount, s.undistributed(), stale, low};
    // The builder captures the state by reference, so it may run only during this call; the height
    // handler captures just the page and can be called later.
    showTotals(
        totals,
        [&s, stale, low] {
            auto* grid = new KvMetricGrid(2, {new KvMetricTile(QStringLiteral("Pods"), QString::number(s.totalCount)),
                                              new KvMetricTile(QStringLiteral("Undistributed"), QString::number(s.undistributed())),
                                              new KvMetricTile(QStringLiteral("Silent 60+ days"), QString::number(stale), {.accent = stale > 0}),
                                              new KvMetricTile(QStringLiteral("Low battery"), QString::number(low), {.accent = low > 0})},
                                          10);
            grid->setObjectName(QStringLiteral("fleetTotals"));
            return grid;
        },
        [this](int height) { model_->setTotalsHeight(height); });
}

void PodFleetPage::reload() { spawn(container_.notifier(podFleetProvider).refresh(), "PodFleetPage.refresh"); }

// Only the sign of step matters: the current row moves to the nearest pod in that direction, past
// headers and totals. With rows totals, header, pod, pod, header, pod, a step down from row 3
// skips 4 and lands on 5. When no pod is left that way, the current row stays.
void PodFleetPage::moveRow(int step) {
    const int rows = model_->rowCount();
    // Without a current row the start lies just outside the list, so Down finds the first pod and
    // Up the last.
    int row = list_->currentIndex().isValid() ? list_->currentIndex().row() : (step < 0 ? rows : -1);
    const int dir = step < 0 ? -1 : 1;
    for (int r = row + dir; r >= 0 && r < rows; r += dir) {
        if (model_->kind(r) != PodFleetModel::Kind::pod) continue;
        list_->setCurrentIndex(model_->index(r));
        list_->scrollTo(model_->index(r));
        return;
    }
}

bool PodFleetPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_ || event->type() != QEvent::KeyPress) return KvWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveRow(key->key() == Qt::Key_Up ? -1 : 1);
        // Handled even when no pod was found, or the list would apply its own arrow movement.
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        const QModelIndex current = list_->currentIndex();
        // With no current pod the key does nothing, but is still kept from the list.
        if (current.isValid() && model_->kind(current.row()) == PodFleetModel::Kind::pod)
            spawn(openDistributeDialog(model_->pod(current.row())), "PodFleetPage.distribute");
        return true;
    }
    default: break;
    }
    return KvWidget::eventFilter(watched, event);
}

// The pod is taken by value: it is copied into the coroutine and outlives a refresh that replaces
// the model's rows during a wait.
QCoro::Task<void> PodFleetPage::openDistributeDialog(FleetPod pod) {
    // The page can be destroyed during any of the waits below, so self is tested after each one
    // before a member is used.
    QPointer<PodFleetPage> self(this);
    PodFleetNotifier* n = &container_.notifier(podFleetProvider);
    std::vector<AdminAccount> accounts;
    std::exception_ptr failure;
    try {
        accounts = co_await n->loadDistributionTargets();
    } catch (...) {
        // Kept instead of reported here, because the page has to be known to exist before a
        // message can be shown.
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Must come before the test for an empty list: a failed load leaves accounts empty too and
    // would otherwise be reported as having no accounts.
    if (failure) {
        showSnack(QStringLiteral("Could not load accounts: ") + friendlyGraphQLError(failure), SnackbarType::error);
        co_return;
    }
    if (accounts.empty()) {
        showSnack(QStringLiteral("There are no accounts to distribute to"), SnackbarType::warning);
        co_return;
    }
    // The list may have changed while the accounts were loading; if the pod is no longer in it, no
    // dialog opens.
    if (model_->rowOfPod(pod.id) < 0) co_return;
    KvDialog* dialog = makeDistributeDialog(pod, accounts);
    const std::optional<DistributeChoice> choice = co_await dialog->show<DistributeChoice>(this);
    // An empty choice means the dialog was left without picking a row. Stock is a choice without
    // an account and goes on.
    if (!choice || !self) co_return;
    // The holder stays with a pod that moves between accounts and goes with it into stock.
    const std::optional<QString> coach = choice->accountId ? pod.coachUserId : std::nullopt;
    // failure is still null at this point, since a failed load has already returned.
    try {
        co_await n->setDistribution(choice->accountId, coach, pod);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // The name and label come from the pod copy and the choice, so the message is right even if
    // the list has been reloaded by now.
    if (failure) showSnack(QStringLiteral("Could not move ") + pod.name + QStringLiteral(": ") + friendlyGraphQLError(failure), SnackbarType::error);
    else if (!choice->accountId) showSnack(pod.name + QStringLiteral(" returned to stock"), SnackbarType::success);
    else showSnack(pod.name + QStringLiteral(" distributed to ") + choice->label, SnackbarType::success);
}

} // namespace kv
