#pragma once

#include <QColor>
#include <QProxyStyle>

namespace platform {

// The contrast ratio of two colours as the accessibility guidelines define it (relative
// luminance of sRGB, (L1 + 0.05) / (L2 + 0.05), from 1 to 21). Text needs 4.5, the borders of
// controls and the focus indicator 3.
double contrastRatio(const QColor& a, const QColor& b);

// The program's widget style: Fusion with borders a user can see. Check boxes, radio buttons and
// the check boxes in table cells get a dark border (Fusion's is about 2:1 on white), and the
// focus frame of every control that draws one (check boxes, radio buttons, table cells, tool
// buttons) is a solid 2-pixel line in the focus colour instead of Fusion's faint one.
class AccessibleStyle : public QProxyStyle {
    Q_OBJECT

public:
    AccessibleStyle();

    // The border of check boxes and radio buttons (7.0:1 on white).
    static QColor controlBorder() { return QColor(0x59, 0x59, 0x59); }
    // The focus frame (9.4:1 on white, 8.5:1 on the dialogs' grey).
    static QColor focusColor() { return QColor(0x1B, 0x3A, 0x6B); }
    // Placeholder text and hints (7.0:1 on white, 6.3:1 on the dialogs' grey).
    static QColor placeholderText() { return QColor(0x59, 0x59, 0x59); }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // A focused push button gets the focus frame inside its border, whether the focus came by
    // Tab or by the program (Fusion shows it faintly and only after Tab).
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

    // Installs the style and the palette (placeholder text) for the whole program.
    static void install();
};

} // namespace platform
