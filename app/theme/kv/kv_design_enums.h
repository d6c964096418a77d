#pragma once

#include <QString>

namespace kv {

// Value sets of the design system's small enumerations. toString gives "<Enum>.<value>".

enum class KvButtonVariant { primary, ghost, danger };
enum class KvChipTone { defaultTone, accent, red, amber, green };
enum class KvIntensity { red, amber, green };
enum class KvSearchVariant { compact, comfortable };
enum class KvNavId {
    alerts,
    adminDashboard,
    adminUsers,
    adminAccounts,
    adminOversight,
    adminPods,
    adminEmail,
    adminSettings,
    adminProfile,
    signOut, // not a destination: the shell signs out
};

QString toString(KvButtonVariant v);
QString toString(KvChipTone v);
QString toString(KvIntensity v);
QString toString(KvSearchVariant v);
QString toString(KvNavId v);

// Which theme colour an intensity uses; the theme resolves it to a token.
enum class KvToneColor { red, amber, green };

struct KvIntensityTone {
    KvToneColor color;
    QString label; // "RED", "AMBER", "GREEN"
};

KvIntensityTone kvIntensityTone(KvIntensity v);

} // namespace kv
