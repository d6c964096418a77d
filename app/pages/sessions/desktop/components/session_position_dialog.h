#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/sport_option_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

// What the position dialog closes with: a position, or the clear flag.
struct PositionChoice {
    std::optional<QString> position;
    bool clear = false;
};

// The positions offered for a sport: non-empty positions of that sport or of none (every sport
// without one), each once, in code-unit order.
QStringList offeredSessionPositions(const std::vector<SportPositionModel>& all, const std::optional<QString>& sport);

// The body of the session position dialog: the configured positions of the session's sport as
// dense rows (the current one checked) and, with a current position, "Clear position".
class SessionPositionDialog : public KvWidget {
    Q_OBJECT
public:
    SessionPositionDialog(ProviderContainer& container, QString playerName, std::optional<QString> currentPosition,
                          std::optional<QString> sport, QWidget* parent = nullptr);

    QString playerName() const { return playerName_; }
    // The texts of the rows shown now (positions, then "Clear position" when offered).
    QStringList rowTexts() const;

signals:
    void chosen(const kv::PositionChoice& choice);

private:
    void rebuild();

    ProviderContainer& container_;
    QString playerName_;
    std::optional<QString> current_;
    std::optional<QString> sport_;
    ProviderSubscription positionsWatch_;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
};

// Lets the coach choose the player's session position and writes it to the enrolment and every
// metric row of the player in the session, then reloads the session's holders and reports it.
QCoro::Task<void> showSessionPositionDialog(const QWidget* context, std::optional<QString> currentPosition, QString playerId,
                                            QString playerName, ProviderContainer* container, QString sessionId,
                                            std::optional<QString> sport);

} // namespace kv
