/*
 * Checks that the export service takes the session-data service held at that time, stays one
 * instance while listened to, and is dropped after its last listener.
 */
#include "app/providers/services/export_service_provider.h"

#include "app/providers/service_providers.h"
#include "app/services/export_service.h"
#include "app/services/session_data_service.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(ExportServiceProvider, UsesTheSessionDataServiceHeldThenAndGoesWithItsLastReader) {
    ProviderContainer container;
    auto holdData = container.listen(sessionDataServiceProvider, [](const std::shared_ptr<SessionDataService>&) {});
    std::shared_ptr<ExportService> service;
    {
        // The inner scope ends this listener before the disposal check.
        auto holdExport = container.listen(exportServiceProvider, [](const std::shared_ptr<ExportService>&) {});
        service = container.read(exportServiceProvider);
        EXPECT_EQ(service->sessionDataService(), container.read(sessionDataServiceProvider));
        EXPECT_EQ(container.read(exportServiceProvider), service);
    }
    // Disposal is deferred, so it is flushed before exists is asked; the local service pointer
    // does not keep the provider's entry.
    container.flushDisposals();
    EXPECT_FALSE(container.exists(exportServiceProvider));
}

} // namespace
} // namespace kv
