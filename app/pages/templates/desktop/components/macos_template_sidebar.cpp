/*
 * Builds and paints a fixed-width filter column: a scrolling list of sports, two toggles below it,
 * and a reset button when some filter is set. The constructor takes the filter values once and
 * derives from them the selected row, the switch positions and which optional buttons exist; there
 * are no setters for them. Clicks only emit signals with the requested value and leave the stored
 * state alone. An owner that applies a new filter therefore has to build a new sidebar to show it.
 */
#include "app/pages/templates/desktop/components/macos_template_sidebar.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/components/kv_tile_button.h"
#include "app/pages/templates/desktop/components/template_library_button.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

// The label takes stretch 1, so a widget the caller appends, such as the clear button, lands at
// the right edge. The layout is returned without a parent and must be passed to addLayout, which
// takes it over.
QHBoxLayout* sidebarSectionHeader(const QString& title, QWidget* parent) {
    auto* h = new QHBoxLayout;
    h->setContentsMargins(10, 8, 6, 4);
    auto* l = new KvLabel(title.toUpper(), KvTheme::sansStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 0.5}), KvColor::inkMuted,
                          parent);
    l->setReadableOn(KvColor::surface);
    h->addWidget(l, 1);
    return h;
}

} // namespace

// The order here is the order of the rows and of sportButtons(), with the entry without a key at
// index 0. Keys are compared exactly with the filter, so "Rugby" instead of "rugby" would select
// no row.
std::vector<TemplateSportItem> templateSportItems() {
    return {{std::nullopt, QStringLiteral("All Sports"), DesktopIcons::star()},
            {QStringLiteral("rugby"), QStringLiteral("Rugby"), DesktopIcons::sportscourt()},
            {QStringLiteral("soccer"), QStringLiteral("Soccer"), DesktopIcons::circle()},
            {QStringLiteral("hockey"), QStringLiteral("Hockey"), DesktopIcons::fitness()},
            {QStringLiteral("cricket"), QStringLiteral("Cricket"), DesktopIcons::grid()},
            {QStringLiteral("netball"), QStringLiteral("Netball"), DesktopIcons::circleFill()}};
}

TemplateToggleItem::TemplateToggleItem(const QString& label, bool value, QWidget* parent)
    : KvTapWidget(parent), label_(label), value_(value) {
    setObjectName(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    // value_ is not written after construction: a click reports its opposite and the switch stays
    // where it was. If value_ is false, two clicks on the same toggle both emit changed(true).
    connect(this, &KvButtonBase::clicked, this, [this] { emit changed(!value_); });
}

void TemplateToggleItem::paintBody(QPainter& p, const KvTokens& t) {
    TextStyle s = KvTheme::sansStyle({.fontSize = 13});
    s.color = t.ink;
    const QSizeF switchSize = KvLook::of(this).switchSize;
    const double sw = switchSize.width(), sh = switchSize.height();
    // The label ends 6 before the switch and is elided there. In a row 203 wide with a switch 36
    // wide it runs from 10 to 153, and the track starts at 159.
    KvText::draw(p, QRectF(10, 0, width() - sw - 24, height()), s, label_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    const QRectF track(width() - sw - 8, (height() - sh) / 2, sw, sh);
    KvPaint::box(p, track, sh / 2, value_ ? t.accent : t.raised2, value_ ? t.accent : t.lineStrong, 1);
    // The knob keeps a gap of 3 to the track on every side: a track 20 high gives a knob of 14,
    // placed 3 from the left edge when off and 3 from the right edge when on.
    const double d = sh - 6;
    const QRectF knob(value_ ? track.right() - d - 3 : track.left() + 3, track.top() + 3, d, d);
    KvPaint::box(p, knob, d / 2, value_ ? t.onFill(t.accent) : t.inkMuted);
    if (hasFocus()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 4, t.accent);
}

MacOSTemplateSidebar::MacOSTemplateSidebar(std::optional<QString> sport, bool publicOnly, bool systemOnly, QWidget* parent)
    : KvWidget(parent) {
    setObjectName(QStringLiteral("MacOSTemplateSidebar"));
    setFixedWidth(220);
    auto* v = new QVBoxLayout(this);
    // The right margin is one more than the left because the last pixel column belongs to the
    // border that paintEvent draws.
    v->setContentsMargins(8, 8, 9, 8);
    v->setSpacing(2);
    auto* header = sidebarSectionHeader(QStringLiteral("Sports"), this);
    // Without a sport there is nothing to clear, so clear_ stays null and callers of sportClear()
    // must check for that.
    if (sport) {
        clear_ = templateLibraryButton(TemplateButtonKind::toolbarIcon, QStringLiteral("Clear sport"), DesktopIcons::closeCircle(), this);
        clear_->setFixedSize(22, 22);
        connect(clear_, &KvButtonBase::tapped, this, [this] {
            emit sportSelected(std::nullopt);
        });
        header->addWidget(clear_);
    }
    v->addLayout(header);
    auto* list = new QWidget;
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(2);
    for (const TemplateSportItem& item : templateSportItems()) {
        auto* b = templateLibraryButton(TemplateButtonKind::sidebarItem, item.label, item.icon, list);
        // Two empty optionals compare equal, so no sport selects the "All Sports" row. A key that
        // is not in the list selects none.
        b->setSelected(item.key == sport);
        // The lambda needs its own copy of the key, since the list being looped over is a
        // temporary that is gone when a tap arrives.
        const std::optional<QString> key = item.key;
        connect(b, &KvButtonBase::tapped, this, [this, key] {
            emit sportSelected(key);
        });
        lv->addWidget(b);
        sports_.push_back(b);
    }
    lv->addStretch(1);
    auto* scroll = new KvScrollArea(list, Qt::Vertical, this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list takes the spare height and scrolls when short of it. The minimum of 96 keeps a
    // little under three rows in view: three of 32 with two gaps of 2 need 100.
    scroll->setMinimumHeight(96);
    v->addWidget(scroll, 1);
    v->addSpacing(4);
    v->addWidget(new KvDivider(this));
    v->addSpacing(4);
    v->addLayout(sidebarSectionHeader(QStringLiteral("Filters"), this));
    public_ = new TemplateToggleItem(QStringLiteral("Public Only"), publicOnly, this);
    system_ = new TemplateToggleItem(QStringLiteral("System Templates"), systemOnly, this);
    connect(public_, &TemplateToggleItem::changed, this, [this](bool value) {
        emit publicOnlyChanged(value);
    });
    connect(system_, &TemplateToggleItem::changed, this, [this](bool value) {
        emit systemOnlyChanged(value);
    });
    v->addWidget(public_);
    v->addWidget(system_);
    // One active filter is enough for the reset button; with none, reset_ stays null and
    // resetButton() returns null.
    if (sport || publicOnly || systemOnly) {
        v->addSpacing(8);
        reset_ = templateLibraryButton(TemplateButtonKind::secondary, QStringLiteral("Reset Filters"), std::nullopt, this);
        // The factory gives this kind a fixed width, which is replaced here so that the button
        // fills the column.
        reset_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(reset_, &KvButtonBase::tapped, this, [this] {
            emit resetRequested();
        });
        v->addWidget(reset_);
    }
}

void MacOSTemplateSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
    // Drawn after the fill, which covers the whole widget and would otherwise hide the line.
    p.fillRect(QRect(width() - 1, 0, 1, height()), KorvaneTheme::getBorderColor(this));
}

} // namespace kv
