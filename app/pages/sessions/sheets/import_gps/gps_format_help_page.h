#pragma once
// The guide to the summary CSV a coach can prepare for an import, with a sample file to save.

#include "app/design_system/kv_widget.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace kv {

class KvButtonBase;

class GPSFormatHelpPage : public KvWidget {
    Q_OBJECT
public:
    explicit GPSFormatHelpPage(QWidget* parent = nullptr);

    // Opens the page over the whole window of context; ends when it closes (back or Escape).
    static QCoro::Task<void> show(const QWidget* context);
    using QWidget::show;

    // The sample file's text: a header and five rows, "\n" between lines, none after the last.
    static QByteArray sampleCsv();
    // Writes the sample into the export folder as "gps_sample_data.csv" (when a file of that
    // name holds something else, the next free "gps_sample_data (N).csv") and gives its path;
    // throws when it cannot be written.
    static QString saveSampleCsv();
    // Saves the sample and reports the outcome in a snack bar.
    void downloadSampleCSV();

    KvButtonBase* appBarDownload() const { return appBarDownload_; }
    KvButtonBase* bottomDownload() const { return bottomDownload_; }
    KvButtonBase* backButton() const { return back_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    KvButtonBase* appBarDownload_ = nullptr;
    KvButtonBase* bottomDownload_ = nullptr;
    KvButtonBase* back_ = nullptr;
};

} // namespace kv
