#pragma once

#include <QString>

namespace kv {

// The user's documents folder.
class DocumentsFolder {
public:
    virtual ~DocumentsFolder() = default;
    // Its path without a final "/"; empty when the desktop names none.
    virtual QString path() const = 0;

    // The process-wide folder (the desktop's unless a test installed another).
    static const DocumentsFolder& instance();
    // Installs a folder (not owned; nullptr restores the desktop's).
    static void setInstance(const DocumentsFolder* folder);
};

// The desktop's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents).
class DesktopDocumentsFolder : public DocumentsFolder {
public:
    QString path() const override;
};

// A folder given by a test.
class FixedDocumentsFolder : public DocumentsFolder {
public:
    explicit FixedDocumentsFolder(QString path) : path_(std::move(path)) {}
    QString path() const override { return path_; }

private:
    QString path_;
};

} // namespace kv
