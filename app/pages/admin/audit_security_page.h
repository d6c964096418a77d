#pragma once

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/models/admin_audit.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <optional>
#include <vector>

class QListView;
class QStackedLayout;
class QVBoxLayout;

namespace kv {

class AdminErrorStrip;
class KvChip;
class KvFilterChip;
class KvLabel;
class KvPaginationBar;
class KvButton;
class KvSection;
struct AuditSecurityState;

// An action or entity type in words: "Bulk update", "Feature flag".
QString auditActionLabel(AuditAction a);
QString auditEntityTypeLabel(AuditEntityType t);
// "Config change · Setting": the action and entity type in words.
QString auditLogTitle(const AuditLog& log);
// "Target: jo@example.com": what the entry is about, by its entity name, else its entity id;
// empty when it has neither.
QString auditLogTarget(const AuditLog& log);
// "1 May 2024 10:00 · Ada Lovelace": the time as received and the user name (else the user id).
QString auditLogMeta(const AuditLog& log);
// "1 May 2024 10:00 · 203.0.113.9 · bob@example.com · 5 times": the time as received, the
// address, the user's e-mail address (else id) and how often it happened, each when known.
QString securityEventMeta(const SecurityEvent& event);

// The security events shown; a new list resets the model.
class SecurityEventModel : public KvRowsModel<SecurityEvent> {
    Q_OBJECT
public:
    explicit SecurityEventModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    const SecurityEvent& event(int i) const { return row(i); }
    void setEvents(const std::vector<SecurityEvent>& events) { setRows(events); }
    // Whether rows offer RESOLVE (the signed-in user's id is known).
    void setCanResolve(bool can);
    bool canResolve() const { return canResolve_; }

private:
    bool canResolve_ = false;
};

// The rows of the shown page of the trail.
class AuditLogModel : public KvRowsModel<AuditLog> {
    Q_OBJECT
public:
    explicit AuditLogModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    const AuditLog& log(int i) const { return row(i); }
    void setLogs(const std::vector<AuditLog>& logs) { setRows(logs); }
};

// Paints an event or a log entry: the severity chip and the bold title on the first line, the
// description, an entry's target, then the meta line; an open event has RESOLVE at the right.
class AuditRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Kind { event, log };
    AuditRowDelegate(Kind kind, QWidget* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    // Where RESOLVE sits in an event row; empty for a row without it.
    QRect resolveRect(const QRect& item, const QModelIndex& index) const;
    static int rowHeight(bool withDescription, bool withTarget = false);

signals:
    void resolveRequested(int row);

private:
    Kind kind_;
    QWidget* view_;
    KvChip* toneChips_[3]; // default, amber, red: their colours for the painted chips
};

// "/admin/settings/audit": the 30-day counts, the security events (open, or all) and the audit
// trail 20 entries a page with an action filter.
class AuditSecurityPage : public KvWidget {
    Q_OBJECT
public:
    explicit AuditSecurityPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~AuditSecurityPage() override;

    AdminErrorStrip* errorStrip() const { return error_; }
    QWidget* statsBody() const { return statsBody_; }
    KvButton* eventsToggle() const { return eventsToggle_; }
    KvButton* refreshButton() const { return refresh_; }
    QListView* eventList() const { return events_; }
    SecurityEventModel* eventModel() const { return eventModel_; }
    QListView* logList() const { return logs_; }
    AuditLogModel* logModel() const { return logModel_; }
    QList<KvFilterChip*> actionChips() const { return chips_; }
    KvPaginationBar* paginationBar() const { return pager_; }
    KvLabel* eventsEmptyLine() const { return eventsEmpty_; }
    KvLabel* logsEmptyLine() const { return logsEmpty_; }
    QString eventsTitle() const;
    bool showsLoading() const;

private:
    void apply(const AuditSecurityState& s);
    void resolve(int row);
    ProviderContainer& container_;
    ProviderSubscription watch_;
    ProviderSubscription userWatch_;
    QWidget* loading_;
    QWidget* panel_;
    QStackedLayout* body_;
    AdminErrorStrip* error_;
    QWidget* statsBody_;
    QVBoxLayout* statsLayout_;
    KvSection* eventsSection_;
    KvLabel* eventsTitle_ = nullptr;
    KvButton* eventsToggle_;
    KvButton* refresh_;
    QListView* events_;
    SecurityEventModel* eventModel_;
    KvLabel* eventsEmpty_;
    QListView* logs_;
    AuditLogModel* logModel_;
    KvLabel* logsEmpty_;
    QList<KvFilterChip*> chips_;
    QVBoxLayout* pagerHost_;
    KvPaginationBar* pager_ = nullptr;
    std::optional<QString> resolver_;
};

} // namespace kv
