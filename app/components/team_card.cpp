/*
 * Shows one team as a card that can be tapped, focused and swiped towards the start to ask for its
 * deletion. The constructor builds a face holding the tile, texts and player count, and the card
 * takes its height from it. Pointer events pass through the face to the card, whose press, move
 * and release handlers share pressed_, dragging_ and offset_; setOffset slides the face and
 * uncovers the red panel painted behind it. After a drag, back_ runs the offset back to zero
 * through the same setOffset. The card only emits signals and removes nothing itself.
 */
#include "app/components/team_card.h"

#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kv {

namespace {

// Share of the card's width a drag must pass: more than 120 px on a card 300 px wide.
constexpr double kTeamCardDismissFraction = 0.4;
// Sideways movement of up to 6 px still counts as a tap, so a slightly unsteady click isn't taken
// for a swipe.
constexpr double kTeamCardDragSlop = 6;

// Missing and empty parts are left out before joining, so a lone value gets no bullet and two
// missing ones give an empty string.
QString teamCardJoin(const std::optional<QString>& a, const std::optional<QString>& b) {
    QStringList parts;
    if (a && !a->isEmpty()) parts << *a;
    if (b && !b->isEmpty()) parts << *b;
    return parts.join(QStringLiteral(" \u2022 "));
}

// The card face that moves with the drag.
class TeamCardFace : public KvWidget {
public:
    // Lets pointer events reach the card, which does the dragging and tapping.
    explicit TeamCardFace(QWidget* parent) : KvWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    bool focused = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvThemeData& theme = KvTheme::of(this);
        KvPaint::box(p, rect(), 16, theme.card.color, theme.card.border);
        if (focused) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 16, tokens().accent);
    }
};

// The tinted sport tile.
class TeamCardTile : public KvWidget {
public:
    TeamCardTile(KvIcon icon, KvColor color, QWidget* parent) : KvWidget(parent), icon_(icon), color_(color) { setFixedSize(52, 52); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        const QColor c = t.color(color_);
        KvPaint::box(p, rect(), 14, withOpacity(c, 0.1));
        // The icon colour is checked against the tint as it looks on the card, so the 0.1 here
        // must match the fill above.
        paintKvIcon(p, rect(), icon_, 26, t.readable(c, mixColor(KvTheme::of(this).card.color, c, 0.1), 3.0));
    }

private:
    KvIcon icon_;
    KvColor color_;
};

// The "GENERIC" badge of the shared team.
class TeamCardGenericBadge : public KvWidget {
public:
    explicit TeamCardGenericBadge(QWidget* parent) : KvWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 2, 8, 2);
        row->setSpacing(4);
        row->addWidget(new KvIconView(KvIcon::material(MaterialIcons::publicGlobe), 12, KvColor::ink, this));
        row->addWidget(new KvLabel(QStringLiteral("GENERIC"), KvTheme::sansStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.5}),
                                   KvColor::ink, this));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        KvPaint::box(p, rect(), 6, tokens().raised);
    }
};

} // namespace

// Compares in lower case; a missing sport becomes an empty string and falls to the accent.
KvColor TeamCard::colorFor(const std::optional<QString>& sport) {
    const QString s = sport.value_or(QString()).toLower();
    if (s == QLatin1String("rugby")) return KvColor::violet;
    if (s == QLatin1String("hockey")) return KvColor::blue;
    return KvColor::accent;
}

KvIcon TeamCard::iconFor(const std::optional<QString>& sport) {
    const QString s = sport.value_or(QString()).toLower();
    char32_t cp = MaterialIcons::groups;
    if (s == QLatin1String("soccer") || s == QLatin1String("football")) cp = MaterialIcons::sportsSoccer;
    else if (s == QLatin1String("rugby")) cp = MaterialIcons::sportsRugby;
    else if (s == QLatin1String("hockey")) cp = MaterialIcons::sportsHockey;
    else if (s == QLatin1String("basketball")) cp = MaterialIcons::sportsBasketball;
    else if (s == QLatin1String("cricket")) cp = MaterialIcons::sportsCricket;
    else if (s == QLatin1String("tennis")) cp = MaterialIcons::sportsTennis;
    else if (s == QLatin1String("volleyball")) cp = MaterialIcons::sportsVolleyball;
    return KvIcon::material(cp);
}

// Raises just the first letter, so "ice hockey" becomes "Ice hockey".
QString TeamCard::firstDetailLine(const TeamModel& team) {
    std::optional<QString> sport = team.sport;
    if (sport && !sport->isEmpty()) sport = sport->left(1).toUpper() + sport->mid(1);
    return teamCardJoin(sport, team.level);
}

QString TeamCard::secondDetailLine(const TeamModel& team) { return teamCardJoin(team.age_group, team.season); }

TeamCard::TeamCard(const TeamModel& team, bool tappable, QWidget* parent)
    : KvWidget(parent), team_(team), tappable_(tappable), back_(new QVariantAnimation(this)) {
    // Focusable even when not tappable, since Delete works from the keyboard either way.
    setFocusPolicy(Qt::StrongFocus);
    setClickable(tappable);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    back_->setDuration(200);
    back_->setEasingCurve(QEasingCurve::OutCubic);
    // The animation moves the card by the same route as a drag, so face and panel stay in step.
    connect(back_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toDouble()); });

    const bool generic = team.isGeneric();
    const KvColor color = colorFor(team.sport);
    const QString name = team.name && !team.name->isEmpty() ? *team.name : QStringLiteral("Unnamed Team");
    const int count = playerCountOf(team);
    const QString countWord = count == 1 ? QStringLiteral("player") : QStringLiteral("players");
    // The shared team shows no player count, so its spoken name leaves it out too.
    setAccessibleName(generic ? name : name + QStringLiteral(", ") + QString::number(count) + QLatin1Char(' ') + countWord);

    content_ = new TeamCardFace(this);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(0);
    row->addWidget(new TeamCardTile(iconFor(team.sport), color, content_), 0, Qt::AlignTop);
    row->addSpacing(14);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(0);
    auto* nameLabel = new KvLabel(name, KvTheme::sansStyle({.fontSize = 16, .fontWeight = 600, .letterSpacing = -0.2}), KvColor::ink, content_);
    nameLabel->setEllipsis(true);
    nameLabel->setObjectName(QStringLiteral("teamName"));
    nameRow->addWidget(nameLabel, 0);
    if (generic) {
        nameRow->addSpacing(8);
        nameRow->addWidget(new TeamCardGenericBadge(content_), 0, Qt::AlignVCenter);
    }
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    column->addSpacing(4);
    const QString first = firstDetailLine(team), second = secondDetailLine(team);
    if (!first.isEmpty()) {
        auto* l = new KvLabel(first, KvTheme::sansStyle({.fontSize = 14}), KvColor::inkMuted, content_);
        l->setEllipsis(true);
        l->setObjectName(QStringLiteral("firstDetail"));
        column->addWidget(l);
    }
    if (!second.isEmpty()) {
        column->addSpacing(2);
        auto* l = new KvLabel(second, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, content_);
        l->setEllipsis(true);
        l->setObjectName(QStringLiteral("secondDetail"));
        // Kept so themeChanged can recolour this line, which tests for it because the line may be
        // absent.
        secondDetail_ = l;
        column->addWidget(l);
    }
    if (team.location && !team.location->isEmpty()) {
        column->addSpacing(4);
        auto* locationRow = new QHBoxLayout;
        locationRow->setSpacing(4);
        auto* pin = new KvIconView(KvIcon::material(MaterialIcons::locationOn), 14, KvColor::inkMuted, content_);
        locationRow->addWidget(pin);
        auto* l = new KvLabel(*team.location, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, content_);
        l->setEllipsis(true);
        l->setObjectName(QStringLiteral("location"));
        location_ = l;
        locationRow->addWidget(l, 1);
        column->addLayout(locationRow);
    }
    row->addLayout(column, 1);
    if (!generic) {
        row->addSpacing(12);
        auto* countColumn = new QVBoxLayout;
        countColumn->setSpacing(0);
        auto* number = new KvLabel(QString::number(count), KvTheme::sansStyle({.fontSize = 20, .fontWeight = 700}), color, content_);
        number->setReadableOn(KvColor::surface);
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        number->setObjectName(QStringLiteral("playerCount"));
        auto* word = new KvLabel(countWord, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, content_);
        word->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        word->setObjectName(QStringLiteral("playerWord"));
        countColumn->addWidget(number, 0, Qt::AlignRight);
        countColumn->addWidget(word, 0, Qt::AlignRight);
        countColumn->addStretch(1);
        row->addLayout(countColumn);
    }
    // Has to run after the whole face is built, since findChildren returns only widgets that exist
    // by now.
    for (auto* child : content_->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The height is fixed from the finished layout, so lines left out make a shorter card.
    setFixedHeight(content_->sizeHint().height());
}

bool TeamCard::event(QEvent* e) {
    // The card's texts let the pointer through to the card, so the card shows a cut one's whole text.
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty() && KvLabel::showCutTextAt(content_, *static_cast<QHelpEvent*>(e))) return true;
    return KvWidget::event(e);
}

// These mixed colours come from the current theme and must be worked out again when it changes.
void TeamCard::themeChanged() {
    // The fainter lines fade inkMuted towards the card, no further than still reads on it.
    const KvTokens& t = tokens();
    const QColor card = KvTheme::of(this).card.color;
    if (secondDetail_) secondDetail_->setFixedColor(t.readable(mixColor(card, t.inkMuted, 0.7), card));
    if (location_) location_->setFixedColor(t.readable(mixColor(card, t.inkMuted, 0.6), card));
}

void TeamCard::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    // Keeps the current offset, so a resize during a drag or the return doesn't snap the face
    // back.
    content_->setGeometry(int(offset_), 0, width(), height());
}

// Moves the face and repaints the card itself, whose panel shows only where the face has left.
void TeamCard::setOffset(double x) {
    offset_ = x;
    content_->setGeometry(int(std::lround(x)), 0, width(), height());
    update();
}

void TeamCard::paintEvent(QPaintEvent*) {
    // At rest the face covers the card, so there is nothing to paint behind it.
    if (offset_ >= 0) return;
    // The uncovered end: a red panel with the bin.
    QPainter p(this);
    const KvTokens& t = tokens();
    KvPaint::box(p, rect(), 24, t.red);
    // The bin stands 24 px in from the right edge: from 252 to 276 on a card 300 px wide.
    paintKvIcon(p, QRectF(width() - 24 - 24, 0, 24, height()), KvIcon::material(MaterialIcons::deleteOutline), 24, t.background);
}

void TeamCard::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // A return still running would keep overwriting the offset the new drag sets.
    back_->stop();
    pressed_ = true;
    dragging_ = false;
    pressAt_ = e->position();
}

void TeamCard::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    const double dx = e->position().x() - pressAt_.x();
    // Once set, dragging_ stays until the release, so moving back to the start doesn't turn a
    // swipe into a tap.
    if (!dragging_ && std::abs(dx) > kTeamCardDragSlop) dragging_ = true;
    // Only from the end edge towards the start.
    if (dragging_) setOffset(std::min(0.0, dx));
}

void TeamCard::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_ || e->button() != Qt::LeftButton) return;
    pressed_ = false;
    if (dragging_) {
        dragging_ = false;
        // Read before the animation starts changing offset_. With a width of 300, an offset of
        // -121 asks for deletion and -120 does not.
        const bool dismissed = -offset_ > width() * kTeamCardDismissFraction;
        back_->setStartValue(offset_);
        back_->setEndValue(0.0);
        back_->start();
        if (dismissed) emit swipeDeleteRequested();
        return;
    }
    // Releasing outside the card cancels the tap.
    if (tappable_ && rect().contains(e->position().toPoint())) emit tapped();
}

// Enter and Space fall through to the base class when the card isn't tappable, while Delete works
// regardless.
void TeamCard::keyPressEvent(QKeyEvent* e) {
    if (tappable_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        emit tapped();
        return;
    }
    if (e->key() == Qt::Key_Delete) {
        emit swipeDeleteRequested();
        return;
    }
    KvWidget::keyPressEvent(e);
}

void TeamCard::focusInEvent(QFocusEvent* e) {
    KvWidget::focusInEvent(e);
    // The face lies over the card's own painting, so it has to draw the ring. The cast holds
    // because the constructor makes content_ a TeamCardFace.
    static_cast<TeamCardFace*>(content_)->focused = true;
    content_->update();
}

void TeamCard::focusOutEvent(QFocusEvent* e) {
    KvWidget::focusOutEvent(e);
    static_cast<TeamCardFace*>(content_)->focused = false;
    content_->update();
}

} // namespace kv
