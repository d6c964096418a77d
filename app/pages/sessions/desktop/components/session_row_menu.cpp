/*
 * Shows a popup list of choices and hands the chosen value to a callback at most once. Positions
 * are not stored: size, painting, hit testing and tooltips all derive from the same entry heights,
 * so they stay in line when a height changes. Mouse and keyboard share current_ as the highlighted
 * index, -1 meaning none, and both end in choose(). The widget deletes itself on closing, so a
 * menu object serves for one showing.
 */
#include "app/pages/sessions/desktop/components/session_row_menu.h"

#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <cmath>

namespace kv {

namespace {

constexpr double kRowMenuEntry = 34;
constexpr double kRowMenuDivider = 9;
constexpr double kRowMenuPad = 6;

TextStyle rowMenuStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.0}); }

} // namespace

std::vector<SessionRowMenu::Entry> SessionRowMenu::sessionEntries() {
    // A divider has empty texts but keeps enabled at its default of true, so code looking for an
    // entry to choose has to test both flags.
    return {
        {QStringLiteral("view"), QStringLiteral("VIEW DETAILS"), DesktopIcons::eye()},
        {QStringLiteral("compare"), QStringLiteral("COMPARE"), KvIcon::material(0xe8d4)},
        {{}, {}, {}, false, true},
        {QStringLiteral("duplicate"), QStringLiteral("DUPLICATE"), DesktopIcons::copy()},
        {QStringLiteral("export"), QStringLiteral("EXPORT"), DesktopIcons::download()},
        {{}, {}, {}, false, true},
        {QStringLiteral("delete"), QStringLiteral("DELETE"), DesktopIcons::delete_(), true},
    };
}

SessionRowMenu::SessionRowMenu(std::vector<Entry> entries, std::function<void(const QString&)> onChoice, QWidget* parent)
    : KvWidget(parent), entries_(std::move(entries)), onChoice_(std::move(onChoice)) {
    setObjectName(QStringLiteral("sessionRowMenu"));
    // A popup window also gets mouse events from outside its rectangle, which mouseReleaseEvent()
    // needs in order to close it.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, moves arrive only while a button is held and hovering would highlight
    // nothing.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

QStringList SessionRowMenu::labels() const {
    QStringList out;
    for (const Entry& e : entries_)
        if (!e.divider) out << e.label;
    return out;
}

// The pointer leads into entries_, so it must not be kept beyond the life of the menu.
const SessionRowMenu::Entry* SessionRowMenu::entry(const QString& value) const {
    for (const Entry& e : entries_)
        if (!e.divider && e.value == value) return &e;
    return nullptr;
}

QSize SessionRowMenu::sizeHint() const {
    double w = 0, h = 2 * kRowMenuPad;
    for (const Entry& e : entries_) {
        h += e.divider ? kRowMenuDivider : kRowMenuEntry;
        if (!e.divider) w = std::max(w, KvText::measure(rowMenuStyle(), e.label, KvText::kUnbounded, {.textScale = textScale()}).width());
    }
    // The extras add up to 58. Painting needs 6 + 36 before the text and 8 + 6 after it, 56 in
    // all, so 2 pixels are spare.
    return QSize(int(std::ceil(w + 12 + 16 + 10 + 20)), int(std::ceil(h)));
}

// Adds up the heights above the entry. In sessionEntries(), index 3 follows two entries and a
// divider and starts at 6 + 34 + 34 + 9 = 83.
QRectF SessionRowMenu::entryRect(int index) const {
    double y = kRowMenuPad;
    for (int i = 0; i < index; ++i) y += entries_[size_t(i)].divider ? kRowMenuDivider : kRowMenuEntry;
    return QRectF(kRowMenuPad, y, width() - 2 * kRowMenuPad, entries_[size_t(index)].divider ? kRowMenuDivider : kRowMenuEntry);
}

int SessionRowMenu::entryAt(QPointF pos) const {
    for (int i = 0; i < int(entries_.size()); ++i)
        if (!entries_[size_t(i)].divider && entries_[size_t(i)].enabled && entryRect(i).contains(pos)) return i;
    return -1;
}

void SessionRowMenu::popupAt(QPoint globalPosition) {
    // The size must be set first, because the clamping below uses width() and height().
    resize(sizeHint());
    QPoint at = globalPosition;
    if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // The menu opens right and down from the point and is pushed back at those edges: with a
        // right edge of 1919 and a width of 200, x = 1850 becomes 1719.
        at.setX(std::min(at.x(), area.right() - width()));
        at.setY(std::min(at.y(), area.bottom() - height()));
    }
    move(at);
    show();
    setFocus(Qt::PopupFocusReason);
}

void SessionRowMenu::choose(const QString& value) {
    if (const Entry* e = entry(value); e && !e->enabled) return;
    // The callback is taken out and cleared before close(), so a second call finds nothing to
    // report, and the choice runs with the popup already closed.
    auto choice = onChoice_;
    onChoice_ = nullptr;
    close();
    if (choice) choice(value);
}

void SessionRowMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    KvPaint::box(p, QRectF(rect()), 6, t.raised, t.lineStrong);
    for (int i = 0; i < int(entries_.size()); ++i) {
        const Entry& e = entries_[size_t(i)];
        const QRectF r = entryRect(i);
        if (e.divider) {
            KvPaint::hline(p, r.left() + 4, r.right() - 4, r.center().y(), t.line);
            continue;
        }
        if (i == current_) KvPaint::box(p, r, 4, t.raised2);
        // Contrast is computed against the background really behind the text, which differs for
        // the highlighted entry.
        const QColor fill = i == current_ ? t.raised2 : t.raised;
        // Disabled is tested before destructive, so a disabled destructive entry is muted, not
        // red.
        const QColor ink = !e.enabled ? t.readable(t.inkMuted, fill) : e.destructive ? t.readable(t.red, fill) : t.ink;
        paintKvIcon(p, QRectF(r.left() + 10, r.center().y() - 8, 16, 16), e.icon, 15,
                    e.destructive || !e.enabled ? withOpacity(ink, e.enabled ? 1.0 : 0.6) : t.inkMuted);
        TextStyle s = rowMenuStyle();
        s.color = ink;
        KvText::draw(p, r.adjusted(36, 0, -8, 0), s, e.label, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    }
}

void SessionRowMenu::mouseMoveEvent(QMouseEvent* e) {
    const int i = entryAt(e->position());
    if (i != current_) {
        current_ = i;
        setCursor(i >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void SessionRowMenu::leaveEvent(QEvent* e) {
    current_ = -1;
    update();
    KvWidget::leaveEvent(e);
}

void SessionRowMenu::mouseReleaseEvent(QMouseEvent* e) {
    if (!rect().contains(e->position().toPoint())) {
        close();
        return;
    }
    // The choice falls on release, not on press. Over a divider or a disabled entry the index is
    // -1 and the menu stays open.
    const int i = entryAt(e->position());
    if (i >= 0 && e->button() == Qt::LeftButton) choose(entries_[size_t(i)].value);
}

void SessionRowMenu::step(int direction) {
    const int n = int(entries_.size());
    // With no highlight, Down starts from -1 and reaches 0, while Up starts from 0 and wraps to
    // the last entry: (0 - 1 + 7) % 7 = 6. Adding n keeps the remainder from going negative.
    int i = current_ < 0 ? (direction > 0 ? -1 : 0) : current_;
    for (int k = 0; k < n; ++k) {
        i = (i + direction + n) % n;
        if (!entries_[size_t(i)].divider && entries_[size_t(i)].enabled) break;
    }
    current_ = i;
    update();
}

bool SessionRowMenu::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        // entryAt() cannot be used here, as it passes over disabled entries, and those are the
        // ones whose tooltip gives the reason.
        for (int i = 0; i < int(entries_.size()); ++i) {
            const Entry& entry = entries_[size_t(i)];
            if (!entry.divider && !entry.tooltip.isEmpty() && entryRect(i).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), entry.tooltip, this, entryRect(i).toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return KvWidget::event(e);
}

void SessionRowMenu::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Down: return step(1);
    case Qt::Key_Up: return step(-1);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current_ >= 0) choose(entries_[size_t(current_)].value);
        return;
    case Qt::Key_Escape: close(); return;
    default: KvWidget::keyPressEvent(e);
    }
}

} // namespace kv
