#pragma once
// The inbox's list rail: the filtered records as a list model, a delegate that paints each row,
// and the view that shows them.

#include "app/design_system/kv_rows_model.h"
#include "app/models/notification_model.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

class NotificationListModel : public KvRowsModel<NotificationModel> {
public:
    explicit NotificationListModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    // New records change only the rows that differ (by id).
    void setRecords(std::vector<NotificationModel> records) { setRows(std::move(records)); }
    const std::vector<NotificationModel>& records() const { return rows(); }
    const NotificationModel& record(int row) const { return this->row(row); }
    // The row of the record shown in the detail panel (by id).
    void setShownId(std::optional<QString> id);
    const std::optional<QString>& shownId() const { return shownId_; }

private:
    std::optional<QString> shownId_;
};

// Paints one row: unread dot, type badge, type label and short time, title and message.
class NotificationRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 84;
    // now: the clock the short times are read against.
    NotificationRowDelegate(QWidget* view, std::function<DateTime()> now);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QWidget* view_;
    std::function<DateTime()> now_;
};

class NotificationListView : public QListView {
public:
    explicit NotificationListView(QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;

private:
    void restyle();
};

} // namespace kv
