/*
 * Builds a stack of two pages, a status page and a list, and switches between them.
 * makeStatusListStack has to come first, since the other two calls use the pointers it fills in.
 * The status page stays empty until showStatus puts a view into it.
 */
#include "app/pages/players/widgets/status_list_stack.h"

#include <QListView>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kv {

void StatusListStack::showList() { stack->setCurrentWidget(list); }

KvStatusView* StatusListStack::showStatus(const KvStatusView::Options& options) {
    // Deleting the old view also takes it out of the layout, and on the first call the null
    // pointer makes this a no-op. A status pointer returned earlier must not be used after this.
    delete status;
    status = new KvStatusView(options, statusHolder);
    statusHolder->layout()->addWidget(status);
    stack->setCurrentWidget(statusHolder);
    return status;
}

StatusListStack makeStatusListStack(QWidget* parent, const QString& listName, QMargins statusMargins) {
    StatusListStack s;
    s.holder = new QWidget(parent);
    s.stack = new QStackedLayout(s.holder);
    s.statusHolder = new QWidget(s.holder);
    auto* sv = new QVBoxLayout(s.statusHolder);
    sv->setContentsMargins(statusMargins);
    s.stack->addWidget(s.statusHolder);
    s.list = new QListView(s.holder);
    s.list->setObjectName(listName);
    s.list->setFrameShape(QFrame::NoFrame);
    s.list->setMouseTracking(true);
    s.list->setAttribute(Qt::WA_Hover);
    s.list->setSelectionMode(QAbstractItemView::NoSelection);
    s.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    s.list->setUniformItemSizes(true);
    s.list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    s.stack->addWidget(s.list);
    return s;
}

} // namespace kv
