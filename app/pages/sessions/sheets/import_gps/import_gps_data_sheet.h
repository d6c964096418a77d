#pragma once
// The sheet that takes one GPS file into one session: source, file, split, player mapping,
// re-import confirmation, progress and outcome. It holds no import logic: it draws the import
// holder's state and moves it only through the holder.

#include "app/design_system/kv_rebuilding_widget.h"
#include "app/models/gps_import.h"
#include "app/theme/kv/kv_tokens.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace kv {

class DateTime;
class GPSImportNotifier;
class KvButtonBase;
class KvNavigator;
class KvLabel;

class ImportGPSDataSheet : public KvRebuildingWidget {
    Q_OBJECT
public:
    // Pushes a location with an extra (the playback page after "Play Back Data").

    static constexpr int64_t kMaxFileBytes = 10 * 1024 * 1024;

    ImportGPSDataSheet(ProviderContainer& container, QString sessionId, KvNavigator* navigation = nullptr, QWidget* parent = nullptr);
    ~ImportGPSDataSheet() override;

    // Opens the sheet over context (a dialog at most 560 wide on tablet-sized windows, else a
    // bottom sheet); true only when left with "Done" after an import. The opener prepares the
    // import state.
    static QCoro::Task<std::optional<bool>> show(const QWidget* context, ProviderContainer& container, QString sessionId,
                                                 KvNavigator* navigation = nullptr);
    using QWidget::show;

    struct StatusLook {
        QString title;
        char32_t icon;
        KvColor tone;
    };
    static StatusLook statusLook(const ImportState& state);
    static QString splitDisplayName(const QString& split);
    static QString splitDescription(const QString& split);
    // The main button of the mapping step.
    static QString importButtonLabel(const ImportState& state);
    // The name of the folder holding the file (either separator), or none.
    static std::optional<QString> parentFolderName(const QString& path);
    // The file-level error of a file over 10 MiB, or none.
    static std::optional<ImportError> fileSizeError(int64_t bytes);
    static QStringList allowedExtensions(std::optional<GPSProvider> provider);
    // "Mar 5, 2025".
    static QString formatDate(const DateTime& time);

    const QString& sessionId() const { return sessionId_; }
    const ImportState& state() const { return state_; }
    // The step body shown now, and the action bar (null outside the mapping step).
    QWidget* body() const { return body_; }
    QWidget* actionBar() const { return actions_; }
    QString statusTitle() const;

    // "Browse Files": the file dialog, the size check, the pod of an own-pod file, the parse.
    static QCoro::Task<void> browseAndImport(QPointer<ImportGPSDataSheet> self);
    // The close button: resets the import and closes without a value.
    void closeSheet();
    void openFormatGuide();

    // 90 % of the window high; the route keeps it within its limits.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    // The steps drawn again for a new state.
    void rebuild() override;

private:
    GPSImportNotifier& notifier() const;
    QWidget* buildHeader();
    QWidget* buildStatusIndicator();
    QWidget* buildBody();
    QWidget* buildProviderSelector();
    QWidget* buildDemoCard();
    QWidget* buildFileSelector();
    QWidget* buildSplitSelector();
    QWidget* buildMappingSection();
    QWidget* buildActionButtons();
    QWidget* buildResyncConfirmationSection();
    QWidget* buildImportingSection();
    QWidget* buildCompletedSection();
    QWidget* buildFailedSection();
    QWidget* buildWaiting(const QString& text, const QString& detail = {});
    bool isOpen() const;
    void finish(std::optional<bool> result);
    void playBack();
    static QCoro::Task<void> loadDemoSummary(QPointer<ImportGPSDataSheet> self);
    static QCoro::Task<void> loadDemo(QPointer<ImportGPSDataSheet> self);

    ProviderContainer& container_;
    QString sessionId_;
    KvNavigator* navigation_;
    int preferredHeight_ = 0;
    ImportState state_;
    ProviderSubscription watch_;
    ProviderSubscription pods_;
    bool coverageExpanded_ = false;
    bool demoLoading_ = false;
    QString demoSummary_;
    QVBoxLayout* scrollColumn_ = nullptr;
    QVBoxLayout* barSlot_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* status_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* actions_ = nullptr;
    KvLabel* statusTitle_ = nullptr;
};

} // namespace kv
