/*
 * Builds the parts of a player's record from small painted cards, badges and labels: an identity
 * line, a profile panel, and collapsible sections for stats, info and teams. The model comes in
 * through the constructor; the line, the panel and the stats section also listen to holders and
 * read them again on a change. A click on a section's header is passed on as a signal, and the
 * section folds when setCollapsed() is called. Several parts also keep their texts in lists, which
 * must be filled in step with the widgets. Listeners hold the widget's pointer and are closed in
 * its destructor.
 */
#include "app/pages/players/record/player_record_sections.h"
#include "app/config/metric_catalog.h"

#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_badge.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/models/team_model.h"
#include "app/models/user_model.h"
#include "app/pages/teams/details/team_details_texts.h"
#include "app/providers/player_performance/player_cohort_comparison_provider.h"
#include "app/providers/player_performance/player_performance_provider.h"
#include "app/providers/display_preferences.h"
#include "app/providers/teams/manage_player_teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/theme/kv/kv_tokens.h"
#include "app/utils/domain_display.h"
#include "app/utils/date_text.h"
#include "platform/base/number_format.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

TextStyle recordMono(double size, int weight = 700, double spacing = 1.2) {
    return KvTheme::monoStyle({.fontSize = size, .fontWeight = weight, .letterSpacing = spacing});
}

// The last argument names the ground the label sits on, surface by default and raised inside the
// cards, and has to match it for the ink to be adjusted rightly. Long text is cut with an
// ellipsis.
KvLabel* recordLabel(const QString& text, const TextStyle& style, KvColor color, QWidget* parent, KvColor on = KvColor::surface) {
    auto* l = new KvLabel(text, style, color, parent);
    l->setReadableOn(on);
    l->setEllipsis(true);
    return l;
}

// A missing text and an empty one both count as absent. A text of blanks counts as present.
bool recordPresent(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// A bordered surface box that paints behind its children.
void paintRecordFrame(QWidget* w, const KvTokens& t) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.line);
}

// A 1-pixel line in the theme's line colour.
class RecordDivider : public KvWidget {
public:
    explicit RecordDivider(QWidget* parent) : KvWidget(parent) { setFixedHeight(1); }

protected:
    // The temporary painter is destroyed at the end of the statement, which ends the painting
    // before the event returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens().line); }
};

QWidget* recordDivider(QWidget* parent) { return new RecordDivider(parent); }

// A card of an icon tile in its tint, the label, the value and an optional subtitle.
class RecordStatCard : public KvWidget {
public:
    RecordStatCard(const PlayerStatCard& card, int valueLines, QWidget* parent) : KvWidget(parent), card_(card) {
        auto* v = new QVBoxLayout(this);
        // The left margin clears the icon tile that paintBody() draws: 12 to its edge, 30 for the
        // tile and 10 of gap make 52.
        v->setContentsMargins(52, 10, 12, 10);
        v->setSpacing(2);
        v->addWidget(recordLabel(card.label, recordMono(10, 700, 1.0), KvColor::inkMuted, this, KvColor::raised));
        auto* value = new KvLabel(card.value, KvTheme::sansStyle({.fontSize = 17, .fontWeight = 700}), KvColor::ink, this);
        value->setReadableOn(KvColor::raised);
        if (card.valueColor) value->setFixedColor(card.valueColor);
        value->setMaxLines(valueLines);
        value->setEllipsis(true);
        v->addWidget(value);
        if (card.subtitle) v->addWidget(recordLabel(*card.subtitle, KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, this, KvColor::raised));
        // A card without a subtitle still gets room for the tile, which takes 12 + 30 + 12 = 54
        // with equal margins.
        setMinimumHeight(64);
    }

protected:
    // The colours are worked out from the tokens at each paint, not stored, so a change of theme
    // needs only a repaint. The icon is adjusted against the mixed tile colour, the ground it
    // really lies on.
    void paintBody(QPainter& p, const KvTokens& t) override {
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, t.raised, t.line);
        const QColor tint = t.color(card_.tint);
        const QRectF tile(12, 12, 30, 30);
        const QColor tileBg = mixColor(t.raised, tint, 0.16);
        KvPaint::box(p, tile, 6, tileBg);
        paintKvIcon(p, tile, card_.icon, 16, t.readable(tint, tileBg, 3.0));
    }

private:
    PlayerStatCard card_;
};

// Two cards side by side; a lone card keeps half the width.
QWidget* recordCardPair(QWidget* first, QWidget* second, QWidget* parent) {
    // The first card must not be null, while the second may be. Adding the cards to the row's
    // layout makes them children of the row, whatever parent they were built with.
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(first, 1);
    // The same stretch factor for the card or the empty space keeps a lone card from spreading
    // over the whole row.
    if (second) h->addWidget(second, 1);
    else h->addStretch(1);
    return row;
}

// A small box with the role label, amber with a star for a leadership role.
KvBadge* recordRoleBadge(const std::optional<QString>& role, bool leadership, QWidget* parent) {
    // Only captain gets the full star; another leadership role gets the half one, and without
    // leadership the star isn't used. An empty role simply compares unequal, so it needs no check
    // of its own.
    const QString star = role == QStringLiteral("captain") ? QStringLiteral("★ ") : QStringLiteral("⯪ ");
    return new KvBadge((leadership ? star : QString()) + PlayerRecordText::roleLabel(role).toUpper(),
                       leadership ? KvBadgeTone::warning : KvBadgeTone::accent, KvBadgeSize::regular, false, parent);
}

// The Material font's generic "sports" glyph.
constexpr char32_t kSportsGlyph = 0xea30;

// A membership card: accent bar on its left while hovered; a click opens the team.
class RecordMembershipCard : public KvTapWidget {
public:
    RecordMembershipCard(const PlayerTeamMembershipSummary& m, QWidget* parent) : KvTapWidget(parent) {
        setObjectName(QStringLiteral("membership_") + m.teamId);
        setAccessibleName(m.teamName);
        trackHover(0);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(14, 10, 12, 10);
        h->setSpacing(10);
        auto* icon = new KvIconView(KvIcon::material(kSportsGlyph), 18, KvColor::inkMuted, this);
        icon->setObjectName(QStringLiteral("membershipSportIcon"));
        h->addWidget(icon);
        auto* col = new QVBoxLayout;
        col->setSpacing(4);
        col->addWidget(recordLabel(m.teamName.toUpper(), recordMono(12, 800), KvColor::ink, this, KvColor::raised));
        auto* chips = new QHBoxLayout;
        chips->setSpacing(6);
        const bool jersey = recordPresent(m.jerseyNumber);
        // The plain player role gets no badge, so jersey 7 with the role player shows just #7.
        // With neither a number nor a special role, the PLAYER label below keeps the row from
        // being empty.
        const bool role = recordPresent(m.role) && m.role != QStringLiteral("player");
        if (jersey) chips->addWidget(recordLabel(QStringLiteral("#") + *m.jerseyNumber, recordMono(11, 700), KvColor::ink, this, KvColor::raised));
        if (role) chips->addWidget(recordRoleBadge(m.role, PlayerRecordText::isLeadershipRole(m.role), this));
        if (!jersey && !role) chips->addWidget(recordLabel(QStringLiteral("PLAYER"), recordMono(10, 700), KvColor::inkMuted, this, KvColor::raised));
        chips->addStretch(1);
        col->addLayout(chips);
        h->addLayout(col, 1);
        auto* chevron = recordLabel(QStringLiteral("›"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600}), KvColor::inkMuted, this,
                                    KvColor::raised);
        h->addWidget(chevron);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, t.raised, hovered() ? t.accent : t.line);
        if (hovered()) p.fillRect(QRectF(0, 0, 3, height()), t.accent);
        if (hasFocus()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 6, t.ink);
    }

private:
};

// Compared in small letters, so Rugby and rugby get the same icon. Netball borrows the volleyball
// icon, and a sport not listed falls back to the runner.
KvIcon recordSportIcon(const QString& sport) {
    const QString s = sport.toLower();
    if (s == QLatin1String("rugby")) return KvIcon::material(MaterialIcons::sportsRugby);
    if (s == QLatin1String("hockey")) return KvIcon::material(MaterialIcons::sportsHockey);
    if (s == QLatin1String("cricket")) return KvIcon::material(MaterialIcons::sportsCricket);
    if (s == QLatin1String("soccer")) return KvIcon::material(MaterialIcons::sportsSoccer);
    if (s == QLatin1String("netball")) return KvIcon::material(MaterialIcons::sportsVolleyball);
    return KvIcon::material(MaterialIcons::directionsRun);
}

// A sport chip: icon and label in a colour (the accent for the primary sport), outlined.
KvBadge* recordSportChip(KvIcon icon, const QString& label, std::optional<QColor> fixed, bool primary, QWidget* parent) {
    auto* chip = new KvBadge(label, primary ? KvBadgeTone::accent : KvBadgeTone::neutral, KvBadgeSize::regular, true, parent);
    chip->setIcon(icon);
    chip->setColor(fixed);
    return chip;
}

// The avatar: the sport colour's square with the initials, the jersey badge and the leadership star.
class RecordAvatar : public KvWidget {
public:
    RecordAvatar(QString initials, QColor sport, std::optional<QString> jersey, bool leader, QWidget* parent)
        : KvWidget(parent), initials_(std::move(initials)), sport_(sport), jersey_(std::move(jersey)), leader_(leader) {
        // The widget is larger than the 96-pixel square drawn from 8, 8, which leaves room for the
        // jersey badge and the star to stand out over its corners: the badge ends at 108, the
        // square at 104.
        setFixedSize(112, 112);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        const QRectF box(8, 8, 96, 96);
        KvPaint::box(p, box, 12, mixColor(t.surface, sport_, 0.16), sport_, 2);
        TextStyle s = KvTheme::sansStyle({.fontSize = 34, .fontWeight = 800});
        // The initials are adjusted against the same mix that fills the square; if one share of
        // 0.16 changes, the other must too.
        s.color = t.readable(sport_, mixColor(t.surface, sport_, 0.16), 3.0);
        KvText::draw(p, box, s, initials_, {.alignment = Qt::AlignCenter, .textScale = textScale()});
        // The number is tested just for being set, so the caller has to turn an empty one into
        // none, or a bare # would be drawn.
        if (jersey_) {
            const QRectF badge(68, 84, 40, 24);
            KvPaint::box(p, badge, 6, t.ink);
            TextStyle j = recordMono(11, 800);
            j.color = t.onFill(t.ink);
            KvText::draw(p, badge, j, QStringLiteral("#") + *jersey_, {.alignment = Qt::AlignCenter, .textScale = textScale()});
        }
        if (leader_) {
            const QRectF star(0, 0, 26, 26);
            KvPaint::box(p, star, 13, t.amber);
            TextStyle j = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 800});
            j.color = t.onFill(t.amber);
            KvText::draw(p, star, j, QStringLiteral("★"), {.alignment = Qt::AlignCenter, .textScale = textScale()});
        }
    }

private:
    QString initials_;
    QColor sport_;
    std::optional<QString> jersey_;
    bool leader_;
};


} // namespace

// ---- texts ----------------------------------------------------------------------------------

QString PlayerRecordText::_getInitials(const QString& displayName) {
    // Empty parts (from doubled, leading or trailing blanks) are skipped.
    const QStringList parts = displayName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // No parts remain for an empty name or one of blanks, and front() on an empty list would be
    // invalid.
    if (parts.isEmpty()) return QStringLiteral("?");
    if (parts.size() == 1) return parts.front().left(1).toUpper();
    return (parts.front().left(1) + parts.back().left(1)).toUpper();
}

// The inches are rounded after the feet are cut off, so they can reach 12 and must carry over. 182
// cm is 71.65 inches: 5 feet and 11.65, rounded to 12, which becomes 6'0" and not 5'12".
QString PlayerRecordText::_formatHeightFeetInches(double centimetres) {
    const double inches = centimetres / 2.54;
    int feet = int(std::floor(inches / 12));
    int rest = int(std::round(std::fmod(inches, 12.0)));
    if (rest == 12) {
        rest = 0;
        ++feet;
    }
    return QString::number(feet) + QLatin1Char('\'') + QString::number(rest) + QLatin1Char('"');
}

QString PlayerRecordText::roleLabel(const std::optional<QString>& role) { return teamRoleLabel(role); }

// An empty optional equals neither text, so a missing role isn't leadership.
bool PlayerRecordText::isLeadershipRole(const std::optional<QString>& role) {
    return role == QStringLiteral("captain") || role == QStringLiteral("vice_captain");
}

// ---- collapsible header ---------------------------------------------------------------------

RecordCollapsibleHeader::RecordCollapsibleHeader(const QString& title, KvIcon icon, bool collapsed, bool brutalist, QWidget* parent)
    : KvTapWidget(parent), title_(title), icon_(icon), collapsed_(collapsed), brutalist_(brutalist) {
    setObjectName(QStringLiteral("header_") + title);
    setAccessibleName(title);
    trackHover(0);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The height stays at the 46 of sizeHint() while the width may grow; paintBody() places the
    // icons for that height, 13 + 20 + 13.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RecordCollapsibleHeader::sizeHint() const { return QSize(240, 46); }

void RecordCollapsibleHeader::paintBody(QPainter& p, const KvTokens& t) {
    const QColor bg = hovered() ? mixColor(t.surface, t.ink, 0.05) : t.surface;
    p.fillRect(QRectF(rect()).adjusted(1, 1, -1, 0), bg);
    if (brutalist_ && hovered()) p.fillRect(QRectF(1, 1, 3, height() - 1), t.accent);
    // On hover the title and its icon take the accent, adjusted to be legible on the hover ground
    // and not on the plain surface.
    const QColor c = hovered() ? t.readable(t.accent, bg) : t.ink;
    paintKvIcon(p, QRectF(14, 13, 20, 20), KvIcon::material(collapsed_ ? MaterialIcons::chevronRight : MaterialIcons::expandMore), 18,
                t.readable(t.inkMuted, bg, 3.0));
    paintKvIcon(p, QRectF(38, 13, 20, 20), icon_, 17, c);
    TextStyle s = brutalist_ ? recordMono(12, 800, 1.3) : KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700});
    s.color = c;
    KvText::draw(p, QRectF(66, 0, width() - 80, height()), s, title_, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true,
                                                                        .textScale = textScale()});
    if (hasFocus()) KvPaint::focusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 6, t.ink);
}

// ---- identity line --------------------------------------------------------------------------

PlayerIdentityLine::PlayerIdentityLine(ProviderContainer& container, PlayerModel player, Qt::Alignment alignment, QWidget* parent)
    : KvWidget(parent), container_(container), player_(std::move(player)) {
    setObjectName(QStringLiteral("PlayerIdentityLine"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    label_ = recordLabel(QString(), recordMono(11, 600, 1.0), KvColor::inkMuted, this);
    label_->setAlignment(alignment | Qt::AlignVCenter);
    v->addWidget(label_);
    // The label must exist before this, because the callback writes to it. A player without an id
    // has no group to look up and is shown with the age group from the player's own record.
    if (player_.id) watches_.push_back(container_.listen(playerCurrentPeerGroupProvider(*player_.id), [this](const auto&) { refresh(); }));
    refresh();
}

PlayerIdentityLine::~PlayerIdentityLine() {
    // The callback uses this widget, so the subscription has to end before the label is gone.
    for (auto& w : watches_) w.close();
}

QString PlayerIdentityLine::text() const { return label_->text(); }

void PlayerIdentityLine::refresh() {
    std::optional<QString> category;
    if (player_.id)
        category = container_.read(playerCurrentPeerGroupProvider(*player_.id));
    // With no category found, the age group in the player's own record is used.
    if (!category) category = player_.age_group;
    const QString text = formatPlayerIdentityLine(chronologicalAgeYears(player_.date_of_birth), category, player_.position);
    label_->setText(text);
    // An empty line is hidden so that it takes no room in the layout; a later refresh that finds
    // text shows it again.
    setVisible(!text.isEmpty());
}

// ---- profile panel --------------------------------------------------------------------------

MacOSPlayerProfilePanel::MacOSPlayerProfilePanel(ProviderContainer& container, PlayerModel player, std::optional<TeamPlayerModel> membership,
                                                 QWidget* parent)
    : KvWidget(parent), container_(container), player_(std::move(player)) {
    setObjectName(QStringLiteral("MacOSPlayerProfilePanel"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 28, 24, 24);
    v->setSpacing(10);
    const QString name = player_.displayName();
    // An empty number becomes none here, because the avatar draws its badge for every number that
    // is set.
    const std::optional<QString> jersey =
        membership && recordPresent(membership->jersey_number) ? membership->jersey_number : std::nullopt;
    const bool leader = membership && membership->isLeadershipRole();
    v->addWidget(new RecordAvatar(PlayerRecordText::_getInitials(name), QColor::fromRgba(player_.getColorForSport()), jersey, leader, this), 0,
                 Qt::AlignHCenter);
    name_ = new KvLabel(name.toUpper(), KvTheme::sansStyle({.fontSize = 20, .fontWeight = 800}), KvColor::ink, this);
    name_->setObjectName(QStringLiteral("profileName"));
    name_->setReadableOn(KvColor::surface);
    name_->setAlignment(Qt::AlignHCenter);
    name_->setMaxLines(2);
    v->addWidget(name_);
    identity_ = new PlayerIdentityLine(container_, player_, Qt::AlignHCenter, this);
    v->addWidget(identity_);
    if (player_.is_managed.value_or(false)) {
        auto* badge = recordSportChip(KvIcon::material(MaterialIcons::person), QStringLiteral("COACH-MANAGED"), std::nullopt, false, this);
        badge->setObjectName(QStringLiteral("coachManagedBadge"));
        v->addWidget(badge, 0, Qt::AlignHCenter);
    }
    chips_ = new QWidget(this);
    chips_->setObjectName(QStringLiteral("sportChips"));
    auto* ch = new QHBoxLayout(chips_);
    ch->setContentsMargins(0, 4, 0, 4);
    ch->setSpacing(6);
    v->addWidget(chips_);
    // showSports() reads the id and the preferred sport without checking them, so both must be
    // present before it's called or listened for. Without a preferred sport the chips stay hidden,
    // even if a sports list exists.
    if (recordPresent(player_.preferred_sport) && player_.id) {
        watches_.push_back(container_.listen(playerSportsProvider(*player_.id), [this](const auto&) { showSports(); }));
        showSports();
    } else {
        chips_->hide();
    }

    // Contact block: a row per value present (an empty text still gives a row).
    struct ContactRow {
        // Points into player_ or to the local email below, so the rows are good only while this
        // constructor runs.
        const std::optional<QString>* value;
        QString label;
        KvIcon icon;
    };
    // Kept as a named local because its address goes into the rows; a temporary would be gone by
    // the time they are read.
    const std::optional<QString> email = player_.user ? player_.user->email : std::nullopt;
    const std::vector<ContactRow> rows{{&player_.contact_number, {}, KvIcon::material(0xe0cd)},
                                       {&email, {}, KvIcon::material(MaterialIcons::mailOutline)},
                                       {&player_.school, QStringLiteral("SCHOOL"), KvIcon::material(0xe80c)},
                                       {&player_.club, QStringLiteral("CLUB"), DesktopIcons::flag()},
                                       {&player_.id_number, QStringLiteral("ID"), KvIcon::material(0xe8a0)}};
    bool any = false;
    // Only has_value() counts, here as in the loop below, so that the box is built exactly when it
    // will have a row.
    for (const ContactRow& r : rows) any = any || r.value->has_value();
    if (any) {
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("contactInfo"));
        auto* b = new QVBoxLayout(box);
        b->setContentsMargins(14, 12, 14, 12);
        b->setSpacing(8);
        b->addWidget(recordLabel(QStringLiteral("CONTACT INFO"), recordMono(10, 800, 1.4), KvColor::inkMuted, box, KvColor::raised));
        for (const ContactRow& r : rows) {
            if (!r.value->has_value()) continue;
            const QString text = (r.label.isEmpty() ? QString() : r.label + QStringLiteral(": ")) + **r.value;
            contactRows_ << text;
            b->addWidget(recordLabel(text, KvTheme::sansStyle({.fontSize = 13}), KvColor::ink, box, KvColor::raised));
        }
        // The box itself draws no ground; the panel's paintEvent() finds it by name and paints
        // behind it.
        box->setAttribute(Qt::WA_StyledBackground, false);
        box->installEventFilter(this);
        v->addWidget(box);
    }
    v->addStretch(1);
    setFixedWidth(320);
}

MacOSPlayerProfilePanel::~MacOSPlayerProfilePanel() {
    for (auto& w : watches_) w.close();
}

QString MacOSPlayerProfilePanel::nameText() const { return name_->text(); }

// Rebuilds the chips from the current state on each call, from the constructor and again for each
// change of the sports.
void MacOSPlayerProfilePanel::showSports() {
    auto* layout = static_cast<QHBoxLayout*>(chips_->layout());
    // Removes the stretches as well as the chips; for a stretch widget() is null, and deleting
    // null does nothing.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    chipLabels_.clear();
    // Together with the one added at the end, this centres the chips. Both went with the old
    // items, so they're added anew each time.
    layout->addStretch(1);
    const std::vector<PlayerSportModel>* sports = container_.read(playerSportsProvider(*player_.id)).valueOrNull();
    // A missing list and an empty one lead to the same result: one chip of the preferred sport, in
    // the sport's own colour and without a star.
    if (sports && !sports->empty()) {
        for (const PlayerSportModel& s : *sports) {
            const QString label = s.sport_value.toUpper() + (s.is_primary ? QStringLiteral(" ★") : QString());
            chipLabels_ << label;
            layout->addWidget(recordSportChip(recordSportIcon(s.sport_value), label, std::nullopt, s.is_primary, chips_));
        }
    } else {
        const QString label = player_.preferred_sport->toUpper();
        chipLabels_ << label;
        layout->addWidget(recordSportChip(recordSportIcon(*player_.preferred_sport), label, QColor::fromRgba(player_.getColorForSport()), false,
                                          chips_));
    }
    layout->addStretch(1);
}

void MacOSPlayerProfilePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    // The box exists only when there was contact data, so the lookup may give null. As a direct
    // child of the panel its geometry is already in the panel's coordinates.
    if (QWidget* box = findChild<QWidget*>(QStringLiteral("contactInfo"))) {
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF(box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 6, t.raised, t.line);
    }
}

// ---- stats section --------------------------------------------------------------------------

std::vector<PlayerStatCard> MacOSPlayerStatsSection::cards(const PlayerModel& p, std::optional<double> topSpeedMs, MetricUnits units,
                                                           const QWidget* context) {
    const QString dash = QStringLiteral("—");
    const auto text = [&](const char* key, const std::optional<double>& v) {
        const MetricColumnDef& m = metricDef(QLatin1String(key));
        return v ? metricText(m, *v, units, wholeMetres(m)) : dash;
    };
    // A week of HMLD at the 7-day average.
    const QString hmldWeek = p.hmld_7d_avg ? text("hmld_distance_m", *p.hmld_7d_avg * 7) : dash;
    // The cards come in a fixed order, which fill() pairs two by two. A missing figure becomes a
    // dash, so the set of cards is the same for every player.
    std::vector<PlayerStatCard> out;
    out.push_back({QStringLiteral("Weight"), p.weight_kg ? toStringAsFixed(*p.weight_kg, 0) + QStringLiteral(" kg") : dash, std::nullopt,
                   KvColor::accent, std::nullopt, KvIcon::material(MaterialIcons::fitnessCenter)});
    out.push_back({QStringLiteral("Top Speed"), text("max_speed_ms", topSpeedMs),
                   std::nullopt, KvColor::blue, std::nullopt, DesktopIcons::speedometer()});
    // An average of 850 m gives 850 × 7 = 5950 m, before it's put into the chosen unit. It's an
    // estimate from the average, not a sum of seven days, as the subtitle tells the reader.
    out.push_back({QStringLiteral("HMLD (7d)"), hmldWeek, QStringLiteral("HMLD avg × 7"),
                   KvColor::accent, std::nullopt, KvIcon::material(MaterialIcons::directionsRun)});
    out.push_back({QStringLiteral("Distance (All)"), text("total_distance_m", p.total_distance_m),
                   std::nullopt, KvColor::accent, std::nullopt, KvIcon::material(MaterialIcons::publicGlobe)});
    out.push_back({QStringLiteral("Sessions"), p.session_count ? QString::number(*p.session_count) : dash, std::nullopt, KvColor::amber,
                   std::nullopt, KvIcon::material(MaterialIcons::event)});
    std::optional<QString> risk;
    // Makes the stored level readable, so that a value written VERY_HIGH would read very high.
    if (p.load_risk_level) risk = p.load_risk_level->toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
    // 1.234 is shown as 1.23. The risk colour needs a number, so the dash of a missing value keeps
    // the usual ink; the level below it can still appear, as it's a separate field.
    out.push_back({QStringLiteral("ACWR"), p.acwr_current ? toStringAsFixed(*p.acwr_current, 2) : dash, risk, KvColor::green,
                   p.acwr_current ? std::optional<QColor>(KvRisk::colorFor(context, p.acwr_current)) : std::nullopt,
                   KvIcon::material(MaterialIcons::barChart)});
    return out;
}

MacOSPlayerStatsSection::MacOSPlayerStatsSection(ProviderContainer& container, PlayerModel player, bool collapsed, QWidget* parent)
    : KvWidget(parent), container_(container), player_(std::move(player)) {
    setObjectName(QStringLiteral("MacOSPlayerStatsSection"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(1, 1, 1, 1);
    v->setSpacing(0);
    header_ = new RecordCollapsibleHeader(QStringLiteral("Player Stats"), DesktopIcons::chart(), collapsed, false, this);
    // The section just passes the click on; its grid doesn't fold until setCollapsed() is called
    // from outside.
    connect(header_, &KvButtonBase::clicked, this, &MacOSPlayerStatsSection::toggleRequested);
    v->addWidget(header_);
    grid_ = new QWidget(this);
    auto* g = new QVBoxLayout(grid_);
    g->setContentsMargins(14, 12, 14, 14);
    g->setSpacing(12);
    v->addWidget(grid_);
    // The listeners ignore the value they're given, as fill() reads the units and the best speed
    // itself. The grid has to stand before this, since fill() empties and refills its layout.
    watches_.push_back(container_.listen(speedUnitProvider, [this](const auto&) { fill(); }));
    watches_.push_back(container_.listen(distanceUnitProvider, [this](const auto&) { fill(); }));
    if (player_.id) watches_.push_back(container_.listen(playerPersonalBestsProvider(*player_.id), [this](const auto&) { fill(); }));
    fill();
    setCollapsed(collapsed);
}

MacOSPlayerStatsSection::~MacOSPlayerStatsSection() {
    for (auto& w : watches_) w.close();
}

void MacOSPlayerStatsSection::fill() {
    auto* g = grid_->layout();
    // Deleting the pair rows takes their cards along, as these are children of the rows.
    while (QLayoutItem* item = g->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The top speed is the personal best over his rows, as on the history and the performance page.
    const std::optional<double> topSpeed = player_.id ? personalBestTopSpeed(container_, *player_.id) : std::nullopt;
    shown_ = cards(player_, topSpeed, {container_.read(distanceUnitProvider), container_.read(speedUnitProvider)}, this);
    g->addWidget(recordDivider(grid_));
    // Six cards make three rows, at i = 0, 2 and 4. The test with i + 1 guards the second access,
    // so cards() has to give an even number or the last one is left out.
    for (size_t i = 0; i + 1 < shown_.size(); i += 2)
        g->addWidget(recordCardPair(new RecordStatCard(shown_[i], 1, grid_), new RecordStatCard(shown_[i + 1], 1, grid_), grid_));
}

void MacOSPlayerStatsSection::setCollapsed(bool collapsed) {
    header_->setCollapsed(collapsed);
    grid_->setVisible(!collapsed);
}

void MacOSPlayerStatsSection::paintEvent(QPaintEvent*) { paintRecordFrame(this, tokens()); }

// ---- info section ---------------------------------------------------------------------------

bool MacOSPlayerInfoSection::hasContent(const PlayerModel& p) {
    // A height or weight of zero counts as missing, as it does where the cards are built; the two
    // tests must agree, or an empty section would be shown.
    return recordPresent(p.school) || recordPresent(p.club) || recordPresent(p.id_number) || p.height_cm.value_or(0) > 0 ||
           p.weight_kg.value_or(0) > 0;
}

MacOSPlayerInfoSection::MacOSPlayerInfoSection(PlayerModel p, bool collapsed, QWidget* parent)
    : KvWidget(parent) {
    setObjectName(QStringLiteral("MacOSPlayerInfoSection"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(1, 1, 1, 1);
    v->setSpacing(0);
    // The header and the content are not created on this path, so the section stays hidden, and
    // setCollapsed() has to check before it uses them.
    if (!hasContent(p)) {
        hide();
        return;
    }
    header_ = new RecordCollapsibleHeader(QStringLiteral("Additional Info"), DesktopIcons::info(), collapsed, false, this);
    connect(header_, &KvButtonBase::clicked, this, &MacOSPlayerInfoSection::toggleRequested);
    v->addWidget(header_);
    content_ = new QWidget(this);
    auto* c = new QVBoxLayout(content_);
    c->setContentsMargins(14, 12, 14, 14);
    c->setSpacing(12);
    c->addWidget(recordDivider(content_));
    // Writes the text entry as it makes the card, for example Height: 180 cm (5'11"), so the list
    // keeps the order of the screen.
    auto card = [&](const QString& label, const QString& value, const std::optional<QString>& subtitle, KvColor tint, KvIcon icon) {
        entries_ << label + QStringLiteral(": ") + value + (subtitle ? QStringLiteral(" (") + *subtitle + QStringLiteral(")") : QString());
        return new RecordStatCard({label, value, subtitle, tint, std::nullopt, icon}, 2, content_);
    };
    // At least one of the two must be given. A lone second card moves to the left, and an empty
    // entry marks the free half: a player with just a club gives the club's entry and then an
    // empty one.
    auto pair = [&](QWidget* a, QWidget* b) {
        if (!a) std::swap(a, b);
        if (!b) entries_ << QString();
        c->addWidget(recordCardPair(a, b, content_));
    };
    if (recordPresent(p.school) || recordPresent(p.club)) {
        // Both cards are made in their own statements, since the order in which function arguments
        // are evaluated isn't fixed and would decide the order of the entries.
        QWidget* school = recordPresent(p.school) ? card(QStringLiteral("School"), *p.school, std::nullopt, KvColor::accent, KvIcon::material(0xe80c)) : nullptr;
        QWidget* club = recordPresent(p.club) ? card(QStringLiteral("Club"), *p.club, std::nullopt, KvColor::blue, DesktopIcons::flag()) : nullptr;
        pair(school, club);
    }
    if (recordPresent(p.id_number)) {
        entries_ << QStringLiteral("ID Number: ") + *p.id_number;
        c->addWidget(recordLabel(QStringLiteral("ID Number: ") + *p.id_number, KvTheme::sansStyle({.fontSize = 13}), KvColor::ink, content_));
    }
    const double h = p.height_cm.value_or(0), w = p.weight_kg.value_or(0);
    if (h > 0 || w > 0) {
        QWidget* height = h > 0 ? card(QStringLiteral("Height"), toStringAsFixed(h, 0) + QStringLiteral(" cm"), PlayerRecordText::_formatHeightFeetInches(h),
                          KvColor::amber, KvIcon::material(0xe41a))
                   : nullptr;
        // 80 kg gives 80.0 kg and, with 80 × 2.20462 = 176.37, 176 lbs beneath it.
        QWidget* weight = w > 0 ? card(QStringLiteral("Weight"), toStringAsFixed(w, 1) + QStringLiteral(" kg"), toStringAsFixed(w * 2.20462, 0) + QStringLiteral(" lbs"),
                          KvColor::amber, KvIcon::material(MaterialIcons::fitnessCenter))
                   : nullptr;
        pair(height, weight);
    }
    v->addWidget(content_);
    setCollapsed(collapsed);
}

void MacOSPlayerInfoSection::setCollapsed(bool collapsed) {
    if (!content_) return;
    header_->setCollapsed(collapsed);
    content_->setVisible(!collapsed);
}

void MacOSPlayerInfoSection::paintEvent(QPaintEvent*) { paintRecordFrame(this, tokens()); }

// ---- team section ---------------------------------------------------------------------------

MacOSPlayerTeamSection::MacOSPlayerTeamSection(PlayerModel, std::optional<TeamPlayerModel> membership,
                                               std::optional<std::vector<PlayerTeamMembershipSummary>> memberships, bool collapsed,
                                               QWidget* parent)
    : KvWidget(parent) {
    // One of three bodies is built: the details of a single membership, which wins if it's given,
    // else a card for each team, else a line saying there is nothing.
    setObjectName(QStringLiteral("MacOSPlayerTeamSection"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(1, 1, 1, 1);
    v->setSpacing(0);
    header_ = new RecordCollapsibleHeader(QStringLiteral("TEAM MEMBERSHIP"), KvIcon::material(MaterialIcons::groups), collapsed, true, this);
    connect(header_, &KvButtonBase::clicked, this, &MacOSPlayerTeamSection::toggleRequested);
    v->addWidget(header_);
    content_ = new QWidget(this);
    auto* c = new QVBoxLayout(content_);
    c->setContentsMargins(14, 12, 14, 14);
    c->setSpacing(10);
    c->addWidget(recordDivider(content_));
    // Adds the text to lines_ and to the screen together, so that the two can't drift apart.
    auto row = [&](const QString& label, const QString& value, bool muted) {
        const QString text = label + QStringLiteral(": ") + value;
        lines_ << text;
        auto* l = recordLabel(text, KvTheme::sansStyle({.fontSize = 13}), muted ? KvColor::inkMuted : KvColor::ink, content_);
        c->addWidget(l);
    };
    if (membership) {
        // Without a team on the membership the row is left out; a team without a name is shown as
        // unknown.
        if (membership->team)
            row(QStringLiteral("TEAM"), membership->team->name ? membership->team->name->toUpper() : QStringLiteral("UNKNOWN TEAM"), false);
        if (recordPresent(membership->jersey_number)) row(QStringLiteral("JERSEY"), QStringLiteral("#") + *membership->jersey_number, false);
        else row(QStringLiteral("JERSEY"), QStringLiteral("NOT SET"), true);
        auto* roleRow = new QHBoxLayout;
        roleRow->setSpacing(8);
        roleRow->addWidget(recordLabel(QStringLiteral("ROLE:"), KvTheme::sansStyle({.fontSize = 13}), KvColor::ink, content_));
        // A membership without a role is treated as a plain player, so the label and the badge
        // always have a role to show.
        const std::optional<QString> role = membership->role.value_or(QStringLiteral("player"));
        // The screen splits this into a label and a badge, so the full line is put together here
        // by hand.
        lines_ << QStringLiteral("ROLE: ") + PlayerRecordText::roleLabel(role).toUpper();
        roleRow->addWidget(recordRoleBadge(role, PlayerRecordText::isLeadershipRole(role), content_));
        roleRow->addStretch(1);
        c->addLayout(roleRow);
        if (membership->joined_at) {
            row(QStringLiteral("JOINED"), formatDate(*membership->joined_at, DateForm::shortForm), false);
        }
        c->addWidget(recordDivider(content_));
        lines_ << QStringLiteral("NOTES");
        c->addWidget(recordLabel(QStringLiteral("NOTES"), recordMono(10, 800), KvColor::inkMuted, content_));
        const bool notes = recordPresent(membership->notes);
        lines_ << (notes ? *membership->notes : QStringLiteral("No notes"));
        // Made directly and not with recordLabel(), which would turn on the ellipsis; notes can be
        // long.
        auto* n = new KvLabel(notes ? *membership->notes : QStringLiteral("No notes"), KvTheme::sansStyle({.fontSize = 13}),
                              notes ? KvColor::ink : KvColor::inkMuted, content_);
        n->setReadableOn(KvColor::surface);
        c->addWidget(n);
    } else if (memberships && !memberships->empty()) {
        if (memberships->size() > 1) {
            const QString heading = QStringLiteral("MEMBER OF %1 TEAMS").arg(memberships->size());
            lines_ << heading;
            c->addWidget(recordLabel(heading, recordMono(10, 800, 1.3), KvColor::inkMuted, content_));
        }
        for (const PlayerTeamMembershipSummary& m : *memberships) {
            lines_ << m.teamName.toUpper();
            // Copied for the click, which comes after the constructor has ended and its list of
            // memberships is gone; a reference to m would dangle.
            const QString teamId = m.teamId;
            auto* card = new RecordMembershipCard(m, content_);
            connect(card, &KvButtonBase::clicked, this, [this, teamId] { emit teamOpened(teamId); });
            cards_ << card;
            c->addWidget(card);
        }
    } else {
        lines_ << QStringLiteral("NO TEAM MEMBERSHIP DATA AVAILABLE");
        c->addWidget(recordLabel(QStringLiteral("NO TEAM MEMBERSHIP DATA AVAILABLE"), KvTheme::sansStyle({.fontSize = 13}),
                                 KvColor::inkMuted, content_));
    }
    v->addWidget(content_);
    setCollapsed(collapsed);
}

void MacOSPlayerTeamSection::setCollapsed(bool collapsed) {
    header_->setCollapsed(collapsed);
    content_->setVisible(!collapsed);
}

void MacOSPlayerTeamSection::paintEvent(QPaintEvent*) { paintRecordFrame(this, tokens()); }

} // namespace kv
