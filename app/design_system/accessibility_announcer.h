#pragma once

#include "platform/system/announcer.h"

#include <QString>

namespace kv::AccessibilityAnnouncer {

// Left-to-right announcement to the screen reader, polite unless said otherwise.
void announce(const QString& message, Assertiveness assertiveness = Assertiveness::polite);
void announceSuccess(const QString& message); // "Success: …", assertive
void announceError(const QString& message);   // "Error: …", assertive
void announceWarning(const QString& message); // "Warning: …", polite

} // namespace kv::AccessibilityAnnouncer
