#pragma once

#include "app/design_system/kv_button_base.h"
#include "app/design_system/kv_widget.h"

#include <QList>
#include <optional>

namespace kv {

class KvLabel;
class KvIconButton;
class VisibleMetricKey;

// One label and value line. A keyed row hides itself while its key is not visible and carries
// an information icon after the value; a row without a key always shows and has no icon.
class MetricRow : public KvWidget {
    Q_OBJECT
public:
    MetricRow(const QString& label, const QString& value, std::optional<QString> metricKey = std::nullopt, QWidget* parent = nullptr);
    QString label() const;
    QString value() const;
    const std::optional<QString>& metricKey() const { return key_; }
    KvIconButton* infoButton() const { return info_; }
    const VisibleMetricKey* visibility() const { return visibility_; }

private:
    std::optional<QString> key_;
    KvLabel* label_;
    KvLabel* value_;
    KvIconButton* info_ = nullptr;
    VisibleMetricKey* visibility_;
};

struct MetricValueChipOptions {
    std::optional<KvColor> color{}; // accent when absent
    std::optional<QColor> fixedColor{}; // a colour of its own, over color
    std::optional<KvIcon> icon{};
    std::optional<QString> metricKey{};
};

// A tinted value chip: the label upper-cased over the value. A keyed chip hides itself while its
// key is not visible, shows a small information icon and opens its sheet from anywhere on it
// (click, Enter or Space with focus); a chip without a key takes no focus and ignores taps.
class MetricValueChip : public KvButtonBase {
    Q_OBJECT
public:
    using Options = MetricValueChipOptions;
    MetricValueChip(const QString& label, const QString& value, Options options = {}, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QString value() const { return value_; }
    const std::optional<QString>& metricKey() const { return options_.metricKey; }
    KvColor color() const { return options_.color.value_or(KvColor::accent); }
    bool hasInfoIcon() const { return options_.metricKey.has_value(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    QString label_, value_;
    Options options_;
};

// Chips in a wrapping row, `spacing` apart horizontally and between lines (12 by default).
class MetricChipRow : public QWidget {
    Q_OBJECT
public:
    explicit MetricChipRow(const QList<QWidget*>& chips, int spacing = 12, QWidget* parent = nullptr);
};

} // namespace kv
