#pragma once
// The timed events of a session (injuries, substitutions, breaks, ...) on the TEAM ANALYTICS tab
// of the session details page, listed by time under a header that folds the list. Read-only.

#include "app/design_system/kv_widget.h"
#include "app/models/session_event_model.h"
#include "platform/state/provider.h"

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace kv {

class SessionSectionHeader;
class SessionSectionListBox;

class MacOSSessionEventsSection : public KvWidget {
    Q_OBJECT
public:
    // How a kind of event is drawn; the colours are the same in both themes.
    struct KindStyle {
        QString label; // "Water Break"
        QColor color;
        char32_t icon = 0; // a Material glyph
    };

    MacOSSessionEventsSection(ProviderContainer& container, QString sessionId, bool isCollapsed, QWidget* parent = nullptr);
    ~MacOSSessionEventsSection() override;

    static KindStyle kindStyle(SessionEventType type);
    static QColor severityColor(EventSeverity severity);
    // A copy ordered by time, earliest first (events at the same second keep their order).
    static std::vector<SessionEventModel> sortedByTime(const std::vector<SessionEventModel>& events);

    QString sessionId() const { return sessionId_; }
    // Something is shown: the session is loaded and has events.
    bool isShown() const { return shown_; }
    const std::vector<SessionEventModel>& events() const { return events_; }
    bool isCollapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);
    SessionSectionHeader* header() const { return header_; }
    SessionSectionListBox* list() const { return list_; }
    // The rows, in the order shown.
    QList<QWidget*> rows() const;

signals:
    // The header was tapped; the host flips the collapsed flag.
    void collapseToggled();

private:
    void rebuild();

    ProviderContainer& container_;
    QString sessionId_;
    bool collapsed_;
    bool shown_ = false;
    std::vector<SessionEventModel> events_;
    QVBoxLayout* column_ = nullptr;
    SessionSectionHeader* header_ = nullptr;
    SessionSectionListBox* list_ = nullptr;
    ProviderSubscription contextWatch_;
};

} // namespace kv
