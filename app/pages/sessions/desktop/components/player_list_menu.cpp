/*
 * Shows a popup of selectable rows and signals the key of the one picked. The static open() builds
 * the menu from its entries, sizes it, moves it inside the owner's screen, then shows and focuses
 * it. A mouse tap and a confirming key both end in choose(), which hides the popup, emits the key
 * and closes it. Keyboard focus stays on the menu itself: it holds the highlighted index in hot_
 * and copies it to the rows as a flag that they paint like a hover.
 */
#include "app/pages/sessions/desktop/components/player_list_menu.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr int kPlayerMenuRowHeight = 32;
constexpr double kPlayerMenuIconSize = 16;

TextStyle playerMenuLabelStyle(bool current) { return KvTheme::sansStyle({.fontSize = 13, .fontWeight = current ? 700 : 500}); }

// A rule between menu entries.
class PlayerMenuDivider : public KvWidget {
public:
    explicit PlayerMenuDivider(QWidget* parent) : KvWidget(parent) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        KvPaint::hline(p, 0, width(), 4, tokens().line);
    }
};

} // namespace

PlayerMenuRow::PlayerMenuRow(PlayerMenuEntry entry, QWidget* parent) : KvButtonBase(parent), entry_(std::move(entry)) {
    setAccessibleName(entry_.label);
    setObjectName(entry_.key);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PlayerMenuRow::setHot(bool hot) {
    hot_ = hot;
    update();
}

QColor PlayerMenuRow::labelColor() const {
    const KvTokens& t = tokens();
    // A fixed tone wins over a token tone, and ink is used when neither is set.
    const QColor tone = entry_.fixedTone ? *entry_.fixedTone : t.color(entry_.tone.value_or(KvColor::ink));
    return t.readable(tone, t.surface);
}

QSize PlayerMenuRow::sizeHint() const {
    const double text = KvText::measure(playerMenuLabelStyle(entry_.current), entry_.label, KvText::kUnbounded, {.textScale = textScale()}).width();
    const double icon = entry_.icon.isNull() ? 0 : kPlayerMenuIconSize + 10;
    // The parts must cover what paintBody lays out. A current entry with an icon and a 70.3 wide
    // label needs 12 + 26 + 70.3 + 12 + 28 = 148.3, rounded up to 149; painting then leaves the
    // label 113 - 38 = 75, so it is not cut short.
    return QSize(int(std::ceil(12 + icon + text + 12 + (entry_.current ? kPlayerMenuIconSize + 12 : 0))), kPlayerMenuRowHeight);
}

void PlayerMenuRow::paintBody(QPainter& p, const KvTokens& t) {
    // The stronger of hover and keyboard highlight counts; they are not added, so a row with both
    // is no darker than a fully hovered one.
    const double highlight = std::max(hoverValue(), hot_ ? 1.0 : 0.0);
    if (highlight > 0) p.fillRect(rect(), withOpacity(t.ink, 0.06 * highlight));
    const QColor color = labelColor();
    double x = 12;
    if (!entry_.icon.isNull()) {
        const QColor iconColor = entry_.iconTone ? t.readable(t.color(*entry_.iconTone), t.surface, 3.0) : color;
        paintKvIcon(p, QRectF(x, (height() - kPlayerMenuIconSize) / 2, kPlayerMenuIconSize, kPlayerMenuIconSize), entry_.icon,
                    kPlayerMenuIconSize, iconColor);
        x += kPlayerMenuIconSize + 10;
    }
    const double right = entry_.current ? width() - 12 - kPlayerMenuIconSize - 8 : width() - 12;
    KvText::draw(p, QRectF(x, 0, right - x, height()), playerMenuLabelStyle(entry_.current).copyWith({.color = color}), entry_.label,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    if (entry_.current)
        paintKvIcon(p, QRectF(width() - 12 - kPlayerMenuIconSize, (height() - kPlayerMenuIconSize) / 2, kPlayerMenuIconSize, kPlayerMenuIconSize),
                    KvIcon::material(MaterialIcons::check), kPlayerMenuIconSize,
                    entry_.fixedTone ? color : t.readable(t.accent, t.surface, 3.0));
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 4, t.accent);
}

PlayerListMenu::PlayerListMenu(const QList<PlayerMenuEntry>& entries, QWidget* owner) : KvWidget(owner) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // close() therefore also deletes the menu, whereas hide() alone keeps it alive; choose()
    // relies on that difference.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setObjectName(QStringLiteral("playerListMenu"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 4, 1, 4);
    column->setSpacing(0);
    for (const PlayerMenuEntry& e : entries) {
        // Dividers stay out of rows_, so the keyboard highlight steps over them and keys() leaves
        // them out.
        if (e.divider) {
            column->addWidget(new PlayerMenuDivider(this));
            continue;
        }
        auto* row = new PlayerMenuRow(e, this);
        // A row that took the focus would keep the arrow keys from reaching the menu's
        // keyPressEvent.
        row->setFocusPolicy(Qt::NoFocus);
        // The lambda outlives the caller's list, so it needs its own copy of the key.
        const QString key = e.key;
        connect(row, &KvButtonBase::tapped, this, [this, key] { choose(key); });
        column->addWidget(row);
        rows_ << row;
    }
    setMinimumWidth(200);
}

PlayerListMenu* PlayerListMenu::open(QWidget* owner, const QList<PlayerMenuEntry>& entries, QPoint globalPos) {
    auto* menu = new PlayerListMenu(entries, owner);
    // The clamping below needs the final width and height.
    menu->adjustSize();
    if (const QScreen* screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        // With a screen from 0 to 1919 and a menu 200 wide, x = 1850 becomes 1719. The inner max
        // keeps the upper bound from falling below the lower one, which std::clamp forbids, when
        // the menu is wider than the screen.
        globalPos.setX(std::clamp(globalPos.x(), area.left(), std::max(area.left(), area.right() - menu->width())));
        globalPos.setY(std::clamp(globalPos.y(), area.top(), std::max(area.top(), area.bottom() - menu->height())));
    }
    menu->move(globalPos);
    menu->show();
    menu->setFocus(Qt::PopupFocusReason);
    return menu;
}

PlayerMenuRow* PlayerListMenu::rowFor(const QString& key) const {
    for (PlayerMenuRow* r : rows_)
        if (r->entry().key == key) return r;
    return nullptr;
}

QStringList PlayerListMenu::keys() const {
    QStringList out;
    for (PlayerMenuRow* r : rows_) out << r->entry().key;
    return out;
}

void PlayerListMenu::choose(const QString& key) {
    // A handler of chosen() may delete the menu, for instance along with its owner, so close()
    // runs only if it still exists.
    QPointer<PlayerListMenu> self(this);
    hide();
    emit chosen(key);
    if (self) close();
}

void PlayerListMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    KvPaint::box(p, rect(), 6, t.surface, t.lineStrong);
}

void PlayerListMenu::moveHot(int step) {
    if (rows_.isEmpty()) return;
    // Without a highlight, Down starts at the first row and Up at the last. After that it wraps:
    // with four rows, Up from 0 gives (0 - 1 + 4) % 4 = 3. Adding the size keeps the operand from
    // going negative, as % would keep the sign.
    hot_ = hot_ < 0 ? (step > 0 ? 0 : int(rows_.size()) - 1) : (hot_ + step + int(rows_.size())) % int(rows_.size());
    for (int i = 0; i < rows_.size(); ++i) rows_[i]->setHot(i == hot_);
}

void PlayerListMenu::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Down:
    case Qt::Key_Tab: moveHot(1); return;
    case Qt::Key_Up:
    case Qt::Key_Backtab: moveHot(-1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With nothing highlighted the key is swallowed and the menu stays open.
        if (hot_ >= 0 && hot_ < rows_.size()) choose(rows_[hot_]->entry().key);
        return;
    case Qt::Key_Escape: close(); return;
    default: KvWidget::keyPressEvent(e);
    }
}

} // namespace kv
