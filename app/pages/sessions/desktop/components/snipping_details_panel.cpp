/*
 * Shows one segment and lets its name, start and end be edited. setSegment stores the segment and
 * fills the fields and figures; the apply methods read a field, check it and emit a signal without
 * changing the stored segment, so an accepted edit shows up when setSegment is called again. The
 * stats pointer is kept, not owned, and must stay valid until it is replaced, because unit changes
 * and edits read it later.
 */
#include "app/pages/sessions/desktop/components/snipping_panels.h"
#include "app/pages/sessions/desktop/components/snipping_panel_style.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

// Details panel -----------------------------------------------------------------------------------

namespace {

// The panel's colour of a segment: accent, green, amber and red of the theme, then fixed ones.
QColor snipPanelColor(const KvTokens& t, int index) {
    // In C++ the remainder of a negative number is negative, so 8 is added before the second
    // remainder: index -1 gives 7, the last colour, and index 9 gives 1, green.
    switch (((index % 8) + 8) % 8) {
    case 0: return t.accent;
    case 1: return t.green;
    case 2: return t.amber;
    case 3: return t.red;
    case 4: return QColor::fromRgba(0xFF9C27B0);
    case 5: return QColor::fromRgba(0xFF009688);
    case 6: return QColor::fromRgba(0xFF3F51B5);
    default: return QColor::fromRgba(0xFFE91E63);
    }
}

} // namespace

SnippingDetailsPanel::SnippingDetailsPanel(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("segmentDetails"));
    setFixedWidth(280);
    auto* outer = new QVBoxLayout(this);
    // The left pixel is kept free for the edge line drawn in paintBody.
    outer->setContentsMargins(1, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 14, 10, 14);
    header->setSpacing(10);
    header->addSpacing(14); // the colour bar is painted
    title_ = snipLabel(QString(), snipHeading(), KvColor::ink, this);
    title_->setEllipsis(true);
    header->addWidget(title_, 1);
    auto* close = new SnipButton(QString(), DesktopIcons::close(), SnipButton::Kind::plain, {}, this);
    close->setObjectName(QStringLiteral("detailsClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setRole(KvColor::inkMuted);
    header->addWidget(close);
    connect(close, &SnipButton::tapped, this, &SnippingDetailsPanel::closeRequested);
    outer->addLayout(header);
    outer->addWidget(new KvDivider(this));

    // The panel's content fits the shortest window it is shown in (768 high).
    auto* body = new QWidget(this);
    outer->addWidget(body, 1);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(16, 14, 16, 16);
    v->setSpacing(8);

    // Creates an apply button and records it in checks_, through which restyle gives it the
    // segment's colour.
    auto makeCheck = [this](QWidget* owner) {
        auto* b = new SnipButton(QString(), DesktopIcons::check(), SnipButton::Kind::outlined, {}, owner);
        b->setAccessibleName(QStringLiteral("Apply"));
        b->setFixedSize(36, 34);
        checks_ << b;
        return b;
    };
    auto makeField = [](QWidget* owner, const QString& placeholder) {
        auto* f = new QLineEdit(owner);
        f->setPlaceholderText(placeholder);
        f->setMinimumHeight(34);
        return f;
    };

    v->addWidget(snipLabel(QStringLiteral("Name"), snipBody(700, 12), KvColor::inkMuted, body));
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(8);
    name_ = makeField(body, QString());
    name_->setObjectName(QStringLiteral("segmentName"));
    nameRow->addWidget(name_, 1);
    SnipButton* nameCheck = makeCheck(body);
    nameCheck->setObjectName(QStringLiteral("applyName"));
    nameRow->addWidget(nameCheck);
    v->addLayout(nameRow);
    connect(name_, &QLineEdit::returnPressed, this, &SnippingDetailsPanel::applyName);
    connect(nameCheck, &SnipButton::tapped, this, &SnippingDetailsPanel::applyName);

    v->addSpacing(8);
    v->addWidget(snipLabel(QStringLiteral("Timestamps"), snipBody(700, 12), KvColor::inkMuted, body));
    // Builds the start and end rows alike; the branch at the end of the loop stores the pointers
    // in the matching members and connects Enter and the button to the same handler.
    for (bool isStart : {true, false}) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* label = snipLabel(isStart ? QStringLiteral("Start") : QStringLiteral("End"), snipBody(600, 12), KvColor::ink, body);
        label->setFixedWidth(40);
        row->addWidget(label);
        QLineEdit* field = makeField(body, QStringLiteral("HH:MM:SS"));
        field->setObjectName(isStart ? QStringLiteral("startTime") : QStringLiteral("endTime"));
        row->addWidget(field, 1);
        SnipButton* check = makeCheck(body);
        check->setObjectName(isStart ? QStringLiteral("applyStart") : QStringLiteral("applyEnd"));
        row->addWidget(check);
        v->addLayout(row);
        auto* error = snipLabel(QString(), snipBody(500, 11), KvColor::red, body);
        // A hidden widget takes no room in the layout, so the row grows only when there is an
        // error to show.
        error->setVisible(false);
        v->addWidget(error);
        if (isStart) {
            start_ = field;
            startErrorLabel_ = error;
            connect(field, &QLineEdit::returnPressed, this, &SnippingDetailsPanel::applyStart);
            connect(check, &SnipButton::tapped, this, &SnippingDetailsPanel::applyStart);
        } else {
            end_ = field;
            endErrorLabel_ = error;
            connect(field, &QLineEdit::returnPressed, this, &SnippingDetailsPanel::applyEnd);
            connect(check, &SnipButton::tapped, this, &SnippingDetailsPanel::applyEnd);
        }
    }
    auto* durationRow = new QHBoxLayout();
    durationRow->setSpacing(6);
    duration_ = snipLabel(QString(), snipBody(600, 12), KvColor::inkMuted, body);
    duration_->setObjectName(QStringLiteral("segmentDuration"));
    durationRow->addWidget(duration_, 1);
    v->addSpacing(4);
    v->addLayout(durationRow);
    v->addSpacing(4);
    v->addWidget(new KvDivider(body));
    // The order here must match the indexes used in fillFigures: figures_[0] is the range and
    // figures_[4] the number of points. The label also serves as the value's object name.
    for (const char* label : {"Range", "Distance", "Avg Speed", "Max Speed", "Data Points"}) {
        auto* row = new QHBoxLayout();
        row->addWidget(snipLabel(QString::fromLatin1(label), snipBody(500, 12), KvColor::inkMuted, body));
        row->addStretch(1);
        auto* value = snipLabel(QString(), snipMono(12), KvColor::ink, body);
        value->setObjectName(QString::fromLatin1(label));
        row->addWidget(value);
        figures_ << value;
        v->addLayout(row);
    }
    v->addStretch(1);
    setTabOrder(name_, nameCheck);
    restyle();
}

QString SnippingDetailsPanel::titleText() const { return title_->text(); }

QStringList SnippingDetailsPanel::figureTexts() const {
    QStringList out;
    for (KvLabel* l : figures_) out << l->text();
    return out;
}

QString SnippingDetailsPanel::durationText() const { return duration_->text(); }

// Takes in a segment and rewrites a field only if its own value changed or another segment is
// shown, so an update does not wipe text being typed elsewhere. If the end moves from 40 to 50,
// the end field is refilled and its error cleared, while half-typed text in the start field stays.
void SnippingDetailsPanel::setSegment(const SnippingSegment& segment, int index, const SnippingPointStats* stats) {
    stats_ = stats;
    segment_ = segment;
    index_ = index;
    const bool newIndex = index != shownIndex_;
    static const std::vector<GPSDataPoint> none;
    // Without stats an empty list is used; it is static, so the reference stays valid.
    const std::vector<GPSDataPoint>& pts = stats ? stats->points() : none;
    if (newIndex || !shown_ || shown_->start != segment.start) {
        start_->setText(SnippingTimes::atPosition(pts, segment.start));
        showError(true, QString());
    }
    if (newIndex || !shown_ || shown_->end != segment.end) {
        end_->setText(SnippingTimes::atPosition(pts, segment.end));
        showError(false, QString());
    }
    if (newIndex || !shown_ || shown_->title != segment.title) name_->setText(segment.title.value_or(QString()));
    // Must follow the three comparisons above; set earlier, it would make them all find no change.
    shown_ = segment;
    shownIndex_ = index;
    title_->setText(snippingSegmentName(segment, index));
    // Indexes count from zero, so index 2 shows "Segment 3" as the hint in an empty name field.
    name_->setPlaceholderText(QStringLiteral("Segment ") + QString::number(index + 1));
    fillFigures();
    // The colour depends on the index, so the style sheets are rebuilt when that changes; the
    // repaint below renews the painted colour bar.
    if (newIndex) restyle();
    update();
}

void SnippingDetailsPanel::setUnits(MetricUnits units) {
    units_ = units;
    fillFigures();
}

// Recomputes the figures from segment_, stats_ and units_, so callers must store new values first.
// Without stats the figures come from a default Window.
void SnippingDetailsPanel::fillFigures() {
    const SnippingPointStats::Window w = stats_ ? stats_->segmentWindow(segment_.start, segment_.end) : SnippingPointStats::Window{};
    // Rounded to whole percents for display: 12.4 to 57.6 reads "12% - 58%". The segment keeps its
    // exact values.
    figures_[0]->setText(QString::number(segment_.start, 'f', 0) + QStringLiteral("% - ") + QString::number(segment_.end, 'f', 0) +
                         QStringLiteral("%"));
    const MetricColumnDef& distance = metricDef(QStringLiteral("total_distance_m"));
    const MetricColumnDef& speed = metricDef(QStringLiteral("max_speed_ms"));
    figures_[1]->setText(metricText(distance, w.distance, units_, wholeMetres(distance)));
    // Average and maximum share one column definition, so both are formatted by the same rules.
    figures_[2]->setText(metricText(speed, w.averageSpeed, units_));
    figures_[3]->setText(metricText(speed, w.maxSpeed, units_));
    figures_[4]->setText(QString::number(w.count));
    duration_->setText(QStringLiteral("Duration: ") + SnippingTimes::formatDuration(w.duration));
}

// Sets or, with an empty text, clears the error of one time field. The stored text also decides
// the red border, which is why restyle follows.
void SnippingDetailsPanel::showError(bool start, const QString& text) {
    (start ? startError_ : endError_) = text;
    KvLabel* label = start ? startErrorLabel_ : endErrorLabel_;
    label->setText(text);
    label->setVisible(!text.isEmpty());
    restyle();
}

void SnippingDetailsPanel::applyStart() {
    static const std::vector<GPSDataPoint> none;
    const std::optional<double> p = SnippingTimes::timestampToPercent(stats_ ? stats_->points() : none, start_->text());
    if (!p) return showError(true, kInvalidText);
    // The start must lie more than half a percentage point before the end: with the end at 60,
    // 59.5 is refused and 59.4 accepted.
    if (*p >= segment_.end - 0.5) return showError(true, kBeforeEndText);
    showError(true, QString());
    // Sends the new start together with the stored end, not with whatever is typed in the end
    // field.
    emit rangeChanged(*p, segment_.end);
}

void SnippingDetailsPanel::applyEnd() {
    static const std::vector<GPSDataPoint> none;
    const std::optional<double> p = SnippingTimes::timestampToPercent(stats_ ? stats_->points() : none, end_->text(), true);
    if (!p) return showError(false, kInvalidText);
    // The mirror of the check in applyStart: with the start at 20, an end of 20.5 is refused and
    // 20.6 accepted.
    if (*p > segment_.start + 0.5) {
        showError(false, QString());
        emit rangeChanged(segment_.start, *p);
        return;
    }
    showError(false, kAfterStartText);
}

void SnippingDetailsPanel::applyName() {
    const QString text = name_->text();
    // An empty field is sent as no name at all, not as an empty string.
    emit nameChanged(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

void SnippingDetailsPanel::themeChanged() { restyle(); }

// Rebuilds the colours that depend on the theme, the segment index and the two error texts. It has
// to run after a change to any of them, since the style sheets hold fixed colour values.
void SnippingDetailsPanel::restyle() {
    const KvTokens& t = tokens();
    // An index below zero is treated as 0, here and in paintBody, so the fields and the painted
    // bar agree.
    const QColor c = snipPanelColor(t, std::max(index_, 0));
    const QColor fill = t.raised;
    auto css = [&](bool error, bool mono) {
        const QColor border = error ? t.red : withOpacity(c, 0.5);
        // The border is written as rgba parts because QColor::name() leaves out the alpha, and the
        // half-transparent border would turn solid.
        return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid rgba(%3,%4,%5,%6); border-radius: 6px;"
                              " padding: 4px 8px; font-size: 13px; %7 }")
            .arg(fill.name(), t.readable(t.ink, fill).name())
            .arg(border.red())
            .arg(border.green())
            .arg(border.blue())
            .arg(border.alphaF())
            .arg(mono ? QStringLiteral("font-family: 'JetBrains Mono';") : QString());
    };
    name_->setStyleSheet(css(false, false));
    start_->setStyleSheet(css(!startError_.isEmpty(), true));
    end_->setStyleSheet(css(!endError_.isEmpty(), true));
    for (QLineEdit* f : {name_, start_, end_}) {
        QPalette pal = f->palette();
        // The style sheet sets no placeholder colour, so it is given through the palette.
        pal.setColor(QPalette::PlaceholderText, t.hint(fill));
        f->setPalette(pal);
    }
    for (SnipButton* b : checks_) b->setColor(c);
}

void SnippingDetailsPanel::paintBody(QPainter& p, const KvTokens& t) {
    p.fillRect(rect(), snipPanelFill(t));
    p.fillRect(QRect(0, 0, 1, height()), t.line);
    p.setPen(Qt::NoPen);
    p.setBrush(snipPanelColor(t, std::max(index_, 0)));
    // The bar is 24 high and centred on the title's geometry, so it follows the title when the
    // header's height changes.
    const QRect titleRect = title_->geometry();
    p.drawRoundedRect(QRectF(16, titleRect.center().y() - 12, 8, 24), 3, 3);
}

} // namespace kv
