#pragma once
// The load page's one set of risk words and colours: the toolbar filter, the card chips and
// badges and the risk summary all take theirs from here.

#include "app/providers/load_management/squad_load_provider.h"
#include "app/theme/kv/kv_tokens.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

// "Ready", "Elevated", "High risk", "Low load", "No data".
QString loadRiskLabel(LoadRisk risk);
// green, amber, red, blue, inkSubtle.
KvColor loadRiskTone(LoadRisk risk);
// The levels in the summary's order: ready, elevated, high, low load, no data.
inline constexpr LoadRisk kLoadRiskOrder[] = {LoadRisk::ready, LoadRisk::elevated, LoadRisk::high, LoadRisk::lowLoad, LoadRisk::noData};

// A choice of the risk filter: its value ("ALL", "READY", "ELEVATED", "HIGH"), its label and
// the level it keeps (none for "All").
struct LoadRiskChoice {
    QString value;
    QString label;
    std::optional<LoadRisk> risk;
};
QList<LoadRiskChoice> loadRiskChoices();
// Every word of the set: "All" and the five labels.
QStringList loadRiskWords();

} // namespace kv
