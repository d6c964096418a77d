/*
 * Speaks messages through the platform announcer, the three variants adding a spoken prefix and
 * choosing the urgency.
 */
#include "app/design_system/accessibility_announcer.h"

namespace kv::AccessibilityAnnouncer {

void announce(const QString& message, Assertiveness assertiveness) {
    Announcer::instance().announce(message, TextDirection::ltr, assertiveness);
}
// Assertive messages may interrupt current speech, while polite ones, such as the warning below,
// wait for a pause.
void announceSuccess(const QString& message) { announce(QStringLiteral("Success: ") + message, Assertiveness::assertive); }
void announceError(const QString& message) { announce(QStringLiteral("Error: ") + message, Assertiveness::assertive); }
void announceWarning(const QString& message) { announce(QStringLiteral("Warning: ") + message, Assertiveness::polite); }

} // namespace kv::AccessibilityAnnouncer
