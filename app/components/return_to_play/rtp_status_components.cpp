/*
 * Turns a return-to-play progression or one history entry into widgets made of labels, icon tiles
 * and painted shapes. The constructors do nearly all the work: they read the model once, build the
 * child layout and keep just the few values that painting or accessors need later. A widget
 * therefore goes on showing the progression it was built from, and a changed plan needs a new
 * widget. Painting code looks up its colours from the theme tokens at the moment it draws. Button
 * taps leave through the callbacks given to the stage card, which changes no plan data itself.
 */
#include "app/components/return_to_play/rtp_status_components.h"

#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/clock.h"
#include "platform/base/date_format.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

// 24 hours × 3,600 seconds × 1,000,000 microseconds. The value does not fit in 32 bits, so the day
// arithmetic has to stay in int64_t.
constexpr int64_t kRtpMicrosPerDay = 86'400'000'000;

// The bar and the seven-segment timeline under it.
class RtpProgressBars : public KvWidget {
public:
    // The height of 26 is the 8-pixel bar, a 12-pixel gap and the 6-pixel timeline. paintBody
    // draws at y 0 and y 20 to match, so change both together.
    RtpProgressBars(RTPStage stage, double percent, QWidget* parent) : KvWidget(parent), stage_(stage), percent_(percent) {
        setFixedHeight(8 + 12 + 6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        const QColor fill = t.color(rtpProgressColor(percent_));
        const double w = width();
        KvPaint::box(p, QRectF(0, 0, w, 8), 4, t.lineStrong);
        // Clamping keeps the fill inside its track for a percent below 0 or above 100. At a width
        // of 300, 45 percent fills 135 pixels.
        const double filled = w * std::clamp(percent_ / 100.0, 0.0, 1.0);
        // A small share is widened to 8 pixels, twice the corner radius, so that its rounded ends
        // still fit: 1 percent of 300 is 3 pixels but is drawn as 8. Zero draws no fill at all.
        if (filled > 0) KvPaint::box(p, QRectF(0, 0, std::max(filled, 8.0), 8), 4, fill);
        constexpr int kSegments = 7;
        constexpr double kGap = 4;
        // The six gaps come off the width before it is shared out. At 304 pixels a segment is (304
        // - 24) / 7 = 40, and the last one starts at 264 and ends exactly at the right edge.
        const double segment = (w - kGap * (kSegments - 1)) / kSegments;
        // The stage's numeric value is used as a segment index, and the current stage counts as
        // filled: value 2 fills segments 0, 1 and 2. Reordering the enum would change the
        // timeline.
        for (int i = 0; i < kSegments; ++i)
            KvPaint::box(p, QRectF(i * (segment + kGap), 20, segment, 6), 3, i <= int(stage_) ? fill : t.lineStrong);
    }

private:
    RTPStage stage_;
    double percent_;
};

// Wrapping has to be chosen when the label is made, because the two kinds are created in different
// ways. Short captions leave it off; longer guideline texts and the history period turn it on.
KvLabel* rtpLabel(const QString& text, double size, int weight, KvColor color, QWidget* parent, bool wrap = false) {
    auto* l = wrap ? KvLabel::wrapping(text, KvTheme::sans(size, weight, {}, 1.35), color, parent)
                   : new KvLabel(text, KvTheme::sans(size, weight, {}, 1.3), color, parent);
    return l;
}

// A small tinted tile holding the stage icon.
class RtpIconTile : public KvWidget {
public:
    RtpIconTile(char32_t icon, KvColor tone, double size, QWidget* parent) : KvWidget(parent), icon_(icon), tone_(tone), size_(size) {
        setFixedSize(int(size), int(size));
    }

protected:
    // This replaces paintEvent itself instead of paintBody, so it has to open its own painter and
    // switch on antialiasing.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = tokens().color(tone_);
        // The icon colour below is checked against this mixed fill, not against the plain surface,
        // because the fill is what lies directly behind the icon.
        const QColor fill = mixColor(tokens().surface, c, 0.15);
        KvPaint::box(p, QRectF(rect()), 10, fill);
        paintKvIcon(p, QRectF(rect()), KvIcon::material(icon_), size_ * 0.55, tokens().readable(c, fill, 3.2));
    }

private:
    char32_t icon_;
    KvColor tone_;
    double size_;
};

} // namespace

// ---- RTPProgressIndicator

RTPProgressIndicator::RTPProgressIndicator(const ReturnToPlayProgression& progression, QWidget* parent)
    : KvWidget(parent), stage_(progression.currentStage), percent_(progression.progressPercent) {
    setObjectName(QStringLiteral("rtpProgressIndicator"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->addWidget(rtpLabel(QStringLiteral("Recovery Progress"), 14, 600, KvColor::ink, this));
    row->addStretch(1);
    auto* percent = rtpLabel(progressText(), 16, 700, KvColor::accent, this);
    percent->setObjectName(QStringLiteral("rtpProgressPercent"));
    row->addWidget(percent);
    // Must be set before themeChanged() runs, since that method uses the pointer without a null
    // check.
    percentLabel_ = percent;
    // Called by hand to give the percentage its first colour.
    themeChanged();
    v->addLayout(row);
    v->addWidget(new RtpProgressBars(stage_, percent_, this));
}

// The label gets a computed colour, not a theme role, so the colour has to be worked out again
// whenever the tokens change.
void RTPProgressIndicator::themeChanged() {
    // Readable whether the indicator sits on a card or on the page.
    const KvTokens& t = tokens();
    // The inner call adjusts the accent for the card surface, and the outer one then adjusts that
    // result for the page background.
    percentLabel_->setFixedColor(t.readable(t.readable(t.accent, t.surface), t.background));
}

// Rounds to the nearest whole number, halves away from zero, so 74.5 reads "75%". The number is
// not clamped as the bar is: 104 reads "104%" beside a full bar.
QString RTPProgressIndicator::progressText() const { return QString::number(std::llround(percent_)) + QLatin1Char('%'); }

// ---- RTPStageCard

RTPStageCard::RTPStageCard(const ReturnToPlayProgression& progression, std::function<void()> onProgress,
                           std::function<void()> onRegress, QWidget* parent)
    : KvWidget(parent), stage_(progression.currentStage) {
    setObjectName(QStringLiteral("rtpStageCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const KvColor tone = stageColor();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(14);

    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    header->addWidget(new RtpIconTile(rtpStageIcon(stage_), tone, 48, this));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* caption = rtpLabel(QStringLiteral("Current Stage"), 12, 500, KvColor::inkMuted, this);
    caption->setReadableOn(KvColor::surface);
    titles->addWidget(caption);
    auto* name = rtpLabel(rtpGuideline(stage_, "name"), 20, 700, KvColor::ink, this);
    name->setObjectName(QStringLiteral("rtpStageName"));
    titles->addWidget(name);
    header->addLayout(titles, 1);
    v->addLayout(header);

    auto* description = rtpLabel(rtpGuideline(stage_, "description"), 14, 400, KvColor::ink, this, true);
    v->addWidget(description);

    // Adds one icon, label and value row to the card. It captures by reference, which holds
    // because it is called only inside this constructor; id becomes the value label's object name.
    const auto detail = [&](char32_t icon, const QString& label, const QString& value, const char* id) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        row->addWidget(new RtpIcon(icon, 16, KvColor::inkMuted, this));
        auto* l = rtpLabel(label + QStringLiteral(": "), 13, 400, KvColor::inkMuted, this);
        l->setReadableOn(KvColor::surface);
        row->addWidget(l);
        auto* value_ = rtpLabel(value, 13, 600, KvColor::ink, this);
        value_->setObjectName(QString::fromLatin1(id));
        row->addWidget(value_, 1);
        v->addLayout(row);
    };
    detail(RtpIcons::schedule, QStringLiteral("Duration"), rtpGuideline(stage_, "duration"), "rtpDuration");
    detail(RtpIcons::trackChanges, QStringLiteral("Target Load"), rtpTargetLoadText(stage_), "rtpTargetLoad");
    // The clock is read once, here, so the day count does not move on while the card stays open.
    detail(RtpIcons::calendar, QStringLiteral("Days in Stage"), daysInStageText(progression.stageStartDate, Clock::instance().now()),
           "rtpDaysInStage");

    // Gets no tone, unlike the clearance box below, and is set apart by a border instead.
    auto* criteria = new RtpTintBox(std::nullopt, KvColor::surface, this);
    criteria->setBorder(true);
    auto* cv = new QVBoxLayout(criteria);
    cv->setContentsMargins(14, 12, 14, 12);
    cv->setSpacing(6);
    auto* ch = new QHBoxLayout();
    ch->setSpacing(6);
    ch->addWidget(new RtpIcon(RtpIcons::checkCircleOutline, 16, KvColor::accent, criteria));
    ch->addWidget(rtpLabel(QStringLiteral("Progression Criteria"), 13, 700, KvColor::ink, criteria), 1);
    cv->addLayout(ch);
    cv->addWidget(rtpLabel(rtpGuideline(stage_, "criteria"), 13, 400, KvColor::ink, criteria, true));
    v->addWidget(criteria);

    // Without clearance no box is made and clearance_ stays null, so users of clearanceBox() must
    // allow for that.
    if (progression.medicalClearance) {
        auto* box = new RtpTintBox(KvColor::green, KvColor::surface, this);
        box->setObjectName(QStringLiteral("rtpClearanceGranted"));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(8);
        row->addWidget(new RtpIcon(RtpIcons::verified, 18, KvColor::green, box));
        auto* text = rtpLabel(QStringLiteral("Medical Clearance Granted"), 13, 700, KvColor::green, box);
        // Green text on a green-tinted box could blend in, so the box is asked to keep this label
        // readable.
        box->keepReadable(text, KvColor::green);
        row->addWidget(text, 1);
        clearance_ = box;
        v->addWidget(box);
    }

    // A card given no callbacks is read-only and gets no button row. With just one callback, that
    // single button takes the full width.
    if (onProgress || onRegress) {
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        if (onRegress) {
            regress_ = new RtpActionButton(QStringLiteral("Regress"), RtpIcons::arrowBack, KvColor::inkMuted, RtpActionButton::Look::outlined, this);
            regress_->setObjectName(QStringLiteral("rtpRegressButton"));
            // The callback is copied into the connection because the parameter is gone once the
            // constructor returns. The check above matters too: calling an empty std::function
            // throws.
            connect(regress_, &KvButtonBase::tapped, this, [onRegress] { onRegress(); });
            buttons->addWidget(regress_, 1);
        }
        if (onProgress) {
            progress_ = new RtpActionButton(QStringLiteral("Progress"), RtpIcons::arrowForward, KvColor::accent, RtpActionButton::Look::filled, this);
            progress_->setObjectName(QStringLiteral("rtpProgressButton"));
            // Moving forward depends on medical clearance, so the button is shown but inactive
            // until it is granted. Regress has no such condition.
            progress_->setActive(progression.medicalClearance);
            connect(progress_, &KvButtonBase::tapped, this, [onProgress] { onProgress(); });
            buttons->addWidget(progress_, 1);
        }
        v->addLayout(buttons);
    }
}

// Counts completed 24-hour periods, not calendar dates, because integer division drops the
// remainder: 12 days and 23 hours gives 12. The current time is passed in, so the result depends
// on the arguments alone.
QString RTPStageCard::daysInStageText(const DateTime& stageStart, const DateTime& now) {
    const int64_t days = (now.microsecondsSinceEpoch() - stageStart.microsecondsSinceEpoch()) / kRtpMicrosPerDay;
    return QString::number(days) + QStringLiteral(" days");
}

void RTPStageCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the border line inside the widget; on the exact edge, half of its
    // thickness would be cut off.
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, tokens().surface, tokens().line);
}

// ---- RTPStatusBadge

RTPStatusBadge::RTPStatusBadge(const ReturnToPlayProgression& progression, QWidget* parent)
    : KvWidget(parent), stage_(progression.currentStage), text_(QStringLiteral("RTP: ") + rtpGuideline(progression.currentStage, "name")) {
    setObjectName(QStringLiteral("rtpStatusBadge"));
    // The text is painted, not held in a label, so assistive tools need it as the accessible name.
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The width adds 10 left padding, a 14-pixel icon, a 6-pixel gap, the text and 10 right padding. A
// text 80.4 wide gives 120.4, rounded up to 121 so that nothing is cut. paintBody relies on the
// same numbers.
QSize RTPStatusBadge::sizeHint() const {
    const TextStyle s = KvTheme::sans(12, 600);
    const QSizeF t = KvText::measure(s, text_, KvText::kUnbounded, {.textScale = textScale()});
    return QSize(int(std::ceil(10 + 14 + 6 + t.width() + 10)), int(std::ceil(std::max(t.height(), 14.0) + 10)));
}

void RTPStatusBadge::paintBody(QPainter& p, const KvTokens& t) {
    const QColor tone = t.color(stageColor());
    const QColor fill = mixColor(t.surface, tone, 0.14);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height turns the box into a pill at whatever text scale is in force.
    KvPaint::box(p, r, r.height() / 2, fill, withOpacity(tone, 0.6));
    paintKvIcon(p, QRectF(10, (height() - 14) / 2.0, 14, 14), KvIcon::material(RtpIcons::healing), 14, t.readable(tone, fill, 3.2));
    TextStyle s = KvTheme::sans(12, 600);
    s.color = t.readable(tone, fill);
    // Style and text scale must match those in sizeHint(), or the text would no longer fit the
    // size reserved for it.
    const QSizeF size = KvText::measure(s, text_, KvText::kUnbounded, {.textScale = textScale()});
    // x 30 is the padding, icon and gap together: 10 + 14 + 6. The extra pixel of width leaves
    // room for rounding.
    KvText::draw(p, QRectF(30, (height() - size.height()) / 2, size.width() + 1, size.height()), s, text_, {.textScale = textScale()});
}

// ---- RTPStageHistoryTile

namespace {
// Diameter of the round marker. The tile's left margin and its painting both use it, which keeps
// the text clear of the marker.
constexpr int kRtpMarker = 28;

// Notes as stored, in italic, wrapping; the colour kept readable on the box behind.
class RtpItalicText : public KvWidget {
public:
    // The box is both the parent and the source of the background colour. Being the parent, it
    // outlives this widget, so the plain pointer stays valid.
    RtpItalicText(const QString& text, KvColor role, RtpTintBox* box) : KvWidget(box), text_(text), role_(role), box_(box) {
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    // The rectangle is made far taller than needed so that only the width limits the wrapping. A
    // width of zero or less is raised to 1, and 2 spare pixels are added to the measured height.
    int heightForWidth(int w) const override {
        return QFontMetrics(shownFont()).boundingRect(QRect(0, 0, std::max(1, w), 100000), Qt::TextWordWrap, text_).height() + 2;
    }
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }
    QSize minimumSizeHint() const override { return QSize(40, QFontMetrics(shownFont()).height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(shownFont());
        // The box colour is read on each paint, so the text follows a change of fill.
        p.setPen(tokens().readable(tokens().color(role_), box_->fillColor()));
        p.drawText(rect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
    }

private:
    // Measuring and painting both take the font from here, so the reserved height matches the
    // drawn text at the current text scale.
    QFont shownFont() const {
        QFont f = KvTheme::sans(12, 400).font(textScale());
        f.setItalic(true);
        return f;
    }
    QString text_;
    KvColor role_;
    RtpTintBox* box_;
};
} // namespace

RTPStageHistoryTile::RTPStageHistoryTile(const RTPStageHistory& entry, bool isLast, QWidget* parent)
    : KvWidget(parent), isLast_(isLast), successful_(entry.successful) {
    setObjectName(QStringLiteral("rtpStageHistoryTile"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    // Text starts at 28 + 14 = 42 pixels. The bottom margin of 16 separates entries and is still
    // crossed by the connecting line; the last entry has neither.
    row->setContentsMargins(kRtpMarker + 14, 0, 0, isLast ? 0 : 16);
    row->setSpacing(0);
    auto* v = new QVBoxLayout();
    v->setSpacing(3);
    auto* stage = rtpLabel(rtpStageLabel(entry.stage), 14, 600, KvColor::ink, this);
    stage->setObjectName(QStringLiteral("rtpHistoryStage"));
    v->addWidget(stage);
    auto* period = rtpLabel(periodText(entry), 12, 400, KvColor::inkMuted, this, true);
    period->setObjectName(QStringLiteral("rtpHistoryPeriod"));
    period->setReadableOn(KvColor::background);
    v->addWidget(period);
    // Notes that are missing or hold only whitespace make no box, and notes_ stays null.
    if (entry.notes && !entry.notes->trimmed().isEmpty()) {
        // A regression note gets a red tone mixed for the page background; other notes get the
        // untinted raised look.
        const bool regression = isRegressionNote(entry.notes);
        notes_ = new RtpTintBox(regression ? std::optional<KvColor>(KvColor::red) : std::nullopt,
                                regression ? KvColor::background : KvColor::raised, this);
        notes_->setObjectName(QStringLiteral("rtpHistoryNotes"));
        notes_->setRadius(8);
        auto* nv = new QVBoxLayout(notes_);
        nv->setContentsMargins(12, 8, 12, 8);
        auto* text = new RtpItalicText(*entry.notes, regression ? KvColor::red : KvColor::inkMuted, notes_);
        text->setObjectName(QStringLiteral("rtpHistoryNotesText"));
        nv->addWidget(text);
        v->addSpacing(6);
        v->addWidget(notes_);
    }
    row->addLayout(v, 1);
}

QString RTPStageHistoryTile::durationText(int64_t days) {
    if (days == 0) return QStringLiteral("Same day");
    return QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

// An entry without an end date is still running and reads "Present". The day count is taken from
// the entry, not worked out from the two dates.
QString RTPStageHistoryTile::periodText(const RTPStageHistory& entry) {
    const QString end = entry.endDate ? formatDate(*entry.endDate, DateForm::shortWithoutYear) : QStringLiteral("Present");
    return formatDate(entry.startDate, DateForm::shortWithoutYear) + QStringLiteral(" – ") + end + QStringLiteral(" · ") +
           durationText(entry.daysInStage);
}

// Recognises a regression purely by the note's first word, after trimming and with case respected:
// " Regressed after pain" matches, "regressed" does not. Code that writes such notes has to keep
// this prefix.
bool RTPStageHistoryTile::isRegressionNote(const std::optional<QString>& notes) {
    return notes && notes->trimmed().startsWith(QStringLiteral("Regressed"));
}

void RTPStageHistoryTile::paintBody(QPainter& p, const KvTokens& t) {
    const QColor tone = successful_ ? t.green : t.red;
    const double cx = kRtpMarker / 2.0;
    // The line runs from under the marker to the bottom of the tile, margin included: in a tile
    // 100 high it covers y 28 to 100, centred on x 14.
    if (!isLast_) KvPaint::box(p, QRectF(cx - 1, kRtpMarker, 2, height() - kRtpMarker), 1, t.lineStrong);
    const QColor fill = mixColor(t.background, tone, 0.18);
    p.setPen(QPen(withOpacity(tone, 0.7), 1.5));
    p.setBrush(fill);
    // The circle is inset by 1 pixel so that its 1.5-pixel outline is not clipped at the widget's
    // edge.
    p.drawEllipse(QRectF(1, 1, kRtpMarker - 2, kRtpMarker - 2));
    paintKvIcon(p, QRectF(0, 0, kRtpMarker, kRtpMarker), KvIcon::material(successful_ ? RtpIcons::check : RtpIcons::close), 16,
                t.readable(tone, fill, 3.2));
}

} // namespace kv
