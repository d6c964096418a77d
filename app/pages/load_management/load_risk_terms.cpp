/*
 * Gives a load risk level its word and colour, and builds the filter choices and the word list
 * from those same words.
 */
#include "app/pages/load_management/load_risk_terms.h"

namespace kv {

QString loadRiskLabel(LoadRisk risk) {
    switch (risk) {
    case LoadRisk::ready: return QStringLiteral("Ready");
    case LoadRisk::elevated: return QStringLiteral("Elevated");
    case LoadRisk::high: return QStringLiteral("High risk");
    case LoadRisk::lowLoad: return QStringLiteral("Low load");
    // No data leaves the switch for the shared return below, and with no default a compiler can
    // warn when a new level lacks a case.
    case LoadRisk::noData: break;
    }
    return QStringLiteral("No data");
}

KvColor loadRiskTone(LoadRisk risk) {
    switch (risk) {
    case LoadRisk::ready: return KvColor::green;
    case LoadRisk::elevated: return KvColor::amber;
    case LoadRisk::high: return KvColor::red;
    case LoadRisk::lowLoad: return KvColor::blue;
    case LoadRisk::noData: break;
    }
    return KvColor::inkSubtle;
}

// Low load and no data have no choice of their own; players at those levels are covered by "All",
// which carries no level.
QList<LoadRiskChoice> loadRiskChoices() {
    return {{QStringLiteral("ALL"), QStringLiteral("All"), std::nullopt},
            {QStringLiteral("READY"), loadRiskLabel(LoadRisk::ready), LoadRisk::ready},
            {QStringLiteral("ELEVATED"), loadRiskLabel(LoadRisk::elevated), LoadRisk::elevated},
            {QStringLiteral("HIGH"), loadRiskLabel(LoadRisk::high), LoadRisk::high}};
}

QStringList loadRiskWords() {
    QStringList out{QStringLiteral("All")};
    for (LoadRisk r : kLoadRiskOrder) out << loadRiskLabel(r);
    return out;
}

} // namespace kv
