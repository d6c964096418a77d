/*
 * Shows a session's training drills or match periods as a foldable list of painted rows. The
 * static rules turn the session model into plain Row values, and the constructor does this once
 * and makes a row widget from each, so a changed session needs a new section. Header taps leave
 * through collapseToggled(), and the list folds only when setCollapsed() is called. A session with
 * neither drills nor periods gives an empty section of size zero, without header or list.
 */
#include "app/pages/sessions/desktop/components/macos_session_structure_section.h"

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/models/session_drill_model.h"
#include "app/pages/sessions/desktop/components/session_section_list_box.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr char32_t kStructureCheckCircle = 0xe86c, kStructurePlayCircle = 0xe038, kStructureSkipNext = 0xe044,
                   kStructureEmptyCircle = 0xe836, kStructureClock = 0xe8b5;

QColor structureAccent() { return argb(MacOSSessionStructureSection::kAccent); }

TextStyle structureTitleStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.2}); }
// Tabular figures give the digits one width, so numbers keep their place from one value to the
// next.
TextStyle structureBadgeStyle() {
    return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 800, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}
TextStyle structureNumberStyle() {
    return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 800, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}
TextStyle structureNameStyle() { return KvTheme::monoStyle({.fontSize = 12, .fontWeight = 700, .letterSpacing = 0.8}); }
TextStyle structureCaptionStyle() { return KvTheme::sansStyle({.fontSize = 12, .fontWeight = 400}); }
TextStyle structureTagStyle() { return KvTheme::monoStyle({.fontSize = 9, .fontWeight = 700, .letterSpacing = 1.0}); }
TextStyle structureDurationStyle() {
    return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.6,
                               .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

// Measures at the widget's text scale, rounds up and adds a pixel, so a text drawn into a box of
// this width is not cut: 40.2 becomes 42.
double structureTextWidth(const KvWidgetCore* w, const TextStyle& style, const QString& text) {
    return std::ceil(KvText::measure(style, text, KvText::kUnbounded, {.textScale = w->textScale()}).width()) + 1;
}

// The tone as text on a tint of itself, over the surface or the page background.
QColor structureTintText(const KvTokens& t, const QColor& tone, double fill) {
    // Adjusts the tone for the tinted surface first and then the result for the tinted background.
    // The fill must equal the opacity the box is painted with, such as 0.12 for the badge, or the
    // contrast is worked out against the wrong colour.
    return t.readable(t.readable(tone, mixColor(t.surface, tone, fill)), mixColor(t.background, tone, fill));
}

// A token as text on the surface or the page background.
QColor structureText(const KvTokens& t, const QColor& tone, double ratio = 4.5) {
    // 4.5 is the customary contrast for small text; the chevron passes 3.0, the customary one for
    // symbols.
    return t.readable(t.readable(tone, t.surface, ratio), t.background, ratio);
}

// The header: chevron, title and the count in an accent badge; a click, Enter or Space emits
// tapped() and the page folds the section. The chevron turns with the child tween "fold".
KvTileButton* structureSectionHeader(const QString& title, int count, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    // The painter below captures this pointer. As a child of the button the tween lives as long as
    // the button does, and setStructureFolded() finds it by its object name.
    auto* turn = new KvTween(b, 150);
    turn->setObjectName(QStringLiteral("fold"));
    b->setObjectName(QStringLiteral("structureHeader"));
    b->setAccessibleName(title);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString n = QString::number(count);
    // At least 22 wide, so a short count still gets a near-square badge: a text of 8 gives 22
    // rather than 20, one of 14 gives 26.
    const auto badgeWidth = [n](const KvTileButton& b) { return std::max(22.0, structureTextWidth(&b, structureBadgeStyle(), n) + 12); };
    // Adds up the painter's own positions: 26 for the chevron, the title, a gap of 10, the badge
    // and 4 to spare. A title of 120 with a badge of 22 needs 182. A changed offset in the painter
    // has to be changed here too.
    const auto hint = [title, badgeWidth](const KvTileButton& b) {
        return QSize(int(26 + structureTextWidth(&b, structureTitleStyle(), title) + 10 + badgeWidth(b) + 4), 32);
    };
    b->setSizeHint(hint);
    b->setMinimumSizeHint(hint);
    b->setPainter([title, n, turn, badgeWidth](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        p.save();
        // Moves the origin to the chevron's centre, so that it turns in place; the icon is
        // therefore drawn from -9 to 9.
        p.translate(9, b.height() / 2.0);
        // At 0 the chevron points down for an open section, at 1 it has turned a quarter to the
        // left and points right for a folded one.
        p.rotate(-90.0 * turn->value());
        paintKvIcon(p, QRectF(-9, -9, 18, 18), KvIcon::material(MaterialIcons::expandMore), 18, structureText(t, t.inkMuted, 3.0));
        p.restore();
        const KvText::Options o{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = b.textScale()};
        const double titleW = structureTextWidth(&b, structureTitleStyle(), title);
        KvText::draw(p, QRectF(26, 0, titleW, b.height()), structureTitleStyle().copyWith({.color = structureText(t, t.inkMuted)}), title, o);
        const QRectF badge(26 + titleW + 10, (b.height() - 20) / 2.0, badgeWidth(b), 20);
        KvPaint::box(p, badge, 3, withOpacity(structureAccent(), 0.12), withOpacity(structureAccent(), 0.55));
        KvText::draw(p, badge, structureBadgeStyle().copyWith({.color = structureTintText(t, structureAccent(), 0.12)}), n,
                     {.alignment = Qt::AlignCenter, .textScale = b.textScale()});
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()).adjusted(1, 1, -1, -1), 3, t.accent);
    });
    return b;
}

// Works only on a header made by structureSectionHeader(), since the tween is used without a
// check. Without animation it jumps to its end, so a section that starts folded does not turn its
// chevron on opening.
void setStructureFolded(QWidget* header, bool folded, bool animate) {
    auto* turn = header->findChild<KvTween*>(QStringLiteral("fold"));
    turn->setOn(folded);
    if (!animate) turn->finish();
}

// One drill or period: number square, name with its caption, then at the right the category
// chip, the dot, the duration and the status symbol.
class StructureSectionRow : public KvWidget {
public:
    StructureSectionRow(MacOSSessionStructureSection::Row row, QWidget* parent) : KvWidget(parent), row_(std::move(row)) {
        setObjectName(QStringLiteral("structureRow:") + QString::number(row_.position));
        setAccessibleName(row_.name);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The width keeps 80 for the name, plus the right-hand pieces and 60 for the rest: a duration
    // 40 wide without dot or chip gives 80 + 106 + 60 = 246. A caption needs a second line, hence
    // 58 high instead of 48.
    QSize sizeHint() const override { return QSize(int(minimumTextWidth() + rightWidth() + 60), hasCaption() ? 58 : 48); }
    QSize minimumSizeHint() const override { return QSize(int(minimumTextWidth() + rightWidth() + 60), hasCaption() ? 58 : 48); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        const double midY = height() / 2.0;
        p.fillRect(rect(), t.surface);

        // The number square.
        const QRectF square(14, midY - 14, 28, 28);
        KvPaint::box(p, square, 4, withOpacity(row_.numberColor, 0.15), withOpacity(row_.numberColor, 0.30));
        KvText::draw(p, square, structureNumberStyle().copyWith({.color = structureTintText(t, row_.numberColor, 0.15)}),
                     QString::number(row_.position), {.alignment = Qt::AlignCenter, .textScale = textScale()});

        // From the right: status, duration, dot, chip.
        double right = width() - 14;
        paintKvIcon(p, QRectF(right - 18, midY - 9, 18, 18), KvIcon::material(row_.status.icon), 18,
                    t.readable(row_.status.color, t.surface, 3.0));
        right -= 18 + 16;
        const double durationW = structureTextWidth(this, structureDurationStyle(), row_.duration);
        KvText::draw(p, QRectF(right - durationW, 0, durationW, height()),
                     structureDurationStyle().copyWith({.color = t.readable(t.inkMuted, t.surface)}), row_.duration,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()});
        paintKvIcon(p, QRectF(right - durationW - 18, midY - 7, 14, 14), KvIcon::material(kStructureClock), 14,
                    t.readable(t.inkMuted, t.surface, 3.0));
        right -= durationW + 18 + 14;
        // Without a dot or chip the edge stays where it is, so the name grows into the free room.
        if (row_.dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(*row_.dot);
            p.drawEllipse(QRectF(right - 8, midY - 4, 8, 8));
            right -= 8 + 14;
        }
        if (row_.chip) {
            const double chipW = chipWidth();
            const QRectF chip(right - chipW, midY - 10, chipW, 20);
            KvPaint::box(p, chip, 3, withOpacity(row_.chipColor, 0.10), withOpacity(row_.chipColor, 0.30));
            KvText::draw(p, chip, structureTagStyle().copyWith({.color = structureTintText(t, row_.chipColor, 0.10)}), *row_.chip,
                         {.alignment = Qt::AlignCenter, .textScale = textScale()});
            right -= chipW + 12;
        }

        // The name and, beneath it, the description or "BREAK".
        const double x = 14 + 28 + 12;
        // The text starts at 54, behind the number square. The lower bound of zero keeps the box
        // from getting a negative width in a very narrow row.
        const QRectF textBox(x, 0, std::max(0.0, right - x), height());
        const KvText::Options left{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()};
        if (!hasCaption()) {
            KvText::draw(p, textBox, structureNameStyle().copyWith({.color = t.ink}), row_.name, left);
            return;
        }
        // The name ends at the middle and the caption starts one pixel below it: in a row 58 high
        // they take 9 to 29 and 30 to 48.
        KvText::draw(p, QRectF(x, midY - 20, textBox.width(), 20), structureNameStyle().copyWith({.color = t.ink}), row_.name, left);
        // "BREAK" wins over a description. In the other branch the description may be
        // dereferenced, because hasCaption() was true without a break.
        if (row_.isBreak)
            KvText::draw(p, QRectF(x, midY + 1, textBox.width(), 18),
                         structureTagStyle().copyWith({.color = t.readable(argb(MacOSSessionStructureSection::kAmber), t.surface)}),
                         QStringLiteral("BREAK"), left);
        else
            KvText::draw(p, QRectF(x, midY + 1, textBox.width(), 18),
                         structureCaptionStyle().copyWith({.color = t.readable(t.inkMuted, t.surface)}), *row_.description, left);
    }

private:
    // Decides both the row's height and how paintBody() places the name, so the two cannot
    // disagree. An empty description counts as none.
    bool hasCaption() const { return row_.isBreak || (row_.description && !row_.description->isEmpty()); }
    // Call only when the row has a chip, since the optional is read unchecked.
    double chipWidth() const { return structureTextWidth(this, structureTagStyle(), *row_.chip) + 16; }
    double minimumTextWidth() const { return 80; }
    // Mirrors the steps paintBody() takes from the right edge, without the outer margin of 14. A
    // gap changed there must be changed here, or the size hint no longer fits the painting.
    double rightWidth() const {
        double w = 18 + 16 + structureTextWidth(this, structureDurationStyle(), row_.duration) + 18 + 14;
        if (row_.dot) w += 8 + 14;
        if (row_.chip) w += chipWidth() + 12;
        return w;
    }
    MacOSSessionStructureSection::Row row_;
};

bool structureIs(const QString& value, const char* text) { return value.compare(QLatin1String(text), Qt::CaseInsensitive) == 0; }

} // namespace

bool MacOSSessionStructureSection::isTraining(const SessionModel& session) {
    // Unlike the other comparisons here this one is case-sensitive: "Training" is not taken as
    // training, and the section then lists match periods.
    return session.activity && *session.activity == QLatin1String("training");
}

// A missing category and an unknown one both end in grey.
QColor MacOSSessionStructureSection::categoryColor(const std::optional<QString>& category) {
    if (category) {
        if (structureIs(*category, "warmup")) return argb(0xFFFF9800);
        if (structureIs(*category, "technical")) return argb(0xFF2196F3);
        if (structureIs(*category, "tactical")) return argb(0xFF9C27B0);
        if (structureIs(*category, "conditioning")) return argb(kAccent);
        if (structureIs(*category, "cooldown")) return argb(kGreen);
    }
    return argb(kGrey);
}

// An unknown level still gives a grey dot; a drill without any level gets no dot at all, which
// rowsOf() decides.
QColor MacOSSessionStructureSection::intensityColor(const QString& level) {
    if (structureIs(level, "high")) return argb(kAccent);
    if (structureIs(level, "medium")) return argb(kAmber);
    if (structureIs(level, "low")) return argb(0xFF69F0AE);
    return argb(kGrey);
}

// Drills know one status more than periods; a period marked "skipped" would get the empty circle.
MacOSSessionStructureSection::StatusSymbol MacOSSessionStructureSection::drillStatus(const QString& status) {
    if (structureIs(status, "skipped")) return {kStructureSkipNext, argb(kAmber)};
    return periodStatus(status);
}

// Any other text falls through to the empty circle. That includes "in-progress" with a hyphen, as
// only the underscore is matched.
MacOSSessionStructureSection::StatusSymbol MacOSSessionStructureSection::periodStatus(const QString& status) {
    if (structureIs(status, "completed")) return {kStructureCheckCircle, argb(kGreen)};
    if (structureIs(status, "in_progress")) return {kStructurePlayCircle, argb(kAccent)};
    return {kStructureEmptyCircle, argb(kGrey)};
}

// The activity picks the list, not which of the two is filled: a training that has only match
// periods gives no rows. A list that is not set gives no rows either.
std::vector<MacOSSessionStructureSection::Row> MacOSSessionStructureSection::rowsOf(const SessionModel& session) {
    std::vector<Row> rows;
    const auto duration = [](int64_t minutes) { return QString::number(minutes) + QStringLiteral(" MIN"); };
    if (isTraining(session)) {
        if (!session.session_drills) return rows;
        for (const SessionDrillModel& d : *session.session_drills) {
            Row r;
            // Taken before the row is added, so the first one gets 1. The number follows the order
            // of the list, not a position stored in the model.
            r.position = int(rows.size()) + 1;
            r.name = d.name.toUpper();
            if (d.description && !d.description->isEmpty()) r.description = d.description;
            // Set even without a category, so the number square turns grey, while the chip appears
            // only when there is a category to name.
            r.numberColor = categoryColor(d.drillCategory);
            if (d.drillCategory) {
                r.chip = d.drillCategory->toUpper();
                r.chipColor = r.numberColor;
            }
            if (d.intensityLevel) r.dot = intensityColor(*d.intensityLevel);
            r.duration = duration(d.plannedDurationMinutes);
            r.status = drillStatus(d.drillStatus);
            rows.push_back(std::move(r));
        }
        return rows;
    }
    if (!session.session_match_periods) return rows;
    for (const SessionMatchPeriodModel& m : *session.session_match_periods) {
        Row r;
        r.position = int(rows.size()) + 1;
        r.name = m.periodName.toUpper();
        r.isBreak = m.isBreak;
        r.numberColor = argb(kAccent);
        // In a match the dot marks breaks only; in a training it shows the intensity.
        if (m.isBreak) r.dot = argb(kAmber);
        r.duration = duration(m.plannedDurationMinutes);
        r.status = periodStatus(m.periodStatus);
        rows.push_back(std::move(r));
    }
    return rows;
}

MacOSSessionStructureSection::MacOSSessionStructureSection(const SessionModel& session, bool isCollapsed, QWidget* parent)
    : KvWidget(parent), collapsed_(isCollapsed) {
    setObjectName(QStringLiteral("MacOSSessionStructureSection"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const bool hasDrills = session.session_drills && !session.session_drills->empty();
    const bool hasPeriods = session.session_match_periods && !session.session_match_periods->empty();
    // Looks at both lists, whatever the activity. A training with only match periods is therefore
    // not empty and gets its header above a list without rows.
    empty_ = !hasDrills && !hasPeriods;
    // From here on header_ and list_ exist only when empty_ is false, and the methods below check
    // that flag first.
    if (empty_) return;

    const bool training = isTraining(session);
    title_ = training ? QStringLiteral("TRAINING DRILLS") : QStringLiteral("MATCH PERIODS");
    rows_ = rowsOf(session);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = structureSectionHeader(title_, count(), this);
    setStructureFolded(header, collapsed_, false);
    header_ = header;
    connect(header_, &KvButtonBase::tapped, this, &MacOSSessionStructureSection::collapseToggled);
    column->addWidget(header_);
    list_ = new SessionSectionListBox(this);
    for (const Row& r : rows_) list_->addRow(new StructureSectionRow(r, nullptr));
    // Gives the box a visible height in the case where the list of the other activity is the one
    // that is filled.
    if (rows_.empty()) list_->setMinimumHeight(44);
    list_->setVisible(!collapsed_);
    column->addWidget(list_);
}

void MacOSSessionStructureSection::setCollapsed(bool collapsed) {
    // Calling this again with the same state does nothing, so the chevron does not start turning
    // anew.
    if (empty_ || collapsed == collapsed_) return;
    collapsed_ = collapsed;
    setStructureFolded(header_, collapsed, true);
    list_->setVisible(!collapsed);
    // Hiding the list changes the height this section asks for, so the surrounding layout has to
    // ask again.
    updateGeometry();
}

// An empty section is not hidden; it has no layout of its own and asks for no room instead.
QSize MacOSSessionStructureSection::sizeHint() const { return empty_ ? QSize(0, 0) : KvWidget::sizeHint(); }
QSize MacOSSessionStructureSection::minimumSizeHint() const { return empty_ ? QSize(0, 0) : KvWidget::minimumSizeHint(); }

} // namespace kv
