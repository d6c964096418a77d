#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"

#include <QPoint>
#include <QString>
#include <functional>
#include <vector>

namespace kv {

// The menu of a session row: entries with a small icon before the label, dividers, destructive
// entries in the error colour. A click or Enter reports the entry's value and closes; Escape or a
// click outside closes without a choice. Up / Down move between the entries that can be chosen.
// An entry that cannot be chosen is muted and says why in its tooltip.
class SessionRowMenu : public KvWidget {
    Q_OBJECT
public:
    struct Entry {
        QString value;
        QString label;
        KvIcon icon{};
        bool destructive = false;
        bool divider = false;
        bool enabled = true;
        QString tooltip{};
    };
    // VIEW DETAILS, COMPARE, —, DUPLICATE, EXPORT, —, DELETE.
    static std::vector<Entry> sessionEntries();

    SessionRowMenu(std::vector<Entry> entries, std::function<void(const QString&)> onChoice, QWidget* parent = nullptr);

    void popupAt(QPoint globalPosition);
    // As a click on the entry with this value.
    void choose(const QString& value);
    QStringList labels() const;
    // The entry with this value (null when there is none).
    const Entry* entry(const QString& value) const;
    int currentEntry() const { return current_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;

private:
    QRectF entryRect(int index) const;
    int entryAt(QPointF pos) const;
    void step(int direction);

    std::vector<Entry> entries_;
    std::function<void(const QString&)> onChoice_;
    int current_ = -1;
};

} // namespace kv
