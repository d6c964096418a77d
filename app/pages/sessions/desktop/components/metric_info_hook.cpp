/*
 * Keeps one handler for the whole process in a function-local static, empty until set; setting
 * another replaces it for later requests.
 */
#include "app/pages/sessions/desktop/components/metric_info_hook.h"

namespace kv {

namespace {
MetricInfoHandler& metricInfoHandler() {
    static MetricInfoHandler handler;
    return handler;
}
} // namespace

void setMetricInfoHandler(MetricInfoHandler handler) { metricInfoHandler() = std::move(handler); }

void showMetricInfo(QWidget* context, const QString& metricKey) {
    if (const MetricInfoHandler& h = metricInfoHandler()) h(context, metricKey);
}

} // namespace kv
