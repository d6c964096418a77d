#pragma once
// Pieces the squad panels share: the framed card, the state boxes and the panel host that swaps
// what a panel shows.

#include "app/design_system/kv_widget.h"

#include <QString>

class QVBoxLayout;

namespace kv {

class KvLabel;

// A card in the surface colour with a lineStrong border.
class SquadCard : public KvWidget {
    Q_OBJECT
public:
    explicit SquadCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A box of a fixed height with the loading indicator in its middle.
QWidget* squadLoadingBox(double height, QWidget* parent);
// An icon, a title and (when given) a detail line, centred in a card; error boxes tint the
// icon red. The title label is named "squadStateTitle".
QWidget* squadStateBox(char32_t icon, const QString& title, const QString& detail, bool error, QWidget* parent);
// The panel's shown widget, replaced as a whole.
void squadReplace(QVBoxLayout* host, QWidget*& current, QWidget* next);

namespace SquadIcons {
inline constexpr char32_t error = 0xe000, chart = 0xe24b, grid = 0xe3ec, timeline = 0xe922, info = 0xe88e, trendUp = 0xe8e5,
                          trendDown = 0xe8e3, healing = 0xe3f3, sortByAlpha = 0xe053, bolt = 0xea0b, people = 0xe7fb,
                          refresh = 0xe5d5, closeCircle = 0xe5c9, barChart = 0xe26b;
}

} // namespace kv
