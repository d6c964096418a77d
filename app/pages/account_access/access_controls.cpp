/*
 * Builds the small controls from which the account access pages are put together: choice cards,
 * team rows, pills, buttons and captions. The choices are drawn from the values given at
 * construction and do not change themselves when tapped. They report the wanted value through a
 * signal or callback, and the owner builds them anew with the new state, for which
 * accessFreshContent swaps the content widget. ReachChoice, LevelChoice and managePeopleChoice all
 * rest on accessChoiceCard, and TeamScopeRow puts a LevelChoice under its toggle line.
 */
#include "app/pages/account_access/access_controls.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

TextStyle controlsTitleStyle(bool compact) {
    return KvTheme::sansStyle({.fontSize = compact ? 10.0 : 11.0, .fontWeight = 800, .letterSpacing = 0.48});
}
TextStyle controlsBodyStyle(bool compact) { return KvTheme::sansStyle({.fontSize = compact ? 9.0 : 10.0, .height = 1.4}); }

// Left, top, right, bottom; accessChoiceCard cuts them to whole pixels for its layout.
QMarginsF controlsCardPadding(bool compact) { return compact ? QMarginsF(10, 8, 10, 8) : QMarginsF(14, 12, 14, 12); }

constexpr double kControlsIndicator = 18;
constexpr double kControlsIndicatorGap = 12;

} // namespace

QString toString(IndicatorShape shape) {
    return shape == IndicatorShape::check ? QStringLiteral("IndicatorShape.check") : QStringLiteral("IndicatorShape.radio");
}

// The label is told that it sits on the surface colour, so use it on such a background.
KvLabel* accessCaption(const QString& text, QWidget* parent) {
    auto* l = new KvLabel(text, KvTheme::sansStyle({.fontSize = 9, .fontWeight = 700, .letterSpacing = 0.576}), KvColor::inkSubtle, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

// Replaces the content widget and returns the empty layout of the new one. The caller's pointer is
// updated through the reference; null on the first call is fine. The old widget is hidden at once,
// so it takes no room in the column beside the new one, but deleted only from the event loop,
// because the call may come from a signal of one of its own children.
QVBoxLayout* accessFreshContent(QWidget*& content, QVBoxLayout* column, QWidget* owner) {
    if (content) {
        content->hide();
        content->deleteLater();
    }
    content = new QWidget(owner);
    column->addWidget(content);
    return KvFormBuilder::plainColumn(content);
}

KvLabel* accessErrorText(const QString& text, QWidget* parent) {
    auto* l = KvLabel::wrapping(text, KvTheme::sansStyle({.fontSize = 10, .height = 1.4}), KvColor::red, parent);
    l->setReadableOn(KvColor::surface);
    // Read out when it appears.
    l->setAccessibleName(text);
    l->setAccessibleDescription(QStringLiteral("alert"));
    return l;
}

// ---- indicator --------------------------------------------------------------------------

AccessIndicator::AccessIndicator(bool selected, IndicatorShape shape, QWidget* parent)
    : KvWidget(parent), selected_(selected), shape_(shape) {
    setFixedSize(int(kControlsIndicator), int(kControlsIndicator));
    // Clicks pass through to the card or row beneath, which does the reacting; otherwise a click
    // on the mark would be lost to it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AccessIndicator::paintBody(QPainter& p, const KvTokens& t) {
    // The 2 px pen is centred on the outline, so an inset of 1 keeps the stroke inside the widget.
    // The 18 px square leaves 16, which makes radius 8 a full circle for the radio shape and 5 a
    // rounded square for the check.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = shape_ == IndicatorShape::radio ? 8 : 5;
    const QColor edge = selected_ ? t.accent : t.inkSubtle;
    // A selected radio stays hollow here, as its dot is drawn below; a selected check is filled so
    // that the icon can stand out in the surface colour.
    const QColor fill = selected_ && shape_ == IndicatorShape::check ? t.accent : QColor(Qt::transparent);
    p.setPen(QPen(edge, 2));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    if (!selected_) return;
    if (shape_ == IndicatorShape::check) {
        paintKvIcon(p, QRectF(rect()), KvIcon::material(MaterialIcons::check), 13, t.surface);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        // Radii of 4 give a dot 8 px wide, half the 16 px ring.
        p.drawEllipse(QRectF(rect()).center(), 4, 4);
    }
}

// ---- choice card ------------------------------------------------------------------------

KvTileButton* accessChoiceCard(const QString& title, const QString& body, AccessChoiceOptions options, QWidget* parent) {
    // A selected card gets a light accent tint. The fill is handed over as a tone, and the label
    // colours further down are worked out from the card's actual fill.
    const KvTone fill = options.selected ? kvMix(KvColor::surface, KvColor::accent, 0.12) : kvTone(KvColor::surface);
    auto* card = new KvTileButton({.fill = fill,
                                   .border = kvTone(KvColor::lineStrong),
                                   .hoverBorder = kvTone(KvColor::inkSubtle),
                                   .selectedBorder = kvTone(KvColor::accent),
                                   .colorMs = 200,
                                   .radius = 8,
                                   .borderWidth = 2,
                                   .inset = 0},
                                  parent);
    card->setSelected(options.selected);
    card->setTitle(title);
    // Title and body are joined so that a screen reader gets the whole choice from the card
    // itself.
    card->setAccessibleName(title + QStringLiteral(". ") + body);
    // A toggle states both of its conditions, while a pick-one card says "selected" or nothing.
    card->setAccessibleDescription(options.toggle ? (options.selected ? QStringLiteral("checked") : QStringLiteral("not checked"))
                                                  : (options.selected ? QStringLiteral("selected") : QString()));
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    card->setMinimumHeight(48);
    auto* row = new QHBoxLayout(card);
    const QMarginsF pad = controlsCardPadding(options.compact);
    row->setContentsMargins(int(pad.left()), int(pad.top()), int(pad.right()), int(pad.bottom()));
    row->setSpacing(int(kControlsIndicatorGap));
    // Without an indicator the text starts at the card's padding. The stretch below the mark keeps
    // it at the top, beside the title, when the body wraps over several lines.
    if (options.indicator) {
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(0, 1, 0, 0);
        holder->addWidget(new AccessIndicator(options.selected, *options.indicator, card));
        holder->addStretch();
        row->addLayout(holder);
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* titleLabel = new KvLabel(title, controlsTitleStyle(options.compact), options.selected ? KvColor::accent : KvColor::ink, card);
    auto* bodyLabel = KvLabel::wrapping(body, controlsBodyStyle(options.compact), KvColor::inkSubtle, card);
    // As with the indicator, the labels must let clicks through to the card.
    for (auto* l : {titleLabel, bodyLabel}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(titleLabel);
    column->addWidget(bodyLabel);
    row->addLayout(column, 1);
    // The texts stay readable on the card's own fill.
    auto recolour = [card, titleLabel, bodyLabel, selected = options.selected] {
        const KvTokens& t = card->tokens();
        const QColor f = card->fillColor();
        titleLabel->setFixedColor(t.readable(selected ? t.accent : t.ink, f));
        bodyLabel->setFixedColor(t.readable(t.inkSubtle, f));
    };
    QObject::connect(card, &KvTileButton::themeSwitched, card, recolour);
    recolour();
    // Keeps the row at least 48 high: a layout asking for 30 gives 48, one asking for 70 stays at
    // 70. Both hints read the card's layout, so it has to be installed by the time they are asked.
    auto atLeastRow = [](QSize s) { return QSize(s.width(), std::max(48, s.height())); };
    card->setSizeHint([atLeastRow](const KvTileButton& w) { return atLeastRow(w.layout()->sizeHint()); });
    card->setMinimumSizeHint([atLeastRow](const KvTileButton& w) { return atLeastRow(w.layout()->minimumSize()); });
    return card;
}

// ---- reach, level, manage people ----------------------------------------------------------

ReachChoice::ReachChoice(bool allTeams, bool enabled, QWidget* parent) : QWidget(parent) {
    // Exactly one of the two cards is selected, as both are derived from allTeams.
    KvFormBuilder v(this, {}, 8);
    specific_ = accessChoiceCard(QStringLiteral("SPECIFIC TEAMS"),
                                     QStringLiteral("Only the teams you choose below. Teams you add later are not included."),
                                     {.selected = !allTeams, .indicator = IndicatorShape::radio}, this);
    all_ = accessChoiceCard(QStringLiteral("ALL TEAMS"), QStringLiteral("Every team, including ones you add later."),
                                {.selected = allTeams, .indicator = IndicatorShape::radio}, this);
    v.add(specific_);
    v.add(all_);
    for (auto* card : {specific_, all_}) card->setActive(enabled);
    // A tap on the card that is already selected emits nothing, so the owner hears of real changes
    // only. The captured allTeams is the value at construction.
    connect(specific_, &KvButtonBase::tapped, this, [this, allTeams] {
        if (allTeams) emit changed(false);
    });
    connect(all_, &KvButtonBase::tapped, this, [this, allTeams] {
        if (!allTeams) emit changed(true);
    });
}

// Any level other than exactly "write" is shown as READ, including an empty one. everyTeam changes
// the wording, not the behaviour.
LevelChoice::LevelChoice(const QString& level, bool enabled, bool everyTeam, QWidget* parent) : QWidget(parent) {
    KvFormBuilder h(KvFormBuilder::rowLayout(this, {}, 8));
    const bool write = level == QLatin1String("write");
    read_ = accessChoiceCard(QStringLiteral("READ"), everyTeam ? QStringLiteral("Can view every team") : QStringLiteral("Can view this team"),
                                 {.selected = !write, .compact = true}, this);
    write_ = accessChoiceCard(QStringLiteral("WRITE"),
                                  everyTeam ? QStringLiteral("Can view and edit every team") : QStringLiteral("Can view and edit"),
                                  {.selected = write, .compact = true}, this);
    // Equal stretch gives the two cards the same share of the row.
    h.add(read_, 1);
    h.add(write_, 1);
    for (auto* card : {read_, write_}) card->setActive(enabled);
    // Compares with the level at construction: tapping READ while READ is selected stays silent.
    connect(read_, &KvButtonBase::tapped, this, [this, write] {
        if (write) emit changed(QStringLiteral("read"));
    });
    connect(write_, &KvButtonBase::tapped, this, [this, write] {
        if (!write) emit changed(QStringLiteral("write"));
    });
}

// Reports the opposite of the value it was built with. The card does not flip on its own, so until
// the owner builds a new one, a second tap reports the same value again. An empty callback is
// allowed and ignored.
KvTileButton* managePeopleChoice(bool value, bool enabled, std::function<void(bool)> changed, QWidget* parent) {
    KvTileButton* card = accessChoiceCard(QStringLiteral("CAN MANAGE PEOPLE"),
                                          QStringLiteral("Can invite people to this account and change what they can access."),
                                          {.selected = value, .indicator = IndicatorShape::check, .toggle = true}, parent);
    card->setActive(enabled);
    QObject::connect(card, &KvButtonBase::tapped, card, [changed = std::move(changed), value] {
        if (changed) changed(!value);
    });
    return card;
}

// ---- team row ---------------------------------------------------------------------------

namespace {

// The tappable line of a team row: only a focus ring of its own.
KvTileButton* accessTeamToggle(const QString& name, bool present, QWidget* parent) {
    auto* row = new KvTileButton({.fill = {}, .border = {}, .radius = 8, .padding = QMargins(12, 0, 12, 0)}, parent);
    row->setAccessibleName(name + QStringLiteral(" access"));
    row->setAccessibleDescription(present ? QStringLiteral("checked") : QStringLiteral("not checked"));
    row->setMinimumHeight(48);
    auto* h = row->hostLayout<QHBoxLayout>();
    h->setSpacing(12);
    h->addWidget(new AccessIndicator(present, IndicatorShape::check, row));
    auto* label = new KvLabel(name, KvTheme::sansStyle({.fontSize = 12, .fontWeight = present ? 700 : 500}),
                              present ? KvColor::ink : KvColor::inkMuted, row);
    label->setEllipsis(true);
    // Has to match TeamScopeRow::paintEvent: a row with access is painted in the raised colour,
    // one without is transparent and shows what lies behind it.
    label->setReadableOn(present ? KvColor::raised : KvColor::surface);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(label, 1);
    return row;
}

} // namespace

TeamScopeRow::TeamScopeRow(const QString& teamName, std::optional<GrantedScope> scope, bool enabled, QWidget* parent)
    : KvWidget(parent), teamName_(teamName), scope_(std::move(scope)) {
    // A scope that is present means the team has access; its first part is what revoke and
    // levelChosen pass on, its second the level. The level choice exists only in that case,
    // otherwise level_ is not set here.
    KvFormBuilder v(this);
    row_ = accessTeamToggle(teamName, scope_.has_value(), this);
    row_->setActive(enabled);
    v.add(row_);
    // One tap target serves both directions: with a scope it asks to revoke that scope, without
    // one it asks for a grant. The row keeps its look until it is built again.
    connect(row_, &KvButtonBase::tapped, this, [this] {
        if (scope_) emit revoke(scope_->first);
        else emit grant();
    });
    if (scope_) {
        auto* holder = new QWidget(this);
        KvFormBuilder hv(holder, QMargins(12, 0, 12, 12), -1);
        level_ = new LevelChoice(scope_->second, enabled, false, holder);
        hv.add(level_);
        v.add(holder);
        // Reading scope_ without a test is valid here, because the connection is made only when a
        // scope exists. LevelChoice knows nothing of the scope, so its signal is completed with
        // the scope's first part.
        connect(level_, &LevelChoice::changed, this, [this](const QString& level) { emit levelChosen(scope_->first, level); });
    }
}

// Draws the frame behind the toggle line and the level choice, since child widgets are painted on
// top of their parent.
void TeamScopeRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    KvPaint::box(p, QRectF(rect()), 8, scope_ ? t.raised : QColor(Qt::transparent), scope_ ? t.lineStrong : t.line, 2);
}

// ---- pills ------------------------------------------------------------------------------

namespace {
TextStyle controlsPillStyle() { return KvTheme::sansStyle({.fontSize = 8, .fontWeight = 800, .letterSpacing = 0.32}); }
} // namespace

AccessPill::AccessPill(const QString& text, KvColor color, QWidget* parent) : KvWidget(parent), text_(text), color_(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

// The extra 12 and 4 are the 6 and 2 pixels per side that paintBody takes off again, so the two
// must change together. Rounding up avoids clipping: a text of 20.3 by 9.6 gives 33 by 14.
QSize AccessPill::sizeHint() const {
    const QSizeF s = KvText::measure(controlsPillStyle(), text_, KvText::kUnbounded, {.textScale = textScale()});
    return QSize(int(std::ceil(s.width() + 12)), int(std::ceil(s.height() + 4)));
}

void AccessPill::paintBody(QPainter& p, const KvTokens& t) {
    // The same adjusted colour serves border and text, so both stay legible on the surface colour.
    const QColor ink = t.readable(t.color(color_), t.surface);
    KvPaint::box(p, QRectF(rect()), 8, Qt::transparent, ink);
    TextStyle style = controlsPillStyle();
    style.color = ink;
    KvText::draw(p, QRectF(rect()).adjusted(6, 2, -6, -2), style, text_, {.alignment = Qt::AlignCenter, .textScale = textScale()});
}

// The comparison is case-sensitive and made before upper-casing. A role other than "owner" or
// "admin" still gets a pill, in the subdued colour.
AccessPill* rolePill(const QString& role, QWidget* parent) {
    const KvColor c = role == QLatin1String("owner") ? KvColor::accent : role == QLatin1String("admin") ? KvColor::blue : KvColor::inkSubtle;
    return new AccessPill(role.toUpper(), c, parent);
}

// ---- buttons ----------------------------------------------------------------------------

KvTileButton* accessButton(const QString& label, AccessButtonKind kind, KvColor color, KvIcon icon, int minHeight, KvColor backdrop,
                           QWidget* parent) {
    using Kind = AccessButtonKind;
    // Starts from a bare tile and supplies its own size hints and painter. Those callbacks run
    // long after this function has returned, so they capture their values by copy and read the
    // title from the button.
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setTitle(label);
    b->setAccessibleName(label);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Text buttons are 10 lower than the others but at least 36: a minHeight of 46 gives 36, one
    // of 60 gives 50.
    b->setSizeHint([kind, icon, minHeight](const KvTileButton& b) {
        const TextStyle style = KvButtonContent::labelStyle(12, 0.3);
        const double w = KvButtonContent::width(&b, style, b.title(), icon, 18, 8);
        return QSize(int(std::ceil(w + 32)), kind == Kind::text ? std::max(36, minHeight - 10) : minHeight);
    });
    // Lets a long label shrink to 120 in a narrow row, while a shorter button keeps its full
    // width; the height does not shrink.
    b->setMinimumSizeHint([](const KvTileButton& b) { return QSize(std::min(b.sizeHint().width(), 120), b.sizeHint().height()); });
    b->setPainter([kind, color, icon, backdrop](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        // Moves the edges to pixel centres, so that a 1 px outline falls on whole pixels instead
        // of blurring over two.
        const QRectF r = QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor tone = t.color(color);
        const bool active = b.isActive();
        QColor content;
        switch (kind) {
        case Kind::filled: {
            // Hover counts only while the button is active; an inactive one keeps a flat grey
            // fill. The label colour is then derived from the fill actually used.
            const QColor fill = active ? (b.hovered() ? mixColor(tone, t.ink, 0.08) : tone) : t.lineStrong;
            KvPaint::box(p, r, 6, fill);
            content = active ? t.onFill(fill) : t.inkSubtle;
            break;
        }
        case Kind::outlined: {
            // The backdrop is not painted. It stands for what lies behind the button and serves to
            // mix the hover tint and to pick a legible text colour, so callers must pass the
            // colour the button really sits on.
            const QColor back = t.color(backdrop);
            const QColor fill = active && b.hovered() ? mixColor(back, tone, 0.08) : QColor(Qt::transparent);
            KvPaint::box(p, r, 6, fill, active ? tone : t.line);
            content = active ? t.readable(tone, back) : t.inkSubtle;
            break;
        }
        case Kind::text:
            content = t.readable(t.inkSubtle, t.color(backdrop));
            if (active && b.hovered()) content = t.ink;
            break;
        }
        // Drawn after the fill, which would otherwise cover it, and before the label.
        if (b.keyboardFocused()) KvPaint::focusRing(p, r, 6, t.accent);
        TextStyle style = KvButtonContent::labelStyle(12, 0.3);
        if (kind == Kind::text) style.fontWeight = 500;
        // The 12 px inset per side uses 24 of the 32 px that the size hint adds, leaving 8 spare
        // at the preferred width.
        KvButtonContent::paint(p, r.adjusted(12, 0, -12, 0), style, b.title(), icon, 18, 8, content, b.textScale());
    });
    return b;
}

} // namespace kv
