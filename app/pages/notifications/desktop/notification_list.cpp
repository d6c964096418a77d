/*
 * Supplies, paints and frames the rows of the inbox rail. The model holds the filtered records and
 * the id of the one shown in the detail panel; when that id changes it reports the rows concerned,
 * and the view asks the delegate to paint them again. The delegate reads whole records straight
 * from the model instead of going through data(), which serves the plain title, the accessible
 * text and the id. Colours come from the theme tokens of the view, looked up at each paint by the
 * delegate and on show or palette change by the view.
 */
#include "app/pages/notifications/desktop/notification_list.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/pages/notifications/desktop/notification_presentation.h"
#include "app/theme/kv/kv_theme.h"
#include "app/theme/kv/theme_manager.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

namespace kv {

// The id is a record's identity, by which the base class compares old and new rows.
NotificationListModel::NotificationListModel(QObject* parent)
    : KvRowsModel<NotificationModel>([](const NotificationModel& n) { return n.id; }, parent) {}

QVariant NotificationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const NotificationModel& n = record(index.row());
    switch (role) {
    case Qt::DisplayRole: return n.title;
    case Qt::AccessibleTextRole:
        // A read flag that is not true, including a missing one, counts as unread here and in
        // paint. An unread pod record is announced as "Unread. POD. Pod battery low. " and then
        // its message.
        return (n.read == true ? QString() : QStringLiteral("Unread. ")) + notificationTypeMeta(n.type.value).label +
               QStringLiteral(". ") + n.title + QStringLiteral(". ") + n.message;
    case Qt::UserRole: return n.id;
    default: return {};
    }
}

// Moves the highlight by repainting at most two rows, the one that loses it and the one that gains
// it. The old row must be looked up before shownId_ is replaced. An id that is not in the list
// repaints nothing, and setting the same id again returns early.
void NotificationListModel::setShownId(std::optional<QString> id) {
    if (id == shownId_) return;
    const int before = shownId_ ? rowOf(*shownId_) : -1;
    shownId_ = std::move(id);
    const int after = shownId_ ? rowOf(*shownId_) : -1;
    for (int row : {before, after})
        if (row >= 0) emit dataChanged(index(row), index(row));
}

// The clock is kept as a function and called at each paint, so a repainted row shows its age as of
// that moment.
NotificationRowDelegate::NotificationRowDelegate(QWidget* view, std::function<DateTime()> now)
    : QStyledItemDelegate(view), view_(view), now_(std::move(now)) {}

// The height is the same for all rows, which the view's setUniformItemSizes relies on.
QSize NotificationRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

void NotificationRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked: the delegate must sit on a NotificationListModel directly, with no
    // proxy model in between.
    const auto* model = static_cast<const NotificationListModel*>(index.model());
    const NotificationModel& n = model->record(index.row());
    const KvTokens& t = KvTokens::of(view_);
    const double scale = ThemeManager::of(view_) ? ThemeManager::of(view_)->textScaler().factor : 1.0;
    const bool shown = model->shownId() && *model->shownId() == n.id;
    const bool unread = n.read != true;
    const NotificationTypeMeta meta = notificationTypeMeta(n.type.value);
    const QColor typeColor = t.color(meta.color);
    const QRectF r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QColor fill = shown ? t.background : t.surface;
    // The shown row keeps its own background under the mouse; the hover tint is for the others.
    if (!shown && (option.state & QStyle::State_MouseOver)) fill = mixColor(t.surface, t.accent, 0.04);
    p->fillRect(r, fill);
    if (shown) p->fillRect(QRectF(r.left(), r.top(), 2, r.height()), t.accent);
    p->fillRect(QRectF(r.left(), r.bottom(), r.width(), 1), t.line);

    // Unread dot, then the badge.
    const QRectF dot(r.left() + 14, r.top() + 27, 6, 6);
    if (unread) {
        p->setPen(Qt::NoPen);
        p->setBrush(t.accent);
    } else {
        p->setPen(QPen(t.lineStrong, 1));
        p->setBrush(Qt::NoBrush);
    }
    // The half-pixel inset keeps the one-pixel outline of a read row inside the 6 by 6 box.
    p->drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF badge(r.left() + 28, r.top() + 14, 32, 32);
    KvPaint::box(*p, badge.adjusted(0.5, 0.5, -0.5, -0.5), 6, Qt::transparent, withOpacity(typeColor, 0.55));
    paintKvIcon(*p, badge, meta.icon, 18, typeColor);

    const double x = badge.right() + 12;
    // The text starts 28 + 32 + 12 = 72 from the left and ends 16 before the right edge, so a row
    // 300 wide leaves 212 for it.
    const double w = r.right() - 16 - x;
    TextStyle label = KvTheme::sansStyle({.fontSize = 10, .fontWeight = 800, .letterSpacing = 0.8});
    // Readability is worked out against the fill really used, so the fill must be settled before
    // the text colours.
    label.color = t.readable(typeColor, fill);
    TextStyle time = KvTheme::monoStyle({.fontSize = 10});
    time.color = t.readable(t.inkSubtle, fill);
    const QString age = shortTimeAgo(n.date, now_());
    // Gives up 40 on the right, where the time is drawn on the same line.
    KvText::draw(*p, QRectF(x, r.top() + 12, w - 40, 16), label, meta.label, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    KvText::draw(*p, QRectF(x, r.top() + 12, w, 16), time, age, {.alignment = Qt::AlignRight | Qt::AlignVCenter, .textScale = scale});
    TextStyle title = KvTheme::sansStyle({.fontSize = 14, .fontWeight = unread ? 700 : 500});
    title.color = t.ink;
    KvText::draw(*p, QRectF(x, r.top() + 30, w, 22), title, n.title, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    TextStyle message = KvTheme::sansStyle({.fontSize = 12});
    message.color = t.readable(t.inkMuted, fill);
    // simplified() turns line breaks and runs of blanks into single spaces, so the message reads
    // as one line.
    KvText::draw(*p, QRectF(x, r.top() + 52, w, 18), message, n.message.simplified(),
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    p->restore();
}

NotificationListView::NotificationListView(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("notificationList"));
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, mouse moves arrive only while a button is held, and the hover tint needs
    // them at other times too.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setAccessibleName(QStringLiteral("Notifications"));
    restyle();
}

// restyle sets the palette and so can bring a PaletteChange back here; the second pass sets the
// same colour, which changes nothing and ends it.
bool NotificationListView::event(QEvent* e) {
    if (e->type() == QEvent::Show || e->type() == QEvent::PaletteChange) restyle();
    return QListView::event(e);
}

void NotificationListView::restyle() {
    const KvTokens& t = KvTokens::of(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, t.surface);
    setPalette(pal);
    verticalScrollBar()->setStyleSheet(thinScrollBarStyle(t));
}

} // namespace kv
