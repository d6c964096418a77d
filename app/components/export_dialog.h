#pragma once

#include "app/components/export_format.h"
#include "app/design_system/kv_widget.h"

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <optional>

class QVBoxLayout;
class QHBoxLayout;

namespace kv {

class KvButton;

// Picks a file format, runs the page's export for it and offers to save the written file.
// States, in order of precedence: exporting, done (a path), failed (a message), choosing.
class ExportDialog : public KvWidget {
    Q_OBJECT
public:
    // Writes the export and gives the file's path.
    using ExportFunction = std::function<QCoro::Task<QString>(ExportFormat)>;
    // Asks where to save the file and copies it there; the file chosen, none when cancelled (no
    // error). None: ExportService.shareFile of the screen's export service.
    using SaveFunction = std::function<QCoro::Task<std::optional<QString>>(QString path)>;
    enum class State { choosing, exporting, done, failed };

    ExportDialog(const QString& title, ExportFunction exportFn, SaveFunction saveFn = {}, QWidget* parent = nullptr);

    State state() const;
    std::optional<QString> path() const { return path_; }
    // The file the coach saved the export as, once saved.
    std::optional<QString> savedPath() const { return saved_; }
    // The done state's location line ("Saved as …"): the saved file, else the written one.
    QString locationText() const;
    std::optional<QString> errorMessage() const { return error_; }
    // The option tiles (choosing) and the footer buttons of the current state.
    QList<QWidget*> tiles() const;
    QList<KvButton*> actions() const;

    // Runs the export for a format (a tile's tap).
    void chooseFormat(ExportFormat format);
    void save();
    void tryAgain();

    // Presents the dialog over context until it closes.
    QCoro::Task<void> show(const QWidget* context);

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QCoro::Task<void> runExport(ExportFormat format);
    QCoro::Task<void> runSave();
    static QCoro::Task<std::optional<QString>> shareExport(QPointer<ExportDialog> self, QString path);
    void rebuild();
    void close();

    QString title_;
    ExportFunction export_;
    SaveFunction save_;
    bool exporting_ = false;
    std::optional<QString> path_;
    std::optional<QString> saved_;
    std::optional<QString> error_;
    QVBoxLayout* body_ = nullptr;
    QHBoxLayout* footer_ = nullptr;
    QWidget* bodyHolder_ = nullptr;
    QWidget* footerHolder_ = nullptr;
};

} // namespace kv
