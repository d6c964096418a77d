/*
 * Checks that the bridge returns the stored UTF-8 JSON as the same text and that calling its ready
 * slot by name emits the signal exactly once.
 */
#include "app/pages/maps/engine/map_page_bridge.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kv;

TEST(MapPageBridge, HandsOutThePageDataAndReportsReady) {
    MapPageBridge bridge;
    bridge.setPageData(QByteArrayLiteral("{\"center\":[18.0,-33.0]}"));
    EXPECT_EQ(bridge.pageData(), QStringLiteral("{\"center\":[18.0,-33.0]}"));
    QSignalSpy ready(&bridge, &MapPageBridge::mapReady);
    // The page calls the slot through the channel by name.
    ASSERT_TRUE(QMetaObject::invokeMethod(&bridge, "onMapReady"));
    EXPECT_EQ(ready.count(), 1);
}
