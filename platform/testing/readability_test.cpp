#include "platform/testing/readability.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A painted block of text in a fixed colour over a fixed fill.
class ReadabilityProbeText : public QWidget {
public:
    ReadabilityProbeText(QString text, QColor ink, QColor fill, int px, QWidget* parent = nullptr)
        : QWidget(parent), text_(std::move(text)), ink_(ink), fill_(fill), px_(px) {
        setObjectName(QStringLiteral("probe"));
        setFixedSize(320, 60);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), fill_);
        QFont f;
        f.setPixelSize(px_);
        p.setFont(f);
        p.setPen(ink_);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QColor ink_, fill_;
    int px_;
};

// A widget whose minimum size hint is larger than the room it is given.
class ReadabilityProbeWide : public QWidget {
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override { return QSize(200, 40); }
};

// A flow of cards: a column of four at its narrowest (its hint), one line of them from 500 wide.
class ReadabilityProbeFlow : public QWidget {
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override { return QSize(120, 4 * 130); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w >= 500 ? 130 : w >= 250 ? 2 * 130 : 4 * 130; }
};

QStringList readabilityProblemsOf(QWidget* w) {
    w->show();
    return kv::test::readabilityProblems(w, w->grab().toImage());
}

} // namespace

TEST(Readability, ContrastRatioAndThresholds) {
    EXPECT_NEAR(kv::test::contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_DOUBLE_EQ(kv::test::contrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0);
    // #767676 on white is the usual 4.5:1 boundary grey.
    EXPECT_GT(kv::test::contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.5);
    EXPECT_LT(kv::test::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.5);
    struct Case { double px; int weight; double needed; };
    const Case cases[] = {{14, 400, 4.5}, {23.9, 400, 4.5}, {24, 400, 3.0}, {18.66, 700, 3.0}, {18.6, 700, 4.5}, {19, 600, 4.5}};
    for (const Case& c : cases) EXPECT_EQ(kv::test::requiredContrast(c.px, c.weight), c.needed) << c.px << " " << c.weight;
}

TEST(Readability, FindsTextsWithTheirWidgetAndColour) {
    QWidget root;
    root.resize(700, 80);
    auto* row = new QHBoxLayout(&root);
    auto* painted = new ReadabilityProbeText(QStringLiteral("Training 12"), QColor(0x20, 0x30, 0x40), Qt::white, 14);
    auto* label = new QLabel(QStringLiteral("Pick one"));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0x11, 0x99, 0x22));
    label->setPalette(p);
    row->addWidget(painted);
    row->addWidget(label);
    root.show();
    const auto texts = kv::test::paintedTexts(&root);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0].text, QStringLiteral("Training 12"));
    EXPECT_EQ(texts[0].widget, painted);
    EXPECT_EQ(texts[0].color, QColor(0x20, 0x30, 0x40));
    EXPECT_EQ(texts[0].pixelSize, 14);
    EXPECT_TRUE(painted->geometry().contains(texts[0].rect.center().toPoint()));
    EXPECT_EQ(texts[1].widget, label);
    EXPECT_EQ(texts[1].color, QColor(0x11, 0x99, 0x22));
}

// A child reaching past its parent's edge (a row half under a scroll area's edge) counts only
// with the part that shows; a child wholly outside shows nothing.
TEST(Readability, TextsAreCutToThePartOfTheWidgetThatShows) {
    QWidget root;
    root.resize(320, 100);
    auto* half = new ReadabilityProbeText(QStringLiteral("Half shown"), Qt::black, Qt::white, 14, &root);
    half->move(0, 70); // 30 of its 60 show
    auto* hidden = new ReadabilityProbeText(QStringLiteral("Not shown"), Qt::black, Qt::white, 14, &root);
    hidden->move(0, 140);
    root.show();
    const auto texts = kv::test::paintedTexts(&root);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].widget, half);
    EXPECT_LE(texts[0].rect.bottom(), 100.0);
    EXPECT_GE(texts[0].rect.top(), 70.0);
    EXPECT_GE(texts[0].rect.height(), 1.0);
}

TEST(Readability, ReportsLowContrastWithBothColours) {
    struct Case { QColor ink, fill; int px; bool ok; };
    const Case cases[] = {
        {Qt::black, Qt::white, 14, true},
        {QColor(0x1A, 0x1A, 0x1A), QColor(0x12, 0x12, 0x12), 14, false}, // near-black on a dark surface
        {QColor(0x94, 0x94, 0x94), Qt::white, 14, false},                 // about 3:1: too little for body text
        {QColor(0x94, 0x94, 0x94), Qt::white, 28, true},                  // enough for large text
    };
    for (const Case& c : cases) {
        ReadabilityProbeText w(QStringLiteral("Delete this session?"), c.ink, c.fill, c.px);
        const QStringList problems = readabilityProblemsOf(&w);
        EXPECT_EQ(problems.isEmpty(), c.ok) << c.ink.name().toStdString() << " " << problems.join('\n').toStdString();
        if (!c.ok && !problems.isEmpty()) {
            EXPECT_TRUE(problems[0].contains(QStringLiteral("ReadabilityProbeText 'probe'")) || problems[0].contains(QStringLiteral("'probe'")))
                << problems[0].toStdString();
            EXPECT_TRUE(problems[0].contains(c.fill.name())) << problems[0].toStdString();
            EXPECT_TRUE(problems[0].contains(QStringLiteral("Delete this session?")));
        }
    }
}

TEST(Readability, DisabledControlsAreExemptAndCollapsedWidgetsReported) {
    ReadabilityProbeText off(QStringLiteral("DISABLED"), QColor(0x60, 0x60, 0x60), QColor(0x50, 0x50, 0x50), 12);
    off.setEnabled(false);
    EXPECT_TRUE(readabilityProblemsOf(&off).isEmpty());

    QWidget root;
    root.resize(300, 100);
    auto* strip = new ReadabilityProbeWide(&root);
    strip->setObjectName(QStringLiteral("sheet"));
    strip->setGeometry(0, 0, 200, 14);
    const QStringList problems = readabilityProblemsOf(&root);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("'sheet' is laid out at 200x14, smaller than its minimum size hint 200x40")))
        << problems[0].toStdString();
}

// The bar's container between a scroll area showing its bar and placing it is not a layout's fault.
TEST(Readability, AScrollAreasBarContainerIsPlacedByTheScrollArea) {
    QScrollArea area;
    area.resize(300, 200);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.show();
    QWidget* container = area.verticalScrollBar()->parentWidget();
    ASSERT_EQ(container->objectName(), QStringLiteral("qt_scrollarea_vcontainer"));
    container->setGeometry(292, 0, 8, 0);
    EXPECT_TRUE(readabilityProblemsOf(&area).isEmpty()) << readabilityProblemsOf(&area).join(QLatin1Char('\n')).toStdString();
}

TEST(Readability, HeightForWidthWidgetsNeedTheirHeightAtTheirWidth) {
    struct Case { int width, height; bool reported; };
    const Case cases[] = {{600, 130, false}, {300, 260, false}, {300, 130, true}, {120, 400, true}};
    for (const Case& c : cases) {
        QWidget root;
        root.resize(700, 600);
        auto* flow = new ReadabilityProbeFlow(&root);
        flow->setObjectName(QStringLiteral("cards"));
        flow->setGeometry(0, 0, c.width, c.height);
        EXPECT_EQ(!readabilityProblemsOf(&root).isEmpty(), c.reported) << c.width << "x" << c.height;
    }
}

namespace {

// A short text centred on a small filled tile (a logo mark) on a page of another colour.
class ReadabilityProbeTile : public QWidget {
public:
    ReadabilityProbeTile(int side, QColor page, QColor fill, QColor ink) : side_(side), page_(page), fill_(fill), ink_(ink) {
        setFixedSize(120, 80);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), page_);
        const QRectF tile(14, (height() - side_) / 2.0, side_, side_);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        p.drawRoundedRect(tile, 4, 4);
        QFont f;
        f.setPixelSize(int(side_ * 0.42));
        f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        p.setPen(ink_);
        p.drawText(tile, Qt::AlignCenter, QStringLiteral("KV"));
    }

private:
    int side_;
    QColor page_, fill_, ink_;
};

} // namespace

TEST(Readability, SmallFilledTilesAreJudgedByTheirFill) {
    // The text's box lies inside the tile, so the tile's fill (not the page) is what it is read on.
    const QColor dark(0x0d, 0x0f, 0x12), light(0xf3, 0xf4, 0xf6), brand(0xff, 0x4a, 0x3d);
    struct Case { int side; QColor page, fill, ink; bool ok; };
    const Case cases[] = {
        {32, dark, brand, Qt::black, true},  // dark ink on the red tile of a dark page
        {28, light, brand, Qt::black, true}, // the same on a light page
        {32, light, dark, Qt::black, false}, // dark ink on a dark tile stays a problem on a light page
        {32, dark, brand, brand.darker(110), false},
    };
    for (const Case& c : cases) {
        ReadabilityProbeTile w(c.side, c.page, c.fill, c.ink);
        const QStringList problems = readabilityProblemsOf(&w);
        EXPECT_EQ(problems.isEmpty(), c.ok) << c.side << " " << c.fill.name().toStdString() << " " << problems.join('\n').toStdString();
    }
}
