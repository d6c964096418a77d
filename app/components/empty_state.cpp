/*
 * Builds the placeholder block shown in place of missing or doubtful data, and paints its box. The
 * constructor does the main work: it stores the message and options, derives the accent from the
 * tone, then lays out either a compact row or a centred column. The static factories fill in
 * texts, icon and tone and hand over to that constructor. Painting later reads the same stored
 * options, so the box matches the layout chosen at construction.
 */
#include "app/components/empty_state.h"

#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

// The framed icon of the full form.
class EmptyStateIconFrame : public KvWidget {
public:
    // Keeps the accent role, not a resolved colour, so a repaint looks it up in the tokens of that
    // moment. Margins of 12 px around a 28 px icon give a frame of about 52 px, and the fixed size
    // policy stops the layout from stretching it.
    EmptyStateIconFrame(KvIcon icon, KvColor accent, QWidget* parent) : KvWidget(parent), accent_(accent) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(12, 12, 12, 12);
        l->addWidget(new KvIconView(icon, 28, accent, this));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        KvPaint::box(p, rect(), 8, Qt::transparent, withOpacity(tokens().color(accent_), 0.5));
    }

private:
    KvColor accent_;
};

} // namespace

KvColor EmptyState::accentOf(EmptyStateTone tone) {
    switch (tone) {
    case EmptyStateTone::warning: return KvColor::amber;
    case EmptyStateTone::info: return KvColor::blue;
    case EmptyStateTone::neutral: break;
    }
    // Reached by neutral, and by a value outside the enum, so a colour comes back whatever is
    // passed.
    return KvColor::inkMuted;
}

KvIcon EmptyState::icon() const { return options_.icon.value_or(KvIcon::material(MaterialIcons::infoOutline)); }

QString EmptyState::semanticText() const {
    // An explicit label replaces title and message altogether. Without one, the title "No pace
    // data" and the message "Try later." join to "No pace data. Try later."
    if (options_.semanticLabel) return *options_.semanticLabel;
    if (options_.title) return *options_.title + QStringLiteral(". ") + message_;
    return message_;
}

EmptyState::EmptyState(const QString& message, Options options, QWidget* parent)
    : KvWidget(parent), message_(message), options_(std::move(options)) {
    // From here on the code must read options_, because the options parameter has been moved from.
    setAccessibleName(semanticText());
    const KvColor accent = accentOf(options_.tone);
    const KvTextTheme& text = KvTheme::of(this).textTheme;
    messageLabel_ = KvLabel::wrapping(message_, text.bodySmall, KvColor::inkMuted, this);
    if (options_.compact) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(0);
        row->addWidget(new KvIconView(icon(), 18, accent, this), 0, Qt::AlignTop);
        row->addSpacing(8);
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        if (options_.title) {
            // The compact title stays on one line, is cut with an ellipsis and carries the accent;
            // the full form wraps its title in ink instead.
            title_ = new KvLabel(*options_.title, text.labelMedium.copyWith({.fontWeight = 700}), accent, this);
            title_->setReadableOn(KvColor::background);
            title_->setEllipsis(true);
            column->addWidget(title_);
        }
        column->addWidget(messageLabel_);
        row->addLayout(column, 1);
        if (options_.action) {
            row->addSpacing(8);
            // Reparenting makes this widget the owner, so the action is deleted with it.
            options_.action->setParent(this);
            row->addWidget(options_.action, 0, Qt::AlignVCenter);
        }
        // iconFrame_ stays null in the compact form, as title_ does in either form when no title
        // is given.
        return;
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(0);
    iconFrame_ = new EmptyStateIconFrame(icon(), accent, this);
    column->addWidget(iconFrame_, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    if (options_.title) {
        title_ = KvLabel::wrapping(*options_.title, text.titleSmall.copyWith({.fontWeight = 700}), KvColor::ink, this);
        title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(title_);
        column->addSpacing(4);
    }
    messageLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(messageLabel_);
    if (options_.action) {
        column->addSpacing(12);
        options_.action->setParent(this);
        column->addWidget(options_.action, 0, Qt::AlignHCenter);
    }
}

// The metric name goes into the title as passed: "pace" gives "No pace data".
EmptyState* EmptyState::noData(const QString& metric, QWidget* parent) {
    return new EmptyState(QStringLiteral("Nothing has been recorded for this metric yet."),
                          {.icon = KvIcon::material(MaterialIcons::inbox), .title = QStringLiteral("No ") + metric + QStringLiteral(" data"),
                           .tone = EmptyStateTone::neutral, .compact = true},
                          parent);
}

EmptyState* EmptyState::gyroNotRecorded(bool compact, QWidget* parent) {
    return new EmptyState(QStringLiteral("This session was recorded before gyroscope data was retained. Change-of-direction, "
                                         "lateral-movement and IMA metrics need the gyro signal \u2014 new sessions will populate them."),
                          {.icon = KvIcon::material(MaterialIcons::sensorsOff), .title = QStringLiteral("Gyroscope not recorded"),
                           .tone = EmptyStateTone::warning, .compact = compact,
                           .semanticLabel = QStringLiteral("Gyroscope not recorded for this session.")},
                          parent);
}

// The quality is shown without decimals, so 42 reads "GPS quality low (42%)". The semantic label
// stands in for both texts in the accessible name, so the figure is not part of it.
EmptyState* EmptyState::indoorGpsQuality(double quality, QWidget* parent) {
    return new EmptyState(QStringLiteral("GPS is unreliable indoors \u2014 speed and distance metrics may be inaccurate for this "
                                         "session. Prefer IMU-derived metrics (PlayerLoad, jumps, change of direction)."),
                          {.icon = KvIcon::material(MaterialIcons::wifiWeak),
                           .title = QStringLiteral("GPS quality low (") + toStringAsFixed(quality, 0) + QStringLiteral("%)"),
                           .tone = EmptyStateTone::warning, .compact = true,
                           .semanticLabel = QStringLiteral("GPS quality is low for this session \u2014 likely an indoor venue.")},
                          parent);
}

// The tone colours the whole box in the compact form; in the full form the box is neutral and the
// tone shows in the icon and its frame.
void EmptyState::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    if (options_.compact) {
        const QColor a = t.color(accentOf(options_.tone));
        KvPaint::box(p, rect(), 8, withOpacity(a, 0.06), withOpacity(a, 0.45));
    } else {
        KvPaint::box(p, rect(), 8, withOpacity(t.raised, 0.25), t.lineStrong);
    }
}

} // namespace kv
