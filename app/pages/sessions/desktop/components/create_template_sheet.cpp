#include "app/pages/sessions/desktop/components/create_template_sheet.h"

#include "app/models/session_template_model.h"

namespace kv {

QCoro::Task<std::optional<QString>> CreateTemplateSheet::show(const QWidget*, QString, std::optional<QString>) { co_return std::nullopt; }

QCoro::Task<std::optional<QString>> CreateTemplateSheet::showEdit(const QWidget*, const SessionTemplateModel&) { co_return std::nullopt; }

} // namespace kv
