#pragma once
// The metric thresholds editor: a team's own thresholds (team mode) or a session's override of
// them (session mode). It edits a working copy: age-group presets fill every value, any single
// change makes the set "Custom", and nothing is stored before Save.

#include "app/design_system/kv_widget.h"
#include "app/models/metric_thresholds.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QSlider;
class QStackedWidget;

namespace kv {

class KvLabel;
class KvButton;
class KvButtonBase;
class KvFilterChip;
class ThresholdRowView;

class ThresholdSettingsPage : public KvWidget {
    Q_OBJECT
public:
    using Saved = std::function<void(const MetricThresholds&)>;
    enum class Shown { loading, error, data };

    // One slider row: its field and range in stored units; speed rows scale by the speed unit.
    struct RowSpec {
        const char* section;
        const char* label;
        double MetricThresholds::*field;
        double min, max;
        bool speed;
        const char* unit; // for the rows that are not speeds
        ThresholdMode MetricThresholds::*mode = nullptr;
        double MetricThresholds::*percent = nullptr;
    };
    static const std::vector<RowSpec>& rowSpecs();

    // The slider in tenths of a display unit: its ends and the thumb for a stored value (held
    // inside the ends); and the stored value of a thumb position, to 0.1 of the stored unit.
    struct SliderRange {
        int min, max;
    };
    static SliderRange sliderRange(double min, double max, double factor);
    static int sliderPosition(double stored, double min, double max, double factor);
    static double storedFromSlider(int tenths, double factor);

    ThresholdSettingsPage(ProviderContainer& container, std::optional<QString> teamId, std::optional<QString> sessionId, Saved onSaved,
                          QWidget* parent = nullptr);
    ~ThresholdSettingsPage() override;

    Shown shown() const { return shown_; }
    const MetricThresholds& thresholds() const { return thresholds_; }
    bool hasChanges() const { return hasChanges_; }
    bool isSaving() const { return saving_; }
    bool sessionMode() const { return sessionId_.has_value(); }
    // The preset drop-down's text, the label under it and whether the override card shows.
    QString presetText() const;
    QString presetLabel() const;
    bool overrideCardShown() const;
    // A row by its label, and its value text.
    ThresholdRowView* row(const QString& label) const;
    QString valueText(const QString& label) const;

    QComboBox* presetBox() const { return preset_; }
    KvLabel* titleLabel() const { return title_; }
    KvButtonBase* closeButton() const { return close_; }
    KvButton* saveButton() const { return save_; }
    KvButton* resetButton() const { return reset_; }
    KvButton* revertButton() const { return revert_; }
    KvButton* retryButton() const { return retry_; }

    // What the controls do.
    void choosePreset(const QString& name);
    void resetToDefaults();
    void change(const MetricThresholds& next); // a single change: the set becomes "Custom"
    // The holder again; a pull (the refresh key) also drops unsaved edits.
    void refresh(bool pulled);
    // The close control (and Escape or a click beside its dialog): closes the route that holds
    // the page, asking first when there are unsaved edits.
    void requestClose();
    // The age-group preset whose values a set carries exactly, if any.
    static std::optional<QString> matchingPreset(const MetricThresholds& t);
    // The sport's own set whose values a set carries exactly, if any.
    static const MetricThresholds* matchingSportPreset(const MetricThresholds& t);
    static bool sameValues(const MetricThresholds& a, const MetricThresholds& b);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void themeChanged() override;

private:
    static QCoro::Task<void> runSave(QPointer<ThresholdSettingsPage> self);
    static QCoro::Task<void> runRevert(QPointer<ThresholdSettingsPage> self);
    static QCoro::Task<void> runRefresh(QPointer<ThresholdSettingsPage> self);
    static QCoro::Task<void> runClose(QPointer<ThresholdSettingsPage> self);
    void stateChanged();
    void adopt(const MetricThresholds& loaded);
    void scheduleAutoPreset();
    void sync();
    void styleControls();
    QWidget* buildData();

    ProviderContainer& container_;
    std::optional<QString> teamId_;
    std::optional<QString> sessionId_;
    Saved onSaved_;
    MetricThresholds thresholds_;
    bool hasChanges_ = false;
    bool saving_ = false;
    bool autoScheduled_ = false;
    bool asking_ = false;
    Shown shown_ = Shown::loading;
    ProviderSubscription watch_;
    std::vector<ProviderSubscription> unitWatch_;
    KvLabel* title_ = nullptr;
    KvButtonBase* close_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* error_ = nullptr;
    QWidget* data_ = nullptr;
    QComboBox* preset_ = nullptr;
    KvLabel* presetLabel_ = nullptr;
    QWidget* overrideCard_ = nullptr;
    std::vector<ThresholdRowView*> rows_;
    KvButton* save_ = nullptr;
    KvButton* reset_ = nullptr;
    KvButton* revert_ = nullptr;
    KvButton* retry_ = nullptr;
};

// One threshold row: label and value, the Fixed / % of Max chips (sprint and HSR), the note of
// the percentage mode and the slider.
class ThresholdRowView : public KvWidget {
    Q_OBJECT
public:
    explicit ThresholdRowView(const ThresholdSettingsPage::RowSpec& spec, QWidget* parent = nullptr);
    // Shows the set with the speed unit's factor and label.
    void show(const MetricThresholds& t, double speedFactor, const QString& speedLabel);
    const ThresholdSettingsPage::RowSpec& spec() const { return spec_; }
    QString valueText() const;
    QString noteText() const;
    QSlider* slider() const { return slider_; }
    KvFilterChip* fixedChip() const { return fixed_; }
    KvFilterChip* percentChip() const { return percent_; }
    void styleSlider(const KvTokens& t);

signals:
    // A chip or the slider asks for this set.
    void changeRequested(const MetricThresholds& next);

private:
    bool percentMode() const;
    ThresholdSettingsPage::RowSpec spec_;
    MetricThresholds shown_;
    double factor_ = 1.0;
    KvLabel* label_ = nullptr;
    KvLabel* value_ = nullptr;
    KvLabel* note_ = nullptr;
    KvFilterChip* fixed_ = nullptr;
    KvFilterChip* percent_ = nullptr;
    QSlider* slider_ = nullptr;
};

} // namespace kv
