// The contrast of what the program draws: the ratios of the colours, and the same measured on
// the pixels that Fusion and the program's style draw (check boxes in a form and in a table
// cell, placeholder text).
#include "platform/widgets/AccessibleStyle.h"
#include "platform/widgets/AppStyler.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTableView>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace {

using platform::contrastRatio;

// The ratio is (L1 + 0.05) / (L2 + 0.05) with the lighter colour's relative luminance on top, so
// it runs from 1 to 21. For #959595 on white, L2 is about 0.30, and 1.05 / 0.35 gives roughly
// 2.996: inside the tolerance of 0.01, yet just under 3.
TEST(Contrast, RatiosAsTheGuidelinesDefineThem) {
    struct Case {
        QColor a, b;
        double ratio;
    } cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::white, 1.0},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54}, // the lightest grey text allowed on white
        {QColor(0x95, 0x95, 0x95), Qt::white, 3.0},
        {Qt::white, QColor(0x76, 0x76, 0x76), 4.54}, // order does not matter
    };
    for (const Case& c : cases)
        EXPECT_NEAR(contrastRatio(c.a, c.b), c.ratio, 0.01)
            << c.a.name().toStdString() << " " << c.b.name().toStdString();
}

// Text has to reach 4.5, while borders and focus frames need only 3.0. Each colour is checked
// against the backgrounds listed here, so a new background calls for a new line.
TEST(Contrast, TheProgramsColoursMeetTheGuidelines) {
    const QColor white(Qt::white);
    const QColor panel = platform::AppStyler::office2013Gray().panelColor();
    const QColor focusBack = platform::AppStyler::focusBackground();
    EXPECT_GE(contrastRatio(platform::AccessibleStyle::placeholderText(), white), 4.5);
    EXPECT_GE(contrastRatio(platform::AccessibleStyle::placeholderText(), panel), 4.5);
    EXPECT_GE(contrastRatio(platform::AccessibleStyle::controlBorder(), white), 3.0);
    EXPECT_GE(contrastRatio(platform::AccessibleStyle::focusColor(), white), 3.0);
    EXPECT_GE(contrastRatio(platform::AccessibleStyle::focusColor(), panel), 3.0);
    EXPECT_GE(contrastRatio(platform::AccessibleStyle::focusColor(), focusBack), 3.0);
    // Text on a focused button and on a hovered one.
    EXPECT_GE(contrastRatio(Qt::black, focusBack), 4.5);
    // The accent #4472C4 reaches about 4.7 against white, so a slightly lighter accent already
    // fails here.
    EXPECT_GE(contrastRatio(Qt::white, platform::AppStyler::office2013Gray().accentColor()), 4.5);
}

// The darkest pixel of `rect` in `image` against `background`: what a border or a text stroke
// reaches at best.
double measured(const QImage& image, const QRect& rect, const QColor& background) {
    // Starting from the background gives a ratio of 1 when nothing in the rect is darker, so a
    // border that was not drawn fails the lower bounds.
    QColor darkest = background;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() < darkest.lightness())
                darkest = c;
        }
    return contrastRatio(darkest, background);
}

// Contrast ratios measured with one style. The starting 0 lies below any real ratio, so a figure
// left unset cannot meet a lower bound.
struct Figures {
    double checkBox = 0;
    double tableCheck = 0;
    double placeholder = 0;
};

// Draws each control into an image with `style` and measures it there. Widgets do not take
// ownership of a style set on them, so the caller keeps it alive; each block destroys its widgets
// before the next begins.
Figures measure(QStyle* style) {
    Figures f;
    const QColor white(Qt::white);
    {
        QCheckBox box(QStringLiteral("Fahrschüler"));
        box.setStyle(style);
        box.resize(box.sizeHint());
        QImage image(box.size(), QImage::Format_RGB32);
        image.fill(white);
        QPalette p = box.palette();
        p.setColor(QPalette::Window, white);
        box.setPalette(p);
        // DrawChildren alone leaves out the window background, so the white fill stays behind the
        // box and is the right colour to measure against.
        box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QStyleOptionButton option;
        // Taken after the resize, because the option copies the widget's rect and the indicator is
        // placed within it.
        option.initFrom(&box);
        const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
        f.checkBox = measured(image, indicator, white);
    }
    {
        QStandardItemModel model(2, 1);
        auto* item = new QStandardItem;
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        model.setItem(1, 0, item);
        QTableView view;
        view.setStyle(style);
        view.setModel(&model);
        view.resize(200, 120);
        view.show();
        // The pending events lay out the shown table, so that visualRect() below matches what
        // render() paints.
        QApplication::processEvents();
        QImage image(view.viewport()->size(), QImage::Format_RGB32);
        image.fill(white);
        view.viewport()->render(&image);
        QStyleOptionViewItem option;
        option.initFrom(view.viewport());
        option.rect = view.visualRect(model.index(1, 0));
        // Without this feature the style reserves no room for a check box and the indicator's rect
        // would be empty.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        option.checkState = Qt::Unchecked;
        option.state |= QStyle::State_Enabled;
        const QRect indicator = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view);
        // The background is read from the cell itself, just inside its right edge, where an item
        // without text draws nothing; the cell need not be pure white.
        f.tableCheck =
            measured(image, indicator, image.pixelColor(option.rect.right() - 2, option.rect.center().y()));
    }
    {
        QLineEdit edit;
        edit.setStyle(style);
        edit.setPalette(style->standardPalette());
        // Only the style with this object name gets the program's placeholder colour. Fusion keeps
        // the one from its standard palette, so the two figures compare the colours really in use.
        if (style->objectName() == QLatin1String("AccessibleStyle")) {
            QPalette p = edit.palette();
            p.setColor(QPalette::PlaceholderText, platform::AccessibleStyle::placeholderText());
            edit.setPalette(p);
        }
        edit.setPlaceholderText(QStringLiteral("Name oder Vorname suchen …"));
        edit.resize(260, edit.sizeHint().height());
        QImage image(edit.size(), QImage::Format_RGB32);
        image.fill(white);
        edit.render(&image);
        // The margins cut off the edit's frame, which could be darker than the text and would then
        // be measured in its place: of the width 260, columns 6 to 253 remain.
        f.placeholder =
            measured(image, edit.rect().adjusted(6, 5, -6, -5), edit.palette().color(QPalette::Base));
    }
    return f;
}

// Measures the same controls with both styles and prints the pairs. The last two checks depend on
// the installed Qt: a Fusion that draws darker fails them even while the program's own style still
// meets its limits.
TEST(Contrast, MeasuredOnWhatTheStyleDraws) {
    // The factory hands over ownership, hence the unique_ptr.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    platform::AccessibleStyle ours;
    const Figures before = measure(fusion.get());
    const Figures after = measure(&ours);
    std::cout << "Kontrast (Fusion -> Programmstil): Kontrollkästchen " << before.checkBox << " -> "
              << after.checkBox << ", Kästchen in der Tabelle " << before.tableCheck << " -> "
              << after.tableCheck << ", Platzhaltertext " << before.placeholder << " -> " << after.placeholder
              << "\n";
    EXPECT_GE(after.checkBox, 3.0);
    EXPECT_GE(after.tableCheck, 3.0);
    EXPECT_GE(after.placeholder, 4.5);
    // What the style mends: Fusion alone falls short.
    EXPECT_LT(before.tableCheck, 3.0);
    EXPECT_LT(before.placeholder, 4.5);
}

} // namespace
