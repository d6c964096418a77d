#pragma once

#include "app/components/empty_state_tone.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"

#include <optional>

namespace kv {

class KvLabel;

// How a card or pane says it has nothing to show, could not load, or has a known data limit: a
// full centred block or a one-line compact banner, in one of three tones.
class EmptyState : public KvWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<KvIcon> icon{};
        std::optional<QString> title{};
        QWidget* action = nullptr; // placed after the text, taken over
        EmptyStateTone tone = EmptyStateTone::neutral;
        bool compact = false;
        std::optional<QString> semanticLabel{};
    };
    EmptyState(const QString& message, Options options, QWidget* parent = nullptr);
    explicit EmptyState(const QString& message, QWidget* parent = nullptr) : EmptyState(message, Options(), parent) {}

    // "No <metric> data", compact and neutral.
    static EmptyState* noData(const QString& metric, QWidget* parent = nullptr);
    static EmptyState* gyroNotRecorded(bool compact = false, QWidget* parent = nullptr);
    // quality in percent.
    static EmptyState* indoorGpsQuality(double quality, QWidget* parent = nullptr);

    static KvColor accentOf(EmptyStateTone tone);
    QString message() const { return message_; }
    std::optional<QString> title() const { return options_.title; }
    EmptyStateTone tone() const { return options_.tone; }
    bool isCompact() const { return options_.compact; }
    KvIcon icon() const;
    // What screen readers announce.
    QString semanticText() const;
    KvLabel* titleLabel() const { return title_; }
    KvLabel* messageLabel() const { return messageLabel_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString message_;
    Options options_;
    KvLabel* title_ = nullptr;
    KvLabel* messageLabel_ = nullptr;
    QWidget* iconFrame_ = nullptr;
};

} // namespace kv
