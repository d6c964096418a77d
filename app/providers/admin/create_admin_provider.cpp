/*
 * Sends a new portal user to the admin service, and logs a failure before handing it to the
 * caller.
 */
#include "app/providers/admin/create_admin_provider.h"
#include "app/services/admin_service.h"

#include "app/providers/admin/user_management_provider.h"
#include "app/services/service_support.h"
#include "platform/base/exception_text.h"

namespace kv {

// Sends the user it is given, not the form held in the state. The holder is not touched after the
// await, and `service` keeps the service alive until the reply.
QCoro::Task<void> CreateAdminState::signUp(RegisterPortalUser user) {
    std::shared_ptr<AdminService> service = ref().read(adminServiceProvider);
    std::exception_ptr failure;
    try {
        co_await service->registerPortalUser(std::move(user));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    svc::log(QStringLiteral("[CreateAdminState] Error creating user: ") + exceptionText(failure));
    std::rethrow_exception(failure);
}

const NotifierProvider<CreateAdminState> createAdminStateProvider;
const NotifierProvider<AdminLoading> adminLoadingProvider;

} // namespace kv
