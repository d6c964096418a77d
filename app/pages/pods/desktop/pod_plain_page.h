#pragma once
// The frame of the plain pod pages: an app bar with the page's title over a body that the page
// fills afresh on every change.

#include "app/design_system/kv_widget.h"

#include <QString>
#include <QStringList>
#include <optional>

class QLayout;

namespace kv {

class KvNavigator;
class ProviderContainer;

class PodPlainPage : public KvWidget {
public:
    // What the body shows, as lines of text.
    QStringList shownTexts() const { return shown_; }

protected:
    PodPlainPage(ProviderContainer& container, std::optional<QString> podId, KvNavigator& navigation, const QString& objectName,
                 const QString& title, QWidget* parent);
    // The body's layout emptied (its widgets go later) and the shown lines cleared.
    QLayout* clearBody();
    void paintEvent(QPaintEvent*) override;

    ProviderContainer& container_;
    std::optional<QString> id_;
    KvNavigator& navigation_;
    QWidget* body_;
    QStringList shown_;
};

} // namespace kv
