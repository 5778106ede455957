#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class QTimer;

// The lamp styles and their images ("ALEDSM" ... in the program's resources).
enum class TLEDStyle { LEDSmall, LEDLarge, LEDSqSmall, LEDSqLarge, LEDVertical, LEDHorizontal };

// A small lamp: on in its true colour, off in its false colour, optionally blinking by a timer
// of its own. Both pictures are made once by recolouring the style's lamp image (a flood fill
// of its lime area from the centre) and then only copied to the screen.
class TALed : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor TrueColor READ trueColor WRITE setTrueColor)
    Q_PROPERTY(QColor FalseColor READ falseColor WRITE setFalseColor)
    Q_PROPERTY(bool Blink READ blink WRITE setBlink)
    Q_PROPERTY(bool Checked READ checked WRITE setChecked)
    Q_PROPERTY(int Interval READ interval WRITE setInterval)

public:
    explicit TALed(QWidget* parent = nullptr);
    ~TALed() override;

    // A colour value of the form 0x00BBGGRR.
    static QColor fromColorValue(quint32 bgr);
    // The width and height of a style's image and its resource name.
    static QSize styleSize(TLEDStyle style);
    static QString styleResource(TLEDStyle style);

    QColor trueColor() const { return fTrueColor; }
    QColor falseColor() const { return fFalseColor; }
    bool blink() const { return fBlink; }
    bool checked() const { return fChecked; }
    int interval() const { return fInterval; }
    TLEDStyle ledStyle() const { return fLEDStyle; }

    void setTrueColor(const QColor& color);
    void setFalseColor(const QColor& color);
    void setBlink(bool value);
    void setChecked(bool value);
    void setInterval(int value);
    void setLEDStyle(TLEDStyle style);

    // The two pictures and which one is shown now (false: the on picture).
    const QImage& onPicture() const { return fLedBitmap; }
    const QImage& offPicture() const { return fLedBitmapOff; }
    bool showingOffPicture() const { return ColorTemp; }
    bool isBlinking() const { return fLedTimer != nullptr; }

signals:
    void OnTimer(TALed* sender);
    void OnMouseEnter(TALed* sender);
    void OnMouseLeave(TALed* sender);
    void OnClick(TALed* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void createbitmaps();
    void freebitmaps();
    void drawon();
    void drawoff();
    void startblink();
    void stopblink();
    void blinktimer();

    QImage fLedBitmap;
    QImage fLedBitmapOff;
    QTimer* fLedTimer = nullptr;
    QColor fTrueColor;
    QColor fFalseColor;
    bool fBlink = false;
    TLEDStyle fLEDStyle = TLEDStyle::LEDSmall;
    int fInterval = 1000;
    bool fChecked = false;
    bool ColorTemp = true;
};

// Every pixel of colour `from` connected (4-neighbourhood) to `start` takes colour `to`.
void floodFillSurface(QImage& image, QPoint start, QRgb from, QRgb to);
