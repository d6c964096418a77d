#include "app/pages/sessions/desktop/components/player_list_item.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/models/player_model.h"
#include "app/models/pod_model.h"
#include "app/utils/session_position.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr char32_t kRowIconSync = 0xe627, kRowIconSwapHoriz = 0xe8d4, kRowIconHandball = 0xea33, kRowIconStarBorder = 0xe83a,
                   kRowIconSwapVert = 0xe8d5, kRowIconBlock = 0xe14b, kRowIconCleaning = 0xf0ff, kRowIconPersonRemove = 0xef66,
                   kRowIconMoreVert = 0xe5d4;

const QString kRowDash = QStringLiteral("—");

constexpr int kRowAvatarSize = 36, kRowCellGap = 10, kRowTextComfort = 150;

QString rowTwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

TextStyle rowCellLabelStyle() { return KvTheme::monoStyle({.fontSize = 9, .fontWeight = 600, .letterSpacing = 0.6}); }
TextStyle rowCellValueStyle() {
    return KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

// A pill of a tone: fill at the given opacity, border at 55 %, a dot and the text in the tone.
class PlayerRowPill : public KvWidget {
public:
    PlayerRowPill(QString text, KvColor tone, double fillOpacity, QWidget* parent)
        : KvWidget(parent), text_(std::move(text)), tone_(tone), fillOpacity_(fillOpacity) {
        setObjectName(QStringLiteral("pill:") + text_);
        setAccessibleName(text_);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return text_; }
    KvColor tone() const { return tone_; }
    QSize sizeHint() const override {
        const double w = KvText::measure(style(), text_, KvText::kUnbounded, {.textScale = textScale()}).width();
        return QSize(int(std::ceil(8 + 6 + 6 + w + 9)), 20);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const QColor tone = t.color(tone_);
        KvPaint::box(p, rect(), height() / 2.0, withOpacity(tone, fillOpacity_), withOpacity(tone, 0.55));
        // The text is drawn over the tinted fill laid on a panel or on the page.
        const QColor ink = t.readable(t.readable(tone, mixColor(t.surface, tone, fillOpacity_), 4.9),
                                      mixColor(t.background, tone, fillOpacity_), 4.9);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(11, height() / 2.0), 3, 3);
        KvText::draw(p, QRectF(20, 0, width() - 26, height()), style().copyWith({.color = ink}), text_,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
    }

private:
    static TextStyle style() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.4}); }
    QString text_;
    KvColor tone_;
    double fillOpacity_;
};

// The initials square; while the player's segments are applied a veil and a spinner cover it.
class PlayerRowAvatar : public KvWidget {
public:
    PlayerRowAvatar(const QString& initials, bool applying, QWidget* parent)
        : KvWidget(parent), initials_(initials), applying_(applying) {
        setFixedSize(36, 36);
        setObjectName(QStringLiteral("playerAvatar"));
        if (applying_) {
            auto* spinner = new KvSpinner(16, 2, this);
            spinner->setObjectName(QStringLiteral("avatarSpinner"));
            spinner->setGeometry(10, 10, 16, 16);
        }
    }
    QString initials() const { return initials_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvTokens& t = tokens();
        const QColor border = applying_ ? KvTheme::of(this).colorScheme.primary : t.lineStrong;
        KvPaint::box(p, rect(), 4, t.raised2, border, applying_ ? 1.5 : 1);
        const TextStyle style = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700, .color = t.readable(t.ink, t.raised2)});
        if (!applying_) {
            KvText::draw(p, rect(), style, initials_, {.alignment = Qt::AlignCenter, .textScale = textScale()});
            return;
        }
        p.fillRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), withOpacity(t.background, 0.7));
    }

private:
    QString initials_;
    bool applying_;
};

// A thin bar: the fraction when it is above 0, else a running segment.
class PlayerRowProgressBar : public KvWidget {
public:
    PlayerRowProgressBar(double fraction, QWidget* parent) : KvWidget(parent), fraction_(fraction) {
        setFixedHeight(3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (fraction_ <= 0) {
            auto* run = new QVariantAnimation(this);
            run->setStartValue(0.0);
            run->setEndValue(1.0);
            run->setDuration(1200);
            run->setLoopCount(-1);
            connect(run, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                phase_ = v.toDouble();
                update();
            });
            run->start();
        }
    }
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        p.fillRect(rect(), t.lineStrong);
        if (fraction_ > 0) {
            p.fillRect(QRectF(0, 0, width() * std::min(1.0, fraction_), height()), t.accent);
            return;
        }
        const double w = width() * 0.3;
        p.fillRect(QRectF(-w + (width() + w) * phase_, 0, w, height()), t.accent);
    }

private:
    double fraction_;
    double phase_ = 0;
};

// One compact metric: its label over the value and its unit; "—" when there is no value. A
// figure is never cut: the cell is 70 wide (the pod's 90), or as wide as its value needs.
class PlayerMetricCell : public QWidget {
public:
    PlayerMetricCell(const QString& label, std::optional<QString> value, std::optional<QString> unit, bool monospace, QWidget* parent)
        : QWidget(parent), monospace_(monospace) {
        setObjectName(QStringLiteral("metric:") + label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(new KvLabel(label, rowCellLabelStyle(), KvColor::inkSubtle, this));
        auto* h = new QHBoxLayout();
        h->setSpacing(3);
        const bool present = value && !value->isEmpty() && *value != kRowDash;
        const TextStyle valueStyle = monospace ? KvTheme::monoStyle({.fontSize = 11, .fontWeight = 600}) : rowCellValueStyle();
        value_ = new KvLabel(present ? *value : kRowDash, valueStyle, present ? KvColor::ink : KvColor::inkSubtle, this);
        value_->setObjectName(QStringLiteral("value"));
        h->addWidget(value_, 0, Qt::AlignBottom);
        if (present && unit) {
            auto* u = new KvLabel(*unit, KvTheme::monoStyle({.fontSize = 10}), KvColor::inkMuted, this);
            u->setObjectName(QStringLiteral("unit"));
            h->addWidget(u, 0, Qt::AlignBottom);
        }
        h->addStretch(1);
        v->addLayout(h);
    }

    QSize sizeHint() const override {
        return QSize(std::max(monospace_ ? 90 : 70, layout()->minimumSize().width()), QWidget::sizeHint().height());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    bool monospace_;
    KvLabel* value_;
};

// The session intensity as a coloured pill, or "—".
class PlayerIntensityCell : public QWidget {
public:
    PlayerIntensityCell(const std::optional<QString>& intensity, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("metric:INTENSITY"));
        setFixedWidth(76);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(new KvLabel(QStringLiteral("INTENSITY"), rowCellLabelStyle(), KvColor::inkSubtle, this));
        const std::optional<QString> band = PlayerListItemText::intensity(intensity);
        if (!band) {
            auto* dash = new KvLabel(kRowDash, rowCellValueStyle(), KvColor::inkSubtle, this);
            dash->setObjectName(QStringLiteral("value"));
            v->addWidget(dash);
            return;
        }
        const KvColor tone = *band == QStringLiteral("RED") ? KvColor::red : *band == QStringLiteral("AMBER") ? KvColor::amber : KvColor::green;
        v->addWidget(new PlayerRowPill(*band, tone, 0.12, this), 0, Qt::AlignLeft);
    }
};

bool rowHasText(const std::optional<QString>& s) { return s && !s->isEmpty(); }

} // namespace

// ---- texts ----------------------------------------------------------------------------------

namespace PlayerListItemText {

QString initials(const QString& displayName) {
    const QStringList parts = displayName.split(QLatin1Char(' '));
    QString out;
    for (int i = 0; i < std::min<int>(2, parts.size()); ++i)
        if (!parts[i].isEmpty()) out += parts[i].at(0);
    return out.toUpper();
}

namespace {

// "10:00 – 11:35 (1H 35M)" of a window.
QString rowWindowText(const DateTime& start, const DateTime& end) {
    const int64_t minutes = end.difference(start).inMinutes();
    const QString length = minutes < 60 ? QString::number(minutes) + QStringLiteral("M")
                                        : QString::number(minutes / 60) + QStringLiteral("H ") + QString::number(minutes % 60) + QStringLiteral("M");
    const auto clock = [](const DateTime& d) {
        const DateTime local = d.toLocal();
        return rowTwoDigits(local.hour()) + QLatin1Char(':') + rowTwoDigits(local.minute());
    };
    return clock(start) + QStringLiteral(" – ") + clock(end) + QStringLiteral(" (") + length + QStringLiteral(")");
}

// The first and last recorded point of a row computed from a recording.
std::optional<std::pair<DateTime, DateTime>> rowRecordedWindow(const SessionDataModel& row) {
    if (!row.detailed_metrics || !row.detailed_metrics->is_object()) return std::nullopt;
    const auto when = [&](const char* key) -> std::optional<DateTime> {
        const Json& v = row.detailed_metrics->value(key, Json());
        return v.is_string() ? DateTime::tryParse(std::string_view(v.get_ref<const std::string&>())) : std::nullopt;
    };
    const std::optional<DateTime> start = when("start_time"), end = when("end_time");
    if (!start || !end || end->difference(*start).inMilliseconds() < 1000) return std::nullopt;
    return std::pair{*start, *end};
}

} // namespace

std::optional<QString> timeRange(const SessionModel& session, const SessionDataModel* row, const QString& playerId) {
    if (row) {
        if (const auto recorded = rowRecordedWindow(*row)) return rowWindowText(recorded->first, recorded->second);
    }
    if (!session.start_time || !session.end_time) return std::nullopt;
    const int64_t durationMs = session.end_time->difference(*session.start_time).inMilliseconds();
    if (durationMs < 1000) return std::nullopt;
    // The segments of this player and those of the whole session; another player's segments
    // say nothing about this player's window.
    double lowStart = 0, highEnd = 100;
    bool narrowed = false;
    for (const SegmentModel& s : session.session_segments.value_or(std::vector<SegmentModel>{})) {
        if (s.player_id && !s.player_id->isEmpty() && *s.player_id != playerId) continue;
        if (!narrowed) lowStart = 100, highEnd = 0, narrowed = true;
        lowStart = std::min(lowStart, s.start.value_or(0));
        highEnd = std::max(highEnd, s.end.value_or(100));
    }
    const auto at = [&](double percent) {
        return session.start_time->add(Duration::fromMilliseconds(int64_t(std::llround(durationMs * percent / 100.0))));
    };
    return rowWindowText(at(lowStart), at(highEnd));
}

std::optional<QString> distance(std::optional<double> metres, DistanceUnit unit) {
    if (!metres || !(*metres > 0)) return std::nullopt;
    return toStringAsFixed(*metres * factor(unit), unit == DistanceUnit::kilometers ? 2 : 0);
}

std::optional<QString> speed(std::optional<double> metresPerSecond, SpeedUnit unit) {
    if (!metresPerSecond || !(*metresPerSecond > 0)) return std::nullopt;
    return toStringAsFixed(*metresPerSecond * factor(unit), 1);
}

std::optional<QString> sprints(std::optional<int64_t> count) {
    if (!count || *count < 1) return std::nullopt;
    return QString::number(*count);
}

std::optional<QString> load(std::optional<double> playerLoad) {
    if (!playerLoad || !(*playerLoad > 0)) return std::nullopt;
    const double v = *playerLoad;
    if (v < 1000) return QString::number(std::llround(v));
    const double k = v / 1000;
    return toStringAsFixed(k, v < 10000 ? 1 : 0) + QStringLiteral("K");
}

std::optional<QString> intensity(const std::optional<QString>& sessionIntensity) {
    if (!sessionIntensity) return std::nullopt;
    const QString v = sessionIntensity->toUpper().trimmed();
    if (v == QStringLiteral("RED") || v == QStringLiteral("HIGH")) return QStringLiteral("RED");
    if (v == QStringLiteral("AMBER") || v == QStringLiteral("MEDIUM")) return QStringLiteral("AMBER");
    if (v == QStringLiteral("GREEN") || v == QStringLiteral("LOW")) return QStringLiteral("GREEN");
    return std::nullopt;
}

} // namespace PlayerListItemText

// ---- row ------------------------------------------------------------------------------------

PlayerListItem::PlayerListItem(PlayerListItemInput input, QWidget* parent) : KvWidget(parent), input_(std::move(input)) {
    setObjectName(QStringLiteral("playerRow:") + input_.player.displayName);
    setAccessibleName(input_.player.displayName);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    trackHover(100);
    background_ = new KvColorAnim(this, 100);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 10, 12, 10);
    root->setSpacing(8);
    auto* row = new QHBoxLayout();
    top_ = row;
    row->setSpacing(12);
    root->addLayout(row);
    // Narrow rows put the metric cells on a line of their own under the name.
    below_ = new QHBoxLayout();
    below_->setContentsMargins(kRowAvatarSize + 12, 0, 0, 0);
    root->addLayout(below_);
    row->addWidget(buildAvatar(), 0, Qt::AlignVCenter);
    textColumn_ = buildTextColumn();
    row->addWidget(textColumn_, 1);
    row->addWidget(buildStatusOrMetrics(), 0, Qt::AlignVCenter | Qt::AlignRight);
    actions_ = new KvIconButton(KvIcon::material(kRowIconMoreVert), QStringLiteral("Actions"), 18, KvColor::inkMuted, this);
    actions_->setObjectName(QStringLiteral("quickActions"));
    actions_->setFocusPolicy(Qt::NoFocus);
    connect(actions_, &KvButtonBase::tapped, this, [this] {
        showContextMenu(actions_->mapToGlobal(QPoint(0, actions_->height())));
    });
    // The button keeps its place so the cells do not move when it appears.
    QSizePolicy keep = actions_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    actions_->setSizePolicy(keep);
    actions_->setVisible(false);
    row->addWidget(actions_, 0, Qt::AlignVCenter);
    updateCursorForAction();
}

PlayerListItem::PrimaryAction PlayerListItem::primaryAction() const {
    if (input_.isSyncing) return PrimaryAction::none;
    if (input_.player.hasData() || input_.isSynced) return PrimaryAction::tap;
    if (input_.syncProgress && input_.syncProgress->stage == SyncStage::complete) return PrimaryAction::tap;
    if (input_.player.podAssignment) return PrimaryAction::tap;
    return PrimaryAction::sync;
}

std::optional<QString> PlayerListItem::effectivePosition() const {
    return effectiveSessionPosition(input_.player.sessionData ? input_.player.sessionData->position : std::nullopt, input_.player.position,
                                    input_.player.sessionPosition);
}

bool PlayerListItem::showsSyncProgress() const {
    const auto& p = input_.syncProgress;
    return input_.isSyncing && p && p->stage != SyncStage::complete && p->stage != SyncStage::error;
}

std::optional<PlayerListItem::Badge> PlayerListItem::badge() const {
    if (showsSyncProgress()) return std::nullopt;
    const auto& p = input_.syncProgress;
    const MergedPlayer& pl = input_.player;
    if (p && p->stage == SyncStage::error) return Badge{QStringLiteral("SYNC FAILED"), KvColor::red};
    if (p && p->stage == SyncStage::complete && !pl.hasData()) return Badge{QStringLiteral("LOADING..."), KvColor::green};
    if (input_.segmentApplyState && input_.segmentApplyState->status == SegmentApplyStatus::processing)
        return Badge{QStringLiteral("APPLYING..."), KvColor::amber};
    if (input_.segmentApplyState && input_.segmentApplyState->status == SegmentApplyStatus::error)
        return Badge{QStringLiteral("APPLY FAILED"), KvColor::red};
    if (pl.hasData()) return std::nullopt;
    if (!pl.podAssignment) return Badge{QStringLiteral("NO POD"), KvColor::amber};
    const auto& pod = pl.podAssignment->pod;
    return Badge{pod && rowHasText(pod->name) ? pod->name->toUpper() : QStringLiteral("ASSIGNED"), KvColor::blue};
}

bool PlayerListItem::showsMetrics() const { return !showsSyncProgress() && !badge(); }

QList<PlayerMenuEntry> PlayerListItem::menuEntries() const {
    const std::optional<bool> starter = input_.player.isStarter;
    QList<PlayerMenuEntry> out;
    out << PlayerMenuEntry{.key = QStringLiteral("resync"), .label = QStringLiteral("Resync"), .icon = KvIcon::material(kRowIconSync)};
    out << PlayerMenuEntry{.key = QStringLiteral("reassign"), .label = QStringLiteral("Reassign Pod"), .icon = KvIcon::material(kRowIconSwapHoriz)};
    out << PlayerMenuEntry{.key = QStringLiteral("set_position"), .label = QStringLiteral("Set Position"), .icon = KvIcon::material(kRowIconHandball)};
    if (starter != true)
        out << PlayerMenuEntry{.key = QStringLiteral("set_starter"), .label = QStringLiteral("Mark as Starter"),
                               .icon = KvIcon::material(kRowIconStarBorder)};
    if (starter != false)
        out << PlayerMenuEntry{.key = QStringLiteral("set_sub"), .label = QStringLiteral("Mark as Sub"), .icon = KvIcon::material(kRowIconSwapVert)};
    if (starter)
        out << PlayerMenuEntry{.key = QStringLiteral("clear_lineup"), .label = QStringLiteral("Clear Lineup"),
                               .icon = KvIcon::material(kRowIconBlock), .iconTone = KvColor::inkMuted};
    if (input_.player.hasData())
        out << PlayerMenuEntry{.key = QStringLiteral("clear_data"), .label = QStringLiteral("Clear Data"),
                               .icon = KvIcon::material(kRowIconCleaning), .tone = KvColor::red};
    out << PlayerMenuEntry{.divider = true};
    out << PlayerMenuEntry{.key = QStringLiteral("remove"), .label = QStringLiteral("Remove Player"),
                           .icon = KvIcon::material(kRowIconPersonRemove), .tone = KvColor::red};
    return out;
}

PlayerListMenu* PlayerListItem::showContextMenu(QPoint globalPos) {
    if (menu_) menu_->close();
    menu_ = PlayerListMenu::open(this, menuEntries(), globalPos);
    connect(menu_, &PlayerListMenu::chosen, this, &PlayerListItem::handleMenuAction);
    return menu_;
}

void PlayerListItem::handleMenuAction(const QString& key) {
    if (key == QStringLiteral("resync")) emit syncRequested();
    else if (key == QStringLiteral("reassign")) emit reassignPodRequested();
    else if (key == QStringLiteral("set_position")) emit setPositionRequested();
    else if (key == QStringLiteral("set_starter")) emit setLineupRequested(true);
    else if (key == QStringLiteral("set_sub")) emit setLineupRequested(false);
    else if (key == QStringLiteral("clear_lineup")) emit setLineupRequested(std::nullopt);
    else if (key == QStringLiteral("clear_data")) {
        if (input_.canClearData) emit clearDataRequested();
    } else if (key == QStringLiteral("remove")) emit removeRequested();
}

void PlayerListItem::activate() {
    switch (primaryAction()) {
    case PrimaryAction::tap: emit tapped(); break;
    case PrimaryAction::sync: emit syncRequested(); break;
    case PrimaryAction::none: break;
    }
}

void PlayerListItem::updateCursorForAction() {
    if (primaryAction() == PrimaryAction::none) setCursor(Qt::ArrowCursor);
    else setCursor(Qt::PointingHandCursor);
}

QWidget* PlayerListItem::buildAvatar() {
    const bool applying = input_.segmentApplyState && input_.segmentApplyState->status == SegmentApplyStatus::processing;
    return new PlayerRowAvatar(PlayerListItemText::initials(input_.player.displayName), applying, this);
}

QWidget* PlayerListItem::buildTextColumn() {
    auto* column = new QWidget(this);
    column->setMinimumWidth(96);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* name = new KvLabel(input_.player.displayName, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), KvColor::ink, column);
    name->setObjectName(QStringLiteral("playerName"));
    name->setEllipsis(true);
    name->setMinimumWidth(40);
    v->addWidget(name);
    if (const std::optional<QString> position = effectivePosition(); rowHasText(position)) {
        auto* p = new KvLabel(position->toUpper(), KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600}), KvColor::inkMuted, column);
        p->setObjectName(QStringLiteral("playerPosition"));
        p->setEllipsis(true);
        p->setMinimumWidth(20);
        v->addWidget(p);
    }
    if (input_.player.hasData()) {
        if (const std::optional<QString> range =
                PlayerListItemText::timeRange(input_.session, &*input_.player.sessionData, input_.player.playerId)) {
            auto* h = new QHBoxLayout();
            h->setSpacing(4);
            h->addWidget(new KvIconView(KvIcon::material(MaterialIcons::schedule), 11, KvColor::inkMuted, column));
            auto* text = new KvLabel(*range, KvTheme::monoStyle({.fontSize = 10}), KvColor::inkMuted, column);
            text->setObjectName(QStringLiteral("timeRange"));
            h->addWidget(text);
            h->addStretch(1);
            v->addLayout(h);
        }
    }
    return column;
}

QWidget* PlayerListItem::buildStatusBadge(const Badge& badge) { return new PlayerRowPill(badge.text, badge.tone, 0.10, this); }

QWidget* PlayerListItem::buildSyncProgress(const SyncProgress& progress) {
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("syncProgress"));
    block->setFixedWidth(140);
    auto* v = new QVBoxLayout(block);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto* stage = new KvLabel(progress.stageLabel().toUpper(), KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700}), KvColor::accent, block);
    stage->setObjectName(QStringLiteral("syncStage"));
    stage->setEllipsis(true);
    stage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stage->setReadableOn(KvColor::background);
    v->addWidget(stage);
    v->addWidget(new PlayerRowProgressBar(progress.progress, block));
    return block;
}

QWidget* PlayerListItem::buildMetrics() {
    auto* cells = new QWidget(this);
    cells->setObjectName(QStringLiteral("metricCells"));
    auto* h = new KvFlowLayout(cells, kRowCellGap, 8);
    h->setStartAligned(true);
    h->setContentsMargins(0, 0, 0, 0);
    const SessionDataModel& d = *input_.player.sessionData;
    const QString distanceUnit = label(input_.distanceUnit);
    h->addWidget(new PlayerMetricCell(QStringLiteral("DIST"), PlayerListItemText::distance(d.total_distance_m, input_.distanceUnit), distanceUnit, false, cells));
    h->addWidget(new PlayerMetricCell(QStringLiteral("TOP"), PlayerListItemText::speed(d.max_speed_ms, input_.speedUnit), label(input_.speedUnit), false, cells));
    h->addWidget(new PlayerMetricCell(QStringLiteral("HSR"), PlayerListItemText::distance(d.hsr_distance_m, input_.distanceUnit), distanceUnit, false, cells));
    h->addWidget(new PlayerMetricCell(QStringLiteral("SPRINTS"), PlayerListItemText::sprints(d.sprint_efforts), std::nullopt, false, cells));
    // The player load, as the headline tile names it (the load score ranks the leaderboards).
    h->addWidget(new PlayerMetricCell(QStringLiteral("PLAYER LOAD"), PlayerListItemText::load(d.player_load), QStringLiteral("pts"), false, cells));
    h->addWidget(new PlayerIntensityCell(d.session_intensity, cells));
    std::optional<QString> pod;
    if (d.pod && rowHasText(d.pod->name)) pod = d.pod->name->toUpper();
    else if (rowHasText(d.pod_label)) pod = d.pod_label->toUpper();
    h->addWidget(new PlayerMetricCell(QStringLiteral("POD"), pod, std::nullopt, true, cells));
    // One line of cells, each at its own width.
    metricsLineWidth_ = 0;
    for (int i = 0; i < h->count(); ++i) metricsLineWidth_ += h->itemAt(i)->sizeHint().width() + (i ? kRowCellGap : 0);
    cells->setMinimumWidth(metricsLineWidth_);
    metrics_ = cells;
    return cells;
}

int PlayerListItem::textColumnWidthNeeded() const {
    // The name may shorten, the time window may not.
    return std::max({kRowTextComfort, textColumn_->minimumSize().width(), textColumn_->minimumSizeHint().width()});
}

int PlayerListItem::wideWidthNeeded() const {
    const QMargins m = layout()->contentsMargins();
    return m.left() + m.right() + kRowAvatarSize + 12 + textColumnWidthNeeded() + 12 + metricsLineWidth_ + 12 + actions_->sizeHint().width();
}

void PlayerListItem::fitMetrics() {
    if (!metrics_) return;
    const bool narrow = width() < wideWidthNeeded();
    if (narrow == narrow_) return;
    narrow_ = narrow;
    if (narrow) {
        top_->removeWidget(metrics_);
        metrics_->setMinimumWidth(0);
        below_->addWidget(metrics_, 1);
    } else {
        below_->removeWidget(metrics_);
        metrics_->setMinimumWidth(metricsLineWidth_);
        top_->insertWidget(2, metrics_, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
    updateGeometry();
}

QSize PlayerListItem::minimumSizeHint() const {
    QSize s = KvWidget::minimumSizeHint();
    if (!metrics_ || narrow_) return s;
    // Too narrow for one line, the row takes two: it does not need the width of one.
    const QMargins m = layout()->contentsMargins();
    int widest = 0;
    for (QWidget* cell : metrics_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) widest = std::max(widest, cell->sizeHint().width());
    s.setWidth(m.left() + m.right() + std::max(kRowAvatarSize + 12 + textColumnWidthNeeded() + 12 + actions_->sizeHint().width(),
                                               kRowAvatarSize + 12 + widest));
    return s;
}

void PlayerListItem::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    fitMetrics();
}

QWidget* PlayerListItem::buildStatusOrMetrics() {
    if (showsSyncProgress()) return buildSyncProgress(*input_.syncProgress);
    if (const std::optional<Badge> b = badge()) return buildStatusBadge(*b);
    return buildMetrics();
}

void PlayerListItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    const QColor tint = t.isDark() ? withOpacity(QColor(Qt::white), 0.03) : withOpacity(QColor(Qt::black), 0.02);
    const QColor bg = background_->value(hovered() ? tint : withOpacity(tint, 0));
    if (bg.alpha() > 0) p.fillRect(rect(), bg);
    if (showsFocusRing()) KvPaint::focusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 4, t.accent);
}

void PlayerListItem::hoverChanged() {
    actions_->setVisible(hovered());
    update();
}

void PlayerListItem::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pressed_ = true;
    KvWidget::mousePressEvent(e);
}

void PlayerListItem::mouseReleaseEvent(QMouseEvent* e) {
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    if (click) activate();
}

void PlayerListItem::contextMenuEvent(QContextMenuEvent* e) {
    showContextMenu(e->globalPos());
    e->accept();
}

void PlayerListItem::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: activate(); return;
    case Qt::Key_Menu: showContextMenu(mapToGlobal(QPoint(width() - 220, height()))); return;
    case Qt::Key_F10:
        if (e->modifiers() & Qt::ShiftModifier) {
            showContextMenu(mapToGlobal(QPoint(width() - 220, height())));
            return;
        }
        break;
    default: break;
    }
    KvWidget::keyPressEvent(e);
}

void PlayerListItem::focusInEvent(QFocusEvent* e) {
    // A window or popup handing the focus back keeps the ring as it was.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason || e->reason() == Qt::ShortcutFocusReason;
    update();
    KvWidget::focusInEvent(e);
}

void PlayerListItem::focusOutEvent(QFocusEvent* e) {
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) keyboardFocus_ = false;
    update();
    KvWidget::focusOutEvent(e);
}

void PlayerListItem::takeFocus(bool ring) {
    setFocus(Qt::OtherFocusReason);
    keyboardFocus_ = ring;
    update();
}

} // namespace kv
