#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kv {

// The visible metric column keys of a session, carried down a widget subtree. Widgets find the
// nearest scope through their parent chain (as they find their state container). A null set
// means no restriction. The set is compared by identity: a new set object notifies the
// dependants even with the same keys; setting the same object again does not.
class VisibleMetricsScope : public QWidget {
    Q_OBJECT
public:
    using Keys = std::shared_ptr<const QSet<QString>>;

    explicit VisibleMetricsScope(Keys visibleKeys, QWidget* child = nullptr, QWidget* parent = nullptr);
    const Keys& visibleKeys() const { return keys_; }
    void setVisibleKeys(Keys keys);
    static bool updateShouldNotify(const Keys& previous, const Keys& next) { return previous != next; }

    // The nearest enclosing scope, or null.
    static VisibleMetricsScope* nearest(const QWidget* widget);
    // The set of the nearest scope; null without a scope or without a set.
    static const QSet<QString>* of(const QWidget* widget);
    // True for no key, no scope or a scope without a set; otherwise whether the set holds the key.
    static bool shows(const QWidget* widget, const std::optional<QString>& key);

signals:
    void visibleKeysChanged();

private:
    Keys keys_;
};

// Makes a keyed widget follow the nearest scope: hidden (taking no space, or keeping its place
// when asked) while its key is not visible, re-checked whenever the scope notifies. `changed`
// runs after every re-check (the dependant's rebuild).
class VisibleMetricKey : public QObject {
    Q_OBJECT
public:
    VisibleMetricKey(QWidget* owner, std::optional<QString> key, bool keepPlace = false, std::function<void()> changed = {});
    const std::optional<QString>& key() const { return key_; }
    bool shown() const;
    int rebuilds() const { return rebuilds_; }
    // Finds the scope again and applies it (done on polish, on showing and on every reparenting).
    void attach();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void follow();
    QWidget* owner_;
    std::optional<QString> key_;
    std::function<void()> changed_;
    QPointer<VisibleMetricsScope> scope_;
    QMetaObject::Connection connection_;
    int rebuilds_ = 0;
    bool hiddenByKey_ = false;
};

} // namespace kv
