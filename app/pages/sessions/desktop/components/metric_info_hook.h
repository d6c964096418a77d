#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kv {

// What explains a metric column key to the user, over a widget: the application sets it once
// the explanation sheet is there; until then a request does nothing.
using MetricInfoHandler = std::function<void(QWidget* context, const QString& metricKey)>;
void setMetricInfoHandler(MetricInfoHandler handler);
// Asks the handler, when there is one, to explain the metric.
void showMetricInfo(QWidget* context, const QString& metricKey);

} // namespace kv
