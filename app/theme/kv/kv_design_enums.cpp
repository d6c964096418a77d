/*
 * Turns the design system's enum values into text and maps an intensity to its theme colour and
 * label. Each toString hands its name table to enumText, which joins the type name, a dot and the
 * entry at the value's index. Only position ties the tables to the enums, so a reordered or added
 * value in the header needs the same change here.
 */
#include "app/theme/kv/kv_design_enums.h"

namespace kv {

namespace {
template <size_t N>
QString enumText(const char* type, const char* const (&names)[N], int i) {
    // The index is used as it comes, so i must be below N: KvChipTone::red is 2 and gives
    // "KvChipTone.red".
    return QLatin1String(type) + QLatin1Char('.') + QLatin1String(names[i]);
}
} // namespace

QString toString(KvButtonVariant v) {
    static constexpr const char* names[] = {"primary", "ghost", "danger"};
    return enumText("KvButtonVariant", names, int(v));
}

QString toString(KvChipTone v) {
    static constexpr const char* names[] = {"defaultTone", "accent", "red", "amber", "green"};
    return enumText("KvChipTone", names, int(v));
}

QString toString(KvIntensity v) {
    static constexpr const char* names[] = {"red", "amber", "green"};
    return enumText("KvIntensity", names, int(v));
}

QString toString(KvSearchVariant v) {
    static constexpr const char* names[] = {"compact", "comfortable"};
    return enumText("KvSearchVariant", names, int(v));
}

QString toString(KvNavId v) {
    static constexpr const char* names[] = {"alerts",         "adminDashboard", "adminUsers",
                                            "adminAccounts",  "adminOversight", "adminPods",
                                            "adminEmail",     "adminSettings",  "adminProfile",
                                            "signOut"};
    return enumText("KvNavId", names, int(v));
}

KvIntensityTone kvIntensityTone(KvIntensity v) {
    switch (v) {
    case KvIntensity::red: return {KvToneColor::red, QStringLiteral("RED")};
    case KvIntensity::amber: return {KvToneColor::amber, QStringLiteral("AMBER")};
    // Leaves the switch for the return below, which also serves a value outside the enum.
    case KvIntensity::green: break;
    }
    return {KvToneColor::green, QStringLiteral("GREEN")};
}

} // namespace kv
