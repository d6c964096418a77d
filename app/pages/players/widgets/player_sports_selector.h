#pragma once
// The sports of a player: the options of the backend to tick, one ticked sport starred as the
// primary one. The hosting form holds the selection; the selector shows what it is given and
// reports each new selection.

#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_tap_widget.h"
#include "app/models/sport_option_model.h"
#include "platform/state/provider.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

class KvLabel;
class KvStatusView;

using SportSelection = std::vector<PlayerSportModel>;

// The selection rules. Each leaves its argument alone; none means the selection is unchanged.
// Exactly one entry primary (an empty selection stays empty).
std::optional<SportSelection> normalizePrimary(const SportSelection& selection);
// The option's sport appended (primary when it is the first) or removed.
SportSelection applySportToggle(const SportSelection& selection, const SportOptionModel& option,
                                const std::optional<QString>& playerId);
// The sport of that value as the only primary one.
std::optional<SportSelection> applyPrimaryChange(const SportSelection& selection, const QString& value);

// The Material glyph of a sport by its value.
char32_t sportGlyph(const QString& value);

namespace player_sports {

// One option: icon, title in capitals, the star when ticked, a check box at the end.
class SportRow : public KvTapWidget {
    Q_OBJECT
public:
    SportRow(SportOptionModel option, QWidget* parent = nullptr);
    const SportOptionModel& option() const { return option_; }
    void setState(bool selected, bool primary);
    bool isSelected() const { return selected_; }
    // The star of a ticked row: filled on the primary sport (selected), outlined on the others.
    KvTileButton* star() const { return star_; }
    QSize sizeHint() const override { return QSize(320, 44); }

signals:
    void toggled();
    void starred();
    void focused();

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void resizeEvent(QResizeEvent*) override;
    // Return and Enter go on to the selector's parent (the row toggles on a click or Space).
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    SportOptionModel option_;
    bool selected_ = false;
    KvTileButton* star_;
};

} // namespace player_sports

class PlayerSportsSelector : public KvWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const SportSelection&)>;
    struct Options {
        SportSelection selectedSports{};
        OnChanged onChanged{};
        std::optional<QString> errorText = std::nullopt;
        std::optional<QString> playerId = std::nullopt;
    };
    PlayerSportsSelector(ProviderContainer& container, Options options, QWidget* parent = nullptr);

    // The host's new selection and message.
    void setSelectedSports(SportSelection sports);
    void setErrorText(std::optional<QString> text);
    const SportSelection& selectedSports() const { return options_.selectedSports; }

    // What a tap on an option's row and on its star do.
    void toggle(const QString& sportValue);
    void makePrimary(const QString& sportValue);
    // The values of the rows shown, in their order.
    QStringList optionValues() const;
    QList<player_sports::SportRow*> rows() const { return rows_; }
    player_sports::SportRow* row(const QString& sportValue) const;
    // The load failure or "No sports configured"; empty while rows or the spinner show.
    QString statusText() const;
    bool isLoading() const;

protected:
    // Arrows move between the rows, Space ticks, P (or *) stars; also for keys the rows pass on.
    void keyPressEvent(QKeyEvent*) override;

private:
    void showOptions(const AsyncValue<std::vector<SportOptionModel>>& state);
    void refreshRows();
    const SportOptionModel* option(const QString& value) const;

    ProviderContainer& container_;
    Options options_;
    QVBoxLayout* rowsColumn_ = nullptr;
    KvStatusView* spinner_ = nullptr;
    KvLabel* status_ = nullptr;
    KvLabel* error_ = nullptr;
    QList<player_sports::SportRow*> rows_;
    int current_ = 0;
    ProviderSubscription optionsSub_;
};

} // namespace kv
