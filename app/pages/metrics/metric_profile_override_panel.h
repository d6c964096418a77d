#pragma once

#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/config/metric_profile.h"
#include "app/design_system/kv_widget.h"
#include "app/models/team_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <optional>
#include <vector>

class QSlider;
class QVBoxLayout;

namespace kv {

class KvFilterChip;

// What the panel holds while it is on screen; nothing of it is shared or stored.
struct MetricProfileOverridePanelState {
    std::optional<TeamModel> selectedTeam;
    bool loading = false;
    bool saving = false;
    std::optional<QString> errorText;
    std::optional<MetricProfile> baseProfile;
    std::optional<MetricProfileOverride> loadedOverride;
    std::optional<SpeedBandScheme> editedBands;
    std::optional<IntensityBands> editedIntensity;
    QStringList editedColumnKeys;
    bool dirty = false;
};

// Editor of a team's metric profile override: speed band boundaries, intensity cut-offs and the
// metric table's columns, saved as the difference from the built-in profile.
class MetricProfileOverridePanel : public KvWidget {
    Q_OBJECT
public:
    // The panel's fixed accent, the same in both themes.
    static QColor accentColor();

    explicit MetricProfileOverridePanel(ProviderContainer& container, QWidget* parent = nullptr);
    ~MetricProfileOverridePanel() override;

    const MetricProfileOverridePanelState& state() const { return state_; }

    // Loads the team's built-in profile and its stored override; only the newest choice applies.
    QCoro::Task<void> _selectTeam(TeamModel team);
    void _setBoundary(const SpeedBandScheme& bands, int index, double value);
    void _setAmber(double value);
    void _setRed(double value);
    void _toggleColumn(const QString& columnKey, bool selected);
    void _resetEdits();
    MetricProfilePatch _buildPatch(const MetricProfile& base) const;
    QCoro::Task<void> _save();
    QCoro::Task<void> _clear();
    // The end of a save or clear: false after showing its failure (the fallback when it has no
    // text of its own).
    bool _writeSettled(const std::exception_ptr& failure, const QString& fallback);

    // The team list entry: name (or "Unnamed"), then sport and age group when known.
    static QString teamEntryText(const TeamModel& team);
    // "Walking: 0.00–2.00 m/s", "Sprint: 7.00+ m/s".
    static QString bandLineText(const SpeedBand& band);
    // "Profile: general  ·  Sport: soccer  ·  Age: U16".
    static QString summaryLineText(const MetricProfile& base, const TeamModel& team);
    // A slider position rounded to the nearest 1/20 (two decimals) or 1/10.
    static double roundToStep(double value, int decimals);

    // Widgets the tests drive.
    KvDropdownField* teamDropdown() const { return teamDropdown_; }
    const std::vector<TeamModel>& offeredTeams() const { return offeredTeams_; }
    QSlider* amberSlider() const;
    QSlider* redSlider() const;
    QSlider* boundarySlider(int index) const;
    KvFilterChip* columnChip(const QString& key) const;
    KvButton* resetButton() const { return reset_; }
    KvButton* saveButton() const { return save_; }
    KvButton* clearButton() const { return clear_; }
    QString badgeText() const;
    QString hintText() const;
    QStringList bandLines() const;
    QString columnCountText() const;

protected:
    void themeChanged() override;

private:
    struct Slider;
    void styleSliders();

    void followTeams();
    void rebuildBody();
    void sync();
    void takeEffective(const MetricProfile& effective);
    const SpeedBandScheme& shownBands() const;
    const IntensityBands& shownIntensity() const;

    QWidget* _buildEditor();
    QWidget* _buildSummaryCard();
    QWidget* _buildIntensityEditor();
    QWidget* _buildSpeedBandEditor();
    QWidget* _buildColumnEditor();
    QWidget* _buildActions();
    Slider* _slider(const QString& label, std::function<void(double)> onChanged, const QString& unit, double maximum,
                    double minimum, int decimals = 1);
    QWidget* _sectionHeader(const QString& title);
    QWidget* _hint(const QString& text, bool error = false);

    ProviderContainer& container_;
    ProviderSubscription teamsWatch_;
    MetricProfileOverridePanelState state_;
    std::vector<TeamModel> offeredTeams_;
    int loadTicket_ = 0;
    enum class Phase { noTeam, loading, failed, editing };
    std::optional<Phase> builtPhase_;

    QVBoxLayout* teamsArea_ = nullptr;
    QVBoxLayout* bodyArea_ = nullptr;
    QPointer<KvDropdownField> teamDropdown_;
    QPointer<KvLabel> hint_;
    QPointer<KvLabel> teamName_;
    QPointer<KvLabel> badge_;
    QPointer<KvLabel> summary_;
    QPointer<KvLabel> columnCount_;
    QPointer<KvButton> reset_;
    QPointer<KvButton> save_;
    QPointer<KvButton> clear_;
    Slider* amber_ = nullptr;
    Slider* red_ = nullptr;
    std::vector<Slider*> boundaries_;
    std::vector<QPointer<KvLabel>> bandLines_;
    std::vector<std::pair<QString, QPointer<KvFilterChip>>> chips_;
};

} // namespace kv
