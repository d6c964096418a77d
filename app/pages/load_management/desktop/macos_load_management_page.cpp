/*
 * Lays out the desktop load page: a toolbar, a team sidebar, a scrolling column of load panels, a
 * risk summary and a status bar. The chosen team, day range and risk level are the shared state;
 * each setter stores its value first and then redraws what depends on it. Everything meets in
 * applyFilters, which reads the loads, the recovery and the chosen team's members, works out the
 * players to keep and hands that set to the panels and the risk summary. Provider listeners lead
 * into the same methods, so new data and a user's choice take one path.
 */
#include "app/pages/load_management/desktop/macos_load_management_page.h"
#include "app/components/kv_desktop.h"

#include "app/components/kv_back_link.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_tile_button.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/components/return_to_play/rtp_parts.h"
#include "app/config/route_paths.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_navigator.h"
#include "app/pages/load_management/load_progression_chart.h"
#include "app/pages/load_management/player_load_cards.h"
#include "app/pages/load_management/recovery_timeline.h"
#include "app/pages/load_management/squad_panel_parts.h"
#include "app/pages/load_management/layout_reset.h"
#include "app/pages/load_management/load_risk_terms.h"
#include "app/providers/load_management/squad_load_provider.h"
#include "app/providers/display_preferences.h"
#include "app/providers/load_management/load_management_provider.h"
#include "app/providers/players_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_look.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

// Both the size hint and the painter take the font from here, so the width is measured with the
// weight that is drawn; a selected option is bolder and so a little wider.
QFont loadToolbarFont(const KvTileButton& b) { return b.fontFor(KvTheme::sansStyle({.fontSize = 13, .fontWeight = b.isSelected() ? 600 : 500})); }

// A toolbar choice: selected, a tint of its colour with the label in it; else a muted label and a
// hover fill. Its object name ends in its value.
KvTileButton* toolbarOption(const QString& label, const QString& value, std::optional<KvColor> dot, QWidget* parent) {
    auto* o = new KvTileButton(KvTileLooks::bare(), parent);
    // setRangeDays and setRiskLevel find the option to select by this name, so the prefix must
    // stay the same in all three places.
    o->setObjectName(QStringLiteral("toolbarOption_") + value);
    o->setAccessibleName(label);
    o->setFocusPolicy(Qt::StrongFocus);
    o->setFixedHeight(30);
    o->setSizeHint([label, dot](const KvTileButton& b) {
        // The 24 is a margin of 12 on each side, and the 14 is the dot's 8 plus a gap of 6. A
        // label 40 wide asks for 64 without a dot and 78 with one.
        return QSize(QFontMetrics(loadToolbarFont(b)).horizontalAdvance(label) + 24 + (dot ? 14 : 0), 30);
    });
    o->setPainter([label, dot](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QColor tone = t.color(dot.value_or(KvColor::accent));
        QColor fill = Qt::transparent;
        if (b.isSelected()) fill = mixColor(t.surface, tone, 0.16);
        else if (b.hoverValue() > 0) fill = mixColor(t.surface, t.raised2, b.hoverValue());
        const QRectF r = QRectF(b.rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        if (fill.alpha()) p.fillPath(path, fill);
        double x = 12;
        if (dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(tone);
            p.drawEllipse(QRectF(x, b.height() / 2.0 - 4, 8, 8));
            x += 14;
        }
        // With no fill the toolbar's surface shows behind the label, so the ink's contrast is
        // worked out against that instead of against a transparent colour.
        const QColor bg = fill.alpha() ? fill : t.surface;
        p.setPen(b.isSelected() ? t.readable(tone, bg) : t.readable(t.inkMuted, bg));
        p.setFont(loadToolbarFont(b));
        p.drawText(QRectF(x, 0, b.width() - x, b.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
        if (b.keyboardFocused()) {
            p.setPen(QPen(t.accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 5, 5);
        }
    });
    return o;
}

// The refresh control: hover fill, the icon accent while hovered.
KvTileButton* toolbarButton(char32_t icon, const QString& tip, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    // showTeams also uses this function for its clear button and replaces the name afterwards.
    b->setObjectName(QStringLiteral("loadRefresh"));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setFixedSize(34, 34);
    b->setPainter([icon](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        if (b.hoverValue() > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(b.rect()).adjusted(1, 1, -1, -1), 6, 6);
            p.fillPath(path, mixColor(t.surface, t.raised2, b.hoverValue()));
        }
        paintKvIcon(p, QRectF(b.rect()), KvIcon::material(icon), 20, b.hovered() ? t.accent : t.inkMuted);
        if (b.keyboardFocused()) {
            p.setPen(QPen(t.accent, 2));
            p.drawRoundedRect(QRectF(b.rect()).adjusted(2, 2, -2, -2), 5, 5);
        }
    });
    return b;
}

// A team of the sidebar: people icon, the name (ellipsis), the player count. Its "kvText" property
// is the name and the count.
KvTileButton* loadTeamItem(const QString& label, int64_t count, bool selected, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("teamItem"));
    b->setAccessibleName(label);
    // teamItemTexts reads this property back, because the label and the count are painted and
    // exist nowhere else as widget text.
    b->setProperty("kvText", label + QLatin1Char(' ') + QString::number(count));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setFixedHeight(38);
    b->setSelected(selected);
    b->setSizeHint(QSize(200, 38));
    b->setMinimumSizeHint([](const KvTileButton&) { return QSize(80, 38); });
    b->setPainter([label, count](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const bool selected = b.isSelected();
        QColor fill = t.surface;
        if (selected) fill = mixColor(t.surface, t.accent, 0.14);
        else if (b.hoverValue() > 0) fill = mixColor(t.surface, t.raised2, b.hoverValue());
        QPainterPath path;
        path.addRoundedRect(QRectF(b.rect()).adjusted(1, 1, -1, -1), 6, 6);
        p.fillPath(path, fill);
        const QColor ink = selected ? t.readable(t.accent, fill) : t.readable(t.ink, fill);
        paintKvIcon(p, QRectF(10, 0, 18, b.height()), KvIcon::material(SquadIcons::people), 18, ink);
        const QFont f = b.fontFor(KvTheme::sansStyle({.fontSize = 13, .fontWeight = selected ? 600 : 500}));
        const QFont small = b.fontFor(KvTheme::sansStyle({.fontSize = 11}));
        const QString n = QString::number(count);
        // The count is measured before the name is placed, since the name gets what is left. In an
        // item 200 wide with a count 14 wide, the count starts at 174 and the name box runs from
        // 36 to 166, which keeps 8 between them.
        const int cw = QFontMetrics(small).horizontalAdvance(n);
        p.setFont(small);
        p.setPen(t.readable(t.inkMuted, fill));
        p.drawText(QRectF(b.width() - 12 - cw, 0, cw, b.height()), Qt::AlignVCenter | Qt::AlignRight, n);
        p.setFont(f);
        p.setPen(ink);
        const QRectF nameBox(36, 0, b.width() - 36 - cw - 20, b.height());
        p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(label, Qt::ElideRight, int(nameBox.width())));
        if (b.keyboardFocused()) {
            p.setPen(QPen(t.accent, 2));
            p.drawRoundedRect(QRectF(b.rect()).adjusted(2, 2, -2, -2), 5, 5);
        }
    });
    return b;
}

// One risk row: dot, label, count, and a track filled to count ÷ total.
class RiskBar : public KvWidget {
public:
    RiskBar(const QString& label, int64_t count, int64_t total, KvColor color, QWidget* parent)
        : KvWidget(parent), label_(label), count_(count), total_(total), color_(color) {
        setObjectName(QStringLiteral("riskBar"));
        setFixedHeight(40);
    }
    QString text() const { return label_ + QLatin1Char(' ') + QString::number(count_); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        const QColor c = t.color(color_);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(0, 7, 8, 8));
        p.setFont(fontFor(KvTheme::sansStyle({.fontSize = 13})));
        p.setPen(t.readable(t.ink, t.surface));
        // The label box ends 44 before the right edge, which leaves that space to the count drawn
        // next on the same line.
        p.drawText(QRectF(16, 0, width() - 60, 22), Qt::AlignVCenter | Qt::AlignLeft, label_);
        p.setFont(fontFor(KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700})));
        p.drawText(QRectF(0, 0, width(), 22), Qt::AlignVCenter | Qt::AlignRight, QString::number(count_));
        const QRectF track(0, 28, width(), 6);
        p.setBrush(t.lineStrong);
        p.drawRoundedRect(track, 3, 3);
        // A total of 0 would divide by zero, and a count of 0 would still draw a rounded stub, so
        // both leave the track bare. With 3 of 12 players and a width of 284 the filled part is
        // 71; the ratio is capped at 1 so it cannot run past the track.
        if (total_ >= 1 && count_ > 0) {
            p.setBrush(c);
            p.drawRoundedRect(QRectF(0, 28, width() * std::min(1.0, double(count_) / double(total_)), 6), 3, 3);
        }
    }

private:
    QString label_;
    int64_t count_, total_;
    KvColor color_;
};

// Adds the title and then the subtitle to the end of the given layout, so a caller must add the
// section's panel right after the call.
KvLabel* sectionHeader(const QString& title, const QString& subtitle, QVBoxLayout* into, QWidget* parent) {
    auto* t = new KvLabel(title, KvTheme::sansStyle({.fontSize = 16, .fontWeight = 600}), KvColor::ink, parent);
    t->setObjectName(QStringLiteral("loadSectionTitle"));
    into->addWidget(t);
    auto* s = new KvLabel(subtitle, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, parent);
    into->addWidget(s);
    return t;
}

} // namespace

MacOSLoadManagementPage::MacOSLoadManagementPage(ProviderContainer& container, std::optional<QString> teamId, QWidget* parent)
    : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("MacOSLoadManagementPage"));
    setFocusPolicy(Qt::StrongFocus);
    // A team named by the location starts selected.
    if (teamId && !teamId->isEmpty()) selectedTeam_ = teamId;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("loadToolbar"));
    toolbar_ = new QHBoxLayout(bar);
    toolbar_->setContentsMargins(20, 12, 20, 12);
    toolbar_->setSpacing(8);
    column->addWidget(bar);
    column->addWidget(new KvDivider(this));
    // Runs before the sidebar and the risk panel exist, so buildToolbar and what it calls may
    // touch only the toolbar.
    buildToolbar();

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    sidebar_ = new QWidget(this);
    sidebar_->setObjectName(QStringLiteral("loadTeamSidebar"));
    auto* sv = new QVBoxLayout(sidebar_);
    sv->setContentsMargins(12, 16, 12, 16);
    sv->setSpacing(6);
    // The list has a layout of its own inside the sidebar's, so showTeams can empty it without
    // losing the margins or the stretch that holds the items at the top.
    teamList_ = new QVBoxLayout;
    teamList_->setSpacing(4);
    sv->addLayout(teamList_);
    sv->addStretch(1);
    body->addWidget(sidebar_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loadMainScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* main = new QWidget(scroll);
    main->setObjectName(QStringLiteral("loadMainContent"));
    auto* mv = new QVBoxLayout(main);
    mv->setContentsMargins(24, 20, 24, 28);
    mv->setSpacing(8);
    sectionHeader(QStringLiteral("Load Progression"), QStringLiteral("Acute and chronic load trends over time"), mv, main);
    progression_ = new LoadProgressionChart(container_, main);
    mv->addWidget(progression_);
    mv->addSpacing(16);
    sectionHeader(QStringLiteral("Recovery Status"), QStringLiteral("Player recovery timeline and readiness"), mv, main);
    recovery_ = new RecoveryTimeline(container_, main);
    mv->addWidget(recovery_);
    mv->addSpacing(16);
    sectionHeader(QStringLiteral("Player Details"), QStringLiteral("Individual load management metrics"), mv, main);
    cards_ = new PlayerLoadCards(container_, main);
    mv->addWidget(cards_);
    mv->addStretch(1);
    scroll->setWidget(main);
    // The scroll area is the one part of the row that stretches; the sidebar and the risk panel
    // have fixed widths, so it takes all the room they leave, including theirs when they are
    // hidden.
    body->addWidget(scroll, 1);

    riskPanel_ = new QWidget(this);
    riskPanel_->setObjectName(QStringLiteral("loadRiskPanel"));
    riskPanel_->setFixedWidth(320);
    auto* rv = new QVBoxLayout(riskPanel_);
    rv->setContentsMargins(18, 18, 18, 18);
    rv->setSpacing(10);
    auto* rh = new QHBoxLayout;
    rh->setSpacing(8);
    rh->addWidget(new RtpIcon(SquadIcons::barChart, 20, KvColor::accent, riskPanel_));
    rh->addWidget(new KvLabel(QStringLiteral("Risk Summary"), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}), KvColor::ink, riskPanel_), 1);
    rv->addLayout(rh);
    // applyFilters empties this inner layout on each run; the heading above it lies outside and
    // stays.
    riskBody_ = new QVBoxLayout;
    riskBody_->setSpacing(8);
    rv->addLayout(riskBody_);
    rv->addStretch(1);
    body->addWidget(riskPanel_);
    column->addLayout(body, 1);

    column->addWidget(new KvDivider(this));
    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("loadStatusBar"));
    auto* st = new QHBoxLayout(status);
    st->setContentsMargins(20, 6, 20, 6);
    statusLeft_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, status);
    statusLeft_->setObjectName(QStringLiteral("loadStatusLeft"));
    statusRight_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, status);
    statusRight_->setObjectName(QStringLiteral("loadStatusRight"));
    st->addWidget(statusLeft_);
    st->addStretch(1);
    st->addWidget(statusRight_);
    column->addWidget(status);

    // The listeners hold a guarded pointer, which turns null when the page is destroyed, so a late
    // notification finds nothing to call and returns.
    const QPointer<MacOSLoadManagementPage> self(this);
    // The teams feed both the sidebar and the status text, whose left side is a team count or the
    // chosen team's name.
    teamsWatch_ = container_.listen(teamsProvider, [self](const auto&) {
        if (!self) return;
        self->showTeams();
        self->showStatus();
    });
    rosterWatch_ = container_.listen(browseablePlayersProvider, [self](const auto&) {
        if (self) self->showTeams();
    });
    // The look decides the shortcut named in the refresh tooltip and the breakpoints, so a change
    // of styling needs a new toolbar as well as a new layout. The user's choices survive, because
    // buildToolbar marks its options from the stored range and risk level.
    lookWatch_ = container_.listen(useMacOSStylingProvider, [self](const bool&) {
        if (!self) return;
        self->buildToolbar();
        self->layoutPanels();
    });
    // The parameter is generic because the two providers below deliver different types; the value
    // is ignored, as applyFilters reads both providers itself.
    const auto refilter = [self](const auto&) {
        if (self) self->applyFilters();
    };
    loadsWatch_ = container_.listen(squadLoadProvider, refilter);
    recoveryWatch_ = container_.listen(squadRecoveryProvider, refilter);
    // A filter picked on the cards takes the same way as a tap in the toolbar, so the toolbar
    // options, the cards and the risk summary stay in agreement.
    connect(cards_, &PlayerLoadCards::filterChosen, this, [this](LoadFilterBy f) { setRiskLevel(loadFilterValue(f)); });
    // The first fill comes once all the widgets exist, since these methods write to them without
    // null checks. watchTeam ends in applyFilters, so the panels need no call of their own here.
    showTeams();
    watchTeam();
    showStatus();
    layoutPanels();
}

MacOSLoadManagementPage::~MacOSLoadManagementPage() = default;

void MacOSLoadManagementPage::buildToolbar() {
    // The lists below hold pointers to items of this layout, so they are emptied together with it;
    // otherwise later selections and width changes would reach items that were dropped.
    dropLayoutItems(toolbar_);
    rangeOptions_.clear();
    riskOptions_.clear();
    toolbarGaps_.clear();
    const auto gap = [this](int width) {
        auto* item = new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        toolbar_->addSpacerItem(item);
        // The full width is kept beside each spacer, because setToolbarTight halves the spacer
        // itself and later needs the original to restore it.
        toolbarGaps_.emplace_back(item, width);
    };
    QWidget* bar = toolbar_->parentWidget();
    toolbar_->addWidget(KvBackLink::dashboard(bar));
    gap(12);
    auto* title = new KvLabel(QStringLiteral("Load Management"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 700}), KvColor::ink, bar);
    title->setObjectName(QStringLiteral("loadTitle"));
    toolbar_->addWidget(title);
    gap(16);
    for (int days : {7, 14, 28, 90}) {
        auto* o = toolbarOption(QString::number(days) + QLatin1Char('D'), QString::number(days), std::nullopt, bar);
        o->setSelected(days == rangeDays_);
        connect(o, &KvButtonBase::tapped, this, [this, days] { setRangeDays(days); });
        toolbar_->addWidget(o);
        rangeOptions_ << o;
    }
    // The stretch splits the bar: back link, title and ranges stay on the left, risk options and
    // refresh on the right.
    toolbar_->addStretch(1);
    for (const LoadRiskChoice& choice : loadRiskChoices()) {
        const std::optional<KvColor> dot = choice.risk ? std::optional(loadRiskTone(*choice.risk)) : std::nullopt;
        auto* o = toolbarOption(choice.label, choice.value, dot, bar);
        o->setSelected(riskLevel_ == choice.value);
        // The tap comes long after this loop has ended, so the handler keeps its own copy of the
        // value instead of a reference to the choice.
        const QString v = choice.value;
        connect(o, &KvButtonBase::tapped, this, [this, v] { setRiskLevel(v); });
        toolbar_->addWidget(o);
        riskOptions_ << o;
    }
    gap(8);
    refreshButton_ = toolbarButton(SquadIcons::refresh, KvLook::of(this).commandShortcuts ? QStringLiteral("Refresh (Cmd+R)") : QStringLiteral("Refresh (Ctrl+R)"), bar);
    connect(refreshButton_, &KvButtonBase::tapped, this, [this] { refresh(); });
    toolbar_->addWidget(refreshButton_);
    // Measuring comes last, as the widths depend on every item added above.
    measureToolbar();
}

// Switches the margins, spacing and gaps between their full and tight sizes and returns the least
// width the bar then needs. Gaps of 12, 16 and 8 become 6, 8 and 4, and go back to full from the
// stored widths, so repeated switching does not shrink them further.
int MacOSLoadManagementPage::setToolbarTight(bool tight) {
    toolbarTight_ = tight;
    toolbar_->setContentsMargins(tight ? 12 : 20, 12, tight ? 12 : 20, 12);
    toolbar_->setSpacing(tight ? 4 : 8);
    for (const auto& [item, full] : toolbarGaps_) item->changeSize(tight ? full / 2 : full, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A layout does not notice a spacer's changed size by itself; without this the width returned
    // below could be the one cached before the change.
    toolbar_->invalidate();
    return toolbar_->minimumSize().width();
}

void MacOSLoadManagementPage::measureToolbar() {
    // The bar asks only for its tight width, so a narrow window is never pushed wider by it.
    toolbar_->parentWidget()->setMinimumWidth(setToolbarTight(true));
    // The full size is measured second, which leaves the bar in that state with toolbarTight_
    // false; fitToolbar then tightens it only if the page is too narrow.
    toolbarFullWidth_ = setToolbarTight(false);
    fitToolbar();
}

void MacOSLoadManagementPage::fitToolbar() {
    // A bar needing 900 turns tight on a page 860 wide and stays full at exactly 900. The stored
    // full width is compared, not the current one, so the result does not flip back once the bar
    // has become tight.
    const bool tight = toolbarFullWidth_ > width();
    if (tight != toolbarTight_) setToolbarTight(tight);
}

QStringList MacOSLoadManagementPage::riskOptionTexts() const {
    QStringList out;
    for (KvButtonBase* o : riskOptions_) out << o->accessibleName();
    return out;
}

QString MacOSLoadManagementPage::refreshTooltip() const { return refreshButton_ ? refreshButton_->toolTip() : QString(); }

// Rebuilds the whole sidebar list from the teams' state and the selection. It must also run after
// a change of selection, because the items' selected look and the clear button are settled only
// while they are made.
void MacOSLoadManagementPage::showTeams() {
    dropLayoutItems(teamList_);
    teamItems_.clear();
    auto* head = new QHBoxLayout;
    auto* caption = new KvLabel(QStringLiteral("TEAMS"), KvTheme::sansStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 1}), KvColor::inkMuted,
                                sidebar_);
    head->addWidget(caption, 1);
    // The clear button is added before the early returns below, so a chosen team can still be
    // dropped while the teams load, fail or are empty.
    if (selectedTeam_) {
        auto* clear = toolbarButton(SquadIcons::closeCircle, QStringLiteral("Clear team"), sidebar_);
        clear->setObjectName(QStringLiteral("clearTeam"));
        connect(clear, &KvButtonBase::tapped, this, [this] { selectTeam(std::nullopt); });
        head->addWidget(clear);
    }
    auto* headBox = new QWidget(sidebar_);
    // setLayout makes the caption and the clear button children of headBox, so the heading is a
    // single widget in teamList_ and its parts go with it.
    headBox->setLayout(head);
    head->setContentsMargins(4, 0, 0, 4);
    teamList_->addWidget(headBox);
    const auto state = container_.read(teamsProvider);
    // The indicator shows only when there is nothing to list; a reload that still holds the
    // earlier teams keeps them on screen.
    if (state.isLoading() && !state.hasValue()) {
        teamList_->addWidget(new AdaptiveLoadingIndicator({}, {}, sidebar_), 0, Qt::AlignHCenter);
        return;
    }
    // An error comes before any held value, so the message replaces the teams. On this return and
    // the others teamItems_ stays empty.
    if (state.hasError()) {
        teamList_->addWidget(new KvLabel(QStringLiteral("Error loading teams"), KvTheme::sansStyle({.fontSize = 13}), KvColor::red, sidebar_));
        return;
    }
    const auto* teams = state.valueOrNull();
    if (!teams || teams->empty()) {
        teamList_->addWidget(new KvLabel(QStringLiteral("No teams"), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, sidebar_));
        return;
    }
    // Every player of the coach once, as the players pages count them.
    const auto* roster = container_.read(browseablePlayersProvider).valueOrNull();
    const int64_t all = roster ? squadPlayerCount(*roster) : 0;
    auto* allItem = loadTeamItem(QStringLiteral("All Teams"), all, !selectedTeam_, sidebar_);
    connect(allItem, &KvButtonBase::tapped, this, [this] { selectTeam(std::nullopt); });
    teamList_->addWidget(allItem);
    teamItems_ << allItem;
    for (const TeamModel& t : *teams) {
        // A team without a name reads "Unnamed Team" and one without a count shows 0. No team is
        // marked while selectedTeam_ is empty; "All Teams" is marked then.
        auto* item = loadTeamItem(t.name.value_or(QStringLiteral("Unnamed Team")), t.playerCount.value_or(0),
                                  selectedTeam_ && t.id == selectedTeam_, sidebar_);
        const std::optional<QString> id = t.id;
        connect(item, &KvButtonBase::tapped, this, [this, id] { selectTeam(id); });
        teamList_->addWidget(item);
        teamItems_ << item;
    }
}

QStringList MacOSLoadManagementPage::teamItemTexts() const {
    QStringList out;
    for (KvButtonBase* b : teamItems_) out << b->property("kvText").toString();
    return out;
}

// Index 0 is "All Teams" and the teams follow from 1 in the provider's order. An index outside the
// list gives null, as does any index while no teams are listed.
KvButtonBase* MacOSLoadManagementPage::teamItem(int index) const { return index >= 0 && index < teamItems_.size() ? teamItems_[index] : nullptr; }

// Moves the members subscription to the chosen team and filters again. It must follow each change
// of selectedTeam_: the old subscription is closed first, so changes in the former team no longer
// cause a refilter, and with no team none is opened.
void MacOSLoadManagementPage::watchTeam() {
    membersWatch_.close();
    if (selectedTeam_) {
        const QPointer<MacOSLoadManagementPage> self(this);
        membersWatch_ = container_.listen(loadTeamMembersProvider(*selectedTeam_), [self](const auto&) {
            if (self) self->applyFilters();
        });
    }
    applyFilters();
}

void MacOSLoadManagementPage::applyFilters() {
    const auto loads = container_.read(squadLoadProvider);
    const auto recovery = container_.read(squadRecoveryProvider);
    // Stays empty when no team is chosen, which is different from members that are still loading:
    // an empty one holds nothing back, a loading one keeps the page waiting.
    std::optional<AsyncValue<std::vector<QString>>> members;
    if (selectedTeam_) members = container_.read(loadTeamMembersProvider(*selectedTeam_));
    const bool failed = loads.hasError() || recovery.hasError() || (members && members->hasError());
    const bool ready = loads.valueOrNull() && recovery.valueOrNull() && (!members || members->valueOrNull());
    // Without a value the players are not known yet, because something failed or is still loading;
    // an empty set means the filters left nobody. The panels receive this same distinction.
    std::optional<QSet<QString>> kept;
    if (ready && !failed) {
        std::optional<std::vector<QString>> teamIds;
        // The members can be read without a check here, because ready is true only when a chosen
        // team's members have a value.
        if (members) teamIds = *members->valueOrNull();
        kept = loadPlayersKept(*loads.valueOrNull(), *recovery.valueOrNull(), {selectedTeam_, rangeDays_, riskLevel_}, teamIds);
    }
    // The panels are updated ahead of the early returns below, so they also learn of a failure or
    // a wait, and of a range or filter chosen meanwhile.
    progression_->setRangeDays(rangeDays_);
    progression_->setShownPlayers(kept);
    recovery_->setShownPlayers(kept);
    cards_->setFilter(loadFilterByValue(riskLevel_));
    cards_->setShownPlayers(kept);

    dropLayoutItems(riskBody_);
    riskTexts_.clear();
    if (failed) {
        riskBody_->addWidget(new KvLabel(QStringLiteral("Error loading data"), KvTheme::sansStyle({.fontSize = 13}), KvColor::red, riskPanel_));
        return;
    }
    // Failure has already returned, so a missing set can only mean that some data is still on its
    // way.
    if (!kept) {
        riskBody_->addWidget(new AdaptiveLoadingIndicator({}, {}, riskPanel_), 0, Qt::AlignHCenter);
        return;
    }
    const int64_t total = kept->size();
    auto* stat = new QHBoxLayout;
    stat->addWidget(new KvLabel(QStringLiteral("Total Players"), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, riskPanel_), 1);
    auto* totalLabel = new KvLabel(QString::number(total), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 700}), KvColor::accent, riskPanel_);
    totalLabel->setObjectName(QStringLiteral("riskTotal"));
    stat->addWidget(totalLabel);
    auto* statBox = new QWidget(riskPanel_);
    statBox->setLayout(stat);
    stat->setContentsMargins(0, 0, 0, 0);
    riskBody_->addWidget(statBox);
    riskBody_->addWidget(new KvDivider(riskPanel_));
    riskBody_->addWidget(
        new KvLabel(QStringLiteral("RISK DISTRIBUTION"), KvTheme::sansStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 1}), KvColor::inkMuted, riskPanel_));
    riskTexts_ << QStringLiteral("Total Players ") + QString::number(total);
    for (LoadRisk risk : kLoadRiskOrder) {
        int64_t count = 0;
        // Each comparison adds 0 or 1. A load row whose player has no id cannot be matched to the
        // kept set and is left out of every bar.
        for (const PlayerLoadData& d : *loads.valueOrNull()) count += d.player.id && kept->contains(*d.player.id) && loadRiskOf(d.riskRating) == risk;
        auto* bar = new RiskBar(loadRiskLabel(risk), count, total, loadRiskTone(risk), riskPanel_);
        riskBody_->addWidget(bar);
        riskTexts_ << bar->text();
    }
}

QStringList MacOSLoadManagementPage::riskSummaryTexts() const { return riskTexts_; }

// With no team chosen the left text counts the teams: "1 team", "3 teams", or "0 teams" before
// they arrive. For a chosen team it is the name; "Selected team" stands in when the list is absent
// or empty or the name is blank, and "Unknown" when the list lacks the id.
void MacOSLoadManagementPage::showStatus() {
    const auto state = container_.read(teamsProvider);
    const auto* teams = state.valueOrNull();
    QString left;
    if (!selectedTeam_) {
        const int n = teams ? int(teams->size()) : 0;
        left = QString::number(n) + QStringLiteral(" team") + (n == 1 ? QString() : QStringLiteral("s"));
    } else if (!teams || teams->empty()) {
        left = QStringLiteral("Selected team");
    } else {
        left = QStringLiteral("Unknown");
        for (const TeamModel& t : *teams)
            if (t.id == selectedTeam_) left = t.name && !t.name->isEmpty() ? *t.name : QStringLiteral("Selected team");
    }
    statusLeft_->setText(left);
    statusRight_->setText(QStringLiteral("Last ") + QString::number(rangeDays_) + QStringLiteral(" days"));
}

QString MacOSLoadManagementPage::statusLeftText() const { return statusLeft_->text(); }
QString MacOSLoadManagementPage::statusRightText() const { return statusRight_->text(); }

void MacOSLoadManagementPage::selectTeam(std::optional<QString> teamId) {
    // The selection is stored first, since the three calls below all read it; an empty value means
    // all teams.
    selectedTeam_ = std::move(teamId);
    showTeams();
    watchTeam();
    showStatus();
}

void MacOSLoadManagementPage::setRiskLevel(const QString& level) {
    riskLevel_ = level;
    // The cast holds because buildToolbar fills the list only with what toolbarOption returns. A
    // level that matches no option leaves them all unselected.
    for (KvButtonBase* o : riskOptions_) static_cast<KvTileButton*>(o)->setSelected(o->objectName() == QStringLiteral("toolbarOption_") + level);
    applyFilters();
}

void MacOSLoadManagementPage::setRangeDays(int days) {
    rangeDays_ = days;
    for (KvButtonBase* o : rangeOptions_) static_cast<KvTileButton*>(o)->setSelected(o->objectName() == QStringLiteral("toolbarOption_") + QString::number(days));
    // The status names the range, so choosing 28 makes it read "Last 28 days".
    showStatus();
    applyFilters();
}

void MacOSLoadManagementPage::refresh() {
    ++refreshes_;
    // Nothing is redrawn here; reloaded data comes back through the listeners set up in the
    // constructor.
    reloadLoadManagement(&container_, selectedTeam_);
}

// Asks whether the panel was hidden itself, not whether it is on screen, so the answer also holds
// before the page is shown.
bool MacOSLoadManagementPage::sidebarShown() const { return !sidebar_->isHidden(); }
bool MacOSLoadManagementPage::riskPanelShown() const { return !riskPanel_->isHidden(); }

void MacOSLoadManagementPage::layoutPanels() {
    const KvLook::Breakpoints& at = KvLook::of(this).breakpoints;
    // The breakpoints are of the window, not of the page inside the shell.
    const int w = window() ? window()->width() : width();
    // The sidebar's width follows the page, while whether it shows follows the window.
    const int side = sidebarWidthFor(width());
    sidebar_->setFixedWidth(side);
    sidebar_->setVisible(w >= at.medium);
    // The risk panel only while the panels keep room for a two-column card grid.
    const int rest = width() - (sidebar_->isHidden() ? 0 : side) - riskPanel_->width();
    riskPanel_->setVisible(w >= at.context && rest >= 480);
    fitToolbar();
}

int MacOSLoadManagementPage::sidebarWidthFor(int pageWidth) const {
    // A fifth of the page within the limits: 800 gives 160, raised to 180. The look's maximum must
    // not be below 180, since std::clamp needs its bounds in order.
    return std::clamp(pageWidth / 5, 180, KvLook::of(this).sidebarMaxWidth);
}

void MacOSLoadManagementPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_R && (e->modifiers() == Qt::MetaModifier || (!KvLook::of(this).commandShortcuts && e->modifiers() == Qt::ControlModifier))) {
        refresh();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (KvNavigator* n = desktopOf(container_)->navigator(this)) {
            // The page may have nothing beneath it to go back to, for instance as the first page
            // opened; Escape then leads to the home page.
            if (n->canPop()) n->pop();
            else n->go(paths::home());
        }
        e->accept();
        return;
    }
    // Other keys go on to the base class, so its own handling of them is kept.
    KvWidget::keyPressEvent(e);
}

void MacOSLoadManagementPage::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutPanels();
}

void MacOSLoadManagementPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // Key events go to the focused widget, so the page takes the focus when shown; the shortcuts
    // then work before anything is clicked.
    setFocus();
}

// The sidebar and the risk panel are plain widgets, so the page paints their surfaces and edge
// lines beneath them. Both are its direct children, which is why their geometry can be used here
// as it stands.
void MacOSLoadManagementPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.background);
    if (!sidebar_->isHidden()) {
        p.fillRect(sidebar_->geometry(), t.surface);
        // right() is the last column inside the rectangle, so the line lies on the sidebar's own
        // edge and not on the scroll area beside it.
        p.fillRect(QRect(sidebar_->geometry().right(), sidebar_->y(), 1, sidebar_->height()), t.line);
    }
    if (!riskPanel_->isHidden()) {
        p.fillRect(riskPanel_->geometry(), t.surface);
        p.fillRect(QRect(riskPanel_->x(), riskPanel_->y(), 1, riskPanel_->height()), t.line);
    }
}

} // namespace kv
