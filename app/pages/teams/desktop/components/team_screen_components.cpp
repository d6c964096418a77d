/*
 * Builds the status views, buttons and painted rows that the team screens share. The error and
 * empty views make their button, connect it to the given handler and pass through
 * teamMessageView() to teamMessageViewWith(), which does the layout; the loading view has a
 * simpler column of its own. The section header and the player row are painted by hand: they
 * measure their text with the current text scale and place the rest around it. Text colours are
 * adjusted for the background they stand on.
 */
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/components/kv_desktop.h"

#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/config/route_paths.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "app/pages/sessions/desktop/components/status_icon_box.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

TextStyle teamViewMono(double size, int weight = 700, double spacing = 1.2) {
    return KvTheme::monoStyle({.fontSize = size, .fontWeight = weight, .letterSpacing = spacing});
}

// Centres the text and names the page background as what the colour must stay readable on, so
// these labels belong on that background and not on a raised surface.
KvLabel* teamViewText(const QString& text, const TextStyle& style, KvColor color, QWidget* parent) {
    auto* l = new KvLabel(text, style, color, parent);
    l->setReadableOn(KvColor::background);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QWidget* teamStatusColumn(QWidget* parent, const QString& name) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

} // namespace

// Stretches above and below keep the group in the middle of whatever height the view gets, and
// those beside the buttons centre their row. The buttons must not be null, since each one is
// dereferenced; an empty list just leaves the row without buttons.
QWidget* teamMessageViewWith(const QString& name, KvIcon icon, bool error, const QString& title, const QString& line,
                             std::vector<QWidget*> buttons, QWidget* parent, int lineWidth) {
    QWidget* w = teamStatusColumn(parent, name);
    auto* v = new QVBoxLayout(w);
    v->setSpacing(10);
    v->addStretch(1);
    v->addWidget(new StatusIconBox(icon, error, w), 0, Qt::AlignHCenter);
    KvLabel* t = teamViewText(title, teamViewMono(14, 800), KvColor::ink, w);
    t->setObjectName(QStringLiteral("teamListTitle"));
    v->addWidget(t);
    // A width above 0 selects the wrapping label; 0 keeps the line as a plain centred text. The
    // wrapping label does not come from teamViewText(), so its background and alignment are set
    // below.
    KvLabel* l = lineWidth > 0 ? KvLabel::wrapping(line, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, w)
                               : teamViewText(line, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, w);
    l->setObjectName(QStringLiteral("teamListLine"));
    if (lineWidth > 0) {
        l->setReadableOn(KvColor::background);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedWidth(lineWidth);
        // The height of wrapped text follows from its width, so it is worked out for the fixed
        // width and set as the minimum. Without it the column could squeeze the label and cut off
        // lines.
        l->setMinimumHeight(l->heightForWidth(lineWidth));
        v->addWidget(l, 0, Qt::AlignHCenter);
    } else {
        v->addWidget(l);
    }
    v->addSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    for (QWidget* b : buttons) {
        // Buttons may arrive without a parent; from here on the view owns them and deletes them
        // with itself.
        b->setParent(w);
        row->addWidget(b);
    }
    row->addStretch(1);
    v->addLayout(row);
    v->addStretch(1);
    return w;
}

QWidget* teamMessageView(const QString& name, KvIcon icon, bool error, const QString& title, const QString& line,
                         KvButton* button, QWidget* parent) {
    std::vector<QWidget*> buttons;
    // A null button means a view without one, and it must not enter the list, whose entries are
    // all dereferenced.
    if (button) buttons.push_back(button);
    return teamMessageViewWith(name, icon, error, title, line, std::move(buttons), parent);
}

// ---- button ---------------------------------------------------------------------------------

KvButton* teamPrimaryButton(const QString& label, KvIcon icon, QWidget* parent) {
    // The label and icon colour that goes with an accent fill. Hover uses the same one, since only
    // the fill changes there, to 85 % opacity.
    const KvTone ink = KvTone::onFill(KvColor::accent);
    auto* b = new KvButton({.normal = {KvColor::accent, {}, ink},
                            .hover = KvButtonColors{KvTone(KvColor::accent).opacity(0.85), {}, ink},
                            .radius = 6,
                            .focusInset = 1,
                            .focusColor = KvTone(KvColor::ink),
                            .text = teamViewMono(11),
                            .iconSize = 16,
                            .iconGap = 8,
                            .padX = 16,
                            .height = 38,
                            .disabledOpacity = 0.45},
                           label, icon, parent);
    b->setObjectName(label);
    return b;
}

// ---- list views -----------------------------------------------------------------------------

std::pair<QString, QString> teamListEmptyTexts(const QString& f) {
    // Only the exact lower-case "all" means no filter; any other text is taken as a sport. "Rugby"
    // gives "NO RUGBY TEAMS" and "Create a rugby team to populate this view."
    if (f == QLatin1String("all"))
        return {QStringLiteral("NO TEAMS"), QStringLiteral("Teams group players and let you track session load by squad.")};
    return {QStringLiteral("NO ") + f.toUpper() + QStringLiteral(" TEAMS"),
            QStringLiteral("Create a ") + f.toLower() + QStringLiteral(" team to populate this view.")};
}

QWidget* teamListLoadingView(QWidget* parent) { return teamLoadingView(QStringLiteral("teamListLoading"), QStringLiteral("LOADING TEAMS…"), parent); }

QWidget* teamLoadingView(const QString& name, const QString& text, QWidget* parent) {
    QWidget* w = teamStatusColumn(parent, name);
    auto* v = new QVBoxLayout(w);
    v->addStretch(1);
    auto* spinner = new KvSpinner(18, 2, w);
    spinner->setColor(KvTokens::of(w).accent);
    v->addWidget(spinner, 0, Qt::AlignHCenter);
    v->addSpacing(12);
    v->addWidget(teamViewText(text, teamViewMono(11), KvColor::inkMuted, w));
    v->addStretch(1);
    return w;
}

QWidget* teamListErrorView(std::function<void()> onRetry, QWidget* parent) {
    auto* retry = teamPrimaryButton(QStringLiteral("RETRY"), KvIcon::material(MaterialIcons::refresh));
    // The button is also the context of the connection, so the handler's copy lives as long as the
    // button. An empty handler is allowed and makes the tap do nothing.
    QObject::connect(retry, &KvButtonBase::tapped, retry, [onRetry] {
        if (onRetry) onRetry();
    });
    return teamMessageView(QStringLiteral("teamListError"), KvIcon::material(MaterialIcons::error), true,
                           QStringLiteral("UNABLE TO LOAD TEAMS"), QStringLiteral("Please try again."), retry, parent);
}

QWidget* teamListEmptyView(const QString& sportFilter, std::function<void()> onNewTeam, QWidget* parent) {
    auto* create = teamPrimaryButton(QStringLiteral("NEW TEAM"), DesktopIcons::add());
    QObject::connect(create, &KvButtonBase::tapped, create, [onNewTeam] {
        if (onNewTeam) onNewTeam();
    });
    const auto [title, line] = teamListEmptyTexts(sportFilter);
    return teamMessageView(QStringLiteral("teamListEmpty"), KvIcon::material(MaterialIcons::groups), false, title, line, create, parent);
}

// ---- crumb ----------------------------------------------------------------------------------

TeamsDashboardCrumb::TeamsDashboardCrumb(QWidget* parent) : KvBackLink(QStringLiteral("DASHBOARD"), parent) {
    setObjectName(QStringLiteral("teamsDashboardCrumb"));
    // The navigator is looked up at each tap, not while the crumb is built, when it may not yet be
    // placed in its window. Without a navigator the tap does nothing.
    connect(this, &KvButtonBase::tapped, this, [this] {
        KvNavigator* n = navigatorFor(this);
        if (!n) return;
        if (n->canPop()) n->pop();
        else n->go(paths::home());
    });
}

QWidget* teamPageBackButton(std::function<void()> fallback, QWidget* parent) {
    auto* back = new KvIconButton(DesktopIcons::back(), QStringLiteral("Back"), 22, KvColor::ink, parent);
    back->setObjectName(QStringLiteral("pageBack"));
    // The fallback runs only when no navigator is found; with one, back() alone decides where to
    // go. The button is the context, so the captured pointer is valid whenever this runs.
    QObject::connect(back, &KvIconButton::tapped, back, [back, fallback] {
        if (KvNavigator* n = navigatorFor(back)) n->back();
        else if (fallback) fallback();
    });
    return back;
}

// ---- section header -------------------------------------------------------------------------

namespace {
TextStyle sectionHeaderStyle() { return teamViewMono(10, 800, 1.4); }
} // namespace

TeamSectionHeader::TeamSectionHeader(const QString& label, QWidget* parent) : KvWidget(parent), label_(label) {
    setObjectName(QStringLiteral("teamSection_") + label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TeamSectionHeader::sizeHint() const {
    // Measures the same upper-case text, style and scale that paintEvent() draws; a change to one
    // of them must be made in both. The extra 24 covers the gap of 10 before the line and leaves
    // at least 14 for the line itself.
    const QSizeF s = KvText::measure(sectionHeaderStyle(), label_.toUpper(), KvText::kUnbounded, {.textScale = textScale()});
    return QSize(int(std::ceil(s.width())) + 24, int(std::ceil(s.height())) + 4);
}

void TeamSectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    TextStyle style = sectionHeaderStyle();
    style.color = t.readable(t.inkSubtle, t.surface);
    const QString text = label_.toUpper();
    const double w = KvText::measure(style, text, KvText::kUnbounded, {.textScale = textScale()}).width();
    KvText::draw(p, QRectF(0, 0, w + 1, height()), style, text, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    // The line starts 10 after the text and runs to the right edge. Rounding down puts it on a
    // whole pixel: a height of 17 gives 8, not 8.5.
    KvPaint::hline(p, w + 10, width(), std::floor(height() / 2.0), t.line);
}

// ---- ranked player row ----------------------------------------------------------------------

int teamPlayerAccentWeight(double fraction) {
    // Written as a negation so that NaN also ends here: every comparison with it is false, and it
    // must not reach llround().
    if (!(fraction > 0)) return 0;
    // Rounds before it clamps: 0.4996 becomes 499.6 and then 500, while 1.7 becomes 1700 and is
    // cut to 1000.
    return int(std::clamp<long long>(std::llround(fraction * 1000), 0, 1000));
}

KvTileButton* teamPlayerRow(int rank, const QString& playerName, const QString& valueText, double fraction, const QString& secondary,
                            QWidget* parent) {
    // The painted row draws its own fill and focus ring.
    auto* row = new KvTileButton({.fill = {}, .border = {}, .focus = KvTileFocus::none}, parent);
    row->setObjectName(QStringLiteral("teamPlayerRow"));
    row->setAccessibleName(playerName);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setSizeHint(QSize(280, 58));
    // The row may shrink in width but not in height, because the painter puts its parts at fixed
    // heights and the secondary line ends at 56.
    row->setMinimumSizeHint([](const KvTileButton&) { return QSize(160, 58); });
    const TeamPlayerRowContent content{rank, playerName, valueText, fraction, secondary};
    // The content is captured by value, since the painter runs long after the arguments of this
    // call are gone. Hover and keyboard focus are read from the button at each paint.
    row->setPainter([content](QPainter& p, const KvTileButton& w) {
        paintTeamPlayerRow(p, QRectF(w.rect()), w.tokens(), w.textScale(), content, w.hovered(), w.keyboardFocused());
    });
    return row;
}

void paintTeamPlayerRow(QPainter& p, const QRectF& box, const KvTokens& t, double scale, const TeamPlayerRowContent& row, bool hovered,
                        bool focused) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // From here on all positions count from the box's corner, so a list can paint many rows with
    // one painter. restore() at the end undoes the shift for the next row.
    p.translate(box.topLeft());
    const QColor bg = hovered ? t.raised : t.surface;
    p.fillRect(QRectF(0, 0, box.width(), box.height()), bg);
    // Each text colour is adjusted to the fill chosen above, so it may differ between a hovered
    // and a resting row. Text that is too long ends in an ellipsis.
    auto draw = [&](const QRectF& r, TextStyle style, const QColor& c, const QString& text, Qt::Alignment a) {
        style.color = t.readable(c, bg);
        KvText::draw(p, r, style, text, {.alignment = a | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    };
    const TextStyle figures = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
    // Measured first because the name only gets the width that the value leaves. The 2 extra
    // pixels keep rounding from cutting the value short.
    const double valueW = KvText::measure(figures, row.value, KvText::kUnbounded, {.textScale = scale}).width() + 2;
    const double w = box.width();
    draw(QRectF(0, 4, 22, 20), KvTheme::sansStyle({.fontSize = 12, .fontWeight = 600}), t.inkSubtle, QString::number(row.rank), Qt::AlignLeft);
    // With a box 280 wide and a value 50 wide, the name gets 280 - 22 - 50 - 28 = 180 and ends at
    // 202. The value runs from 210 to 260 and the chevron starts at 264. In a very narrow box the
    // name's width stops at 0 and does not turn negative.
    draw(QRectF(22, 4, std::max(0.0, w - 22 - valueW - 28), 20), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), t.ink, row.name,
         Qt::AlignLeft);
    draw(QRectF(w - valueW - 20, 4, valueW, 20), figures, t.ink, row.value, Qt::AlignRight);
    paintKvIcon(p, QRectF(w - 16, 6, 16, 16), KvIcon::material(MaterialIcons::chevronRight), 16, t.inkSubtle);
    const int a = teamPlayerAccentWeight(row.fraction);
    const QRectF bar(22, 28, std::max(0.0, w - 22), 6);
    p.fillRect(bar, t.raised);
    // The accent covers its thousandths of the track: in a box 280 wide the track is 258, and a
    // fraction of 0.4 gives 258 * 400 / 1000 = 103.2.
    p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * a / 1000.0, bar.height()), t.accent);
    draw(QRectF(22, 38, std::max(0.0, w - 22), 18), KvTheme::sansStyle({.fontSize = 11}), t.inkMuted, row.secondary, Qt::AlignLeft);
    // Drawn last so that no fill covers it, and one pixel inside the box so that it stays within
    // the row.
    if (focused) KvPaint::focusRing(p, QRectF(0, 0, w, box.height()).adjusted(1, 1, -1, -1), 4, t.accent);
    p.restore();
}

// ---- bottom bar -----------------------------------------------------------------------------

KeyboardPinnedBar::KeyboardPinnedBar(QWidget* child, QMargins padding, QWidget* parent) : KvWidget(parent), child_(child) {
    setObjectName(QStringLiteral("KeyboardPinnedBar"));
    auto* v = new QVBoxLayout(this);
    // One pixel more at the top keeps the child clear of the line that paintEvent() draws there: a
    // padding of 12 puts the child at 13.
    v->setContentsMargins(padding.left(), padding.top() + 1, padding.right(), padding.bottom());
    v->addWidget(child);
}

void KeyboardPinnedBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, 0, width(), 1), t.line);
}

} // namespace kv
