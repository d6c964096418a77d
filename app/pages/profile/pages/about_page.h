#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

class KvButtonBase;

// "/profile/about": what the application is, with fixed version texts and the technical details
// folded away at first.
class AboutPage : public KvWidget {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr);
    KvButtonBase* technicalToggle() const { return toggle_; }
    bool technicalShown() const;
    // The label and value of each technical row.
    QList<std::pair<QString, QString>> technicalRows() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvButtonBase* toggle_;
    QWidget* details_;
    QList<std::pair<QString, QString>> rows_;
};

} // namespace kv
