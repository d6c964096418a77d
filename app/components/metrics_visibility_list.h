#pragma once

#include "app/config/keyed_list.h"
#include "app/design_system/kv_widget.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace kv {

// The checklist of metric columns: bulk chips, "N OF M METRICS VISIBLE" and a switch per metric
// by group. It holds no choice: it reports each action and is rebuilt with the new visible set.
class MetricsVisibilityList : public KvWidget {
    Q_OBJECT
public:
    MetricsVisibilityList(KeyedList<QStringList> groups, QSet<QString> visible, bool compact = false, QWidget* parent = nullptr);

    void setVisibleKeys(QSet<QString> visible);
    // "12 OF 46 METRICS VISIBLE": listed keys that are visible, of all listed keys.
    QString countText() const;
    // The switch of a key (nullptr when the key is not listed).
    QWidget* switchFor(const QString& key) const;
    bool isOn(const QString& key) const { return visible_.contains(key); }

signals:
    void toggled(const QString& key);
    void selectAllRequested();
    void deselectAllRequested();
    void resetRequested();

private:
    void buildRows();

    KeyedList<QStringList> groups_;
    QSet<QString> visible_;
    bool compact_;
    QWidget* body_ = nullptr;
    class KvLabel* count_ = nullptr;
    QHash<QString, QWidget*> switches_;
};

} // namespace kv
