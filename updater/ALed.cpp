/*
 * Draws a lamp from two prepared pictures, one for on and one for off, and switches between them
 * with the flag ColorTemp. A change of colour or style rebuilds both pictures from the stock
 * image; a change of state only flips the flag and asks for a repaint. The blink timer exists
 * exactly while the lamp is both checked and set to blink, and setChecked() and setBlink() keep
 * that rule between them.
 */
#include "updater/ALed.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <vector>

// The lamp images live in a static library; this pulls them into every program that uses the
// control.
static void initialiseLedImages() {
    static const bool done = [] {
        // The macro declares a function and cannot be used inside a namespace, so this helper
        // stays outside the anonymous one. The static constant makes it run once, however many
        // lamps are created.
        Q_INIT_RESOURCE(aled);
        return true;
    }();
    (void)done;
}

namespace {
constexpr QRgb kLime = 0xFF00FF00;
}

void floodFillSurface(QImage& image, QPoint start, QRgb from, QRgb to) {
    // Equal colours must stop here: a filled pixel would still match `from` and the loop below
    // would never end. A null image has an empty rectangle and stops here as well.
    if (!image.rect().contains(start) || from == to || image.pixel(start) != from)
        return;
    // An explicit stack takes the place of recursion, so a large area cannot exhaust the call
    // stack.
    std::vector<QPoint> todo{start};
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        // A pixel can be pushed by several neighbours before its turn comes; once filled it no
        // longer matches `from` and is skipped. Neighbours beyond the edge are dropped here too.
        if (!image.rect().contains(p) || image.pixel(p) != from)
            continue;
        image.setPixel(p, to);
        todo.push_back({p.x() + 1, p.y()});
        todo.push_back({p.x() - 1, p.y()});
        todo.push_back({p.x(), p.y() + 1});
        todo.push_back({p.x(), p.y() - 1});
    }
}

// The default colours are 65280 = 0x00FF00, which gives pure green, and 12632256 = 0xC0C0C0, which
// gives 192 for red, green and blue.
TALed::TALed(QWidget* parent)
    : QWidget(parent), fTrueColor(fromColorValue(65280)), fFalseColor(fromColorValue(12632256)) {
    initialiseLedImages();
    resize(16, 16);
    createbitmaps();
}

TALed::~TALed() {
    stopblink();
    freebitmaps();
}

QColor TALed::fromColorValue(quint32 bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

QSize TALed::styleSize(TLEDStyle style) {
    switch (style) {
    case TLEDStyle::LEDSmall:
    case TLEDStyle::LEDSqSmall:
        return {16, 16};
    case TLEDStyle::LEDLarge:
    case TLEDStyle::LEDSqLarge:
        return {22, 22};
    case TLEDStyle::LEDVertical:
        return {14, 22};
    case TLEDStyle::LEDHorizontal:
        return {22, 14};
    }
    return {16, 16};
}

QString TALed::styleResource(TLEDStyle style) {
    static const char* names[] = {"ALEDSM", "ALEDLG", "ALEDSQSM", "ALEDSQLG", "ALEDVT", "ALEDHZ"};
    // The style's number is the index into the names, so their order must follow TLEDStyle:
    // LEDLarge is 1 and gives ":/aled/ALEDLG.bmp".
    return QStringLiteral(":/aled/%1.bmp").arg(QLatin1String(names[static_cast<int>(style)]));
}

void TALed::createbitmaps() {
    freebitmaps();
    // The resize comes before the fill because the start point is taken from the widget's size: 22
    // by 22 gives (11, 11). If the image there is not exactly lime, the fill changes nothing and
    // both pictures stay as the stock image.
    resize(styleSize(fLEDStyle));
    const QImage stock = QImage(styleResource(fLEDStyle)).convertToFormat(QImage::Format_ARGB32);
    fLedBitmap = stock;
    fLedBitmapOff = stock;
    const QPoint centre(width() / 2, height() / 2);
    floodFillSurface(fLedBitmap, centre, kLime, fTrueColor.rgba());
    floodFillSurface(fLedBitmapOff, centre, kLime, fFalseColor.rgba());
}

void TALed::freebitmaps() {
    fLedBitmap = QImage();
    fLedBitmapOff = QImage();
}

void TALed::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QRect(0, 0, width(), height()), ColorTemp ? fLedBitmapOff : fLedBitmap);
}

void TALed::drawon() {
    ColorTemp = false;
    update();
}

void TALed::drawoff() {
    ColorTemp = true;
    update();
}

void TALed::startblink() {
    if (fLedTimer)
        return;
    // Blinking begins with the on picture, so the first tick after fInterval milliseconds shows
    // the off picture.
    ColorTemp = false;
    fLedTimer = new QTimer(this);
    fLedTimer->setInterval(fInterval);
    connect(fLedTimer, &QTimer::timeout, this, &TALed::blinktimer);
    fLedTimer->start();
}

void TALed::stopblink() {
    delete fLedTimer;
    fLedTimer = nullptr;
}

void TALed::blinktimer() {
    ColorTemp = !ColorTemp;
    update();
    emit OnTimer(this);
}

void TALed::setChecked(bool value) {
    if (value == fChecked)
        return;
    fChecked = value;
    if (value) {
        // The on picture is shown even without blinking; startblink() only adds the timer. Setting
        // blink on an unchecked lamp therefore has no visible effect until it is checked.
        drawon();
        if (fBlink)
            startblink();
    } else {
        stopblink();
        drawoff();
    }
}

void TALed::setBlink(bool value) {
    if (value == fBlink)
        return;
    // Brings the lamp back to the picture that fits its checked state, since blinking may have
    // stopped on the other one.
    if (fChecked)
        drawon();
    else
        drawoff();
    fBlink = value;
    if (value && fChecked)
        startblink();
    else
        stopblink();
}

void TALed::setTrueColor(const QColor& color) {
    if (color == fTrueColor)
        return;
    // Blinking pauses while the pictures are rebuilt and then starts afresh from the on picture.
    // For a lamp that does not blink, both setBlink() calls return at once.
    const bool blinking = fBlink;
    if (blinking)
        setBlink(false);
    fTrueColor = color;
    createbitmaps();
    setBlink(blinking);
    update();
}

void TALed::setFalseColor(const QColor& color) {
    if (color == fFalseColor)
        return;
    const bool blinking = fBlink;
    if (blinking)
        setBlink(false);
    fFalseColor = color;
    createbitmaps();
    setBlink(blinking);
    update();
}

void TALed::setLEDStyle(TLEDStyle style) {
    if (style == fLEDStyle)
        return;
    fLEDStyle = style;
    createbitmaps();
    update();
}

void TALed::setInterval(int value) {
    fInterval = value;
    if (fLedTimer)
        fLedTimer->setInterval(value);
}

void TALed::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit OnMouseEnter(this);
}

void TALed::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit OnMouseLeave(this);
}

void TALed::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // A press that is dragged off the lamp and released outside does not count as a click.
    if (rect().contains(event->position().toPoint()))
        emit OnClick(this);
}
