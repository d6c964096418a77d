/*
 * Renders small documents to PDF and reads them back with poppler's tools, so the checks rest on
 * the written file and not on the layout code. The fixture loads two font files and skips a test
 * when the tools or the fonts are absent. A test then builds a Document, saves it in the fixture's
 * temporary directory and hands the path to the readers. A failed save gives an empty path, which
 * shows up as a tool with no output.
 */
#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdf_read_back.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv::pdf {
namespace {

// An unreadable file gives an empty array, which SetUp turns into a skip instead of a failure.
QByteArray pdfTestFont(const char* name) {
    QFile f(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The page count comes from render() itself, so a test can hold it against what pdfinfo finds in
// the file.
QString pdfTestWrite(const QTemporaryDir& dir, const Document& doc, int* pages = nullptr) {
    const Document::Rendered r = doc.render();
    if (pages) *pages = r.pages;
    return pdfSave(dir.filePath(QStringLiteral("doc.pdf")), r.bytes);
}

class PdfDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, and gtest then leaves the test body out.
        if (!popplerAvailable()) GTEST_SKIP() << "poppler-utils is missing (scripts/setup installs it)";
        fonts = {pdfTestFont("DejaVuSans.ttf"), pdfTestFont("DejaVuSans-Bold.ttf")};
        if (fonts.regular.isEmpty() || fonts.bold.isEmpty()) GTEST_SKIP() << "fonts-dejavu-core is missing";
        ASSERT_TRUE(dir.isValid());
    }
    Fonts fonts;
    QTemporaryDir dir;
};

TEST_F(PdfDocumentTest, LongTableRepeatsItsHeaderAndEveryPageKnowsTheCount) {
    Document doc(fonts, Document::Orientation::landscape, 20);
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::red);
    doc.add(row({natural(image(logo, 36, 36)), natural(text(QStringLiteral("TITLE"), {.size = 20, .bold = true}))}, 12));
    TableContent content{{2, 1}, {QStringLiteral("Name"), QStringLiteral("Value")}, {}};
    for (int i = 1; i <= 120; ++i) content.rows.push_back({QStringLiteral("row %1").arg(i), QString::number(i * 10)});
    doc.add(table(std::move(content), {.header = {.size = 8, .bold = true, .color = Qt::white}, .evenRowFill = QColor(0xF5, 0xF5, 0xF5)}));
    doc.add(gap(24));
    doc.add(text(QStringLiteral("THE END — with a long closing line that wraps at words when it reaches the right margin of the page, ") +
                     QStringLiteral("so it takes two lines or more of the last page."),
                 {.size = 10}));
    // The logo is captured by value because the footer runs later, inside render(), once the page
    // count is known.
    doc.setFooter([logo](int page, int count) {
        return row({natural(image(logo, 16, 16)), flex(text(QStringLiteral("Page %1 of %2").arg(page).arg(count), {.size = 9, .align = Qt::AlignRight}))});
    }, 8);
    doc.setHeader(text(QStringLiteral("RUNNING HEAD"), {.size = 9}), 6);
    int pages = 0;
    const QString path = pdfTestWrite(dir, doc, &pages);

    const QString info = popplerRun("pdfinfo", {path});
    ASSERT_FALSE(info.isEmpty());
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           %1").arg(pages))) << info.toStdString();
    const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch m = size.match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    // Landscape puts the long side first; the tolerance of one point absorbs the rounding of the
    // printed sizes.
    EXPECT_NEAR(m.captured(1).toDouble(), kA4Long, 1);
    EXPECT_NEAR(m.captured(2).toDouble(), kA4Short, 1);

    const QStringList texts = pdfPageTexts(path);
    ASSERT_GE(pages, 3);
    // This has to stop the test on a mismatch, since the loop below indexes texts up to pages - 1.
    ASSERT_EQ(texts.size(), pages);
    // The layout mode of pdftotext pads columns with spaces, so the gap between the two headings
    // has no fixed width.
    const QRegularExpression header(QStringLiteral("Name\\s+Value"));
    for (int p = 0; p < pages; ++p) {
        const QString& t = texts[p];
        EXPECT_TRUE(t.contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages))) << p;
        EXPECT_TRUE(t.contains(header)) << "no header row on page " << p + 1;
        EXPECT_TRUE(t.trimmed().startsWith(QStringLiteral("RUNNING HEAD"))) << "no running head on page " << p + 1;
    }
    EXPECT_TRUE(texts[0].contains(QStringLiteral("TITLE")));
    int rowsSeen = 0;
    // The table holds rows 1 to 120, so a row lost at a page break or printed twice would move the
    // sum away from 120.
    for (const QString& t : texts) rowsSeen += int(t.count(QRegularExpression(QStringLiteral("\\brow \\d+\\b"))));
    EXPECT_EQ(rowsSeen, 120); // every row once, none cut between pages
    EXPECT_TRUE(texts.last().contains(QStringLiteral("THE END —")));
    EXPECT_TRUE(texts.last().contains(QStringLiteral("last page.")));

    const QString fontList = popplerRun("pdffonts", {path});
    EXPECT_TRUE(fontList.contains(QStringLiteral("DejaVuSans-Bold"))) << fontList.toStdString();
    // The first two lines are the column headings and the rule under them; the split also leaves
    // an empty piece after the last newline.
    for (const QString& line : fontList.split(QLatin1Char('\n')).mid(2))
        if (!line.trimmed().isEmpty()) {
            EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << "not embedded: " << line.toStdString();
        }
    // The image of the first page's row and one per footer.
    const QStringList images = popplerRun("pdfimages", {QStringLiteral("-list"), path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    int imagesOnFirst = 0;
    // Collapsing the padding brings the page number to the front, and the space after the 1 keeps
    // pages 10 and up out.
    for (const QString& l : images)
        if (l.simplified().startsWith(QStringLiteral("1 "))) ++imagesOnFirst;
    // One logo in each footer plus the one in the title row: 3 pages give at least 4 images.
    EXPECT_GE(images.size(), pages + 1);
    EXPECT_GE(imagesOnFirst, 2);
}

TEST_F(PdfDocumentTest, PortraitAndUnreadableFonts) {
    Document doc(fonts, Document::Orientation::portrait, 40);
    // The fraction lies beyond the 0 to 1 range on purpose; the document must still render.
    doc.add(bar(16, Qt::gray, Qt::red, 1.7));
    doc.add(box(text(QStringLiteral("inside"), {}), {.padding = QMarginsF(12, 12, 12, 12), .fill = QColor(Qt::black), .left = {4, Qt::red}}));
    const QString path = pdfTestWrite(dir, doc);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(popplerRun("pdfinfo", {path}));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_NEAR(m.captured(1).toDouble(), kA4Short, 1);
    EXPECT_NEAR(m.captured(2).toDouble(), kA4Long, 1);
    EXPECT_TRUE(pdfPageTexts(path).value(0).contains(QStringLiteral("inside")));

    // One bad face is enough to fail: in the second pair only the bold one is empty, and the text
    // is not bold.
    for (const Fonts& bad : {Fonts{QByteArray("not a font"), fonts.bold}, Fonts{fonts.regular, QByteArray()}}) {
        Document broken(bad, Document::Orientation::portrait, 40);
        broken.add(text(QStringLiteral("x"), {}));
        EXPECT_THROW(broken.render(), PdfException);
    }
}

} // namespace
} // namespace kv::pdf
