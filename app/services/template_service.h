#pragma once

#include "app/models/session_model.h"
#include "app/models/session_template_model.h"
#include "platform/base/date_time.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// Session templates with their drills, and planned sessions made from them.
class TemplateService {
public:
    explicit TemplateService(ClientSource client) : client_(std::move(client)) {}
    // The templates of the user and the public ones of a library tab ("training" or "match"),
    // and of a sport when one is given (letter case ignored).
    QCoro::Task<std::vector<SessionTemplateModel>> getTemplates(QString activity, std::optional<QString> sport, QString userId);
    // The tab an activity is listed under: "match", else "training".
    static QString templateActivityTab(const QString& activity);
    QCoro::Task<SessionTemplateModel> getTemplateDetails(QString templateId);
    QCoro::Task<QString> createTemplate(SessionTemplateModel templ);
    QCoro::Task<void> updateTemplate(SessionTemplateModel templ);
    QCoro::Task<void> deleteTemplate(QString id);
    // The session and its drills are stored in one request (all or nothing); the date travels
    // as its UTC instant.
    QCoro::Task<SessionModel> createSessionFromTemplate(DateTime date, QString templateId, QString userId,
                                                        std::optional<QString> teamId = std::nullopt);

private:
    ClientSource client_;
};

} // namespace kv
