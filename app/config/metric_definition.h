#pragma once

#include "app/config/keyed_list.h"
#include "app/models/material_icon.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace kv {

enum class MetricCategory { distance, speed, acceleration, intensity, load, quality };

QString label(MetricCategory category);
MaterialIcon icon(MetricCategory category);
// "MetricCategory.distance" …
QString toString(MetricCategory category);

enum class MetricComplexity { basic, intermediate, advanced };

QString label(MetricComplexity complexity);
QString description(MetricComplexity complexity);
// "MetricComplexity.basic" …
QString toString(MetricComplexity complexity);

// The scale and the usual values of a metric, for the glossary.
struct MetricRange {
    double min = 0;
    double max = 0;
    std::optional<double> low = std::nullopt;
    std::optional<double> high = std::nullopt;
    std::optional<QString> lowLabel = std::nullopt;
    std::optional<QString> highLabel = std::nullopt;
    QString typical = {};
};

// One glossary entry.
struct MetricDefinition {
    QString key = {};
    QString name = {};
    std::optional<QString> abbreviation = std::nullopt;
    MetricCategory category = MetricCategory::distance;
    MetricComplexity complexity = MetricComplexity::basic;
    QString unit = {};
    QString shortDescription = {};
    QString description = {};
    QString whyItMatters = {};
    QString howToInterpret = {};
    std::optional<MetricRange> typicalRange = std::nullopt;
    QStringList relatedMetrics = {};
    std::optional<KeyedList<QString>> sportNorms = std::nullopt; // sport name to typical values by position
    QStringList keywords = {};
    std::optional<QString> calculation = std::nullopt;

    // Lower-cased text the glossary search matches against.
    QString searchableText() const;
};

namespace MetricCategoryColors {
// ARGB of the category's palette colour: shade 300 on a dark theme, shade 700 otherwise.
uint32_t getColor(MetricCategory category, bool darkTheme);
} // namespace MetricCategoryColors

} // namespace kv
