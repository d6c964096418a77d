/*
 * Draws a searchable glossary of metrics that adapts to its width: list plus detail pane,
 * two-column grid, or a single column of expandable cards. The page keeps search text, category
 * and selection in providers rather than in itself; taps and typing go to the notifier, and
 * provider listeners then rebuild the chip row or the body from scratch. Widgets are therefore
 * built once for one state and replaced, not updated. The helpers at the top build the parts that
 * the list, grid, cards and detail panel share, with colours adjusted to stay readable in the
 * current theme.
 */
#include "app/pages/metrics/metrics_glossary_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_card_frame.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_button.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_badge.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/providers/metrics_glossary/metrics_glossary_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kv {

namespace {

namespace GlossaryGlyph {
// Code points handed to KvIcon::material; the category icons are kept apart in categoryGlyph.
inline constexpr char32_t touch = 0xe913, searchOff = 0xea76, clearAll = 0xe0b8, lightbulb = 0xe0f0, analytics = 0xef3e,
                          calculate = 0xea5f, ruler = 0xe41c, link = 0xe157, sports = 0xea30, school = 0xe80c,
                          arrowForward = 0xe5c8, expandMore = 0xe5cf, expandLess = 0xe5ce, close = 0xe5cd;
}

// The order here is the order of the chips in the header row, and a category left out of it gets
// no chip.
const MetricCategory kCategories[] = {MetricCategory::distance, MetricCategory::speed, MetricCategory::acceleration,
                                      MetricCategory::intensity, MetricCategory::load, MetricCategory::quality};

// The enum's integer value is the index into the table, so the entries must stay in enumerator
// order, and a new category needs a new entry here since nothing checks the range.
char32_t categoryGlyph(MetricCategory c) {
    static const char32_t glyphs[] = {0xe41c, 0xe9e4, 0xe8e5, 0xef55, 0xeb43, 0xe1b3};
    return glyphs[int(c)];
}

QColor categoryColor(MetricCategory c, const KvTokens& t) {
    return QColor::fromRgba(MetricCategoryColors::getColor(c, t.brightness == Brightness::dark));
}

// Indexed by the enum's integer value like categoryGlyph. The colours are opaque ARGB and do not
// change with the theme, so whoever draws text in them has to adjust them to the background.
QColor complexityColor(MetricComplexity c) {
    static const QRgb colors[] = {0xFF4CAF50, 0xFFFF9800, 0xFFD32F2F};
    return QColor::fromRgba(colors[int(c)]);
}

// Works on its own copy, so the caller's colour is untouched. The alpha replaces the old one; it
// is not multiplied with it.
QColor faded(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

using ThemeColor = std::function<QColor(const KvTokens&)>;

// A colour made readable on the page, on a card and, when given, on a tint of its own.
QColor readableEverywhere(const KvTokens& t, QColor c, double ownTint = 0, double ratio = 4.5) {
    // Each step starts from the result of the one before, so the check against the card surface
    // comes last and has the final say here.
    c = t.readable(t.readable(c, t.background, ratio), t.surface, ratio);
    // Both tints are mixed from the colour as it stands after the step above, because a tinted box
    // blends that colour into whatever lies behind it. With ownTint 0.10 the text is checked
    // against the page and then the card, each carrying 10 % of the colour.
    if (ownTint > 0) c = t.readable(t.readable(c, mixColor(t.background, c, ownTint), ratio), mixColor(t.surface, c, ownTint), ratio);
    return c;
}

// A label whose colour comes from a function of the theme, kept readable where it sits.
class ThemedLabel : public KvLabel {
public:
    // The unnamed KvColor argument is ignored, and the base starts with ink as a placeholder until
    // themeChanged sets the real colour. A fixed colour is needed because the colour is computed
    // from the theme and is not one of its named tones.
    ThemedLabel(const QString& text, TextStyle style, ThemeColor color, KvColor, QWidget* parent = nullptr, double ownTint = 0.10)
        : KvLabel(text, style, KvColor::ink, parent), color_(std::move(color)), tint_(ownTint) {
        // The base constructor cannot reach this class's override, and color_ is not set while it
        // runs, so the first colour has to be applied here, after the members exist.
        themeChanged();
    }

protected:
    // Runs again on a theme change. The base goes first so that the colour set here is the last
    // one applied.
    void themeChanged() override {
        KvLabel::themeChanged();
        setFixedColor(readableEverywhere(tokens(), color_(tokens()), tint_));
    }

private:
    ThemeColor color_;
    double tint_;
};

// The category icon on a square tinted with its colour at 10 %.
class CategoryIconBox : public KvWidget {
public:
    CategoryIconBox(MetricCategory c, int side, int glyphSize, QWidget* parent = nullptr) : KvWidget(parent), c_(c), glyph_(glyphSize) {
        setFixedSize(side, side);
        // The box sits inside tappable entries, so a click on it must fall through to the button
        // below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = categoryColor(c_, tokens());
        KvPaint::box(p, QRectF(rect()), 8, faded(c, 0.10));
        // Icons are held to a ratio of 3.0, lower than the 4.5 that readableEverywhere uses for
        // text by default, so they keep more of their own colour.
        paintKvIcon(p, QRectF(rect()), KvIcon::material(categoryGlyph(c_)), glyph_, readableEverywhere(tokens(), c, 0.10, 3.0));
    }

private:
    MetricCategory c_;
    int glyph_;
};

// A small chip: a text on a tint of a colour (neutral without one), its text in the colour.
KvBadge* glossaryChip(const QString& text, std::optional<QColor> color, QWidget* parent = nullptr) {
    auto* chip = new KvBadge(text, KvBadgeTone::neutral, KvBadgeSize::small, true, parent);
    // The object name holds the text, so a chip can be looked up by what it shows; complexityChip
    // replaces this name with a constant one.
    chip->setObjectName(QStringLiteral("chip:") + text);
    chip->setColor(color);
    return chip;
}

KvIconView* glossaryIcon(char32_t glyph, double size, KvColor color, QWidget* parent) {
    auto* v = new KvIconView(KvIcon::material(glyph), size, color, parent);
    v->setAttribute(Qt::WA_TransparentForMouseEvents);
    return v;
}

KvBadge* unitChip(const QString& unit, QWidget* parent = nullptr) { return glossaryChip(unit, std::nullopt, parent); }

KvBadge* complexityChip(MetricComplexity c, QWidget* parent = nullptr) {
    // The label and the colour come from the same value, so the meaning does not rest on colour
    // alone.
    auto* chip = glossaryChip(label(c), complexityColor(c), parent);
    chip->setObjectName(QStringLiteral("complexityChip"));
    return chip;
}

// With lines left at 0 the caller sets no line limit of its own, as the long descriptions do. The
// ellipsis is switched on for single-line labels only. Mouse events pass through, so a label
// placed in an entry button does not swallow its tap.
KvLabel* text(const QString& s, TextStyle style, KvColor color, QWidget* parent = nullptr, int lines = 0) {
    auto* l = new KvLabel(s, style, color, parent);
    l->setMaxLines(lines);
    if (lines == 1) l->setEllipsis(true);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// An explanation box: icon and title in the box colour, the text in ink, a 5 % background and
// a 20 % border.
class ExplanationBox : public KvWidget {
public:
    // The icon is not a child widget: the layout leaves a gap for it and paintBody draws it there.
    // The colour function is copied into color_ and handed to the title as well, so box and title
    // follow the theme together.
    ExplanationBox(const QString& title, char32_t glyph, std::function<QColor(const KvTokens&)> color, const QString& body, QWidget* parent = nullptr)
        : KvWidget(parent), color_(color) {
        setObjectName(QStringLiteral("box:") + title);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(14, 12, 14, 12);
        v->setSpacing(6);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        icon_ = glyph;
        // Reserves the width of the icon that paintBody draws at x 14, y 12 with a side of 20.
        // Those numbers repeat the left and top margins above, so margins, gap and icon rectangle
        // have to change together.
        head->addSpacing(20);
        head->addWidget(new ThemedLabel(title, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}), color, KvColor::surface, this), 1);
        v->addLayout(head);
        v->addWidget(text(body, KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::ink, this));
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        const QColor c = color_(t);
        // The half-pixel inset puts the one-pixel border on pixel centres, which keeps it sharp
        // and inside the widget.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, faded(c, 0.05), faded(c, 0.20));
        paintKvIcon(p, QRectF(14, 12, 20, 20), KvIcon::material(icon_), 18, readableEverywhere(t, c, 0.10, 3.0));
    }

private:
    std::function<QColor(const KvTokens&)> color_;
    char32_t icon_ = 0;
};

// Wraps a constant as a theme function for ExplanationBox. The value is captured by copy, so the
// function can outlive this call.
std::function<QColor(const KvTokens&)> fixedColor(QRgb rgb) {
    return [rgb](const KvTokens&) { return QColor::fromRgba(rgb); };
}

// The title takes the stretch, so the icon keeps its size and a long heading uses the rest of the
// row.
QWidget* headingRow(char32_t glyph, const QString& title, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 8, 0, 0);
    h->setSpacing(8);
    h->addWidget(new KvIconView(KvIcon::material(glyph), 18, KvColor::accent, w));
    h->addWidget(new ThemedLabel(title, KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}), [](const KvTokens& t) { return t.accent; },
                                 KvColor::surface, w),
                 1);
    return w;
}

// A tappable frame of an entry; its children let the clicks through.
KvTileButton* entryButton(const MetricDefinition& m, bool selected, QWidget* parent = nullptr) {
    // The category is copied out because the tone function below runs at paint time, when the
    // definition this reference points to may be gone; rebuildBody passes elements of a local
    // list.
    const MetricCategory c = m.category;
    auto* b = new KvTileButton({.fill = kvTone(KvColor::surface),
                                .selectedFill = KvTone([c](const QWidget*, const KvTokens& t) { return mixColor(t.surface, categoryColor(c, t), 0.10); }),
                                .border = kvTone(KvColor::line),
                                .radius = 8,
                                .ringInset = 1,
                                .ringRadius = 8},
                               parent);
    // Entries are found by metric key, not by the visible name, in all three layouts.
    b->setObjectName(QStringLiteral("entry:") + m.key);
    b->setAccessibleName(m.name);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    b->setSelected(selected);
    return b;
}

// Name over abbreviation beside the icon box, with the unit chip at the right.
QHBoxLayout* entryHeader(const MetricDefinition& m, bool selected, QWidget* parent, bool oneLine) {
    // The layout comes back without an owner and the caller must add it to the button's layout;
    // the widgets in it already belong to parent. ExpandableCard uses this to append its chevron
    // to the returned row.
    auto* h = new QHBoxLayout;
    h->setSpacing(12);
    h->addWidget(new CategoryIconBox(m.category, 36, 20, parent), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    const MetricCategory c = m.category;
    // A selected name takes the category colour through ThemedLabel, and oneLine has no effect on
    // it. The one caller that asks for a single line, gridCard, passes selected as false.
    KvLabel* name = selected ? new ThemedLabel(m.name, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}),
                                               [c](const KvTokens& t) { return categoryColor(c, t); }, KvColor::surface, parent)
                             : text(m.name, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), KvColor::ink, parent, oneLine ? 1 : 0);
    // text() has done this already, but a ThemedLabel has not, and without it the selected name
    // would catch the click meant for its tile.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    names->addWidget(name);
    if (m.abbreviation)
        names->addWidget(selected ? new ThemedLabel(*m.abbreviation, KvTheme::sansStyle({.fontSize = 12}),
                                                    [c](const KvTokens& t) { return faded(categoryColor(c, t), 0.7); }, KvColor::surface, parent)
                                  : text(*m.abbreviation, KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, parent));
    h->addLayout(names, 1);
    if (!m.unit.isEmpty()) h->addWidget(unitChip(m.unit, parent), 0, Qt::AlignTop);
    return h;
}

// The tile has no parent until the caller adds it to a layout. The button is also the context of
// the connection, so the tap callback goes away with it.
QWidget* listTile(const MetricDefinition& m, bool selected, std::function<void()> tap) {
    auto* b = entryButton(m, selected);
    auto* v = new QVBoxLayout(b);
    v->setContentsMargins(12, 10, 12, 10);
    v->addLayout(entryHeader(m, selected, b, false));
    QObject::connect(b, &KvButtonBase::tapped, b, std::move(tap));
    return b;
}

// Grid cards are never marked as selected, since a tap there opens a sheet instead of filling a
// pane. Name and description are cut to one and three lines because the caller gives the card a
// fixed height.
QWidget* gridCard(const MetricDefinition& m, std::function<void()> tap) {
    auto* b = entryButton(m, false);
    auto* v = new QVBoxLayout(b);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(10);
    v->addLayout(entryHeader(m, false, b, true));
    v->addWidget(text(m.shortDescription, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, b, 3));
    // Takes up the spare height, so the footers of neighbouring cards line up at the bottom
    // however short the description is.
    v->addStretch(1);
    auto* foot = new QHBoxLayout;
    foot->addWidget(complexityChip(m.complexity, b));
    foot->addStretch(1);
    foot->addWidget(glossaryIcon(GlossaryGlyph::arrowForward, 18, KvColor::inkMuted, b));
    v->addLayout(foot);
    QObject::connect(b, &KvButtonBase::tapped, b, std::move(tap));
    return b;
}

// A card whose header flips its explanations open and shut.
class ExpandableCard : public KvCardFrame {
public:
    explicit ExpandableCard(const MetricDefinition& m, QWidget* parent = nullptr) : KvCardFrame(parent) {
        setObjectName(QStringLiteral("entry:") + m.key);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        header_ = entryButton(m, false, this);
        auto* hv = new QVBoxLayout(header_);
        hv->setContentsMargins(12, 10, 12, 10);
        // The header row is kept in a variable so the chevron can go at its end, after the unit
        // chip if there is one.
        QHBoxLayout* row = entryHeader(m, false, header_, false);
        chevron_ = glossaryIcon(GlossaryGlyph::expandMore, 22, KvColor::inkMuted, header_);
        row->addWidget(chevron_, 0, Qt::AlignVCenter);
        hv->addLayout(row);
        v->addWidget(header_);
        body_ = new QWidget(this);
        auto* bv = new QVBoxLayout(body_);
        bv->setContentsMargins(12, 0, 12, 12);
        bv->setSpacing(10);
        bv->addWidget(new KvDivider(body_));
        bv->addWidget(text(m.shortDescription, KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted, body_));
        bv->addWidget(new ExplanationBox(QStringLiteral("Why It Matters"), GlossaryGlyph::lightbulb, fixedColor(0xFFFF9800), m.whyItMatters, body_));
        bv->addWidget(new ExplanationBox(QStringLiteral("How to Interpret"), GlossaryGlyph::analytics, fixedColor(0xFF2196F3), m.howToInterpret, body_));
        if (m.calculation)
            bv->addWidget(new ExplanationBox(QStringLiteral("How It's Calculated"), GlossaryGlyph::calculate, fixedColor(0xFF4CAF50), *m.calculation, body_));
        // This box shows the descriptive text alone, so a range with nothing but numeric bounds
        // gets no box here; MetricDetailPanel shows the bounds as tiles.
        if (m.typicalRange && !m.typicalRange->typical.isEmpty())
            bv->addWidget(new ExplanationBox(QStringLiteral("Typical Range"), GlossaryGlyph::ruler, [](const KvTokens& t) { return t.accent; },
                                             m.typicalRange->typical, body_));
        v->addWidget(body_);
        // Starts shut, to agree with expanded_ being false and the chevron pointing to expand. A
        // hidden widget takes no room in the layout, so the card shrinks to its header.
        body_->hide();
        // The open state lives in the card and not in a provider, so opening one rebuilds nothing
        // and leaves the others as they are. It is lost when rebuildBody makes new cards, for
        // instance after a search.
        QObject::connect(header_, &KvButtonBase::tapped, this, [this] { setExpanded(!expanded_); });
    }
    bool isExpanded() const { return expanded_; }
    KvButtonBase* header() const { return header_; }
    // Keeps the flag, the visibility of the body and the chevron in step, so changes should go
    // through here and not touch one of them alone.
    void setExpanded(bool on) {
        expanded_ = on;
        body_->setVisible(on);
        chevron_->setIcon(KvIcon::material(on ? GlossaryGlyph::expandLess : GlossaryGlyph::expandMore));
    }

private:
    KvTileButton* header_;
    KvIconView* chevron_;
    QWidget* body_;
    bool expanded_ = false;
};

// Used both to measure the chip in categoryChip and to draw it; a different style in one of the
// two places would make the text miss its reserved width.
TextStyle glossaryChipLabelStyle() { return KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}); }
TextStyle glossaryChipCountStyle() { return KvTheme::sansStyle({.fontSize = 11, .fontWeight = 700}); }

// A category chip: icon, label and count badge; the chosen one filled with its colour.
KvTileButton* categoryChip(MetricCategory c, int count, bool chosen, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("category:") + label(c));
    // Label and count are painted, not held in child labels, so assistive tools learn them from
    // this name.
    b->setAccessibleName(label(c) + QLatin1Char(' ') + QString::number(count));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setSelected(chosen);
    const QSizeF l = KvText::measure(glossaryChipLabelStyle(), label(c));
    const QSizeF n = KvText::measure(glossaryChipCountStyle(), QString::number(count));
    // Left padding 12, icon 16, gap 6, label, gap 8, count with 12 of badge padding, right padding
    // 12. A label 50.3 wide and a count 7.2 wide give 123.5, rounded up to 124 so that nothing is
    // cut. The painter below walks the same numbers and must match them.
    b->setFixedSize(int(std::ceil(12 + 16 + 6 + l.width() + 8 + n.width() + 12 + 12)), 34);
    // The function runs at each paint, long after this call, so it holds copies of the category
    // and the count and reads theme, size and selection from the button it is given.
    b->setPainter([c, count](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const bool chosen = b.isSelected();
        const QColor cc = categoryColor(c, t);
        const QColor fill = chosen ? cc : t.surface;
        KvPaint::box(p, QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 17, fill, chosen ? cc : t.lineStrong);
        // Left invalid for a chip that is not chosen; the uses below are all behind the same test.
        const QColor on = chosen ? t.onFill(t.accent) : QColor();
        // The text colour is checked against the actual fill, since a category colour may be too
        // close to the theme's usual colour for text on a fill.
        const QColor ink = chosen ? t.readable(on, fill) : t.readable(t.ink, fill);
        double x = 12;
        paintKvIcon(p, QRectF(x, 9, 16, 16), KvIcon::material(categoryGlyph(c)), 16, chosen ? ink : readableEverywhere(t, cc, 0, 3.0));
        // Icon width 16 plus the gap of 6.
        x += 22;
        const QSizeF ls = KvText::measure(glossaryChipLabelStyle(), label(c));
        KvText::draw(p, QRectF(x, 0, ls.width() + 1, b.height()), glossaryChipLabelStyle().copyWith({.color = ink}), label(c),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
        x += ls.width() + 8;
        const QString n = QString::number(count);
        const QSizeF ns = KvText::measure(glossaryChipCountStyle(), n);
        const QRectF badge(x, 8, ns.width() + 12, 18);
        // The badge of a chosen chip is its fill with 20 % of the text colour mixed in, which
        // changes the background of the count; that is why the count is made readable again below,
        // against the badge and not the chip.
        const QColor badgeFill = chosen ? mixColor(fill, on, 0.20) : t.raised;
        KvPaint::box(p, badge, 9, badgeFill);
        TextStyle cs = glossaryChipCountStyle();
        cs.color = chosen ? t.readable(on, badgeFill) : t.readable(t.inkMuted, badgeFill);
        KvText::draw(p, badge, cs, n, {.alignment = Qt::AlignCenter});
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()).adjusted(1, 1, -1, -1), 17, t.accent);
    });
    return b;
}

QWidget* rangeTile(const QString& title, const QString& value, QRgb rgb, QWidget* parent) {
    auto* w = new ExplanationBox(title, GlossaryGlyph::ruler, fixedColor(rgb), value, parent);
    return w;
}

} // namespace

// Turns a key into words, so "max_speed" becomes "Max Speed". Only first letters change. Empty
// parts stay, so a doubled underscore becomes two spaces, and the test for empty keeps the index
// valid.
QString glossaryRelatedLabel(const QString& key) {
    QStringList words = key.split(QLatin1Char('_'));
    for (QString& w : words)
        if (!w.isEmpty()) w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

// Gives whole numbers a decimal place, so a bound that prints as "24" is shown as "24.0" while
// "5.5" stays as it is. Text with an exponent is left alone, because a suffix there would spoil
// the number.
QString glossaryRangeValue(double v) {
    QString s = numToString(v);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
    return s;
}

// Reads the definition once and lays out a fixed column; showing another metric means building
// another panel. The key is kept so that detailKey can tell which metric is on display.
MetricDetailPanel::MetricDetailPanel(const MetricDefinition& m, bool closeButton, QWidget* parent) : KvWidget(parent), key_(m.key) {
    setObjectName(QStringLiteral("metricDetail"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 20, 24, 24);
    v->setSpacing(14);
    if (closeButton) {
        auto* close = new KvIconButton(KvIcon::material(GlossaryGlyph::close), QStringLiteral("Close"), 20, KvColor::inkMuted, this);
        close->setObjectName(QStringLiteral("closeDetail"));
        // Closes the route the panel sits in, so the button is asked for only when the panel is
        // shown in a sheet, as activate does. The desktop pane passes false.
        connect(close, &KvButtonBase::tapped, this, [this] { closeRouteOf(this); });
        v->addWidget(close, 0, Qt::AlignRight);
    }
    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    head->addWidget(new CategoryIconBox(m.category, 52, 28, this), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(text(m.name, KvTheme::sansStyle({.fontSize = 24, .fontWeight = 700}), KvColor::ink, this));
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    // The separator travels with the optional part next to it: after the abbreviation here, before
    // the unit below. With either one absent, no stray bullet is left beside the category.
    if (m.abbreviation) line->addWidget(text(*m.abbreviation + QStringLiteral(" \u2022 "), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, this));
    const MetricCategory c = m.category;
    auto* category = new ThemedLabel(label(c), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}),
                                     [c](const KvTokens& t) { return categoryColor(c, t); }, KvColor::surface, this);
    category->setObjectName(QStringLiteral("detailCategory"));
    line->addWidget(category);
    if (!m.unit.isEmpty()) {
        line->addWidget(text(QStringLiteral(" \u2022 "), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, this));
        line->addWidget(unitChip(m.unit, this));
    }
    line->addStretch(1);
    names->addLayout(line);
    head->addLayout(names, 1);
    v->addLayout(head);
    v->addWidget(text(m.shortDescription, KvTheme::sansStyle({.fontSize = 16, .fontWeight = 600}), KvColor::ink, this));
    v->addWidget(text(m.description, KvTheme::sansStyle({.fontSize = 14, .height = 1.5}), KvColor::inkMuted, this));
    v->addWidget(new ExplanationBox(QStringLiteral("Why It Matters"), GlossaryGlyph::lightbulb, fixedColor(0xFFFF9800), m.whyItMatters, this));
    v->addWidget(new ExplanationBox(QStringLiteral("How to Interpret"), GlossaryGlyph::analytics, fixedColor(0xFF2196F3), m.howToInterpret, this));
    if (m.calculation)
        v->addWidget(new ExplanationBox(QStringLiteral("How It's Calculated"), GlossaryGlyph::calculate, fixedColor(0xFF4CAF50), *m.calculation, this));
    if (m.typicalRange) {
        const MetricRange& r = *m.typicalRange;
        auto* card = new QWidget(this);
        card->setObjectName(QStringLiteral("typicalRange"));
        auto* cv = new QVBoxLayout(card);
        cv->setContentsMargins(0, 0, 0, 0);
        cv->setSpacing(8);
        cv->addWidget(headingRow(GlossaryGlyph::ruler, QStringLiteral("Typical Range"), card));
        if (!r.typical.isEmpty()) cv->addWidget(text(r.typical, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, card));
        // Tests whether a bound is set, not its value, so a bound of 0 still gets its tile. The
        // two tiles share the row equally, and a single one takes the whole width.
        if (r.low || r.high) {
            auto* tiles = new QHBoxLayout;
            tiles->setSpacing(12);
            // The low tile describes values under the bound and the high tile values over it: a
            // low bound of 5.5 reads "< 5.5". A label from the definition replaces the default
            // title.
            if (r.low) tiles->addWidget(rangeTile(r.lowLabel.value_or(QStringLiteral("Low")), QStringLiteral("< ") + glossaryRangeValue(*r.low), 0xFF2196F3, card), 1);
            if (r.high)
                tiles->addWidget(rangeTile(r.highLabel.value_or(QStringLiteral("High")), QStringLiteral("> ") + glossaryRangeValue(*r.high), 0xFFFF9800, card), 1);
            cv->addLayout(tiles);
        }
        v->addWidget(card);
    }
    if (!m.relatedMetrics.isEmpty()) {
        v->addWidget(headingRow(GlossaryGlyph::link, QStringLiteral("Related Metrics"), this));
        auto* chips = new QWidget(this);
        auto* flow = new KvFlowLayout(chips, 8, 8);
        flow->setStartAligned(true);
        flow->setContentsMargins(0, 0, 0, 0);
        // The chip texts are formed from the keys and not looked up, so a key without an entry
        // still shows. The chips are plain badges and do not react to taps.
        for (const QString& k : m.relatedMetrics) flow->addWidget(glossaryChip(glossaryRelatedLabel(k), std::nullopt, chips));
        v->addWidget(chips);
    }
    // Checks for an empty collection as well as a missing one, so the heading never stands without
    // notes below it.
    if (m.sportNorms && !m.sportNorms->empty()) {
        v->addWidget(headingRow(GlossaryGlyph::sports, QStringLiteral("Sport-Specific Notes"), this));
        for (const auto& [sport, note] : *m.sportNorms) {
            auto* row = new QHBoxLayout;
            row->setSpacing(0);
            row->addWidget(text(sport + QStringLiteral(": "), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::ink, this), 0, Qt::AlignTop);
            row->addWidget(text(note, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, this), 1);
            v->addLayout(row);
        }
    }
    auto* complexity = new QHBoxLayout;
    complexity->setSpacing(8);
    complexity->addWidget(glossaryIcon(GlossaryGlyph::school, 18, KvColor::inkMuted, this));
    complexity->addWidget(text(QStringLiteral("Complexity: "), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, this));
    complexity->addWidget(complexityChip(m.complexity, this));
    complexity->addWidget(text(description(m.complexity), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, this), 1);
    v->addLayout(complexity);
    // In a pane taller than the content the spare height collects here instead of spreading the
    // sections apart.
    v->addStretch(1);
}

// Both limits belong to the wider layout: 900 is desktop and 899 tablet, 600 is tablet and 599
// mobile.
MetricsGlossaryPage::Layout MetricsGlossaryPage::layoutFor(int width) {
    return width >= 900 ? Layout::desktop : width >= 600 ? Layout::tablet : Layout::mobile;
}

// Builds the parts that last as long as the page, such as the bar, search field and chip strip,
// then subscribes to the providers, then fills chips and body. The callbacks use these members, so
// the widgets have to exist before the first subscription.
MetricsGlossaryPage::MetricsGlossaryPage(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("MetricsGlossaryPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The bar shows its actions as it lays them out: the button sits in a holder of its own.
    auto* clearSlot = new QWidget;
    auto* slotLayout = new QHBoxLayout(clearSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    auto* clear = KvButton::secondary(QStringLiteral("Clear"), KvIcon::material(GlossaryGlyph::clearAll), true, clearSlot);
    clear->setObjectName(QStringLiteral("clearFilters"));
    slotLayout->addWidget(clear);
    clear_ = clear;
    connect(clear_, &KvButtonBase::tapped, this, [this] { clearAll(); });
    auto* title = new KvLabel(QStringLiteral("Metrics Glossary"), KvTheme::sans(20, 700, {}, {}, -0.5), KvColor::ink);
    column->addWidget(new AdaptiveAppBar({.title = title, .actions = {clearSlot}}, this));

    auto* header = new QWidget(this);
    auto* hv = new QVBoxLayout(header);
    hv->setContentsMargins(24, 12, 24, 12);
    hv->setSpacing(12);
    hv->addWidget(new KvLabel(QStringLiteral("Search and explore GPS performance metrics"), KvTheme::sansStyle({.fontSize = 14}), KvColor::inkMuted, header));
    search_ = new KvSearchInput(QString(), QStringLiteral("Search metrics..."), std::nullopt, KvSearchVariant::comfortable, header);
    search_->setObjectName(QStringLiteral("glossarySearch"));
    // Typing changes nothing on the page directly; the new query reaches the body through the
    // filteredMetricsProvider listener below.
    connect(search_, &KvSearchInput::changed, this, [this](const QString& t) { container_.notifier(metricsGlossaryProvider).setSearchQuery(t); });
    hv->addWidget(search_);
    chipRow_ = new QWidget;
    auto* chips = new QHBoxLayout(chipRow_);
    chips->setContentsMargins(0, 0, 0, 4);
    chips->setSpacing(8);
    // The chips have fixed widths and do not wrap, so a narrow page scrolls them sideways.
    hv->addWidget(new KvScrollArea(chipRow_, Qt::Horizontal, header));
    column->addWidget(header);
    column->addWidget(new KvDivider(this));
    bodyHost_ = new QVBoxLayout;
    bodyHost_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodyHost_, 1);

    // The callbacks capture this, so the subscriptions kept in watches_ must not outlive the page.
    // The chips are redrawn here because the chosen category is part of this state.
    watches_.push_back(container_.listen(metricsGlossaryProvider, [this](const MetricsGlossaryState&) {
        clear_->setVisible(container_.read(metricsGlossaryProvider).hasFilters());
        rebuildChips();
    }));
    watches_.push_back(container_.listen(filteredMetricsProvider, [this](const std::vector<MetricDefinition>&) { rebuildBody(); }));
    // Desktop alone shows the selection in the body. Skipping the rebuild elsewhere avoids
    // throwing away the mobile cards that are open; a later switch to desktop reads the selection
    // afresh.
    watches_.push_back(container_.listen(selectedMetricProvider, [this](const std::optional<MetricDefinition>&) {
        if (layout_ == Layout::desktop) rebuildBody();
    }));
    watches_.push_back(container_.listen(categoryCountsProvider, [this](const std::map<MetricCategory, int>&) { rebuildChips(); }));
    clear_->setVisible(false);
    rebuildChips();
    // The page may not have its final width yet, so this first layout is provisional; resizeEvent
    // builds again if the real width falls in another class.
    rebuildBody();
    // Focus given to the page goes to the search text field, so the user can type at once.
    setFocusProxy(search_->editor());
}

MetricsGlossaryPage::~MetricsGlossaryPage() = default;

// Replaces all chips, because the width of a chip is fixed for its count when it is built.
void MetricsGlossaryPage::rebuildChips() {
    const auto counts = container_.read(categoryCountsProvider);
    const auto chosen = container_.read(metricsGlossaryProvider).selectedCategory;
    // The rebuild can be the result of a tap on one of these chips, whose signal is then still
    // being delivered. Deleting at once would destroy the sender under its own call, so deletion
    // waits for the event loop.
    for (KvButtonBase* c : chips_) c->deleteLater();
    chips_.clear();
    // The cast relies on the constructor having given chipRow_ a QHBoxLayout. Emptying it below
    // frees the layout items, including the trailing stretch, but not the chips themselves.
    auto* row = static_cast<QHBoxLayout*>(chipRow_->layout());
    while (row->count()) delete row->takeAt(0);
    for (MetricCategory c : kCategories) {
        const auto it = counts.find(c);
        // A category missing from the counts keeps its chip with a count of 0, so the row does not
        // lose entries while the user filters.
        auto* chip = categoryChip(c, it == counts.end() ? 0 : it->second, chosen == c, chipRow_);
        connect(chip, &KvButtonBase::tapped, this, [this, c] { container_.notifier(metricsGlossaryProvider).setCategory(c); });
        row->addWidget(chip);
        chips_.push_back(chip);
    }
    row->addStretch(1);
    // The row is the content of a scroll area, so it is resized to its new chips for the scroll
    // range to fit them.
    chipRow_->adjustSize();
}

// Tells two cases apart: with filters on, the user can undo them and gets a button for it; without
// filters there is nothing to show at all, and a button would have no effect. The widget has no
// parent until rebuildBody adds it to a layout.
QWidget* MetricsGlossaryPage::emptyState() {
    const bool filters = container_.read(metricsGlossaryProvider).hasFilters();
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("glossaryEmpty"));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(24, 48, 24, 48);
    v->setSpacing(10);
    v->addStretch(1);
    v->addWidget(glossaryIcon(GlossaryGlyph::searchOff, 40, KvColor::inkMuted, w), 0, Qt::AlignHCenter);
    v->addWidget(text(QStringLiteral("No metrics found"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 700}), KvColor::ink, w), 0, Qt::AlignHCenter);
    v->addWidget(text(filters ? QStringLiteral("Try adjusting your search or filters") : QStringLiteral("No metrics available"),
                      KvTheme::sansStyle({.fontSize = 14}), KvColor::inkMuted, w),
                 0, Qt::AlignHCenter);
    if (filters) {
        auto* b = KvButton::secondary(QStringLiteral("Clear Filters"), KvIcon::material(GlossaryGlyph::clearAll), false, w);
        b->setObjectName(QStringLiteral("clearFiltersButton"));
        connect(b, &KvButtonBase::tapped, this, [this] { clearAll(); });
        v->addWidget(b, 0, Qt::AlignHCenter);
    }
    v->addStretch(1);
    return w;
}

// Both steps are needed: nothing copies the query from the provider back into the field, so
// clearing the state alone would leave the old text standing.
void MetricsGlossaryPage::clearAll() {
    search_->setValue(QString());
    container_.notifier(metricsGlossaryProvider).clearFilters();
}

// On desktop a tap only stores the selection, and the selectedMetricProvider listener then
// refreshes the pane. On a tablet it opens a sheet and leaves the stored selection alone.
void MetricsGlossaryPage::activate(const QString& key) {
    if (layout_ == Layout::desktop) {
        container_.notifier(metricsGlossaryProvider).selectMetric(key);
        return;
    }
    // Mobile cards open in place through ExpandableCard and never call this.
    if (layout_ != Layout::tablet) return;
    const auto m = container_.read(metricsGlossaryServiceProvider)->getById(key);
    // An unknown key opens nothing.
    if (!m) return;
    const MetricDefinition metric = *m;
    // The builder is handed on and may run after this function has returned, so it carries its own
    // copy of the metric.
    WidgetBuilder build = [metric] { return new KvScrollArea(new MetricDetailPanel(metric, true), Qt::Vertical); };
    AdaptiveSheetOptions o;
    o.isScrollControlled = true;
    // Nine tenths of the display height: 800 gives at most 720.
    o.maxHeight = 0.9 * displaySize(this).height();
    o.dialogMaxWidth = 720;
    // The task is passed as an argument and not captured. Parameters are moved into the
    // coroutine's own frame, while the captures of this temporary lambda would be gone once the
    // statement ends and the coroutine is still waiting. The sheet's result is not used.
    spawn([](QCoro::Task<std::optional<bool>> shown) -> QCoro::Task<void> { co_await std::move(shown); }(
              showAdaptiveSheet<bool>(this, std::move(build), o)),
          "MetricsGlossaryPage.detail");
}

void MetricsGlossaryPage::rebuildBody() {
    // Set first, because the rest of this function, activate and resizeEvent all go by the layout
    // the body was built for.
    layout_ = layoutFor(width());
    const std::vector<MetricDefinition> list = container_.read(filteredMetricsProvider);
    const std::optional<MetricDefinition> chosen = container_.read(selectedMetricProvider);
    // A tap on a tile can lead here while its signal is still running, and the tile belongs to the
    // old body, so the deletion is put off to the event loop.
    if (body_) body_->deleteLater();
    shown_.clear();
    for (const MetricDefinition& m : list) shown_ << m.key;
    body_ = new QWidget(this);
    auto* outer = new QHBoxLayout(body_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Each callback owns a copy of its key, since the list it comes from is local to this
    // function.
    const auto tapOf = [this](const QString& key) { return [this, key] { activate(key); }; };
    QWidget* listPart = nullptr;
    if (list.empty()) listPart = emptyState();
    else {
        auto* content = new QWidget;
        if (layout_ == Layout::tablet) {
            auto* grid = new QGridLayout(content);
            grid->setContentsMargins(24, 16, 24, 24);
            grid->setSpacing(16);
            // Two columns share the width less the side margins of 24 each and the gap of 16. A
            // page 800 wide gives (800 - 64) / 2 = 368, and the card height below becomes 368 /
            // 1.5, cut to 245.
            const int cellW = std::max(200, (width() - 48 - 16) / 2);
            for (size_t i = 0; i < list.size(); ++i) {
                QWidget* card = gridCard(list[i], tapOf(list[i].key));
                card->setFixedHeight(int(cellW / 1.5));
                // Fills row by row: entry 3 lands in row 1, column 1.
                grid->addWidget(card, int(i / 2), int(i % 2));
            }
            // Stretches the first row after the cards so they stay packed at the top. Five entries
            // use rows 0 to 2, and (5 + 1) / 2 is 3.
            grid->setRowStretch(int((list.size() + 1) / 2), 1);
        } else {
            auto* v = new QVBoxLayout(content);
            v->setContentsMargins(layout_ == Layout::desktop ? 16 : 24, 16, layout_ == Layout::desktop ? 16 : 24, 24);
            v->setSpacing(8);
            for (const MetricDefinition& m : list) {
                // The selected look is settled when the tile is built, which is why a new
                // selection on desktop rebuilds the body. Mobile cards get no tap callback because
                // they toggle themselves.
                if (layout_ == Layout::desktop) v->addWidget(listTile(m, chosen && chosen->key == m.key, tapOf(m.key)));
                else v->addWidget(new ExpandableCard(m));
            }
            v->addStretch(1);
        }
        listPart = new KvScrollArea(content, Qt::Vertical);
    }
    if (layout_ == Layout::desktop) {
        // The stretch factors 4 here and 6 for the detail split the width 40 to 60; the divider
        // between them takes no share.
        outer->addWidget(listPart, 4);
        outer->addWidget(new KvDivider(Qt::Vertical, body_));
        QWidget* detail = nullptr;
        // The selection comes from its own provider and is not looked up in the filtered list, so
        // this pane does not depend on the metric being listed beside it.
        if (chosen) detail = new KvScrollArea(new MetricDetailPanel(*chosen, false), Qt::Vertical);
        else {
            detail = new QWidget;
            detail->setObjectName(QStringLiteral("selectPrompt"));
            auto* v = new QVBoxLayout(detail);
            v->addStretch(1);
            v->addWidget(glossaryIcon(GlossaryGlyph::touch, 40, KvColor::inkMuted, detail), 0, Qt::AlignHCenter);
            v->addWidget(text(QStringLiteral("Select a metric"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 700}), KvColor::ink, detail), 0,
                         Qt::AlignHCenter);
            v->addWidget(text(QStringLiteral("Choose a metric from the list to see its details"), KvTheme::sansStyle({.fontSize = 14}),
                              KvColor::inkMuted, detail),
                         0, Qt::AlignHCenter);
            v->addStretch(1);
        }
        // Must be set in both branches: the previous detail goes away with the old body, and a
        // pointer left from it would mislead detailKey.
        detail_ = detail;
        outer->addWidget(detail, 6);
    } else {
        detail_ = nullptr;
        outer->addWidget(listPart, 1);
    }
    bodyHost_->addWidget(body_);
}

// The keys are in display order, as recorded by the last rebuildBody.
QStringList MetricsGlossaryPage::shownKeys() const { return shown_; }

// Searches below detail_ because the panel is wrapped in a scroll area. The result is empty when
// the prompt is showing and in the other layouts, even while a tablet sheet is open, as the sheet
// is not part of the body.
QString MetricsGlossaryPage::detailKey() const {
    if (!detail_) return {};
    auto* panel = detail_->findChild<MetricDetailPanel*>();
    return panel ? panel->metricKey() : QString();
}

void MetricsGlossaryPage::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    // Rebuilds only when a breakpoint is crossed. A resize within one layout keeps the widgets,
    // and with them the scroll position and any open cards.
    if (layoutFor(e->size().width()) != layout_) rebuildBody();
}

// Paints the page colour itself, as the list and pane areas add no background of their own here.
void MetricsGlossaryPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
