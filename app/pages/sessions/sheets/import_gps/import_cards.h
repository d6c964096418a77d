#pragma once
// The import sheet's two cards: what a file will bring (mapping step) and what an import
// brought (done step).

#include "app/design_system/kv_widget.h"
#include "app/models/gps_import.h"
#include "app/models/vendor_coverage.h"
#include "app/theme/kv/kv_tokens.h"
#include "platform/state/provider.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

class KvLabel;
class KvButton;

// Quality flags, the file's facts and, for outside vendors, the metric groups the format carries.
// The expanded flag is the caller's, so it outlives a redraw of the step.
class ImportCoverageCard : public KvWidget {
    Q_OBJECT
public:
    ImportCoverageCard(const ImportState& state, bool expanded, std::function<void(bool)> onToggle, QWidget* parent = nullptr);

    // Whether the card has anything to show for the state.
    static bool hasContent(const ImportState& state);
    static std::optional<VendorCoverage> coverageOf(const ImportState& state);
    static QStringList factParts(const ImportState& state);
    // "" when every athlete is matched.
    static QString unmatchedLine(int64_t unmatched);
    static QString summaryLine(const VendorCoverageInfo& coverage);

    bool isExpanded() const { return expanded_; }
    KvButton* toggle() const { return toggle_; }

private:
    bool expanded_;
    KvButton* toggle_ = nullptr;
};

// The athletes, distance, top speed, load and intensity of an import, with notes on personal
// bests, athletes now at ACWR risk and implausible top speeds.
class ImportSummaryCard : public KvWidget {
    Q_OBJECT
public:
    ImportSummaryCard(ProviderContainer& container, const ImportSummary& summary, QWidget* parent = nullptr);
    ~ImportSummaryCard() override;

    static bool hasContent(const ImportSummary& summary);
    // The mean rounded to the nearest whole number, halves away from zero.
    static QString loadScoreText(double mean);
    // The colour of an intensity text, none for an unknown one (plain ink).
    static std::optional<KvColor> intensityColour(const QString& intensity);
    static QString personalBestNote(int64_t count);
    static QString atRiskNote(int64_t count);
    static QString heldBackNote(int64_t count);

    // The figures' labels and values, and the notes, as shown.
    QStringList figureTexts() const;
    QStringList noteTexts() const;

private:
    void rebuild();

    ProviderContainer& container_;
    std::unique_ptr<ImportSummary> summary_;
    std::shared_ptr<const std::vector<QString>> playerIds_;
    std::optional<int64_t> atRisk_;
    std::vector<ProviderSubscription> subscriptions_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
};

} // namespace kv
