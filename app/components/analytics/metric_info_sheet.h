#pragma once

#include "app/config/metric_definition.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"

#include <QPointer>
#include <functional>
#include <optional>

namespace kv {

// What the typical-range panel shows: either end may be absent.
struct MetricRangeView {
    std::optional<double> min{};
    std::optional<double> max{};
    std::optional<QString> lowLabel{};
    std::optional<QString> highLabel{};
    std::optional<QString> note{};
    static MetricRangeView of(const MetricRange& range);
};

// The "Typical Range" panel: the note, then each present end with its label ("Min", "Max" when
// none) over the value with one decimal and the unit, and a bar between them when both are there.
class TypicalRangeSection : public KvWidget {
    Q_OBJECT
public:
    TypicalRangeSection(const MetricRangeView& range, const QString& unit, std::function<QColor(const KvTokens&)> color,
                        QWidget* parent = nullptr);
    bool hasBar() const { return bar_ != nullptr; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::function<QColor(const KvTokens&)> color_;
    QWidget* bar_ = nullptr;
};

// The explanation of one metric from the glossary: name, category, complexity and unit, what
// it is, why it matters, how to read it, its typical range and its related metrics. A related
// metric's chip closes this sheet and opens that metric's 300 ms later from the same place.
class MetricInfoSheet : public KvWidget {
    Q_OBJECT
public:
    // Opens the sheet of the glossary entry of the key over the context's window, without
    // waiting for it to close; a key the glossary does not know opens nothing.
    static void show(QWidget* context, const QString& metricKey);

    MetricInfoSheet(MetricDefinition definition, QWidget* context, QWidget* parent = nullptr);
    const MetricDefinition& definition() const { return definition_; }
    // The related keys the glossary knows, in order.
    QStringList relatedKeys() const { return related_; }
    // Closes this sheet and opens the related metric's (as its chip does).
    void openRelated(const QString& key);
    QSize sizeHint() const override;

    // The category's colour in the theme at the widget.
    static QColor categoryColor(MetricCategory category, const QWidget* widget);
    static std::function<QColor(const KvTokens&)> categoryColorOf(MetricCategory category);
    static KvIcon categoryIcon(MetricCategory category);
    // #66BB6A, #FFCA28, #EF5350 for basic, intermediate and later levels.
    static QColor complexityColor(MetricComplexity complexity);

private:
    MetricDefinition definition_;
    QPointer<QWidget> context_;
    QStringList related_;
};

} // namespace kv
