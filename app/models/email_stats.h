#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// The mail figures of one window.
struct EmailStats {
    int64_t sent = 0;
    int64_t delivered = 0;
    int64_t bounced = 0;
    int64_t complained = 0;
    int64_t opened = 0;  // distinct messages with an open in the window
    int64_t clicked = 0; // distinct messages with a click in the window

    // Each field from the reply's alias of the same name ({aggregate: {count}}); 0 when missing.
    static EmailStats fromMap(const Json& data);
    // Something was sent and more than one in twenty bounced, or anyone complained.
    bool needsAttention() const;
    bool operator==(const EmailStats&) const = default;
};

// "Account invitation" for "account_invitation"; any other template with "_" as blanks.
QString emailTemplateLabel(const QString& templateName);

// One kind of mail in the window.
struct TemplateBreakdown {
    QString templateName;
    int64_t sent = 0;
    int64_t bounced = 0;
    QString label() const { return emailTemplateLabel(templateName); }
    bool operator==(const TemplateBreakdown&) const = default;
};

// The rows of `email_message` (template, status) counted per template (a missing template is
// "unknown"), the largest count first.
std::vector<TemplateBreakdown> templateBreakdownFrom(const Json& data);

// One recent message.
struct EmailMessageSummary {
    QString id;
    QString templateName = QStringLiteral("unknown");
    QString recipient;
    QString status = QStringLiteral("sent");
    std::optional<DateTime> createdAt;
    QStringList events; // event types in the reply's order, empty ones left out

    // Throws when the id is missing or not text.
    static EmailMessageSummary fromMap(const Json& row);
    bool wasOpened() const { return events.contains(QStringLiteral("open")); }
    bool wasClicked() const { return events.contains(QStringLiteral("click")); }
    QString templateLabel() const { return emailTemplateLabel(templateName); }
    bool operator==(const EmailMessageSummary&) const = default;
};

} // namespace kv
