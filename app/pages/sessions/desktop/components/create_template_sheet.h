#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace kv {

class SessionTemplateModel;

// The dialog that creates a session template from scratch or edits one; completes with the
// template's id after a save, with nothing otherwise.
struct CreateTemplateSheet {
    static QCoro::Task<std::optional<QString>> show(const QWidget* context, QString activity,
                                                    std::optional<QString> initialSport = std::nullopt);
    static QCoro::Task<std::optional<QString>> showEdit(const QWidget* context, const SessionTemplateModel& sessionTemplate);
};

} // namespace kv
