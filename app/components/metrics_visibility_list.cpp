/*
 * Shows groups of metric keys as rows with a switch each, under three bulk chips and a count. The
 * constructor builds the rows once from the groups; after that the visible set is the one thing
 * that changes. A click travels outwards as a signal and leaves the list as it was, and the new
 * state comes back through setVisibleKeys(), which updates the switches and the count in place.
 * The hash from key to switch ties the two directions together.
 */
#include "app/components/metrics_visibility_list.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/config/metric_catalog.h"
#include "app/config/metric_profiles.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_tap_widget.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

// An on/off switch whose active track is the accent; a click or Space reports toggled().
class MetricsVisibilitySwitch : public KvTapWidget {
public:
    // A click runs onToggle and leaves on_ alone, so the knob moves when setOn() brings the new
    // state. onToggle must hold a function, because the click handler calls it without a check.
    MetricsVisibilitySwitch(bool on, std::function<void()> onToggle, QWidget* parent)
        : KvTapWidget(parent), on_(on), onToggle_(std::move(onToggle)) {
        setFixedSize(44, 26); // the track and, outside it, room for the focus ring
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &KvButtonBase::clicked, this, [this] { onToggle_(); });
        setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
    }
    void setOn(bool on) {
        // The list calls this on each of its switches at every update, so an unchanged state
        // returns early and costs no repaint.
        if (on == on_) return;
        on_ = on;
        setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
        update();
    }
    bool on_;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // The 44 x 26 widget less 3 px on each side leaves a 38 x 20 track, and the focus ring is
        // drawn around that track.
        const QRectF track = QRectF(rect()).adjusted(3, 3, -3, -3);
        KvPaint::box(p, track, track.height() / 2, on_ ? t.accent : t.raised2, on_ ? t.accent : t.lineStrong);
        // The knob keeps 3 px from the track's edge: a track 20 high gives a diameter of 14. Its
        // left edge is at x = 6 when off and at 41 - 3 - 14 = 24 when on.
        const double d = track.height() - 6;
        const QRectF knob(on_ ? track.right() - 3 - d : track.left() + 3, track.top() + 3, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(on_ ? t.onAccent() : t.inkMuted);
        p.drawEllipse(knob);
        if (hasFocus()) KvPaint::focusRing(p, track, track.height() / 2, t.accent);
    }

private:
    std::function<void()> onToggle_;
};

// The 1 px rule under a group label, in the line token.
class MetricsVisibilityRule : public KvWidget {
public:
    explicit MetricsVisibilityRule(QWidget* parent) : KvWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().line);
    }
};

} // namespace

// Both collections are taken by value and moved into the members, so the list works on its own
// copies and later changes to the caller's set do not reach it.
MetricsVisibilityList::MetricsVisibilityList(KeyedList<QStringList> groups, QSet<QString> visible, bool compact, QWidget* parent)
    : KvWidget(parent), groups_(std::move(groups)), visible_(std::move(visible)), compact_(compact) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* chips = new QWidget(this);
    auto* flow = new KvFlowLayout(chips, 8, 8);
    flow->setStartAligned(true);
    const std::pair<const char*, void (MetricsVisibilityList::*)()> bulk[] = {
        {"SELECT ALL", &MetricsVisibilityList::selectAllRequested},
        {"DESELECT ALL", &MetricsVisibilityList::deselectAllRequested},
        {"RESET TO DEFAULT", &MetricsVisibilityList::resetRequested},
    };
    for (const auto& [label, signal] : bulk) {
        auto* chip = new KvFilterChip(QString::fromLatin1(label), std::nullopt, false, chips);
        chip->setObjectName(QStringLiteral("bulk:") + QString::fromLatin1(label));
        // This connects a signal to a signal: the tap goes out as the matching request, and no
        // switch changes until the owner answers with a new set.
        connect(chip, &KvFilterChip::tapped, this, signal);
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    column->addSpacing(10);
    count_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.56}), KvColor::accent, this);
    count_->setReadableOn(KvColor::background);
    count_->setObjectName(QStringLiteral("metricsCount"));
    column->addWidget(count_);
    column->addSpacing(18);
    body_ = new QWidget(this);
    // The layout installs itself on body_, which is how buildRows() finds it again; both must
    // exist before that call.
    new QVBoxLayout(body_);
    body_->layout()->setContentsMargins(0, 0, 0, 0);
    body_->layout()->setSpacing(0);
    column->addWidget(body_);
    buildRows();
    count_->setText(countText());
}

// The rows stay (and so does keyboard focus on a switch); only the switches and the count follow.
void MetricsVisibilityList::setVisibleKeys(QSet<QString> visible) {
    // The new set has to be stored first, since the loop and countText() both read visible_.
    visible_ = std::move(visible);
    // The cast relies on buildRows() being the one place that fills switches_, and it inserts
    // MetricsVisibilitySwitch objects.
    for (auto it = switches_.cbegin(); it != switches_.cend(); ++it)
        static_cast<MetricsVisibilitySwitch*>(it.value())->setOn(visible_.contains(it.key()));
    count_->setText(countText());
}

// Counts by walking the groups, not by the size of visible_, so visible keys outside the groups
// are left out. A key listed in two groups counts twice. Without groups the text is "0 OF 0
// METRICS VISIBLE".
QString MetricsVisibilityList::countText() const {
    int listed = 0, shown = 0;
    for (const auto& [group, keys] : groups_) {
        for (const QString& k : keys) {
            ++listed;
            if (visible_.contains(k)) ++shown;
        }
    }
    return QStringLiteral("%1 OF %2 METRICS VISIBLE").arg(shown).arg(listed);
}

QWidget* MetricsVisibilityList::switchFor(const QString& key) const { return switches_.value(key); }

// Appends to the layout and removes nothing, so it is meant to run once, from the constructor. A
// second call would add every row again below the first ones.
void MetricsVisibilityList::buildRows() {
    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    for (const auto& [group, keys] : groups_) {
        // An empty group is skipped before its heading is made, so no heading or rule stands
        // without rows.
        if (keys.isEmpty()) continue;
        auto* head = new KvLabel(group, KvTheme::sansStyle({.fontSize = 11, .fontWeight = 800, .letterSpacing = 0.792}), KvColor::inkSubtle, body_);
        head->setReadableOn(KvColor::background);
        layout->addWidget(head);
        layout->addSpacing(4);
        layout->addWidget(new MetricsVisibilityRule(body_));
        layout->addSpacing(4);
        for (const QString& key : keys) {
            auto* row = new QWidget(body_);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, compact_ ? 2 : 4, 0, compact_ ? 2 : 4);
            auto* text = new QVBoxLayout;
            text->setSpacing(0);
            auto* top = new QHBoxLayout;
            top->setSpacing(6);
            const MetricColumnPtr column = metricColumnForKey(key);
            // A key without a catalogue column is still listed, with the raw key as its label and
            // no unit.
            auto* label = new KvLabel(column ? column->label : key, KvTheme::sansStyle({.fontSize = compact_ ? 13.0 : 14.0}), KvColor::ink, row);
            label->setEllipsis(true);
            top->addWidget(label);
            if (column && !column->unit.isEmpty()) {
                auto* unit = new KvLabel(column->unit, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkSubtle, row);
                unit->setReadableOn(KvColor::background);
                top->addWidget(unit);
            }
            top->addStretch(1);
            text->addLayout(top);
            QStringList sports = sportsForMetricKey(key);
            if (!sports.isEmpty()) {
                for (auto& s : sports) s = s.toUpper();
                auto* line2 = new KvLabel(sports.join(QStringLiteral(" \u00b7 ")), KvTheme::sansStyle({.fontSize = 9, .letterSpacing = 0.288}),
                                          KvColor::inkSubtle, row);
                line2->setReadableOn(KvColor::background);
                line2->setObjectName(QStringLiteral("sports:") + key);
                text->addWidget(line2);
            }
            // Stretch 1 gives the text the spare width, which puts the fixed-size switches in one
            // column at the right edge.
            h->addLayout(text, 1);
            // The lambda keeps its own copy of key, because the loop's reference is gone by the
            // time a click comes.
            auto* sw = new MetricsVisibilitySwitch(visible_.contains(key), [this, key] { emit toggled(key); }, row);
            sw->setObjectName(QStringLiteral("switch:") + key);
            sw->setAccessibleName(column ? column->label : key);
            switches_.insert(key, sw);
            h->addWidget(sw);
            layout->addWidget(row);
        }
        layout->addSpacing(16);
    }
}

} // namespace kv
