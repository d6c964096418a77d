#pragma once
// The band across the session list: the way back to the dashboard, the coach's session total,
// the coach's match and training counts, the search field and the NEW, IMPORT, COMPARE and
// PLAYBACK actions.

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QString>
#include <functional>

class QLineEdit;

namespace kv {

class KvButtonBase;
class KvLabel;

class MacOSSessionsHeaderStrip : public KvWidget {
    Q_OBJECT
public:
    // importMissing: why IMPORT is disabled (its tooltip); empty while it works.
    MacOSSessionsHeaderStrip(ProviderContainer& container, QString searchText, const QString& importMissing,
                             QWidget* parent = nullptr);
    ~MacOSSessionsHeaderStrip() override;

    // The page's search text; replaces the field's text only when it differs from both the
    // previous search text and the field (an echo of the field's own edit leaves it alone).
    void setSearchText(const QString& text);

    QString totalText() const;
    int matchCount() const { return matches_; }
    int trainingCount() const { return training_; }
    QLineEdit* searchField() const { return search_; }
    KvButtonBase* button(const QString& label) const;
    // Disables IMPORT with the reason as its tooltip; an empty reason enables it.
    void setImportMissing(const QString& why);

signals:
    void searchEdited(const QString& text);
    void newTapped();
    void importTapped();
    void compareTapped();
    void playbackTapped();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refreshCounts();

    ProviderContainer& container_;
    QString searchText_;
    QLineEdit* search_ = nullptr;
    KvLabel* total_ = nullptr;
    QWidget* matchChip_ = nullptr;
    QWidget* trainingChip_ = nullptr;
    int matches_ = 0;
    int training_ = 0;
    ProviderSubscription listWatch_;
};

} // namespace kv
