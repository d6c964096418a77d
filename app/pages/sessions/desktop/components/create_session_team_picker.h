#pragma once

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace kv {

class TeamModel;

// The optional team of a new session: "TEAM (OPTIONAL)", a "No team" chip and one chip per
// coach's team; a spinner while the teams load and a note when they cannot be loaded.
class CreateSessionTeamPicker : public KvWidget {
    Q_OBJECT
public:
    // The chosen team, or none for "No team".
    using OnChanged = std::function<void(const std::optional<TeamModel>&)>;
    CreateSessionTeamPicker(ProviderContainer& container, std::optional<QString> selectedTeamId, OnChanged onChanged,
                            QWidget* parent = nullptr);

    void setSelectedTeamId(std::optional<QString> id);
    // The chip labels in order ("No team" first), empty while loading or failed.
    QStringList chipLabels() const;
    // "loading", "error" or "teams".
    QString state() const { return state_; }

private:
    void rebuild();

    ProviderContainer& container_;
    std::optional<QString> selected_;
    OnChanged onChanged_;
    ProviderSubscription teamsWatch_;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    QString state_;
};

} // namespace kv
