#pragma once

#include "app/design_system/kv_widget.h"

#include <cstdint>

namespace kv {

// A linked team: an accent stripe at the left, the team's name and its player count.
class BrutalistTeamItem : public KvWidget {
    Q_OBJECT
public:
    BrutalistTeamItem(QString teamName, int64_t playerCount, QWidget* parent = nullptr);
    QString teamName() const { return teamName_; }
    int64_t playerCount() const { return playerCount_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString teamName_;
    int64_t playerCount_;
};

} // namespace kv
