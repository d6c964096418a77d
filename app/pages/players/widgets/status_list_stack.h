#pragma once

#include "app/components/kv_status_view.h"

#include <QMargins>
#include <QString>

class QListView;
class QStackedLayout;
class QWidget;

namespace kv {

// A list over a status view, one at a time: the rows in the list, else the loading, failed or
// empty state.
struct StatusListStack {
    QWidget* holder = nullptr;
    QStackedLayout* stack = nullptr;
    QWidget* statusHolder = nullptr;
    KvStatusView* status = nullptr;
    QListView* list = nullptr;

    void showList();
    // Replaces the status view by one with these options and shows it.
    KvStatusView* showStatus(const KvStatusView::Options& options);
};

// The stack in a holder under `parent`, the status first: a frameless, hover-tracking list of
// this object name on a transparent background without selection, of rows of one height
// scrolled by pixel, and the status within the margins.
StatusListStack makeStatusListStack(QWidget* parent, const QString& listName, QMargins statusMargins);

} // namespace kv
