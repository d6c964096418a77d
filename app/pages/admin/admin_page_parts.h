#pragma once
// What the console's pages share: the page frame, the three state bodies of a section, the
// swappable body of a section, the clickable menu row and the sign-out flow.

#include "app/components/adaptive_app_bar.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_tile_button.h"

#include <QCoroTask>
#include <QListView>
#include <QString>
#include <functional>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace kv {

class ConsoleMessageView;
class KvLabel;
class KvSearchInput;
class KvButton;
class ProviderContainer;

// A console page's frame: the page's object name, a column without margins or spacing and the
// app bar with the title (18 points, bold) over the given options. The rest of the page goes
// into the column returned.
QVBoxLayout* adminPageFrame(QWidget* page, const QString& objectName, const QString& title, AdaptiveAppBar::Options bar = {});

QWidget* adminLoadingBody();
// The console's card lists: a frameless list view on the page's own background.
QListView* adminListView(const QString& objectName, QAbstractItemView::SelectionMode selection = QAbstractItemView::NoSelection);
QWidget* adminEmptyBody(const QString& text);

// A settings page's body under the column: the panel or, while it loads, the centred loading
// indicator (of this object name).
struct AdminPanelBody {
    QStackedLayout* stack;
    QWidget* loading;
};
AdminPanelBody addAdminPanelBody(QVBoxLayout* column, QWidget* panel, const QString& loadingName);

// The band over a console list: the search field (with the held query) and REFRESH, 16 × 12
// from its edges.
struct AdminSearchBand {
    QWidget* band;
    KvSearchInput* search;
    KvButton* refresh;
};
AdminSearchBand adminSearchBand(const QString& objectName, const QString& query, const QString& placeholder);

// A console list page's body, one of three at a time: the loading indicator, a host for the
// message of an empty or failed state, and the list within the given margins.
struct AdminListBody {
    QWidget* host = nullptr;
    QStackedLayout* stack = nullptr;
    QWidget* loading = nullptr;
    QWidget* messageHost = nullptr;
    QVBoxLayout* messageLayout = nullptr;
    QWidget* listHost = nullptr;
    // The message shown, else null.
    ConsoleMessageView* message = nullptr;

    struct Empty {
        QString glyph, text;
    };
    // The loading indicator while a load runs with no rows yet; the failure (with RETRY, which
    // calls retry) or the empty text when there are no rows to show, in a message of this object
    // name; else the list.
    void show(bool loading, const std::optional<QString>& error, bool empty, const Empty& emptyText, const QString& messageName,
              std::function<void()> retry);
};
AdminListBody adminListBody(QListView* list, QMargins listMargins);
QWidget* adminErrorBody(const QString& text);

// A section's content, replaced whole when its holder's state changes.
class AdminSectionBody : public QWidget {
    Q_OBJECT
public:
    explicit AdminSectionBody(QWidget* parent = nullptr);
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    // Something other than the first loading body has been shown.
    bool settled() const { return settled_; }
    void markSettled() { settled_ = true; }

private:
    QVBoxLayout* layout_;
    QWidget* child_ = nullptr;
    bool settled_ = false;
};

// A row that reacts to a click, Enter or Space: a title in semibold (red when destructive), an
// optional subtitle under it and a "›" at the right. Its title() is the title.
KvTileButton* adminMenuRow(const QString& title, const QString& subtitle = {}, bool destructive = false, QWidget* parent = nullptr);
bool isDestructiveMenuRow(const KvTileButton* row);

// "SIGN OUT" confirmed in a dialog, then sign-out and, while the page is still shown, the
// welcome page. A dismissed dialog or a failed sign-out leaves everything as it is.
// A stored value in words: "soccer" → "Soccer", "small_sided" → "Small sided"; none stays none.
std::optional<QString> consoleWords(const std::optional<QString>& raw);

// The page's reloads: F5 anywhere in its window while the page is shown, and each time the page
// is shown again after it was hidden (its list is then fresh).
void adminPageReloads(QWidget* page, std::function<void()> reload);

QCoro::Task<void> adminSignOutFlow(QWidget* page, ProviderContainer* container);

} // namespace kv
