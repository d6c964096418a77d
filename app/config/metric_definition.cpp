/*
 * Gives the glossary's categories and complexity levels their labels, icons, descriptions and
 * colours, and builds the text a glossary search runs on. The lookups use the enumerator's integer
 * value as an index into a fixed table, so each table must follow the order in which the enum is
 * declared. A new enumerator needs an entry at the same position in each table of its enum.
 */
#include "app/config/metric_definition.h"

namespace kv {

namespace {
// Kept apart from the display labels, so rewording a label leaves the toString() text alone.
const char* const kCategoryNames[] = {"distance", "speed", "acceleration", "intensity", "load", "quality"};
const char* const kComplexityNames[] = {"basic", "intermediate", "advanced"};
} // namespace

QString label(MetricCategory category) {
    static const char* const labels[] = {"Distance", "Speed", "Acceleration", "Intensity", "Load", "Quality"};
    return QLatin1String(labels[int(category)]);
}

MaterialIcon icon(MetricCategory category) {
    static const char* const icons[] = {"straighten", "speed", "trending_up", "local_fire_department",
                                        "fitness_center", "gps_fixed"};
    return MaterialIcon{QLatin1String(icons[int(category)])};
}

QString toString(MetricCategory category) {
    return QStringLiteral("MetricCategory.") + QLatin1String(kCategoryNames[int(category)]);
}

QString label(MetricComplexity complexity) {
    static const char* const labels[] = {"Basic", "Intermediate", "Advanced"};
    return QLatin1String(labels[int(complexity)]);
}

QString description(MetricComplexity complexity) {
    static const char* const texts[] = {"Easy to understand for all users", "Requires some sports science knowledge",
                                        "Technical metric for experienced coaches"};
    return QLatin1String(texts[int(complexity)]);
}

QString toString(MetricComplexity complexity) {
    return QStringLiteral("MetricComplexity.") + QLatin1String(kComplexityNames[int(complexity)]);
}

QString MetricDefinition::searchableText() const {
    // A missing abbreviation or calculation still takes its place as an empty part, so two spaces
    // meet there; a search phrase spanning the gap has to allow for that.
    QStringList parts{name, abbreviation.value_or(QString()), shortDescription, description, calculation.value_or(QString())};
    parts += keywords;
    return parts.join(QLatin1Char(' ')).toLower();
}

uint32_t MetricCategoryColors::getColor(MetricCategory category, bool darkTheme) {
    // Material palette: blue, orange, purple, red, green, teal; shades 300 and 700.
    static const uint32_t shade300[] = {0xFF64B5F6, 0xFFFFB74D, 0xFFBA68C8, 0xFFE57373, 0xFF81C784, 0xFF4DB6AC};
    static const uint32_t shade700[] = {0xFF1976D2, 0xFFF57C00, 0xFF7B1FA2, 0xFFD32F2F, 0xFF388E3C, 0xFF00796B};
    return darkTheme ? shade300[int(category)] : shade700[int(category)];
}

} // namespace kv
