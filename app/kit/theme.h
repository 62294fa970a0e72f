#pragma once

// The two dark looks of the program (till and office), the colour arithmetic of tiles, the shared
// press style, and the scopes every kit view reads: text scale and the window area.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QApplication;
class QWidget;

namespace tovu {

// The palette of the kit, 0xAARRGGBB.
namespace palette {
inline constexpr QRgb AccentBlue = 0xFF0A84FF;
inline constexpr QRgb ActionBlue = 0xFF0071E3;
inline constexpr QRgb Red = 0xFFFF453A;
inline constexpr QRgb DarkRed = 0xFFB3261E;
inline constexpr QRgb Green = 0xFF30D158;
inline constexpr QRgb Yellow = 0xFFFFD60A;
inline constexpr QRgb LightBlue = 0xFF64D2FF;
inline constexpr QRgb TillPage = 0xFF161618;
inline constexpr QRgb TillSurface = 0xFF232326;
inline constexpr QRgb OfficeBar = 0xFF1C1C1E;
inline constexpr QRgb OfficeSurface = 0xFF2C2C2E;
inline constexpr QRgb TillBorder = 0xFF35353A;
inline constexpr QRgb OfficeBorder = 0xFF3A3A3C;
inline constexpr QRgb OfficeText = 0xFFF2F2F7;
inline constexpr QRgb OfficeSecondary = 0xFFAEAEB2;
inline constexpr QRgb TillSecondary = 0xA6EBEBF5;
inline constexpr QRgb TillLabel = 0x9EEBEBF5;
inline constexpr QRgb TillDisabled = 0x61EBEBF5;
inline constexpr QRgb PressTint = 0x26FFFFFF;
inline constexpr QRgb White = 0xFFFFFFFF;
inline constexpr QRgb DarkText = 0xFF1C1C1E;
inline constexpr QRgb Barrier = 0x8A000000;
} // namespace palette

inline QColor rgba(QRgb argb)
{
    return QColor::fromRgba(argb);
}
// `c` with its alpha multiplied by `opacity` (0..1).
QColor withOpacity(const QColor &c, double opacity);

// WCAG 2.0 relative luminance; alpha is ignored.
double relativeLuminance(const QColor &c);
// The fill of a tile that carries white text: darkened towards black until white on it reaches a
// contrast of 5:1 (at most 20 steps).
QColor tileFill(const QColor &c);
// Dark text (0xFF1C1C1E) on fills brighter than 0.5, white otherwise.
QColor tileTextOn(const QColor &fill);
// Dark text (0xFF1C1C1E) or white, whichever has the higher WCAG contrast on the fill: small text
// on mid-bright tints such as green reads dark.
QColor contrastTextOn(const QColor &fill);
// (highlight, splash) for touch areas that draw their own press feedback.
std::pair<QColor, QColor> pressOverlay();

// The colour roles that Material Design 3 derives from a seed colour for dark brightness.
struct ColorScheme
{
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor background, onBackground, surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, scrim, inverseSurface, onInverseSurface, inversePrimary;
};
ColorScheme darkSchemeFromSeed(const QColor &seed);
// The colour of hue (degrees), chroma and tone (L*, 0..100) in the HCT space, at the highest
// chroma up to the asked one that sRGB can show.
QColor hctColor(double hue, double chroma, double tone);
// Hue, chroma and tone of a colour.
struct Hct
{
    double hue = 0;
    double chroma = 0;
    double tone = 0;
};
Hct hctOf(const QColor &c);

// Colours of a text field's decoration in a look.
struct InputDecorationStyle
{
    QColor label, floatingLabel, hint, fill; // fill transparent when not filled
    QColor border, focusedBorder, disabledBorder, errorBorder;
    int borderWidth = 1, focusedBorderWidth = 2;
    int radius = 4;
    int minHeight = 0; // 0: the style's default
    int paddingH = 12, paddingV = 8;
};

// One look: the palette and the style sheet that the standard controls take, plus the values the
// kit's own painted pieces read.
struct Theme
{
    QString name;
    ColorScheme scheme;
    QPalette palette;
    QString styleSheet;
    QFont font;
    QColor pageBackground;
    QColor surface;
    QColor text;
    QColor divider;
    QColor icon;
    QColor highlight; // press tint
    InputDecorationStyle input;
};

// The till look: the application-wide theme of the main window and of the customer display.
Theme tovuTheme();
// The office look derived from `base` (the current theme of the view).
Theme officeLightTheme(const Theme &base);
// The theme that applyTheme last put on the application (the till look until then).
const Theme &currentTheme();

// Puts a look on the whole application: style (with the press tint), palette, font, style sheet.
void applyTheme(QApplication &app, const Theme &theme);
// Puts the till look's palette on a toolkit dialog (the file and print dialogs), which as a
// window of its own takes nothing from the dark page that opens it. The application itself keeps
// no style sheet and its own palette: a sheet on it would take over the colours that screens give
// their own parts (a scroll area's viewport, the light start-up pages' texts).
void applyDialogLook(QWidget *dialog);
// Puts the office look on one widget and its children (palette and style sheet).
void applyOfficeLook(QWidget *widget);
// Gives every scroll bar of the application that carries no style sheet of its own the shared
// thin look (kScrollBarStyle) as it is first shown, without a sheet on the application: the
// toolkit's default bar is light on the dark pages. The program does this once at start.
void installScrollBarLook(QApplication &app);

// The shared press style as style-sheet rules for buttons: a flat 15 % white tint while pressed,
// over the button's own fill and shape (a pill when it has none), without a border line.
QString kPressButtonStyle();
// The scroll bars of both looks as style-sheet rules: a thin translucent grey handle, seen on the
// dark pages and on light paper alike, on a clear track,
// without arrow buttons.
QString kScrollBarStyle();
// `fill` with the press tint laid over it.
QColor pressedFill(const QColor &fill);

// The platform's system UI font, in the family set below when one is.
QFont systemUiFont();
// The family that the desktop's UI font stands for, when the program found it (the program's
// start sets it; empty: the platform's font as it is).
void setSystemUiFamily(const QString &family);

// Text scale of a part of the view tree. The root view owns one (from the workplace preferences);
// a widget finds it by walking its parents; without one the scale is 1.
class TextScale final : public QObject
{
    Q_OBJECT
public:
    ~TextScale() override;

    double factor() const { return m_factor; }
    void setFactor(double factor);

    // Makes a text scale for `scope` and the widgets below it.
    static TextScale *install(QWidget *scope, double factor = 1.0);
    static TextScale *of(const QWidget *widget);

signals:
    void changed();

private:
    explicit TextScale(QObject *parent, double factor);
    const QObject *m_scope = nullptr;
    double m_factor = 1.0;
};

// The system UI font at `px` logical pixels scaled by the widget's text scale.
QFont kitFont(const QWidget *widget,
              double px,
              int weight = QFont::Normal,
              double letterSpacing = 0);
// The same without a widget (scale 1).
QFont kitFontPx(double px, int weight = QFont::Normal, double letterSpacing = 0);

// The area a view lays itself out against ("the window"): the nearest widget marked as window area
// (the on-screen keyboard host marks the app above its panel), else the top-level window.
QWidget *kitWindowArea(const QWidget *widget);
QSize kitWindowSize(const QWidget *widget);
void markWindowArea(QWidget *widget);

// Calls `refresh` when `widget` is shown, when its text scale or language changes, when its
// layout direction changes and when its window area is resized. `refresh` may run often.
void watchKitScope(QWidget *widget, std::function<void()> refresh);

// Layout margins by start and end: Qt keeps a layout's left and right margins as they are in a
// right-to-left layout, so the start side is swapped in by hand (and again when the direction
// changes).
void setLogicalMargins(QWidget *owner, int start, int top, int end, int bottom);

// Services built elsewhere that kit views call. The root view connects them; unset hooks do
// nothing.
struct KitHooks
{
    std::function<void()> clickSound;                         // tap sounds: click
    std::function<void()> errorSound;                         // tap sounds: error
    std::function<std::optional<QString>()> storedLocationId; // the offline store's location id
    std::function<QWidget *(const QString &locationId)>
        makeLockScreen; // PIN lock screen, lock mode
};
KitHooks &kitHooks();

} // namespace tovu
