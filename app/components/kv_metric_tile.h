/*
 * Declares a themed tile whose texts and look are passed in at construction; the tile has no
 * setters of its own.
 */
#pragma once

#include "app/components/kv_label.h"
#include "app/design_system/kv_widget.h"

#include <optional>

namespace kv {

// A metric tile: caption, value with unit, and a delta/note row.
class KvMetricTile : public KvWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> unit{};
        std::optional<QString> delta{};
        std::optional<QString> note{};
        bool accent = false;
        bool compact = false;
    };
    KvMetricTile(const QString& label, const QString& value, Options options, QWidget* parent = nullptr);
    // Same as passing empty options: full size, no unit, no delta or note, no accent strip.
    KvMetricTile(const QString& label, const QString& value, QWidget* parent = nullptr)
        : KvMetricTile(label, value, Options(), parent) {}
    KvLabel* deltaLabel() const { return delta_; }
    KvLabel* noteLabel() const { return note_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Options options_;
    // Both pointers stay null when their option is unset, so callers of deltaLabel() and
    // noteLabel() must check.
    KvLabel* delta_ = nullptr;
    KvLabel* note_ = nullptr;
};

} // namespace kv
