/*
 * Checks both outcomes of the origin lookup: no value for a null or still hidden widget and, once
 * the window is shown, a box matching the button's mapped corner and size.
 */
#include "app/components/share_origin.h"

#include "platform/testing/run_task.h"

#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(ShareOrigin, TheBoxOnScreenOnceLaidOut) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(12, 20, 12, 20);
    auto* button = new QWidget;
    button->setMinimumSize(80, 30);
    layout->addWidget(button);
    EXPECT_EQ(shareOriginFor(nullptr), std::nullopt);
    EXPECT_EQ(shareOriginFor(button), std::nullopt); // not laid out yet
    window.resize(200, 100);
    window.move(40, 50);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return button->isVisible(); }));
    const std::optional<QRect> origin = shareOriginFor(button);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->topLeft(), button->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(origin->size(), button->size());
    // The layout's 12 px margins at left and right take 24, leaving 176 of the window's 200.
    EXPECT_EQ(origin->width(), 200 - 24);
}

} // namespace
} // namespace kv
