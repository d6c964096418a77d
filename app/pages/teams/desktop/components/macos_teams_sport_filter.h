#pragma once
// The sport chips of the team list ("SPORT:", ALL and one chip per sport of the coach's teams)
// and the sort chip that steps through the sort keys.

#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_widget.h"
#include "app/models/team_model.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QHBoxLayout;

namespace kv {

class KvFilterChip;

// The teams' sports, trimmed, blanks left out, one per spelling ignoring case (the first one
// met wins), ordered by their lower-case forms.
QStringList distinctTeamSports(const std::vector<TeamModel>& teams);
// "PLAYERS", "SESSIONS", "NEWEST", "SPORT", else "NAME".
QString teamSortLabel(const QString& key);
// name → players → sessions → newest → sport → name; another key goes to name.
QString nextTeamSortKey(const QString& key);

// "SORT:", the key's label (its title) and a drop-down arrow in a bordered chip (accent border on
// hover), named "Sort by <label>".
KvTileButton* teamsSortChip(const QString& label, QWidget* parent = nullptr);
void setTeamsSortChipLabel(KvTileButton* chip, const QString& label);

class MacOSTeamsSportFilter : public KvWidget {
    Q_OBJECT
public:
    explicit MacOSTeamsSportFilter(QWidget* parent = nullptr);
    // Rebuilds the chips from all browseable teams for the filter and sort key.
    void setState(const std::vector<TeamModel>& teams, const QString& sportFilter, const QString& sortKey);
    QStringList chipLabels() const;
    // The chip with this label (null when none).
    KvFilterChip* chip(const QString& label) const;
    KvTileButton* sortChip() const { return sort_; }

signals:
    // A sport chip was tapped (empty: all sports).
    void sportChosen(const QString& sport);
    void sortChipTapped();

private:
    QHBoxLayout* row_;
    QWidget* chips_ = nullptr;
    QList<KvFilterChip*> chipList_;
    KvTileButton* sort_;
    QStringList shownSports_;
    QString shownFilter_;
};

} // namespace kv
