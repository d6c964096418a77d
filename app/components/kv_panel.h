#pragma once

#include "app/design_system/kv_widget.h"

#include <optional>

class QVBoxLayout;

namespace kv {

// A page panel: title, optional subtitle, a rule and the sections, scrolling vertically.
class KvPanel : public KvWidget {
    Q_OBJECT
public:
    KvPanel(const QString& title, std::optional<QString> subtitle, QList<QWidget*> sections, QWidget* parent = nullptr);
    // 28 when the window is at least 600 wide, else 16.
    int sideInset() const;
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void applyInsets();
    QWidget* content_;
    QVBoxLayout* column_;
};

} // namespace kv
