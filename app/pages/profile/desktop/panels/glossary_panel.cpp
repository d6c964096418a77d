/*
 * Shows a short built-in glossary that can be searched. Each change of the search text is stored
 * in query_ and leads to rebuild(), which filters the fixed entries, replaces the cards and
 * switches between the list and the no-match box. A card handles its own opening and closing in
 * its tap handler, so the panel does not know which cards are open, and a new search starts with
 * all of them closed. The button above the search field leads to the full glossary page.
 */
#include "app/pages/profile/desktop/panels/glossary_panel.h"
#include "app/components/kv_desktop.h"

#include "app/components/kv_button.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_tile_button.h"
#include "app/config/route_paths.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_navigator.h"
#include "app/config/metrics_glossary_service.h"
#include "app/design_system/kv_badge.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/pages/profile/components/profile_glyphs.h"
#include "app/theme/kv/kv_theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace kv {

namespace {

// The comparison is exact, including case, so these names must match the categories in entries().
// A category without a colour here still works and gets the muted one.
KvColor categoryColor(const QString& category) {
    if (category == QLatin1String("Speed")) return KvColor::blue;
    if (category == QLatin1String("Load")) return KvColor::amber;
    if (category == QLatin1String("Intensity")) return KvColor::accent;
    if (category == QLatin1String("Recovery")) return KvColor::green;
    if (category == QLatin1String("Distance")) return KvColor::violet;
    return KvColor::inkMuted;
}

// The category badge: capitals in the category colour on a tint of it.
KvBadge* glossaryBadge(const QString& category, QWidget* parent) {
    auto* badge = new KvBadge(category.toUpper(), KvBadgeTone::neutral, KvBadgeSize::small, true, parent);
    badge->setRole(categoryColor(category));
    return badge;
}

// One entry: badge, name and chevron; a click opens the definition below (and another closes it).
KvTileButton* glossaryCard(const GlossaryEntry& entry, QWidget* parent) {
    // Expanded is the card's selected state: an accent border; else the border deepens under the pointer.
    auto* card = new KvTileButton({.fill = kvTone(KvColor::surface),
                                   .border = kvTone(KvColor::line),
                                   .hoverBorder = kvTone(KvColor::lineStrong),
                                   .selectedBorder = kvTone(KvColor::accent),
                                   .blendHover = true,
                                   .radius = 8,
                                   .ringInset = 1,
                                   .padding = QMargins(14, 12, 14, 12)},
                                  parent);
    card->setObjectName(QStringLiteral("glossaryCard"));
    card->setAccessibleName(entry.name);
    card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* v = card->hostLayout<QVBoxLayout>();
    v->setSpacing(8);
    auto* h = new QHBoxLayout;
    h->setSpacing(10);
    h->addWidget(glossaryBadge(entry.category, card), 0, Qt::AlignVCenter);
    auto* name = new KvLabel(entry.name, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}), KvColor::ink, card);
    name->setReadableOn(KvColor::surface);
    h->addWidget(name, 1);
    // An empty widget that only keeps an 18 by 18 place in the row; the card's painter draws the
    // chevron over it.
    auto* chevronSpace = new QWidget(card);
    chevronSpace->setFixedSize(18, 18);
    h->addWidget(chevronSpace, 0, Qt::AlignVCenter);
    v->addLayout(h);
    auto* description = KvLabel::wrapping(entry.description, KvTheme::sansStyle({.fontSize = 13, .height = 1.45}), KvColor::inkMuted, card);
    description->setObjectName(QStringLiteral("glossaryDescription"));
    description->setReadableOn(KvColor::surface);
    // Cards start closed, in line with the unselected state and the angle of 0.
    description->hide();
    v->addWidget(description);
    // The chevron turns over 180 ms; its angle lives on the animation.
    auto* turn = new QVariantAnimation(card);
    turn->setDuration(180);
    // The property holds the angle drawn last. The painter reads it on each repaint, and the next
    // turn starts from it.
    turn->setProperty("angle", 0.0);
    QObject::connect(turn, &QVariantAnimation::valueChanged, card, [card, turn](const QVariant& value) {
        turn->setProperty("angle", value.toDouble());
        card->update();
    });
    // The animation and the placeholder are both children of the card, so the captured pointers
    // stay valid as long as the card can paint.
    card->setPainter([turn, chevronSpace](QPainter& p, const KvTileButton& w) {
        const KvTokens& t = w.tokens();
        // The geometry is relative to the card, the placeholder's parent, so it can be used
        // directly as a position in the card's painting.
        const QRectF c = QRectF(chevronSpace->geometry());
        p.save();
        // With the origin moved to the centre, the rectangle from -9 to 9 turns about its own
        // middle instead of swinging around the card's corner.
        p.translate(c.center());
        p.rotate(turn->property("angle").toDouble());
        paintKvIcon(p, QRectF(-9, -9, 18, 18), KvIcon::material(ProfileGlyphs::Sidebar::expandMore), 18, w.isSelected() ? t.accent : t.inkMuted);
        p.restore();
    });
    // The selected state doubles as the open state. Only this card changes, so several can be open
    // at once.
    QObject::connect(card, &KvButtonBase::tapped, card, [card, name, description, turn] {
        const bool on = !card->isSelected();
        card->setSelected(on);
        name->setColorRole(on ? KvColor::accent : KvColor::ink);
        description->setVisible(on);
        if (on) {
            // The description owns the effect from the next line on, and Qt deletes any effect set
            // on it before.
            auto* fade = new QGraphicsOpacityEffect(description);
            description->setGraphicsEffect(fade);
            auto* a = new QPropertyAnimation(fade, "opacity", description);
            a->setDuration(150);
            a->setStartValue(0.0);
            a->setEndValue(1.0);
            // Once the text is fully opaque the effect is no longer needed; setting null deletes
            // it and the label paints directly again.
            QObject::connect(a, &QPropertyAnimation::finished, description, [description] { description->setGraphicsEffect(nullptr); });
            a->start(QAbstractAnimation::DeleteWhenStopped);
        }
        turn->stop();
        // The turn starts from the angle reached so far, not from a fixed end. A second click
        // while the chevron stands at 120 degrees turns it from 120 back to 0 without a jump.
        turn->setStartValue(turn->property("angle").toDouble());
        turn->setEndValue(on ? 180.0 : 0.0);
        turn->start();
    });
    return card;
}

// The no-match box.
class GlossaryEmptyBox : public KvWidget {
public:
    explicit GlossaryEmptyBox(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps a one-pixel border on pixel centres and within the widget.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, tokens().surface, tokens().lineStrong);
    }
};

} // namespace

// The list is built on the first call and kept for the rest of the run, so the returned reference
// stays valid. Its order is the order of the cards, and the third text of each entry selects the
// badge colour.
const std::vector<GlossaryEntry>& GlossaryPanel::entries() {
    static const std::vector<GlossaryEntry> list = {
        {"Total Distance", "The total distance covered during a session in meters.", "Distance"},
        {"HMLD (High Metabolic Load Distance)", "Distance covered at high metabolic load (>25.5 W/kg), indicating high-intensity movement.", "Load"},
        {"HSR (High Speed Running)", "Distance covered at speeds above 5.5 m/s.", "Speed"},
        {"Sprint Distance", "Distance covered at speeds above 7 m/s.", "Speed"},
        {"Max Speed", "The maximum speed achieved during a session in m/s.", "Speed"},
        {"ACWR (Acute:Chronic Workload Ratio)",
         "The ratio of acute (7-day) workload to chronic (28-day) workload, used for injury risk assessment.", "Load"},
        {"Accelerations", "Number of accelerations above 2.5 m/s threshold.", "Intensity"},
        {"Decelerations", "Number of decelerations below -2.5 m/s threshold.", "Intensity"},
        {"Player Load", "A composite measure of physical demands based on accelerometer data.", "Load"},
        {"Work Rate", "Average meters covered per minute during active play.", "Intensity"},
        {"Recovery Time", "Time spent in low-intensity zones allowing for metabolic recovery.", "Recovery"},
        {"HIE (High Intensity Efforts)", "Count of discrete high-intensity efforts during a session.", "Intensity"},
    };
    return list;
}

// Keeps the entries whose name, description or category contains the query, ignoring case. "LOAD"
// finds three: HMLD, ACWR and Player Load. The text is matched as typed, spaces included, and an
// empty query gives a copy of the whole list.
std::vector<GlossaryEntry> GlossaryPanel::filter(const QString& query) {
    if (query.isEmpty()) return entries();
    const QString q = query.toLower();
    std::vector<GlossaryEntry> out;
    for (const GlossaryEntry& e : entries())
        if (e.name.toLower().contains(q) || e.description.toLower().contains(q) || e.category.toLower().contains(q)) out.push_back(e);
    return out;
}

// Sets the 12 entries here against the number of metrics in the glossary service. It runs while
// the base class is being constructed, so it must not use members of the panel.
QString GlossaryPanel::subtitle() {
    return QString::number(entries().size()) + QStringLiteral(" of ") + QString::number(MetricsGlossaryService::instance().metrics().size()) +
           QStringLiteral(" metrics: the main ones, defined in short. The Metrics Glossary page has them all.");
}

GlossaryPanel::GlossaryPanel(QWidget* parent) : KvPanel(QStringLiteral("Metrics Glossary"), subtitle(), {}, parent) {
    setObjectName(QStringLiteral("GlossaryPanel"));
    search_ = new KvSearchInput(QString(), QStringLiteral("Search metrics…"), std::nullopt, KvSearchVariant::comfortable, content());
    search_->setObjectName(QStringLiteral("glossarySearch"));
    list_ = new QWidget(content());
    KvFormBuilder lv(list_, {}, 8);
    // No member points to the box. The code below reaches it as empty_->parentWidget(), so the
    // label has to remain its direct child.
    auto* box = new GlossaryEmptyBox(content());
    KvFormBuilder bl(box, QMargins(16, 16, 16, 16), -1);
    empty_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, box);
    empty_->setReadableOn(KvColor::surface);
    bl.add(empty_);
    box->hide();
    // Every metric with its full explanation on the glossary page.
    fullGlossary_ = KvButton::secondary(QStringLiteral("FULL GLOSSARY"), KvIcon::material(ProfileGlyphs::Sidebar::book), true, content());
    fullGlossary_->setObjectName(QStringLiteral("openFullGlossary"));
    connect(fullGlossary_, &KvButtonBase::tapped, this, [this] {
        if (KvNavigator* nav = navigatorFor(this)) nav->push(paths::metricsGlossary());
    });
    auto* column = static_cast<QVBoxLayout*>(content()->layout());
    // Widgets and gaps are both items of the column, so the index moves on after each one and the
    // column's last item stays last.
    int at = column->count() - 1;
    column->insertWidget(at++, fullGlossary_, 0, Qt::AlignLeft);
    column->insertSpacing(at++, 12);
    column->insertWidget(at++, search_);
    column->insertSpacing(at++, 16);
    // The box and the list follow each other, but rebuild() shows just one of them at a time.
    column->insertWidget(at++, box);
    column->insertWidget(at++, list_);
    connect(search_, &KvSearchInput::changed, this, [this](const QString& text) {
        query_ = text;
        rebuild();
    });
    // query_ is still empty here, so the first build shows the full list.
    rebuild();
}

void GlossaryPanel::rebuild() {
    // The cards are deleted at once, which also takes them out of the list's layout. That works
    // because rebuild() is called from the constructor and the search field; called from a card's
    // own tap, it would delete the card in the middle of its signal.
    qDeleteAll(cards_);
    cards_.clear();
    const std::vector<GlossaryEntry> shown = filter(query_);
    auto* lv = static_cast<QVBoxLayout*>(list_->layout());
    for (const GlossaryEntry& e : shown) {
        auto* card = glossaryCard(e, list_);
        lv->addWidget(card);
        cards_ << card;
    }
    // The message quotes the query as typed, and it is cleared again as soon as something matches.
    empty_->setText(shown.empty() ? QStringLiteral("No metrics match \"") + query_ + QStringLiteral("\".") : QString());
    empty_->parentWidget()->setVisible(shown.empty());
    list_->setVisible(!shown.empty());
}

// Reads the names back from the accessible names that glossaryCard() sets, so the result follows
// the cards in their order on screen, and changing that name there changes the result here.
QStringList GlossaryPanel::shownNames() const {
    QStringList out;
    for (QWidget* c : cards_) out << c->accessibleName();
    return out;
}

QString GlossaryPanel::emptyText() const { return empty_->parentWidget()->isVisible() || cards_.isEmpty() ? empty_->text() : QString(); }

} // namespace kv
