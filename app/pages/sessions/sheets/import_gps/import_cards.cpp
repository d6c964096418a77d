/*
 * Builds the import sheet's two cards from plain state values. The coverage card is drawn once in
 * its constructor; a tap on its toggle only passes the wanted state to the caller, who has to make
 * a new card to show it. The summary card keeps its own copy of the summary and draws itself again
 * when a display unit or the number of athletes at risk changes. Its subscriptions call back into
 * the card, so the destructor closes them. In both cards hasContent decides first, and a card with
 * nothing to show hides itself and builds no panel.
 */
#include "app/pages/sessions/sheets/import_gps/import_cards.h"

#include "app/design_system/kv_form_builder.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_icon_view.h"
#include "app/pages/sessions/sheets/import_gps/import_gps_parts.h"
#include "app/providers/display_preferences.h"
#include "app/providers/gps_import/import_acwr_provider.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

constexpr char32_t kCoverageInfoIcon = 0xe88e;

// The singular is a whole sentence and is used as it stands, while the other text is put straight
// after the number and so must begin with a space. With n = 3, " athletes are unmatched" becomes
// "3 athletes are unmatched"; zero also takes this form.
QString plural(int64_t n, const char* one, const char* many) {
    return n == 1 ? QString::fromUtf8(one) : QString::number(n) + QString::fromUtf8(many);
}

// One quality flag: amber bar, info icon, the title in capitals and the description.
QWidget* coverageFlagRow(const ImportQualityFlag& flag, QWidget* parent) {
    auto* box = new ImportTintBox({.tone = KvColor::amber, .fillOpacity = 0.08, .leftBar = true, .radius = 4}, parent);
    box->setObjectName(QStringLiteral("importQualityFlag"));
    KvFormBuilder h(KvFormBuilder::rowLayout(box, QMargins(12, 10, 12, 10), 10));
    // Aligned to the top so that the icon stays beside the title when the description makes the
    // row taller.
    h.add(new KvIconView(KvIcon::material(kCoverageInfoIcon), 16, KvColor::amber, box), 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    v->setSpacing(4);
    auto* title = new KvLabel(flag.title.toUpper(), KvTheme::sansStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.6}),
                              KvColor::ink, box);
    v->addWidget(title);
    v->addWidget(importText(flag.detail, 12, 400, KvColor::inkMuted, box));
    h.box()->addLayout(v, 1);
    return box;
}

// A figure: label, value (in its colour) and an optional caption.
QWidget* summaryStat(const QString& label, const QString& value, const std::optional<QString>& caption,
                     std::optional<KvColor> colour, QWidget* parent) {
    auto* w = new QWidget(parent);
    // figureTexts finds the figures by this object name, and reads the labels in the order they
    // are created below.
    w->setObjectName(QStringLiteral("importStat"));
    KvFormBuilder v(w, {}, 2);
    v.add(new KvLabel(label, KvTheme::sansStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.6}), KvColor::inkMuted, w));
    auto* shown = new KvLabel(value, KvTheme::sansStyle({.fontSize = 22, .fontWeight = 700}), colour.value_or(KvColor::ink), w);
    shown->setObjectName(QStringLiteral("importStatValue"));
    v.add(shown);
    if (caption) v.add(new KvLabel(*caption, KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, w));
    return w;
}

} // namespace

// ---- coverage -----------------------------------------------------------------------------------

std::optional<VendorCoverage> ImportCoverageCard::coverageOf(const ImportState& state) {
    // The provider recognised in the file wins over the one the coach picked, which counts only
    // when nothing was detected.
    return coverageForProvider(state.detectedProvider ? state.detectedProvider : state.provider);
}

// A fact is listed only when its source holds something, so a state without rows, mappings or a
// split gives an empty list. With 240 rows, 10 mappings of which 8 have a playerId, and the split
// "game", the parts are "240 rows", "8 of 10 athletes matched" and "split: game".
QStringList ImportCoverageCard::factParts(const ImportState& state) {
    QStringList parts;
    if (state.totalRows > 0) parts << QString::number(state.totalRows) + QStringLiteral(" rows");
    const auto& mappings = state.playerMappings.items();
    if (!mappings.empty()) {
        const auto matched = std::count_if(mappings.begin(), mappings.end(), [](const PlayerMapping& m) { return m.playerId.has_value(); });
        parts << QString::number(matched) + QStringLiteral(" of ") + QString::number(mappings.size()) + QStringLiteral(" athletes matched");
    }
    if (state.selectedSplit && !state.selectedSplit->isEmpty()) parts << QStringLiteral("split: ") + *state.selectedSplit;
    return parts;
}

QString ImportCoverageCard::unmatchedLine(int64_t unmatched) {
    if (unmatched <= 0) return {};
    return plural(unmatched, "1 athlete is unmatched and will not be imported", " athletes are unmatched and will not be imported");
}

// The second half of the sentence appears only when the format has gaps: 5 imported groups and 2
// gaps give "5 metric groups will import, 2 are not in this format.", and without gaps the full
// stop follows "import".
QString ImportCoverageCard::summaryLine(const VendorCoverageInfo& coverage) {
    QString line = QString::number(coverage.imported.size()) + QStringLiteral(" metric groups will import");
    if (!coverage.gaps.empty()) line += QStringLiteral(", ") + QString::number(coverage.gaps.size()) + QStringLiteral(" are not in this format");
    return line + QLatin1Char('.');
}

// Tests the same three sources the constructor draws from: coverage, quality flags and facts. A
// new section in the card needs its condition here too, or a state that has nothing but that
// section leaves the card hidden.
bool ImportCoverageCard::hasContent(const ImportState& state) {
    return coverageOf(state) || !state.qualityFlags.items().empty() || !factParts(state).isEmpty();
}

ImportCoverageCard::ImportCoverageCard(const ImportState& state, bool expanded, std::function<void(bool)> onToggle, QWidget* parent)
    : KvWidget(parent), expanded_(expanded) {
    setObjectName(QStringLiteral("importCoverageCard"));
    KvFormBuilder outer(this, {}, -1);
    // Leaving here keeps toggle_ null, as does a state without vendor coverage further down, so
    // callers of toggle() must allow for null.
    if (!hasContent(state)) {
        hide();
        return;
    }
    auto* panel = new ImportTintBox({.fillOpacity = 0, .border = ImportTintBox::Look::Border::line}, this);
    outer.add(panel);
    KvFormBuilder v(panel, QMargins(14, 14, 14, 14), 10);
    for (const ImportQualityFlag& flag : state.qualityFlags.items()) v.add(coverageFlagRow(flag, panel));

    const QStringList facts = factParts(state);
    if (!facts.isEmpty()) {
        v.add(importCaption(QStringLiteral("THIS FILE"), panel));
        KvLabel* line = importText(facts.join(QStringLiteral("  ·  ")), 13, 600, KvColor::ink, panel);
        line->setObjectName(QStringLiteral("importFileFacts"));
        v.add(line);
        const auto& mappings = state.playerMappings.items();
        // The counterpart of the matched count in factParts: 8 of 10 matched leaves 2 for the
        // amber line. Nesting this under the facts loses nothing, because an unmatched athlete
        // means there are mappings, and mappings always add a fact.
        const int64_t unmatched = std::count_if(mappings.begin(), mappings.end(), [](const PlayerMapping& m) { return !m.playerId; });
        if (unmatched > 0) {
            KvLabel* amber = importText(unmatchedLine(unmatched), 12, 600, KvColor::amber, panel);
            amber->setObjectName(QStringLiteral("importUnmatched"));
            amber->setReadableOn(KvColor::surface);
            v.add(amber);
        }
    }

    const std::optional<VendorCoverage> coverage = coverageOf(state);
    // Flags and facts can stand without a known vendor format; the summary, the detail and the
    // toggle cannot, as their content comes from the coverage info.
    if (!coverage) return;
    const VendorCoverageInfo& info = coverageInfo(*coverage);
    KvLabel* caption = importCaption(info.label.toUpper(), panel);
    caption->setObjectName(QStringLiteral("importCoverageLabel"));
    v.add(caption);
    KvLabel* summary = importText(summaryLine(info), 13, 500, KvColor::ink, panel);
    summary->setObjectName(QStringLiteral("importCoverageSummary"));
    v.add(summary);
    if (expanded_) {
        auto* detail = new QWidget(panel);
        detail->setObjectName(QStringLiteral("importCoverageDetail"));
        KvFormBuilder d(detail, {}, 6);
        d.add(importCaption(QStringLiteral("WILL IMPORT"), detail));
        for (const QString& group : info.imported) d.add(importBullet(group, KvColor::green, std::nullopt, detail));
        if (!info.gaps.empty()) {
            d.gap(4);
            d.add(importCaption(QStringLiteral("NOT IN THIS FORMAT"), detail));
            for (const CoverageGap& gap : info.gaps) d.add(importBullet(gap.group, KvColor::inkSubtle, gap.reason, detail));
        }
        if (info.note) {
            KvLabel* note = importText(*info.note, 11, 400, KvColor::inkMuted, detail);
            note->setObjectName(QStringLiteral("importCoverageNote"));
            d.add(note);
        }
        v.add(detail);
    }
    toggle_ = KvButton::textButton(expanded_ ? QStringLiteral("Hide detail") : QStringLiteral("What will and will not import?"), true, panel);
    toggle_->setObjectName(QStringLiteral("importCoverageToggle"));
    // The callback is captured by value because the constructor's parameter is gone by the time of
    // a tap. expanded_ is not changed here: the caller receives the opposite value and owns it
    // from then on.
    connect(toggle_, &KvButtonBase::tapped, this, [this, onToggle] {
        if (onToggle) onToggle(!expanded_);
    });
    v.add(toggle_, 0, Qt::AlignLeft);
}

// ---- summary ------------------------------------------------------------------------------------

bool ImportSummaryCard::hasContent(const ImportSummary& s) {
    // The optional figures count by being present, so a distance of 0 still shows the card, while
    // the two counts must be above zero. The number of athletes is left out on purpose of this
    // test: athletes alone do not make the card appear.
    return s.totalDistanceM || s.topSpeedMs || s.averageLoadScore || s.dominantIntensity || s.newPersonalBestCount > 0 ||
           s.implausibleTopSpeedCount > 0;
}

// Going through an integer keeps the text free of decimals and of the exponent form that
// QString::number can give a large double. A mean of 72.5 shows as "73".
QString ImportSummaryCard::loadScoreText(double mean) { return QString::number(int64_t(std::round(mean))); }

std::optional<KvColor> ImportSummaryCard::intensityColour(const QString& intensity) {
    // Matching ignores case, so "Amber" and "AMBER" get the same colour; the text on the card
    // keeps the spelling of the summary.
    const QString upper = intensity.toUpper();
    if (upper == QLatin1String("RED")) return KvColor::red;
    if (upper == QLatin1String("AMBER")) return KvColor::amber;
    if (upper == QLatin1String("GREEN")) return KvColor::green;
    return std::nullopt;
}

QString ImportSummaryCard::personalBestNote(int64_t n) {
    return plural(n, "1 athlete set a new personal best", " athletes set new personal bests");
}
QString ImportSummaryCard::atRiskNote(int64_t n) {
    return plural(n, "1 athlete is now in the ACWR red zone", " athletes are now in the ACWR red zone");
}
QString ImportSummaryCard::heldBackNote(int64_t n) {
    return plural(n, "1 top speed looked implausible and was held back from personal bests",
                  " top speeds looked implausible and were held back from personal bests");
}

// The summary and the player ids are copied, since rebuild may run long after the caller's summary
// has gone. The container is held by reference and must outlive the card.
ImportSummaryCard::ImportSummaryCard(ProviderContainer& container, const ImportSummary& summary, QWidget* parent)
    : KvWidget(parent), container_(container), summary_(std::make_unique<ImportSummary>(summary)),
      playerIds_(std::make_shared<const std::vector<QString>>(summary.playerIds.items())), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("importSummaryCard"));
    column_->setContentsMargins(0, 0, 0, 0);
    // Returns before anything is subscribed, so a hidden card never rebuilds and content_ stays
    // null, which figureTexts and noteTexts answer with empty lists.
    if (!hasContent(summary)) {
        hide();
        return;
    }
    // A unit is watched only when the figure that uses it is shown; for other summaries a change
    // of unit would redraw the card for nothing.
    if (summary.totalDistanceM)
        subscriptions_.push_back(container.listen(distanceUnitProvider, [this](const DistanceUnit&) { rebuild(); }));
    if (summary.topSpeedMs)
        subscriptions_.push_back(container.listen(speedUnitProvider, [this](const SpeedUnit&) { rebuild(); }));
    subscriptions_.push_back(container.listen(importedPlayersAtRiskProvider(playerIds_), [this](const AsyncValue<std::vector<QString>>& v) {
        // While the answer is loading, or when it failed, the count is unknown rather than zero.
        // An earlier value held during a reload is treated as unknown too, so the note goes until
        // the new answer arrives.
        const std::optional<int64_t> next = v.hasValue() && !v.isLoading() ? std::optional<int64_t>(int64_t(v.valueOrNull()->size())) : std::nullopt;
        // The note shows only the number, so an unchanged count needs no redraw even if the
        // athletes behind it differ. atRisk_ starts empty, so a first notification that is still
        // loading ends here without building anything.
        if (next == atRisk_) return;
        atRisk_ = next;
        rebuild();
    }, true));
    // The first build, unless the subscription above has already delivered a count and built the
    // panel. Without the check the card would be built twice.
    if (!content_) rebuild();
}

ImportSummaryCard::~ImportSummaryCard() {
    // The callbacks capture this, so none may run once the card is destroyed.
    for (ProviderSubscription& s : subscriptions_) s.close();
}

// Builds a whole new panel from the stored summary, the current units and atRisk_, instead of
// updating single labels. That keeps the rule for which figures appear in one place.
void ImportSummaryCard::rebuild() {
    // The old panel is destroyed later by the event loop, but content_ moves to the new one at
    // once. Code that looks for figures or notes must therefore search from content_ and not from
    // the card, which may briefly hold both.
    if (content_) content_->deleteLater();
    const ImportSummary& s = *summary_;
    auto* panel = new ImportTintBox({.fillOpacity = 0, .border = ImportTintBox::Look::Border::line}, this);
    content_ = panel;
    KvFormBuilder v(panel, QMargins(14, 14, 14, 14), 12);
    v.add(importCaption(QStringLiteral("WHAT CAME IN"), panel));
    auto* figures = new QWidget(panel);
    figures->setObjectName(QStringLiteral("importFigures"));
    auto* flow = new KvFlowLayout(figures, 28, 14);
    flow->setStartAligned(true);
    flow->addWidget(summaryStat(QStringLiteral("ATHLETES"), QString::number(s.playerIds.items().size()), std::nullopt, std::nullopt, figures));
    if (s.totalDistanceM)
        flow->addWidget(summaryStat(QStringLiteral("TOTAL DISTANCE"), formatDistanceWithUnit(container_.read(distanceUnitProvider), *s.totalDistanceM),
                                    std::nullopt, std::nullopt, figures));
    if (s.topSpeedMs)
        flow->addWidget(summaryStat(QStringLiteral("TOP SPEED"), formatSpeedWithUnit(container_.read(speedUnitProvider), *s.topSpeedMs),
                                    s.topSpeedPlayerName, std::nullopt, figures));
    if (s.averageLoadScore)
        flow->addWidget(summaryStat(QStringLiteral("AVG LOAD SCORE"), loadScoreText(*s.averageLoadScore), std::nullopt, std::nullopt, figures));
    if (s.dominantIntensity)
        flow->addWidget(summaryStat(QStringLiteral("INTENSITY"), *s.dominantIntensity, std::nullopt, intensityColour(*s.dominantIntensity), figures));
    v.add(figures);
    // noteTexts collects the notes by the object name given here.
    const auto note = [&](const QString& text, KvColor colour) {
        QWidget* w = importBullet(text, colour, std::nullopt, panel);
        w->setObjectName(QStringLiteral("importNote"));
        v.add(w);
    };
    if (s.newPersonalBestCount > 0) note(personalBestNote(s.newPersonalBestCount), KvColor::green);
    // Both an unknown count and a count of zero leave the note out, so the card does not tell them
    // apart.
    if (atRisk_ && *atRisk_ > 0) note(atRiskNote(*atRisk_), KvColor::red);
    if (s.implausibleTopSpeedCount > 0) note(heldBackNote(s.implausibleTopSpeedCount), KvColor::amber);
    column_->addWidget(panel);
}

// Joins the labels of a figure with a bar, in the order summaryStat creates them: label, value,
// then the caption if there is one. A summary with 12 athletes gives "ATHLETES|12" as its first
// entry.
QStringList ImportSummaryCard::figureTexts() const {
    QStringList out;
    if (!content_) return out;
    for (QWidget* stat : content_->findChildren<QWidget*>(QStringLiteral("importStat"))) {
        QStringList parts;
        for (KvLabel* l : stat->findChildren<KvLabel*>()) parts << l->text();
        out << parts.join(QLatin1Char('|'));
    }
    return out;
}

// Unlike the figures, labels are not joined here: each label found inside a note becomes an entry
// of its own.
QStringList ImportSummaryCard::noteTexts() const {
    QStringList out;
    if (!content_) return out;
    for (QWidget* n : content_->findChildren<QWidget*>(QStringLiteral("importNote")))
        for (KvLabel* l : n->findChildren<KvLabel*>()) out << l->text();
    return out;
}

} // namespace kv
