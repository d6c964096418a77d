#pragma once

#include "app/models/windows_update_manifest.h"

#include <QCoroTask>
#include <QString>
#include <stdexcept>

namespace kv {

// The update host answered with another status than 200.
class UpdateHttpException : public std::runtime_error {
public:
    UpdateHttpException(const QString& message, int status) : std::runtime_error(message.toStdString()), status_(status) {}
    int statusCode() const { return status_; }

private:
    int status_;
};

// No whole answer within the time allowed.
class UpdateTimeoutException : public std::runtime_error {
public:
    explicit UpdateTimeoutException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The downloaded package is not the one the manifest names, or could not be handed on.
class UpdateStateException : public std::runtime_error {
public:
    explicit UpdateStateException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Reads the update manifest and fetches the package it names. On this desktop the verified
// package is handed to the desktop's opener (the package manager or file manager the user has);
// the program never runs downloaded code itself.
class WindowsUpdateService {
public:
    explicit WindowsUpdateService(QString manifestUrl);

    const QString& manifestUrl() const { return manifestUrl_; }

    QCoro::Task<WindowsUpdateManifest> fetchManifest();
    // Downloads the package into `folder` under installerFileName(manifest) once its SHA-256
    // equals the manifest's; nothing is written when it does not. Returns the file's path.
    QCoro::Task<QString> downloadInstaller(WindowsUpdateManifest manifest, QString folder);
    // Hands the file to the desktop's opener.
    QCoro::Task<void> startInstaller(QString file);

    // Whole-answer limits (15 s for the manifest, 600 s for the package).
    void setTimeouts(int manifestMs, int downloadMs) {
        manifestTimeoutMs_ = manifestMs;
        downloadTimeoutMs_ = downloadMs;
    }

private:
    QString manifestUrl_;
    int manifestTimeoutMs_ = 15000;
    int downloadTimeoutMs_ = 600000;
};

} // namespace kv
