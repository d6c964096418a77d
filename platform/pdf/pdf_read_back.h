#pragma once

// Reading a written PDF back with poppler's command-line tools, for tests.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace kv::pdf {

// Whether pdfinfo, pdftotext, pdffonts and pdfimages are on PATH (scripts/setup installs them).
inline bool popplerAvailable() {
    for (const char* tool : {"pdfinfo", "pdftotext", "pdffonts", "pdfimages"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return false;
    return true;
}

// Writes the bytes to the path and gives the path (empty when it could not be written).
inline QString pdfSave(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

// What the tool prints; empty when it failed.
inline QString popplerRun(const char* tool, QStringList arguments) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(QString::fromLatin1(tool)), arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of each page, laid out as printed (pdftotext -layout), split on form feeds.
inline QStringList pdfPageTexts(const QString& path) {
    QStringList pages = popplerRun("pdftotext", {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

} // namespace kv::pdf
