#pragma once

#include "app/design_system/standard_snackbar.h"

#include "app/design_system/kv_widget.h"
#include "app/pages/admin/admin_page_parts.h"
#include "platform/state/provider.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

class QListView;
class QVBoxLayout;

namespace kv {

class ConsoleMessageView;
class KvSearchInput;
class KvButton;

// A console list page: the search band with REFRESH, the card list in its state bodies and the
// totals over the list's first row. F5 anywhere in the window reloads, and so does showing the
// page again.
class AdminListPage : public KvWidget {
    Q_OBJECT
public:
    QListView* list() const { return list_; }
    KvSearchInput* searchInput() const { return search_; }
    KvButton* refreshButton() const { return refresh_; }
    ConsoleMessageView* messageView() const { return body_.message; }
    QWidget* totals() const { return totals_; }

protected:
    AdminListPage(ProviderContainer& container, QWidget* parent);
    // The holder's reload, as REFRESH and F5 start it.
    virtual void reload() = 0;
    // The search band into the column; each change of the query goes to `search`.
    void addSearchBand(QVBoxLayout* column, const QString& objectName, const QString& query, const QString& placeholder,
                       std::function<void(const QString&)> search);
    // The list's body into the column; Tab runs search, REFRESH, list.
    void addListBody(QVBoxLayout* column, QMargins listMargins);
    // The grid of `makeGrid` on the list's first row, unless these totals are shown there already
    // (a new model drops the index widgets: the totals are then placed again). `setRowHeight`
    // gives the model the height of that row.
    void showTotals(const std::vector<int64_t>& totals, const std::function<QWidget*()>& makeGrid,
                    const std::function<void(int)>& setRowHeight);
    void showSnack(const QString& text, SnackbarType type);

    ProviderContainer& container_;
    ProviderSubscription watch_;
    KvSearchInput* search_ = nullptr;
    KvButton* refresh_ = nullptr;
    AdminListBody body_;
    QListView* list_ = nullptr;

private:
    QPointer<QWidget> totals_;
    std::vector<int64_t> shownTotals_;
};

} // namespace kv
