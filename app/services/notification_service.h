#pragma once

#include "app/models/notification_model.h"
#include "platform/base/json_fwd.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <vector>

namespace kv {

// The notifications of a list answer, in its order; a row that cannot be read (no readable date,
// no type) is left out and logged.
std::vector<NotificationModel> notificationsFromRows(const Json& rows);

// The user's in-app notifications.
class NotificationService {
public:
    explicit NotificationService(ClientSource client) : client_(std::move(client)) {}
    QCoro::Task<std::vector<NotificationModel>> getNotifications(QString userId);
    // Throws NotFoundException when no notification of the user has the id.
    QCoro::Task<void> updateNotifications(QString id);
    // One request: every unread notification of the user becomes read, or none does.
    QCoro::Task<int64_t> markAllNotificationsAsRead(QString userId);

private:
    ClientSource client_;
};

} // namespace kv
