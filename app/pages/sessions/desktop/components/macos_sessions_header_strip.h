#pragma once
// The band across the session list: the way back to the dashboard, the coach's session total,
// the loaded match and training counts, the search field and the NEW, IMPORT, COMPARE and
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
    struct Actions {
        std::function<void()> onNew;
        std::function<void()> onImport;
        std::function<void()> onCompare;
        std::function<void()> onPlayback;
        // Without onImport: why IMPORT is disabled (its tooltip).
        QString importMissing{};
    };

    MacOSSessionsHeaderStrip(ProviderContainer& container, QString searchText, std::function<void(const QString&)> onSearchChanged,
                             Actions actions, QWidget* parent = nullptr);
    ~MacOSSessionsHeaderStrip() override;

    // The page's search text; replaces the field's text only when it differs from both the
    // previous search text and the field (an echo of the field's own edit leaves it alone).
    void setSearchText(const QString& text);

    QString totalText() const;
    int matchCount() const { return matches_; }
    int trainingCount() const { return training_; }
    QLineEdit* searchField() const { return search_; }
    KvButtonBase* button(const QString& label) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refreshCounts();

    ProviderContainer& container_;
    std::function<void(const QString&)> onSearchChanged_;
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
