#pragma once

#include <QObject>
#include <QStringList>

namespace kv {

// The recent search texts, newest first, at most 10; adding a text again moves it to the top.
// Kept for the run (the dashboard's stored list replaces it when it exists).
class RecentSearches : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QStringList& items() const { return items_; }
    void addSearch(const QString& text);
    void removeSearch(const QString& text);
    void clearAll();

signals:
    void changed();

private:
    QStringList items_;
};

} // namespace kv
