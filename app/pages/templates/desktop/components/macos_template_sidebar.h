#pragma once
// The template library's left pane: the sport list, the public and system toggles and
// "Reset Filters". The page hands it the filter's values and its callbacks.

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_tap_widget.h"

#include <functional>
#include <optional>
#include <vector>

namespace kv {

class KvTileButton;

// One entry of the sport list; no key lists every sport.
struct TemplateSportItem {
    std::optional<QString> key;
    QString label;
    KvIcon icon;
};
std::vector<TemplateSportItem> templateSportItems();

// A label filling the row and a switch at its right.
class TemplateToggleItem : public KvTapWidget {
    Q_OBJECT
public:
    TemplateToggleItem(const QString& label, bool value, QWidget* parent = nullptr);
    bool value() const { return value_; }
    QString label() const { return label_; }
    QSize sizeHint() const override { return QSize(180, 32); }
    QSize minimumSizeHint() const override { return QSize(120, 32); }

signals:
    void changed(bool value);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    QString label_;
    bool value_;
};

class MacOSTemplateSidebar : public KvWidget {
    Q_OBJECT
public:
    MacOSTemplateSidebar(std::optional<QString> sport, bool publicOnly, bool systemOnly, QWidget* parent = nullptr);

    const std::vector<KvTileButton*>& sportButtons() const { return sports_; }
    KvTileButton* sportClear() const { return clear_; }
    KvTileButton* resetButton() const { return reset_; }
    TemplateToggleItem* publicToggle() const { return public_; }
    TemplateToggleItem* systemToggle() const { return system_; }

signals:
    // A sport's row, or none from the clear control.
    void sportSelected(std::optional<QString> sport);
    void publicOnlyChanged(bool on);
    void systemOnlyChanged(bool on);
    void resetRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<KvTileButton*> sports_;
    KvTileButton* clear_ = nullptr;
    KvTileButton* reset_ = nullptr;
    TemplateToggleItem* public_;
    TemplateToggleItem* system_;
};

} // namespace kv
