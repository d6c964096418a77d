#pragma once

#include "app/design_system/kv_widget.h"

#include <QList>
#include <QPair>
#include <QString>

namespace kv {

class KvButtonBase;
struct RouterState;

// The page of a route whose own page is not built yet: names the page type the route opens,
// the route and its location, and the arguments the page would be given. Shown full-screen it
// offers a back control.
class PlaceholderPage : public KvWidget {
    Q_OBJECT
public:
    using Arguments = QList<QPair<QString, QString>>;
    PlaceholderPage(const QString& pageType, const RouterState& state, Arguments arguments = {},
                    QWidget* parent = nullptr);

    QString pageType() const { return pageType_; }
    QString routeName() const { return routeName_; }
    QString location() const { return location_; }
    const Arguments& arguments() const { return arguments_; }
    // The value of one argument, empty when the page has none of that name.
    QString argument(const QString& name) const;
    // The back control; shown while the page fills the window.
    KvButtonBase* backControl() const { return back_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QString pageType_;
    QString routeName_;
    QString location_;
    Arguments arguments_;
    KvButtonBase* back_;
};

} // namespace kv
