/*
 * Checks what is typed or picked in the player forms and answers with a message, a list of choices
 * or nothing at all. Height and weight share rangeError(), which reads the number through
 * measureValue(), so a non-empty text that passes also parses. Nothing is kept between calls
 * except one compiled pattern.
 */
#include "app/pages/players/forms/player_form_rules.h"

#include <QRegularExpression>

namespace kv::player_form {

namespace {

// Both ends are allowed: for height, 250 passes and 250.1 gets the message.
std::optional<QString> rangeError(const QString& text, double low, double high, const QString& message) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    const std::optional<double> v = measureValue(t);
    if (!v || *v < low || *v > high) return message;
    return std::nullopt;
}

} // namespace

// The result points into `sports` and lasts only while that vector stays unchanged.
const PlayerSportModel* primarySport(const std::vector<PlayerSportModel>& sports) {
    for (const PlayerSportModel& s : sports)
        if (s.is_primary) return &s;
    return sports.empty() ? nullptr : &sports.front();
}

std::vector<PositionChoice> positionChoices(const std::vector<SportPositionModel>& positions, const std::optional<QString>& sport) {
    std::vector<PositionChoice> out;
    for (const SportPositionModel& p : positions) {
        if (!p.position || p.position->isEmpty()) continue;
        // With a sport given, a position without a sport name is dropped too.
        if (sport && p.sportName != sport) continue;
        const QString title = p.sport && !p.sport->title.isEmpty() ? p.sport->title : p.sportName.value_or(QString());
        out.push_back({*p.position, title.isEmpty() ? *p.position : *p.position + QStringLiteral(" (") + title + QLatin1Char(')')});
    }
    return out;
}

std::optional<QString> keptPosition(const std::optional<QString>& picked, const std::vector<PositionChoice>& choices) {
    if (!picked) return std::nullopt;
    for (const PositionChoice& c : choices)
        if (c.value == *picked) return picked;
    return std::nullopt;
}

std::optional<double> measureValue(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$|^\\.[0-9]+$"));
    const QString t = text.trimmed();
    if (!decimal.match(t).hasMatch()) return std::nullopt;
    return t.toDouble();
}

std::optional<QString> heightError(const QString& text) { return rangeError(text, 50, 250, kHeightRangeText); }
std::optional<QString> weightError(const QString& text) { return rangeError(text, 20, 200, kWeightRangeText); }

QString dateText(const QDate& date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }

} // namespace kv::player_form
