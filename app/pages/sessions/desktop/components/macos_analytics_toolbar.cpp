#include "app/pages/sessions/desktop/components/macos_analytics_toolbar.h"

#include "app/components/kv_label.h"
#include "app/config/route_paths.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/pages/sessions/desktop/components/metric_visibility_sheet.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

namespace kv {

namespace {

TextStyle analyticsCrumbStyle(int weight) { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = weight, .letterSpacing = 1.0}); }
TextStyle analyticsSegmentStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.8}); }

// One option of a segment group.
class AnalyticsSegmentButton : public KvButtonBase {
public:
    AnalyticsSegmentButton(QString label, bool selected, QWidget* parent) : KvButtonBase(parent), label_(std::move(label)), selected_(selected) {
        setObjectName(QStringLiteral("analyticsSegment"));
        setAccessibleName(label_);
        setCursor(Qt::PointingHandCursor);
    }
    QString label() const { return label_; }
    QSize sizeHint() const override {
        const QSizeF t = KvText::measure(analyticsSegmentStyle(), label_, KvText::kUnbounded, {.textScale = textScale()});
        return QSize(int(std::ceil(t.width())) + 20, 28);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        QColor ink = t.readable(t.inkMuted, t.surface);
        if (selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
            ink = t.onAccent();
        }
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 6, selected_ ? t.ink : t.accent);
        TextStyle s = analyticsSegmentStyle();
        s.color = ink;
        KvText::draw(p, QRectF(rect()), s, label_, {.alignment = Qt::AlignCenter, .textScale = textScale()});
    }

private:
    QString label_;
    bool selected_;
};

// A crumb: its text (with a left chevron when asked), accent under the pointer.
class AnalyticsCrumb : public KvButtonBase {
public:
    AnalyticsCrumb(QString text, bool chevron, QWidget* parent) : KvButtonBase(parent), text_(std::move(text)), chevron_(chevron) {
        // The session crumb is the page's way back.
        setObjectName(chevron ? QStringLiteral("crumbSessions") : QStringLiteral("pageBack"));
        setAccessibleName(text_);
        trackHover(0);
        setSizePolicy(chevron ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(analyticsCrumbStyle(700), text_, KvText::kUnbounded, {.textScale = textScale()});
        return QSize(int(std::ceil(s.width())) + (chevron_ ? 18 : 0) + 4, 28);
    }
    QSize minimumSizeHint() const override { return chevron_ ? sizeHint() : QSize(40, 28); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        const QColor ink = hovered() ? t.readable(t.accent, t.surface) : t.readable(t.inkMuted, t.surface);
        double x = 2;
        if (chevron_) {
            paintKvIcon(p, QRectF(0, (height() - 14) / 2.0, 14, 14), DesktopIcons::chevronLeft(), 14, ink);
            x = 18;
        }
        TextStyle s = analyticsCrumbStyle(700);
        s.color = ink;
        KvText::draw(p, QRectF(x, 0, width() - x - 2, height()), s, text_,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
        if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 2, t.accent);
    }
    void hoverChanged() override { update(); }

private:
    QString text_;
    bool chevron_;
};

KvLabel* analyticsCrumbLabel(const QString& text, KvColor color) {
    auto* l = new KvLabel(text, analyticsCrumbStyle(700), color);
    l->setReadableOn(KvColor::surface);
    return l;
}

QString analyticsModeValue(AnalyticsComparisonMode m) {
    switch (m) {
    case AnalyticsComparisonMode::player: return QStringLiteral("player");
    case AnalyticsComparisonMode::vsTeam: return QStringLiteral("vsTeam");
    case AnalyticsComparisonMode::vsPb: return QStringLiteral("vsPb");
    case AnalyticsComparisonMode::vsSeason: return QStringLiteral("vsSeason");
    }
    return {};
}

} // namespace

AnalyticsSegmentGroup::AnalyticsSegmentGroup(std::vector<Option> options, QString selected, std::function<void(const QString&)> onChange,
                                             QWidget* parent)
    : KvWidget(parent), options_(std::move(options)), selected_(std::move(selected)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (const auto& [value, label] : options_) {
        auto* seg = new AnalyticsSegmentButton(label, value == selected_, this);
        const QString chosen = value;
        connect(seg, &KvButtonBase::tapped, this, [onChange, chosen] {
            if (onChange) onChange(chosen);
        });
        row->addWidget(seg);
        segments_.push_back(seg);
    }
}

QStringList AnalyticsSegmentGroup::labels() const {
    QStringList out;
    for (const auto& o : options_) out << o.second;
    return out;
}

KvButtonBase* AnalyticsSegmentGroup::segment(const QString& label) const {
    for (size_t i = 0; i < options_.size(); ++i)
        if (options_[i].second == label) return segments_[i];
    return nullptr;
}

QSize AnalyticsSegmentGroup::sizeHint() const {
    int w = 4;
    for (KvButtonBase* s : segments_) w += s->sizeHint().width();
    return QSize(w, 32);
}

void AnalyticsSegmentGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.lineStrong);
}

MacOSAnalyticsToolbar::MacOSAnalyticsToolbar(ProviderContainer& container, QString playerName, QString sessionName,
                                             QString sessionTypeLabel, SessionPageNavigation navigation, QWidget* parent)
    : KvWidget(parent), container_(container), playerName_(std::move(playerName)), sessionName_(std::move(sessionName)),
      sessionTypeLabel_(std::move(sessionTypeLabel)), navigation_(std::move(navigation)) {
    setObjectName(QStringLiteral("MacOSAnalyticsToolbar"));
    setFixedHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(20, 0, 20, 2);
    h->setSpacing(0);

    auto* crumbs = new QHBoxLayout;
    crumbs->setSpacing(8);
    sessionsCrumb_ = new AnalyticsCrumb(QStringLiteral("SESSIONS"), true, this);
    connect(sessionsCrumb_, &KvButtonBase::tapped, this, [this] { navigation_.goTo(paths::sessions()); });
    crumbs->addWidget(sessionsCrumb_);
    crumbs->addWidget(analyticsCrumbLabel(QStringLiteral("/"), KvColor::inkSubtle));
    sessionCrumb_ = new AnalyticsCrumb(sessionName_.toUpper(), false, this);
    connect(sessionCrumb_, &KvButtonBase::tapped, this, [this] { navigation_.goBack(); });
    crumbs->addWidget(sessionCrumb_);
    crumbs->addWidget(analyticsCrumbLabel(QStringLiteral("/"), KvColor::inkSubtle));
    auto* player = analyticsCrumbLabel(playerName_.toUpper(), KvColor::ink);
    player->setObjectName(QStringLiteral("crumbPlayer"));
    player->setEllipsis(true);
    player->setMinimumWidth(40);
    crumbs->addWidget(player);
    crumbs->addStretch(1);
    h->addLayout(crumbs, 1);
    h->addSpacing(12);

    density_ = new AnalyticsDensityToggle(container_, this);
    h->addWidget(density_, 0, Qt::AlignVCenter);
    h->addSpacing(12);
    chips_ = new QHBoxLayout;
    chips_->setSpacing(8);
    h->addLayout(chips_);

    watch_ = container_.listen(playerAnalyticsUIProvider, [this](const AnalyticsUIState&) { refresh(); });
    refresh();
}

MacOSAnalyticsToolbar::~MacOSAnalyticsToolbar() { watch_.close(); }

AnalyticsComparisonMode MacOSAnalyticsToolbar::comparisonModeFromState(const std::set<ComparisonType>& modes) {
    return analyticsComparisonModeOf(modes);
}

void MacOSAnalyticsToolbar::applyComparisonMode(AnalyticsComparisonMode mode) {
    PlayerAnalyticsUI& ui = container_.notifier(playerAnalyticsUIProvider);
    const bool seasonBefore = builtModes_.count(ComparisonType::seasonAverage) != 0;
    const auto set = [&ui](ComparisonType type, bool on) {
        if (on) ui.enableComparison(type);
        else ui.disableComparison(type);
    };
    set(ComparisonType::teamAverage, mode == AnalyticsComparisonMode::vsTeam);
    set(ComparisonType::personalHistory, mode == AnalyticsComparisonMode::vsPb);
    set(ComparisonType::seasonAverage, mode == AnalyticsComparisonMode::vsSeason);
    if (mode == AnalyticsComparisonMode::vsSeason && !seasonBefore)
        ui.setSeasonActivityFilter(defaultSeasonActivityFilter(sessionTypeLabel_));
}

QStringList MacOSAnalyticsToolbar::crumbTexts() const {
    return {static_cast<AnalyticsCrumb*>(sessionsCrumb_)->text(), static_cast<AnalyticsCrumb*>(sessionCrumb_)->text(),
            findChild<KvLabel*>(QStringLiteral("crumbPlayer"))->text()};
}

void MacOSAnalyticsToolbar::refresh() {
    const AnalyticsUIState state = container_.read(playerAnalyticsUIProvider);
    builtModes_ = state.comparisonModes;
    const bool focused = (comparison_ && comparison_->isAncestorOf(focusWidget())) || (season_ && season_->isAncestorOf(focusWidget()));
    const QString focusedLabel = focused && focusWidget() ? focusWidget()->accessibleName() : QString();
    for (AnalyticsSegmentGroup* g : {comparison_, season_})
        if (g) {
            g->hide();
            g->deleteLater();
        }
    season_ = nullptr;
    const AnalyticsComparisonMode mode = comparisonModeFromState(state.comparisonModes);
    comparison_ = new AnalyticsSegmentGroup({{QStringLiteral("player"), QStringLiteral("PLAYER")},
                                             {QStringLiteral("vsTeam"), QStringLiteral("VS TEAM")},
                                             {QStringLiteral("vsPb"), QStringLiteral("VS PB")},
                                             {QStringLiteral("vsSeason"), QStringLiteral("VS SEASON")}},
                                            analyticsModeValue(mode), [this](const QString& value) {
                                                for (AnalyticsComparisonMode m : {AnalyticsComparisonMode::player, AnalyticsComparisonMode::vsTeam,
                                                                                  AnalyticsComparisonMode::vsPb, AnalyticsComparisonMode::vsSeason})
                                                    if (analyticsModeValue(m) == value) applyComparisonMode(m);
                                            },
                                            this);
    comparison_->setObjectName(QStringLiteral("comparisonChips"));
    chips_->addWidget(comparison_, 0, Qt::AlignVCenter);
    if (mode == AnalyticsComparisonMode::vsSeason) {
        season_ = new AnalyticsSegmentGroup({{QStringLiteral("match"), QStringLiteral("MATCH")},
                                             {QStringLiteral("training"), QStringLiteral("TRAINING")},
                                             {QStringLiteral("all"), QStringLiteral("ALL")}},
                                            state.seasonActivityFilter, [this](const QString& value) {
                                                container_.notifier(playerAnalyticsUIProvider).setSeasonActivityFilter(value);
                                            },
                                            this);
        season_->setObjectName(QStringLiteral("seasonChips"));
        chips_->addWidget(season_, 0, Qt::AlignVCenter);
    }
    if (isVisible()) {
        comparison_->show();
        if (season_) season_->show();
    }
    if (!focusedLabel.isEmpty()) {
        for (AnalyticsSegmentGroup* g : {comparison_, season_})
            if (g)
                if (KvButtonBase* b = g->segment(focusedLabel)) b->setFocus(Qt::TabFocusReason);
    }
}

void MacOSAnalyticsToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, height() - 2, width(), 2), t.line);
}

} // namespace kv
