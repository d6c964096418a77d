/*
 * Gives list pages their common frame: a search band, a body that shows the list or its state,
 * totals on the first row, and reloading. A subclass supplies reload() and list_, then calls
 * addSearchBand() before addListBody(), since the tab order set there joins the search field,
 * REFRESH and the list.
 */
#include "app/pages/admin/admin_list_page.h"

#include "app/components/kv_search_input.h"
#include "app/components/kv_button.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"

#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

namespace kv {

AdminListPage::AdminListPage(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    // The lambda puts off the virtual call: reload() is pure here, so it may run only once the
    // subclass is constructed.
    adminPageReloads(this, [this] { reload(); });
}

void AdminListPage::addSearchBand(QVBoxLayout* column, const QString& objectName, const QString& query, const QString& placeholder,
                                  std::function<void(const QString&)> search) {
    const AdminSearchBand band = adminSearchBand(objectName, query, placeholder);
    search_ = band.search;
    refresh_ = band.refresh;
    connect(search_, &KvSearchInput::changed, this, std::move(search));
    connect(refresh_, &KvButtonBase::tapped, this, [this] { reload(); });
    column->addWidget(band.band);
}

void AdminListPage::addListBody(QVBoxLayout* column, QMargins listMargins) {
    body_ = adminListBody(list_, listMargins);
    column->addWidget(body_.host, 1);
    setTabOrder(search_->editor(), refresh_);
    setTabOrder(refresh_, list_);
}

void AdminListPage::showTotals(const std::vector<int64_t>& totals, const std::function<QWidget*()>& makeGrid,
                               const std::function<void(int)>& setRowHeight) {
    QAbstractItemModel* model = list_->model();
    // Without a row 0 there is no place for the totals. Equal totals alone are not enough to skip
    // the work: the widget must still be there.
    if (model->rowCount() == 0 || (list_->indexWidget(model->index(0, 0)) && totals == shownTotals_)) return;
    auto* holder = new QWidget;
    auto* hv = new QVBoxLayout(holder);
    hv->setContentsMargins(0, 0, 0, 14);
    hv->addWidget(makeGrid());
    holder->setAutoFillBackground(false);
    // The hint includes the 14 pixels under the grid, so the row also has room for that gap.
    setRowHeight(holder->sizeHint().height());
    list_->setIndexWidget(model->index(0, 0), holder);
    totals_ = holder;
    shownTotals_ = totals;
}

void AdminListPage::showSnack(const QString& text, SnackbarType type) {
    if (QWidget* w = window()) SnackbarMessenger::of(this)->show(new KvSnackBar(text, type, std::chrono::seconds(4), w));
}

} // namespace kv
