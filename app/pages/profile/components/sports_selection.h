#pragma once
// The editing state the two sports screens share, and the chooser they show: the count of
// selected sports, "Select All" and "Clear", and one chip per offered sport.

#include "app/design_system/kv_widget.h"
#include "app/models/sport_option_model.h"
#include "platform/state/async_value.h"
#include "platform/state/provider.h"

#include <QCoroTask>

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

class KvFilterChip;
class KvLabel;
class KvButton;

struct SportsSelection {
    QStringList selected; // sport values, in the order they were added
    bool saving = false;
    bool dirty = false;
    bool seeded = false;

    // The values of the preferred list (none: empty); not dirty.
    void seed(const std::vector<UserPreferredSportModel>* preferred);
    void toggle(const QString& value);
    void selectAll(const std::vector<SportOptionModel>& options);
    void clear();
    // "2 of 5 selected"
    QString countText(size_t options) const;
    // The selection a published preferred-sports state brings to a desktop panel: its values when
    // the state carries a list, the panel is neither dirty nor saving and the values differ from
    // the selection as a set; else none.
    std::optional<QStringList> followed(const AsyncValue<std::vector<UserPreferredSportModel>>& state) const;
};

// Once, after the screen's first frame: the selection takes the stored sports as far as they are
// loaded (none yet: empty), then done runs. Called from the screen's showEvent.
void seedAfterFirstFrame(QWidget* screen, ProviderContainer& container, SportsSelection& selection, std::function<void()> done);

// Saves the selection through the preferred-sports holder and reports the outcome on the screen
// (the edits and the dirty flag survive a failure); sync redraws the screen's save controls.
// Stops when the screen is gone.
QCoro::Task<void> saveSportsSelection(ProviderContainer& container, SportsSelection& selection, QWidget* screen,
                                      std::function<void()> sync);

// The header row and the wrapping chips over a selection the owner keeps; every edit is reported
// through edited() after it changed the selection.
class SportsChooser : public KvWidget {
    Q_OBJECT
public:
    SportsChooser(SportsSelection& selection, std::vector<SportOptionModel> options, QWidget* parent = nullptr);
    // Shows the selection again (after the owner changed it).
    void sync();
    const std::vector<KvFilterChip*>& chips() const { return chips_; }
    KvButton* selectAllButton() const { return selectAll_; }
    KvButton* clearButton() const { return clear_; }
    QString countText() const;

signals:
    void edited();

private:
    SportsSelection& selection_;
    std::vector<SportOptionModel> options_;
    std::vector<KvFilterChip*> chips_;
    KvLabel* count_;
    KvButton* selectAll_;
    KvButton* clear_;
};

} // namespace kv
