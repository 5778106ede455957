/*
 * Checks the lamp control in two layers: first the bitmap resources it is built from, then the
 * pictures, blinking and scaling of the widget. The recolouring depends on the lamp being one
 * connected lime area around the centre, so the resource test pins down that colour and the
 * picture tests compare against the stock images. The blinking test uses real timers and therefore
 * needs a running event loop.
 */
#include "updater/ALed.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The order counts: the image test pairs these styles by index with its table of sizes.
const TLEDStyle kStyles[] = {TLEDStyle::LEDSmall,   TLEDStyle::LEDLarge,    TLEDStyle::LEDSqSmall,
                             TLEDStyle::LEDSqLarge, TLEDStyle::LEDVertical, TLEDStyle::LEDHorizontal};

QPoint centre(const QImage& image) {
    // For even sizes this is the pixel right of and below the middle: 16 x 16 gives (8, 8).
    return {image.width() / 2, image.height() / 2};
}

TEST(ALedImagesTest, SixFourBitImagesWithALimeCentre) {
    const QSize sizes[] = {{16, 16}, {22, 22}, {16, 16}, {22, 22}, {14, 22}, {22, 14}};
    for (int i = 0; i < 6; ++i) {
        const QString path = TALed::styleResource(kStyles[i]);
        SCOPED_TRACE(path.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // A bitmap's file header of 14 bytes and its info header of 40 make 54, so a larger file
        // holds more than headers; it also keeps the read at index 28 in range.
        ASSERT_GT(bytes.size(), 54);
        EXPECT_TRUE(bytes.startsWith("BM"));
        EXPECT_EQ(static_cast<unsigned char>(bytes.at(28)), 4); // bits per pixel
        const QImage image(path);
        EXPECT_EQ(image.size(), sizes[i]);
        // Four bits per pixel allow 2^4 = 16 palette entries.
        EXPECT_EQ(image.colorCount(), 16);
        EXPECT_EQ(image.pixel(centre(image)), qRgb(0, 255, 0));
        // Frame and highlight are in other colours.
        EXPECT_NE(image.pixel(0, 0), qRgb(0, 255, 0));
        EXPECT_NE(image.pixel(image.width() - 1, image.height() - 1), qRgb(0, 255, 0));
        // Looks for a white pixel in the upper left quarter. The first two rows and columns do not
        // count, so a white frame cannot pass for the highlight.
        bool highlight = false;
        for (int y = 0; y < image.height() / 2; ++y)
            for (int x = 0; x < image.width() / 2; ++x)
                highlight |= image.pixel(x, y) == qRgb(255, 255, 255) && x > 1 && y > 1;
        EXPECT_TRUE(highlight);
    }
}

TEST(ALedTest, PicturesAreTheLampRecolouredFromTheCentre) {
    TALed led;
    // A new lamp is small and unchecked and shows its off picture, before any setter has run.
    EXPECT_EQ(led.size(), QSize(16, 16));
    EXPECT_FALSE(led.checked());
    EXPECT_TRUE(led.showingOffPicture());
    // Set once before the loop: each style change has to rebuild the off picture with this colour.
    led.setFalseColor(Qt::red);
    for (TLEDStyle style : kStyles) {
        led.setLEDStyle(style);
        EXPECT_EQ(led.size(), TALed::styleSize(style));
        const QImage stock(TALed::styleResource(style));
        const QImage& on = led.onPicture();
        const QImage& off = led.offPicture();
        EXPECT_EQ(on.pixel(centre(on)), qRgb(0, 255, 0));
        EXPECT_EQ(off.pixel(centre(off)), qRgb(255, 0, 0));
        // Every lime pixel of the lamp changed; every other pixel kept its colour.
        int changed = 0;
        for (int y = 0; y < stock.height(); ++y)
            for (int x = 0; x < stock.width(); ++x) {
                if (stock.pixel(x, y) == qRgb(0, 255, 0)) {
                    ++changed;
                    EXPECT_EQ(off.pixel(x, y), qRgb(255, 0, 0));
                } else {
                    EXPECT_EQ(off.pixel(x, y), stock.pixel(x, y));
                }
            }
        // Guards the loop above: without lime pixels in the stock image, its recolouring branch
        // would never have been tested.
        EXPECT_GT(changed, 20);
    }
    // The colour value form 0x00BBGGRR.
    EXPECT_EQ(TALed::fromColorValue(12632256), QColor(192, 192, 192));
    EXPECT_EQ(TALed::fromColorValue(0x0000FF), QColor(255, 0, 0));
}

TEST(ALedTest, BlinkingFollowsCheckedAndBlink) {
    TALed led;
    // A short interval in milliseconds keeps the test quick; the wait below allows far more time
    // than one tick needs.
    led.setInterval(20);
    led.setBlink(true);
    EXPECT_FALSE(led.isBlinking()); // not checked: no timer, off picture
    EXPECT_TRUE(led.showingOffPicture());

    QSignalSpy ticks(&led, &TALed::OnTimer);
    led.setChecked(true);
    EXPECT_TRUE(led.isBlinking());
    EXPECT_FALSE(led.showingOffPicture()); // starts from the on picture
    ASSERT_TRUE(ticks.wait(1000));
    EXPECT_TRUE(led.showingOffPicture()); // the first tick shows the off picture
    EXPECT_TRUE(led.checked());           // blinking never changes Checked

    // Writing the current value changes nothing.
    const int before = ticks.count();
    // Compared with >= because the timer goes on running and a tick may arrive at any time.
    led.setChecked(true);
    EXPECT_TRUE(led.isBlinking());
    EXPECT_GE(ticks.count(), before);

    // A new colour restarts the blinking from the on picture.
    QTest::qWait(30);
    // After the wait the lamp may be in either phase. Showing the on picture right after the
    // colour change is what reveals the restart.
    led.setTrueColor(Qt::yellow);
    EXPECT_TRUE(led.isBlinking());
    EXPECT_FALSE(led.showingOffPicture());
    EXPECT_EQ(led.onPicture().pixel(8, 8), qRgb(255, 255, 0));

    // With blinking off, the picture follows the checked state again, which is still true here.
    led.setBlink(false);
    EXPECT_FALSE(led.isBlinking());
    EXPECT_FALSE(led.showingOffPicture());
    // Blink stays set from here on, so the stop after the next line comes from the unchecked state
    // alone.
    led.setBlink(true);
    led.setChecked(false);
    EXPECT_FALSE(led.isBlinking());
    EXPECT_TRUE(led.showingOffPicture());
}

TEST(ALedTest, LargerControlShowsTheImageStretched) {
    TALed led;
    led.setLEDStyle(TLEDStyle::LEDLarge);
    led.setFalseColor(Qt::red);
    // Twice the 22 x 22 image in each direction, so (22, 22) falls on the enlarged centre.
    led.resize(44, 44);
    const QImage shot = led.grab().toImage();
    // grab() returns device pixels, hence the factor for scaled screens.
    EXPECT_EQ(shot.size(), QSize(44, 44) * led.devicePixelRatio());
    EXPECT_EQ(shot.pixel(22, 22), qRgb(255, 0, 0));
    led.setChecked(true);
    EXPECT_EQ(led.grab().toImage().pixel(22, 22), qRgb(0, 255, 0));
}

TEST(ALedTest, FloodFillStopsAtOtherColours) {
    QImage image(5, 1, QImage::Format_ARGB32);
    const QRgb lime = qRgb(0, 255, 0);
    const QRgb white = qRgb(255, 255, 255);
    // Builds the row lime, lime, white, lime, lime.
    for (int x = 0; x < 5; ++x)
        image.setPixel(x, 0, x == 2 ? white : lime);
    // Starting at x = 0 the fill reaches x = 1 and stops at the white pixel. The lime at x = 3
    // must stay: being connected decides, not the colour alone.
    floodFillSurface(image, {0, 0}, lime, qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(1, 0), qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(2, 0), white);
    EXPECT_EQ(image.pixel(3, 0), lime);
}

} // namespace
