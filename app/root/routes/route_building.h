#pragma once

// Shorthands the route group files build their tables with.

#include "app/pages/placeholder/placeholder_page.h"
#include "app/root/routes/route_helpers.h"
#include "app/root/routes/route_navigator.h"
#include "platform/router/router.h"
#include "platform/state/provider.h"

#include <QString>
#include <functional>
#include <optional>

namespace kv {

using PlaceholderArguments = std::function<PlaceholderPage::Arguments(const RouterState&)>;

// A route whose page is the placeholder of `pageType` with the given arguments.
GoRoute placeholderRoute(const QString& path, const QString& name, const QString& pageType,
                         PlaceholderArguments arguments = {}, std::vector<GoRoute> children = {},
                         const NavigatorKey* parent = nullptr);
GoRoute pageRoute(const QString& path, const QString& name, PageBuilder builder, std::vector<GoRoute> children = {},
                  const NavigatorKey* parent = nullptr);
GoRoute redirectRoute(const QString& path, const QString& name, RedirectFn redirect, std::vector<GoRoute> children = {});

QWidget* placeholderPage(const QString& pageType, const RouterState& state, PlaceholderPage::Arguments arguments = {});
// The error page with a fixed message (missing route arguments).
QWidget* routeErrorWithMessage(const QString& message);

// The named path parameter, or empty text.
QString pathText(const RouterState& state, const QString& name);
// A map extra's text value; none when absent; throws RouteArgumentError when of another type.
std::optional<QString> optionalExtraText(const RouterState& state, const QString& key);
// The words for an optional text in the placeholder's argument list.
QString orNone(const std::optional<QString>& text);

} // namespace kv
