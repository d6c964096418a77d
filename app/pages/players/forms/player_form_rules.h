#pragma once
// What the player forms check and offer alike: the positions of a sport, the height and weight
// ranges, the date of birth's text.

#include "app/models/sport_option_model.h"

#include <QDate>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace kv::player_form {

// A position as the drop-downs offer it: its name, and the name with the sport's title.
struct PositionChoice {
    QString value;
    QString label; // "Prop (Rugby)"
};

// The primary sport of a selection (the first marked primary, else the first); null when empty.
const PlayerSportModel* primarySport(const std::vector<PlayerSportModel>& sports);

// The named positions in the list's order; only those of `sport` when one is given.
std::vector<PositionChoice> positionChoices(const std::vector<SportPositionModel>& positions, const std::optional<QString>& sport);

// The picked position while the choices still hold it, else none.
std::optional<QString> keptPosition(const std::optional<QString>& picked, const std::vector<PositionChoice>& choices);

// An empty text passes; else a decimal number (a point, no comma) within the range.
inline const QString kHeightRangeText = QStringLiteral("Enter 50-250 cm");
inline const QString kWeightRangeText = QStringLiteral("Enter 20-200 kg");
std::optional<QString> heightError(const QString& text);
std::optional<QString> weightError(const QString& text);
// None for an empty or unreadable text, else the number.
std::optional<double> measureValue(const QString& text);

// 05/03/2010.
QString dateText(const QDate& date);

} // namespace kv::player_form
