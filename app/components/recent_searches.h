#pragma once

#include <QObject>
#include <QStringList>

namespace kv {

// The recent search texts the search sheet lists, newest first, at most 10; adding a text again
// moves it to the top. This list lives for the run; a subclass keeps it in a lasting store.
class RecentSearches : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QStringList& items() const { return items_; }
    virtual void addSearch(const QString& text);
    virtual void removeSearch(const QString& text);
    virtual void clearAll();

signals:
    void changed();

protected:
    // Shows the list given (from the lasting store).
    void setItems(const QStringList& items);

private:
    QStringList items_;
};

} // namespace kv
