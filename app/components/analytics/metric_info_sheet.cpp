/*
 * Builds the sheet that explains one metric and opens it over a window. The static opener looks
 * the key up in the glossary and pushes a route holding a new sheet, whose constructor creates the
 * whole widget tree from its own copy of the entry. Colours travel as functions of the theme
 * tokens, so they are worked out when something is painted and not when it is built. Following a
 * related metric closes the sheet and runs the opener again, after a delay, from the widget the
 * first sheet was opened from.
 */
#include "app/components/analytics/metric_info_sheet.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/config/metrics_glossary_service.h"
#include "platform/base/number_format.h"
#include <QLinearGradient>
#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {
namespace {

QString oneDecimal(double v) { return toStringAsFixed(v, 1); }

// A badge: text in its colour on a light tint of it, outlined.
class SheetBadge : public KvWidget {
public:
    // The size is fixed once from the measured text: 8 pixels of room on each side and 4 above and
    // below. The text has no setter, so it never needs measuring again.
    SheetBadge(const QString& text, std::optional<AnalyticsColor> color, QWidget* parent) : KvWidget(parent), text_(text), color_(color) {
        setObjectName(QStringLiteral("badge:") + text);
        setAccessibleName(text);
        const QSizeF s = KvText::measure(style(), text_);
        setFixedSize(int(std::ceil(s.width())) + 16, int(std::ceil(s.height())) + 8);
    }
    QString text() const { return text_; }

protected:
    // Without a colour the badge falls back to muted ink. The text colour is adjusted against the
    // same 12% tint that fills the box, so the two opacities have to change together.
    void paintBody(QPainter& p, const KvTokens& t) override {
        const QColor c = color_ ? (*color_)(t) : t.inkMuted;
        KvPaint::box(p, QRectF(rect()), 4, withOpacity(c, 0.12), withOpacity(c, 0.4));
        TextStyle st = style();
        st.color = t.readable(c, analyticsTint(c, t.background, 0.12));
        KvText::draw(p, QRectF(rect()), st, text_, {.alignment = Qt::AlignCenter});
    }

private:
    // Shared by the measurement and the painting; separate fonts could make the text outgrow its
    // fixed box.
    static TextStyle style() { return AnalyticsText::barlow(12, 600); }
    QString text_;
    std::optional<AnalyticsColor> color_;
};

// A tinted panel with an icon and a title in its colour, then its content.
class SheetSection : public TintedBox {
public:
    // The title also goes into the object name, which is how a section can be found from outside.
    SheetSection(const QString& title, char32_t glyph, AnalyticsColor color, QWidget* parent)
        : TintedBox(color, KvColor::background, parent) {
        setObjectName(QStringLiteral("section:") + title);
        column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(8);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        auto* icon = new AnalyticsIcon(KvIcon::material(glyph), 18, color, KvColor::background, 0.08, this);
        head->addWidget(icon);
        auto* l = new KvLabel(title, AnalyticsText::barlow(14, 700), KvColor::ink, this);
        head->addWidget(l, 1);
        column->addLayout(head);
        readable(l, color);
    }
    // Paragraphs stack below the heading in the order of the calls.
    void addText(const QString& text) {
        auto* l = KvLabel::wrapping(text, AnalyticsText::barlow(14), KvColor::ink, this);
        readable(l, analyticsColor(KvColor::ink));
        column->addWidget(l);
    }
    QVBoxLayout* column;
};

// Used both to size the chip and to paint it, so the two stay in step.
TextStyle relatedChipStyle() { return AnalyticsText::barlow(13, 600); }

// A related metric: its category icon, its abbreviation (else name) and a chevron.
KvTileButton* relatedChip(const MetricDefinition& d, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    const QString text = d.abbreviation.value_or(d.name);
    const MetricCategory category = d.category;
    b->setObjectName(QStringLiteral("related:") + d.key);
    b->setAccessibleName(text);
    const QSizeF s = KvText::measure(relatedChipStyle(), text);
    // The extra 60 pixels match the fixed offsets in the painter. A text 50 wide gives a chip of
    // 110: the text starts at 30, has 58 to itself, and the chevron's box starts at 86. Changing
    // one of these numbers means changing the others.
    b->setFixedSize(int(std::ceil(s.width())) + 16 + 2 * 18 + 8, std::max(30, int(std::ceil(s.height())) + 12));
    // Text and category are captured by value because the painter runs long after this function
    // has returned. Inside, b is the button being painted and hides the outer pointer.
    b->setPainter([text, category](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QColor c = MetricInfoSheet::categoryColor(category, &b);
        // The outline grows from 40% opacity at a hover value of 0 to 70% at 1.
        KvPaint::box(p, QRectF(b.rect()), 15, withOpacity(t.raised, 1.0), withOpacity(c, 0.4 + 0.3 * b.hoverValue()));
        paintKvIcon(p, QRectF(8, 0, 18, b.height()), MetricInfoSheet::categoryIcon(category), 16, t.readable(c, t.raised, 3.0));
        TextStyle st = relatedChipStyle();
        st.color = t.ink;
        KvText::draw(p, QRectF(30, 0, b.width() - 52, b.height()), st, text, {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
        paintKvIcon(p, QRectF(b.width() - 24, 0, 18, b.height()), KvIcon::material(AnalyticsGlyphs::chevronRight), 16, t.inkMuted);
        if (b.keyboardFocused()) KvPaint::focusRing(p, QRectF(b.rect()).adjusted(1, 1, -1, -1), 15, t.accent);
    });
    return b;
}

} // namespace

MetricRangeView MetricRangeView::of(const MetricRange& r) {
    MetricRangeView v{.min = r.min, .max = r.max, .lowLabel = r.lowLabel, .highLabel = r.highLabel};
    // An empty text leaves the note unset, so the panel adds no blank line for it.
    if (!r.typical.isEmpty()) v.note = r.typical;
    return v;
}

TypicalRangeSection::TypicalRangeSection(const MetricRangeView& range, const QString& unit, AnalyticsColor color, QWidget* parent)
    : KvWidget(parent), color_(std::move(color)) {
    setObjectName(QStringLiteral("section:Typical Range"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    // Uses the member, since the parameter of nearly the same name has already been moved from.
    head->addWidget(new AnalyticsIcon(KvIcon::material(AnalyticsGlyphs::barChart), 18, color_, KvColor::background, 0.08, this));
    head->addWidget(new KvLabel(QStringLiteral("Typical Range"), AnalyticsText::barlow(14, 700), KvColor::ink, this), 1);
    column->addLayout(head);
    if (range.note) column->addWidget(KvLabel::wrapping(*range.note, AnalyticsText::barlow(13), KvColor::inkMuted, this));
    auto* ends = new QHBoxLayout;
    ends->setSpacing(12);
    // Adds one end, label over value, to the row. It captures locals by reference and so must stay
    // within this constructor; the order of its calls is the order from left to right.
    const auto end = [&](const QString& label, double v, const char* name, Qt::Alignment a) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        auto* l = new KvLabel(label, AnalyticsText::barlow(12, 500), KvColor::inkMuted, this);
        l->setAlignment(a);
        // The space belongs to the unit, so a metric without one reads "12.0" with nothing
        // trailing.
        auto* value = new KvLabel(oneDecimal(v) + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit), AnalyticsText::barlow(15, 700),
                                  KvColor::ink, this);
        value->setObjectName(QLatin1String(name));
        value->setAlignment(a);
        box->addWidget(l);
        box->addWidget(value);
        ends->addLayout(box);
    };
    if (range.min) end(range.lowLabel.value_or(QStringLiteral("Min")), *range.min, "rangeMin", Qt::AlignLeft | Qt::AlignVCenter);
    if (range.min && range.max) {
        // An empty widget that only reserves the place; paintEvent draws the gradient where the
        // layout put it. It stays null when an end is missing, which is what hasBar reports.
        bar_ = new QWidget(this);
        bar_->setFixedHeight(6);
        ends->addWidget(bar_, 1, Qt::AlignVCenter);
    } else {
        // Takes the bar's place, keeping a lone minimum at the left and pushing a lone maximum to
        // the right.
        ends->addStretch(1);
    }
    if (range.max) end(range.highLabel.value_or(QStringLiteral("Max")), *range.max, "rangeMax", Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(ends);
}

void TypicalRangeSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = color_(tokens());
    KvPaint::box(p, QRectF(rect()), 6, withOpacity(color, 0.08), withOpacity(color, 0.3));
    if (bar_) {
        // The bar is a direct child of this panel, so its geometry is already in the coordinates
        // painted here.
        const QRectF r = QRectF(bar_->geometry());
        // Runs from left to right, strongest in the middle and down to a quarter of the opacity at
        // both ends.
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, withOpacity(color, 0.25));
        g.setColorAt(0.5, color);
        g.setColorAt(1, withOpacity(color, 0.25));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(r, 3, 3);
    }
}

QColor MetricInfoSheet::categoryColor(MetricCategory category, const QWidget* widget) {
    return categoryColorOf(category)(KvTokens::of(widget));
}

AnalyticsColor MetricInfoSheet::categoryColorOf(MetricCategory category) {
    // The category is captured by value, so the function can be kept after this call. It asks for
    // the dark or light variant each time it runs and so follows a change of theme.
    return [category](const KvTokens& t) { return QColor::fromRgba(MetricCategoryColors::getColor(category, t.isDark())); };
}

KvIcon MetricInfoSheet::categoryIcon(MetricCategory category) {
    // Indexed by the enum's number, so the entries must keep the order of MetricCategory. A new
    // category needs its glyph here at the matching place.
    static const char32_t glyphs[] = {AnalyticsGlyphs::ruler, AnalyticsGlyphs::speedometer, AnalyticsGlyphs::trendingUp,
                                      AnalyticsGlyphs::fireDepartment, AnalyticsGlyphs::fitness, AnalyticsGlyphs::gpsFixed};
    return KvIcon::material(glyphs[int(category)]);
}

// These colours take no account of the theme; the badge that uses them adjusts its text for
// legibility when it paints.
QColor MetricInfoSheet::complexityColor(MetricComplexity complexity) {
    switch (complexity) {
    case MetricComplexity::basic: return QColor(0x66, 0xBB, 0x6A);
    case MetricComplexity::intermediate: return QColor(0xFF, 0xCA, 0x28);
    default: return QColor(0xEF, 0x53, 0x50);
    }
}

void MetricInfoSheet::show(QWidget* context, const QString& metricKey) {
    // Both early returns come before anything is created, so a missing context or an unknown key
    // leaves the window as it was.
    if (!context) return;
    const std::optional<MetricDefinition> d = MetricsGlossaryService::instance().getById(metricKey);
    if (!d) return;
    AdaptiveSheetOptions o;
    o.isScrollControlled = true;
    o.useSafeArea = true;
    o.shapeRadius = 6;
    // The sheet is created without a parent and handed to the route. It also receives the context,
    // which it needs later to open a related metric from the same place.
    OverlayHost::of(context)->push(makeAdaptiveSheetRoute(context, new MetricInfoSheet(*d, context), o));
}

MetricInfoSheet::MetricInfoSheet(MetricDefinition definition, QWidget* context, QWidget* parent)
    : KvWidget(parent), definition_(std::move(definition)), context_(context) {
    // Refers to the member because the parameter has been moved from.
    const MetricDefinition& d = definition_;
    setObjectName(QStringLiteral("metricInfoSheet"));
    setAccessibleName(d.name);
    const AnalyticsColor color = categoryColorOf(d.category);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Has no parent yet; it is handed to the scroll area in the last step, once its column is
    // filled.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(14);

    auto* handle = new QWidget;
    handle->setFixedSize(40, 4);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.5); border-radius: 2px;"));
    column->addWidget(new HideOnTablet(handle), 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* swatch = new TintedBox(color, KvColor::background, body);
    swatch->setFixedSize(40, 40);
    auto* swatchRow = new QHBoxLayout(swatch);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    auto* icon = new AnalyticsIcon(categoryIcon(d.category), 22, color, KvColor::background, 0.08, swatch);
    swatchRow->addWidget(icon, 0, Qt::AlignCenter);
    header->addWidget(swatch, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = KvLabel::wrapping(d.name, AnalyticsText::barlow(20, 700), KvColor::ink, body);
    name->setObjectName(QStringLiteral("sheetName"));
    names->addWidget(name);
    if (d.abbreviation) {
        auto* abbr = new KvLabel(*d.abbreviation, AnalyticsText::barlow(13, 500), KvColor::inkMuted, body);
        abbr->setObjectName(QStringLiteral("sheetAbbreviation"));
        names->addWidget(abbr);
    }
    header->addLayout(names, 1);
    auto* close = new KvIconButton(KvIcon::material(MaterialIcons::close), QStringLiteral("Close"), 20, KvColor::inkMuted, body);
    close->setObjectName(QStringLiteral("sheetClose"));
    // Naming the sheet as receiver ends the connection with it, so the captured pointer is not
    // used after its destruction.
    connect(close, &KvButtonBase::tapped, this, [this] { closeRouteOf(this); });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* badges = new QWidget(body);
    auto* flow = new KvFlowLayout(badges, 8, 8);
    flow->setStartAligned(true);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(new SheetBadge(label(d.category), color, badges));
    flow->addWidget(new SheetBadge(label(d.complexity), analyticsColor(complexityColor(d.complexity)), badges));
    // The unit has no colour of its own and gets the muted look. Without a unit only the category
    // and complexity badges appear.
    if (!d.unit.isEmpty()) flow->addWidget(new SheetBadge(QStringLiteral("Unit: ") + d.unit, std::nullopt, badges));
    column->addWidget(badges);

    auto* lead = KvLabel::wrapping(d.shortDescription, AnalyticsText::barlow(16, 500), KvColor::ink, body);
    lead->setObjectName(QStringLiteral("sheetLead"));
    column->addWidget(lead);
    // Entries may repeat the short text as the full one; it is then shown once.
    if (d.description != d.shortDescription) {
        auto* more = KvLabel::wrapping(d.description, AnalyticsText::barlow(14), KvColor::inkMuted, body);
        more->setObjectName(QStringLiteral("sheetDescription"));
        column->addWidget(more);
    }
    auto* why = new SheetSection(QStringLiteral("Why It Matters"), AnalyticsGlyphs::lightbulb, analyticsColor(QColor(0xFF, 0xCA, 0x28)), body);
    why->addText(d.whyItMatters);
    column->addWidget(why);
    auto* how = new SheetSection(QStringLiteral("How To Interpret"), AnalyticsGlyphs::analytics, color, body);
    how->addText(d.howToInterpret);
    column->addWidget(how);
    if (d.typicalRange) column->addWidget(new TypicalRangeSection(MetricRangeView::of(*d.typicalRange), d.unit, color, body));

    // Keys the glossary does not know are dropped here, before any chip is made. An entry left
    // with no known key gets neither the heading nor the row of chips.
    for (const QString& key : d.relatedMetrics)
        if (MetricsGlossaryService::instance().getById(key)) related_.push_back(key);
    if (!related_.isEmpty()) {
        auto* title = new QHBoxLayout;
        title->setSpacing(8);
        title->addWidget(new KvIconView(KvIcon::material(AnalyticsGlyphs::link), 18, KvColor::inkMuted, body));
        auto* t = new KvLabel(QStringLiteral("Related Metrics"), AnalyticsText::barlow(14, 700), KvColor::ink, body);
        t->setObjectName(QStringLiteral("relatedTitle"));
        title->addWidget(t, 1);
        column->addLayout(title);
        auto* chips = new QWidget(body);
        auto* chipFlow = new KvFlowLayout(chips, 8, 8);
        chipFlow->setStartAligned(true);
        chipFlow->setContentsMargins(0, 0, 0, 0);
        for (const QString& key : related_) {
            // The lookup is dereferenced unchecked because the list was filtered by the same
            // lookup just above.
            auto* chip = relatedChip(*MetricsGlossaryService::instance().getById(key), chips);
            // The key is copied into the handler, as the loop's reference is gone by the time of a
            // tap.
            connect(chip, &KvButtonBase::tapped, this, [this, key] { openRelated(key); });
            chipFlow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    // Takes up spare height, so short content stays together at the top.
    column->addStretch(1);
    outer->addWidget(new KvScrollArea(body));
}

void MetricInfoSheet::openRelated(const QString& key) {
    // Copied before closing so that no member has to be read afterwards, when the sheet may be on
    // its way out.
    QPointer<QWidget> context = context_;
    closeRouteOf(this);
    if (!context) return;
    // The context is the timer's receiver, so the call is dropped if that widget is destroyed
    // during the 300 ms. The handler leaves the old sheet alone: it uses only its two copies and
    // the static opener.
    QTimer::singleShot(300, context.data(), [context, key] {
        if (context) show(context.data(), key);
    });
}

// At least 480 wide and at most 60% of the display's height. On a display 1000 high, content of
// 900 gives 600 and the rest scrolls, while content of 400 keeps its 400. Once the context is gone
// the sheet measures the display from itself.
QSize MetricInfoSheet::sizeHint() const {
    const QSize content = KvWidget::sizeHint();
    const double room = displaySize(context_ ? context_.data() : this).height();
    return {std::max(content.width(), 480), int(std::min<double>(content.height(), 0.6 * room))};
}

} // namespace kv
