/*
 * Turns palette constants and a seed colour into complete themes (scheme, QPalette, font, style
 * sheet) and puts them on the application or single widgets. The office look is derived from
 * whichever theme is stored and cached until applyTheme replaces it. Widgets find their text scale
 * and window area by walking up their parents through shared static tables, and a watcher owned by
 * the widget re-runs its refresh when these change. Tables and caches have no locks and belong to
 * the GUI thread. A UI font family has to be set before the theme is built, since the theme copies
 * the font.
 */
#include "theme.h"

#include "test_seams.h"

#include "kit_texts.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHash>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tovu {

// Multiplies the alpha the colour already has instead of replacing it: half-transparent at opacity
// 0.5 comes out at 0.25. The clamp lets an opacity above 1 end at opaque.
QColor withOpacity(const QColor &c, double opacity)
{
    QColor out = c;
    out.setAlphaF(float(std::clamp(c.alphaF() * opacity, 0.0, 1.0)));
    return out;
}

namespace {

// A colour as fractions 0..1, still gamma-encoded, so that repeated mixing does not round to 8
// bits at each step.
struct Rgbf
{
    double a, r, g, b;
};

Rgbf toRgbf(const QColor &c)
{
    return {c.alpha() / 255.0, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0};
}

// Rounds to the nearest step, then clamps: 0.5 gives 127.5 and so 128, and a value slightly
// outside 0..1 ends at 0 or 255.
int channel8(double v)
{
    return std::clamp(int(std::lround(v * 255.0)), 0, 255);
}

QColor fromRgbf(const Rgbf &c)
{
    return QColor(channel8(c.r), channel8(c.g), channel8(c.b), channel8(c.a));
}

// Undoes the sRGB curve for contrast work on a 0..1 scale. linearFromSrgb has another threshold
// and a 0..100 scale, so the two can't stand in for each other.
double linearised(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminanceOf(const Rgbf &c)
{
    return 0.2126 * linearised(c.r) + 0.7152 * linearised(c.g) + 0.0722 * linearised(c.b);
}

// Contrast ratio against white, whose luminance is 1: black gives 1.05 / 0.05 = 21 and white gives
// 1. Taking the larger value as the numerator keeps the ratio at 1 or above.
double contrastWithWhite(double l)
{
    return (std::max(l, 1.0) + 0.05) / (std::min(l, 1.0) + 0.05);
}

} // namespace

// Alpha plays no part: a translucent colour is judged as if it were opaque.
double relativeLuminance(const QColor &c)
{
    return luminanceOf(toRgbf(c));
}

QColor tileFill(const QColor &c)
{
    // Channels stay fractions between the steps; only the result is rounded to 8 bits.
    Rgbf v = toRgbf(c);
    for (int step = 0; step < 20; ++step) {
        if (contrastWithWhite(luminanceOf(v)) >= 5.0)
            break;
        v.a += (1.0 - v.a) * 0.08;
        v.r += (0.0 - v.r) * 0.08;
        v.g += (0.0 - v.g) * 0.08;
        v.b += (0.0 - v.b) * 0.08;
    }
    return fromRgbf(v);
}

// A plain cut at half luminance, unlike contrastTextOn: a fill of luminance 0.3 gets white text
// here.
QColor tileTextOn(const QColor &fill)
{
    return relativeLuminance(fill) > 0.5 ? rgba(palette::DarkText) : rgba(palette::White);
}

QColor contrastTextOn(const QColor &fill)
{
    const double l = relativeLuminance(fill);
    const double dark = relativeLuminance(rgba(palette::DarkText));
    const double onWhite = 1.05 / (l + 0.05);
    const double onDark = (l + 0.05) / (dark + 0.05);
    return onDark >= onWhite ? rgba(palette::DarkText) : rgba(palette::White);
}

std::pair<QColor, QColor> pressOverlay()
{
    return {rgba(palette::PressTint), QColor(Qt::transparent)};
}

// --- HCT (CAM16 hue and chroma, L* tone) for the seed-based scheme ---------------------------

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Vec3 mul(const Mat3 &m, const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Linear sRGB to XYZ and back. The two matrices are inverses and have to change together; the
// middle row here holds the same luminance weights as luminanceOf.
constexpr Mat3 SrgbToXyz{{{0.41233895, 0.35762064, 0.18051042},
                          {0.2126, 0.7152, 0.0722},
                          {0.01932141, 0.11916382, 0.95034478}}};
constexpr Mat3 XyzToSrgb{{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
                          {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
                          {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
// XYZ to the cone-like responses of CAM16, with its inverse below. camFromXyz uses the first and
// xyzFromCam the second, so a change to one alone would break the round trip.
constexpr Mat3 M16{{{0.401288, 0.650173, -0.051461},
                    {-0.250268, 1.204414, 0.045854},
                    {-0.002079, 0.048952, 0.953127}}};
constexpr Mat3 M16Inverse{{{1.8620678, -1.0112547, 0.14918678},
                           {0.38752654, 0.62144744, -0.00897398},
                           {-0.01584150, -0.03412294, 1.0499644}}};
// The XYZ of white on the scale where Y is 100, the same 0..100 scale that linearFromSrgb
// produces.
constexpr Vec3 WhitePoint{95.047, 100.0, 108.883};

double linearFromSrgb(double c) // c 0..1 → 0..100
{
    return (c <= 0.040449936 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4)) * 100.0;
}

double srgbFromLinear(double l) // 0..100 → 0..1
{
    const double n = l / 100.0;
    return n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
}

// The cube root of CIE Lab with its straight-line part near zero. The two branches meet at the
// threshold, which keeps the tone continuous for very dark colours.
double labF(double t)
{
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

// Y 100 gives 116 - 16 = 100, and Y 0 takes the straight-line branch and gives 0.
double lstarFromY(double y)
{
    return 116.0 * labF(y / 100.0) - 16.0;
}

// Inverse of lstarFromY. For L* 50, ft is 66 / 116 = 0.569 and its cube 0.184, so Y is about 18.4:
// the middle tone reflects far less than half the light.
double yFromLstar(double lstar)
{
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const double ft = (lstar + 16.0) / 116.0;
    const double ft3 = ft * ft * ft;
    return 100.0 * (ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa);
}

// Constants of the colour model that depend on the surroundings and not on the colour. Both
// directions of the conversion have to read the same set, or a colour would not come back as
// itself.
struct ViewingConditions
{
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    Vec3 rgbD;
};

const ViewingConditions &defaultViewing()
{
    // Computed on the first call and shared from then on. The order inside matters: fl needs the
    // adapting luminance, and the response of white further down needs fl, rgbD and nbb.
    static const ViewingConditions vc = [] {
        ViewingConditions v{};
        const double adaptingLuminance = (200.0 / std::numbers::pi) * yFromLstar(50.0) / 100.0;
        const double backgroundY = yFromLstar(50.0);
        const double f = 1.0; // average surround
        v.c = 0.69;
        v.nc = f;
        const Vec3 rgbW = mul(M16, WhitePoint);
        // How far the eye adapts to the white point, from 0 to 1. With an adapting luminance of
        // about 11.7 this comes to roughly 0.85.
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        // Full adaptation (d = 1) would scale the response of white to exactly 100, and none (d =
        // 0) would leave a factor of 1; the value lies between the two.
        for (int i = 0; i < 3; ++i)
            v.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        v.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        v.flRoot = std::pow(v.fl, 0.25);
        v.n = backgroundY / WhitePoint[1];
        v.z = 1.48 + std::sqrt(v.n);
        v.nbb = 0.725 / std::pow(v.n, 0.2);
        v.ncb = v.nbb;
        Vec3 rgbA{};
        for (int i = 0; i < 3; ++i) {
            const double af = std::pow(v.fl * v.rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * af / (af + 27.13);
        }
        // The same weighted sum that camFromXyz builds for a colour, here for white. Dividing by
        // it there is what puts white at J 100.
        v.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * v.nbb;
        return v;
    }();
    return vc;
}

// hue is in degrees from 0 up to 360 and j is the lightness, 0 for black and 100 for the white
// point.
struct Cam
{
    double hue, chroma, j;
};

// Forward conversion: adapt the cone responses to the white point, compress them, then read hue,
// lightness and chroma from their sums and differences. xyzFromCam undoes these steps in reverse
// order.
Cam camFromXyz(const Vec3 &xyz)
{
    const auto &vc = defaultViewing();
    const Vec3 rgbC = mul(M16, xyz);
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double d = vc.rgbD[i] * rgbC[i];
        // The power is taken of the absolute value and the sign put back below, because a negative
        // base with a fractional exponent gives NaN.
        const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
        rgbA[i] = (d < 0 ? -1.0 : 1.0) * 400.0 * af / (af + 27.13);
    }
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
    // atan2 returns -180..180, so negative angles are moved up a turn: -90 becomes 270.
    double hue = std::atan2(b, a) * 180.0 / std::numbers::pi;
    if (hue < 0)
        hue += 360.0;
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, where a, b and u are all 0; t and the
    // chroma are then 0 instead of NaN.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
    return {hue, alpha * std::sqrt(j / 100.0), j};
}

// Inverse of camFromXyz. It accepts combinations that no screen can show, and the XYZ may then lie
// outside sRGB; linearInGamut does that check.
Vec3 xyzFromCam(double j, double chroma, double hue)
{
    const auto &vc = defaultViewing();
    // J 0 would divide by zero, so black is treated as having no chroma. With alpha 0, t and gamma
    // become 0 as well and the result is a neutral grey.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hRad = hue * std::numbers::pi / 180.0;
    // The forward direction adds 360 to hues below 20.14; the cosine repeats after a full turn, so
    // the plain hue gives the same factor here.
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hRad), hCos = std::cos(hRad);
    // Solves the forward formula for t to get the distance from grey; a and b then follow from
    // that distance and the hue angle.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos, b = gamma * hSin;
    const Vec3 rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                    (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                    (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 rgbF{};
    for (int i = 0; i < 3; ++i) {
        // Undoes the compression 400x / (x + 27.13). A response beyond 400 has no source value and
        // would turn the quotient negative, so it is held at 0 before the fractional power.
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
        const double c = (rgbA[i] < 0 ? -1.0 : 1.0) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
        rgbF[i] = c / vc.rgbD[i];
    }
    return mul(M16Inverse, rgbF);
}

Vec3 xyzOf(const QColor &c)
{
    return mul(SrgbToXyz,
               {linearFromSrgb(c.redF()), linearFromSrgb(c.greenF()), linearFromSrgb(c.blueF())});
}

// The linear sRGB (0..100) of (j, chroma, hue), or nothing when it lies outside the gamut.
std::optional<Vec3> linearInGamut(double j, double chroma, double hue)
{
    const Vec3 lin = mul(XyzToSrgb, xyzFromCam(j, chroma, hue));
    // The 0.01 on both sides forgives rounding at the edge of the gamut. The condition is written
    // as a negated range so that NaN, which fails both comparisons, is rejected too.
    for (double v : lin)
        if (!(v >= -0.01 && v <= 100.01))
            return std::nullopt;
    return lin;
}

// J that gives the wanted tone at (chroma, hue): L* grows with J, so a bisection finds it.
double jForTone(double tone, double chroma, double hue)
{
    // The tone is turned into Y once, because Y grows with L* and can be compared directly;
    // converting back inside the loop would only add work.
    const double wantY = yFromLstar(tone);
    double lo = 0.0, hi = 100.0;
    // Forty halvings shrink the range of 100 to about 1e-10, far finer than an 8-bit channel can
    // show.
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2.0;
        const double y = xyzFromCam(mid, chroma, hue)[1];
        (y < wantY ? lo : hi) = mid;
    }
    return (lo + hi) / 2.0;
}

} // namespace

// The tone comes from Y alone and not from the model's J, so it is plain L* and fits what hctColor
// and jForTone expect. Alpha is ignored.
Hct hctOf(const QColor &c)
{
    const Vec3 xyz = xyzOf(c);
    const Cam cam = camFromXyz(xyz);
    return {cam.hue, cam.chroma, lstarFromY(xyz[1])};
}

// Finds the colour with this hue and tone whose chroma is as close to the wanted one as sRGB
// allows. Hue and tone are kept and chroma gives way. At the two ends of the tone scale just black
// and white exist, so these return before any search.
QColor hctColor(double hue, double chroma, double tone)
{
    if (tone <= 0.0)
        return QColor(0, 0, 0);
    if (tone >= 100.0)
        return QColor(255, 255, 255);
    // The inner fmod keeps the sign of its argument, so a turn is added and the remainder taken
    // again: -30 becomes 330 and 390 becomes 30.
    hue = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
    // J is solved anew for each chroma tried, since the luminance for a given J changes with
    // chroma; reusing one J would let the tone drift.
    auto colourAt = [&](double c) -> std::optional<QColor> {
        const auto lin = linearInGamut(jForTone(tone, c, hue), c, hue);
        if (!lin)
            return std::nullopt;
        return QColor::fromRgbF(float(std::clamp(srgbFromLinear((*lin)[0]), 0.0, 1.0)),
                                float(std::clamp(srgbFromLinear((*lin)[1]), 0.0, 1.0)),
                                float(std::clamp(srgbFromLinear((*lin)[2]), 0.0, 1.0)));
    };
    if (auto full = colourAt(chroma))
        return full->toRgb();
    // The highest chroma that stays in gamut at this hue and tone.
    double lo = 0.0, hi = chroma;
    // The lower bound moves to a chroma just when that chroma fits, so it stays displayable while
    // the upper bound does not. Thirty halvings bring a chroma of 48 to within about 5e-8 of the
    // edge.
    for (int i = 0; i < 30; ++i) {
        const double mid = (lo + hi) / 2.0;
        (colourAt(mid) ? lo : hi) = mid;
    }
    // If nothing above 0 fitted, this is the grey of the wanted tone; black is left for the case
    // that even this is refused.
    return colourAt(lo).value_or(QColor(0, 0, 0)).toRgb();
}

// Builds a dark scheme from the seed's hue; its tone is not used. Accents sit at tone 80 with tone
// 20 on top, and containers at 30 with 90 on top, so a pair keeps its distance in lightness
// whatever the seed.
ColorScheme darkSchemeFromSeed(const QColor &seed)
{
    const Hct s = hctOf(seed);
    // A pale seed is raised to chroma 48 so that the accent still reads as a colour: a chroma of
    // 10 becomes 48, while 70 stays.
    auto primary = [&](double t) {
        return hctColor(s.hue, std::max(48.0, s.chroma), t);
    };
    auto secondary = [&](double t) {
        return hctColor(s.hue, 16.0, t);
    };
    // The sum may pass 360, as in 330 + 60 = 390; hctColor wraps it to 30.
    auto tertiary = [&](double t) {
        return hctColor(s.hue + 60.0, 24.0, t);
    };
    auto neutral = [&](double t) {
        return hctColor(s.hue, 4.0, t);
    };
    auto neutralVariant = [&](double t) {
        return hctColor(s.hue, 8.0, t);
    };
    // Fixed hue and chroma, so that errors look the same with any seed.
    auto error = [&](double t) {
        return hctColor(25.0, 84.0, t);
    };
    ColorScheme c;
    c.primary = primary(80);
    c.onPrimary = primary(20);
    c.primaryContainer = primary(30);
    c.onPrimaryContainer = primary(90);
    c.secondary = secondary(80);
    c.onSecondary = secondary(20);
    c.secondaryContainer = secondary(30);
    c.onSecondaryContainer = secondary(90);
    c.tertiary = tertiary(80);
    c.onTertiary = tertiary(20);
    c.tertiaryContainer = tertiary(30);
    c.onTertiaryContainer = tertiary(90);
    c.error = error(80);
    c.onError = error(20);
    c.errorContainer = error(30);
    c.onErrorContainer = error(90);
    c.background = neutral(10);
    c.onBackground = neutral(90);
    c.surface = neutral(10);
    c.onSurface = neutral(90);
    c.surfaceVariant = neutralVariant(30);
    c.onSurfaceVariant = neutralVariant(80);
    c.outline = neutralVariant(60);
    c.outlineVariant = neutralVariant(30);
    // Tone 0 is black whatever the hue.
    c.shadow = neutral(0);
    c.scrim = neutral(0);
    c.inverseSurface = neutral(90);
    c.onInverseSurface = neutral(20);
    c.inversePrimary = primary(40);
    return c;
}

// --- looks --------------------------------------------------------------------------------------

QColor pressedFill(const QColor &fill)
{
    // White at 15 % composited over the fill.
    const double a = qAlpha(palette::PressTint) / 255.0;
    const double fa = fill.alphaF();
    // Source-over blending, with the weighted channels divided by the resulting alpha because
    // QColor is not premultiplied. An opaque black fill becomes an opaque grey of about 0.15, and
    // a transparent fill gives the bare white tint. The division needs a press tint that is not
    // fully transparent.
    const double outA = a + fa * (1.0 - a);
    auto mix = [&](double c) {
        return (1.0 * a + c * fa * (1.0 - a)) / outA;
    };
    return QColor::fromRgbF(
        float(mix(fill.redF())), float(mix(fill.greenF())), float(mix(fill.blueF())), float(outA));
}

namespace {

QString &systemUiFamily()
{
    static QString family;
    return family;
}

} // namespace

// Affects fonts made from now on. A theme that is already built keeps the copy of the font it was
// given.
void setSystemUiFamily(const QString &family)
{
    systemUiFamily() = family;
}

const TestSeam systemUiFamilySeam("system UI family", [] { systemUiFamily().clear(); });

// An override replaces the family list and nothing else, so size and other attributes still come
// from the system font; callers set their own size afterwards.
QFont systemUiFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!systemUiFamily().isEmpty())
        font.setFamilies({systemUiFamily()});
    return font;
}

namespace {

// Written as #AARRGGBB, with alpha first, which is the order Qt style sheets read for eight
// digits.
QString css(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

// Button rules of one kind: the kind's fill and text, and the press tint over the fill.
QString buttonRule(const QString &selector,
                   const QColor &fill,
                   const QColor &text,
                   const QString &extra = QString())
{
    return selector % QStringLiteral(" { background-color: ") % css(fill)
           % QStringLiteral("; color: ") % css(text) % QStringLiteral("; ") % extra
           % QStringLiteral(" }\n") % selector % QStringLiteral(":pressed { background-color: ")
           % css(pressedFill(fill)) % QStringLiteral("; }\n");
}

QString inputRules(const InputDecorationStyle &s, const QColor &text)
{
    // A style sheet's min-height counts the content without padding and border, so both are taken
    // off. A minimum of 52 with padding 15 and a border of 1 leaves 52 - 30 - 2 = 20. No minimum,
    // or one already used up by the padding, writes no rule.
    const int contentMin
        = s.minHeight > 0 ? std::max(0, s.minHeight - 2 * s.paddingV - 2 * s.borderWidth) : 0;
    // The thicker focus border is paid for from the padding so that the text doesn't move: border
    // 1 and padding 15 become 2 and 14, 16 in both cases. The padding has to be at least the
    // difference between the borders.
    const int focusPadV = s.paddingV - (s.focusedBorderWidth - s.borderWidth);
    const int focusPadH = s.paddingH - (s.focusedBorderWidth - s.borderWidth);
    const QString editors = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, "
                                           "QDoubleSpinBox, QDateEdit, QTimeEdit, QComboBox");
    QString out;
    out += editors % QStringLiteral(" { background-color: ") % css(s.fill)
           % QStringLiteral("; color: ") % css(text) % QStringLiteral("; border: ")
           % QString::number(s.borderWidth) % QStringLiteral("px solid ") % css(s.border)
           % QStringLiteral("; border-radius: ") % QString::number(s.radius)
           % QStringLiteral("px; padding: ") % QString::number(s.paddingV) % QStringLiteral("px ")
           % QString::number(s.paddingH) % QStringLiteral("px; selection-background-color: ")
           % css(rgba(palette::AccentBlue)) % QStringLiteral("; ")
           % (contentMin > 0 ? QStringLiteral("min-height: ") % QString::number(contentMin)
                                   % QStringLiteral("px; ")
                             : QString())
           % QStringLiteral("}\n");
    // The state is added to each selector separately, since a suffix on the joined list would
    // reach just the last one.
    const QStringList parts = editors.split(QStringLiteral(", "));
    QStringList focus, disabled, error;
    for (const auto &p : parts) {
        focus << p + QStringLiteral(":focus");
        disabled << p + QStringLiteral(":disabled");
        error << p + QStringLiteral("[tovuError=\"true\"]");
    }
    out += focus.join(QStringLiteral(", ")) % QStringLiteral(" { border: ")
           % QString::number(s.focusedBorderWidth) % QStringLiteral("px solid ")
           % css(s.focusedBorder) % QStringLiteral("; padding: ") % QString::number(focusPadV)
           % QStringLiteral("px ") % QString::number(focusPadH) % QStringLiteral("px; }\n");
    out += disabled.join(QStringLiteral(", ")) % QStringLiteral(" { border-color: ")
           % css(s.disabledBorder) % QStringLiteral("; }\n");
    // Comes after the focus and disabled rules, which weigh the same, so the error colour wins
    // over theirs. Setting the colour alone keeps the wider border of a focused field. Qt does not
    // re-evaluate the property selector by itself, so a widget has to be polished again after
    // tovuError changes.
    out += error.join(QStringLiteral(", ")) % QStringLiteral(" { border-color: ")
           % css(s.errorBorder) % QStringLiteral("; }\n");
    return out;
}

// The plain QPushButton rule comes first and the kinds refine it. What a kind leaves out carries
// over: the filled kind states no shape and so keeps the pill.
QString pressRules(const QColor &defaultFill,
                   const QColor &defaultText,
                   const QColor &filledFill,
                   const QColor &filledText,
                   const QColor &accentText,
                   const QColor &outline)
{
    const QColor clear(Qt::transparent);
    // A pill when the kind gives no shape of its own; never a border line unless the kind has one.
    const QString pill = QStringLiteral("border: none; border-radius: 20px; padding: 10px 24px; "
                                        "min-height: 20px;");
    QString out;
    out += buttonRule(QStringLiteral("QPushButton"), defaultFill, defaultText, pill);
    out += buttonRule(QStringLiteral("QPushButton[tovuKind=\"filled\"]"), filledFill, filledText);
    out += buttonRule(QStringLiteral("QPushButton[tovuKind=\"text\"], QPushButton:flat"),
                      clear,
                      accentText,
                      QStringLiteral("border: none; padding: 10px 12px;"));
    out += buttonRule(QStringLiteral("QPushButton[tovuKind=\"outlined\"]"),
                      clear,
                      accentText,
                      QStringLiteral("border: 1px solid ") % css(outline) % QStringLiteral(";"));
    out += buttonRule(QStringLiteral("QToolButton"),
                      clear,
                      defaultText,
                      QStringLiteral("border: none; border-radius: 20px; padding: 8px;"));
    // Changes the text colour and leaves the fill alone, so a disabled filled button keeps its
    // background.
    out += QStringLiteral("QPushButton:disabled, QToolButton:disabled { color: ")
           % css(rgba(palette::TillDisabled)) % QStringLiteral("; }\n");
    return out;
}

} // namespace

// Shared by commonRules, which puts it into the theme sheets, and ScrollBarLook, which sets it on
// single bars. The handle stays at least 24px long however much there is to scroll, and the arrow
// buttons are shrunk to nothing.
QString kScrollBarStyle()
{
    return QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }\n"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }\n"
        "QScrollBar::handle { background: #808E8E93; border-radius: 4px; "
        "min-height: 24px; min-width: 24px; }\n"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n");
}

namespace {

// Rules both looks need for menus, tool tips, combo lists and scroll bars. The pop-up colours are
// parameters, as they need not match the page.
QString commonRules(const QColor &menuBg, const QColor &menuText, const QColor &border)
{
    QString out;
    out += QStringLiteral("QMenu { background-color: ") % css(menuBg) % QStringLiteral("; color: ")
           % css(menuText) % QStringLiteral("; border: 1px solid ") % css(border)
           % QStringLiteral("; padding: 6px; }\n");
    out += QStringLiteral("QMenu::item { padding: 8px 16px; border-radius: 8px; }\n");
    out += QStringLiteral("QMenu::item:selected { background-color: ")
           % css(rgba(palette::PressTint)) % QStringLiteral("; }\n");
    out += QStringLiteral("QTabBar::tab:pressed { background-color: ")
           % css(rgba(palette::PressTint)) % QStringLiteral("; }\n");
    out += QStringLiteral("QToolTip { background-color: ") % css(menuBg)
           % QStringLiteral("; color: ") % css(menuText) % QStringLiteral("; border: 1px solid ")
           % css(border) % QStringLiteral("; }\n");
    // A combo's list drops below it as a plain list with this look; the toolkit's own pop-up
    // sits in a frame of its own with scroll arrows that keep the light default colours.
    out += QStringLiteral("QComboBox { combobox-popup: 0; }\n");
    out += QStringLiteral("QComboBox QAbstractItemView { background-color: ") % css(menuBg)
           % QStringLiteral("; color: ") % css(menuText) % QStringLiteral("; border: 1px solid ")
           % css(border)
           % QStringLiteral("; outline: 0; padding: 4px 8px; selection-background-color: ")
           % css(rgba(palette::AccentBlue)) % QStringLiteral("; selection-color: ")
           % css(rgba(palette::White)) % QStringLiteral("; }\n");
    out += QStringLiteral("QComboBox QAbstractItemView::item { min-height: 40px; }\n");
    out += kScrollBarStyle();
    out += QStringLiteral("QScrollArea { background: transparent; border: none; }\n");
    return out;
}

// Fills the three colour groups with the same values except for the text roles, which take the
// disabled colour in the Disabled group. Widgets and painting code that no style sheet rule covers
// read their colours from here.
QPalette paletteFor(const QColor &window,
                    const QColor &surface,
                    const QColor &text,
                    const QColor &placeholder,
                    const QColor &disabled,
                    const ColorScheme &scheme)
{
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, off ? disabled : text);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, scheme.surfaceVariant);
        p.setColor(group, QPalette::Text, off ? disabled : text);
        p.setColor(group, QPalette::PlaceholderText, placeholder);
        p.setColor(group, QPalette::Button, surface);
        p.setColor(group, QPalette::ButtonText, off ? disabled : text);
        p.setColor(group, QPalette::BrightText, rgba(palette::White));
        p.setColor(group, QPalette::Highlight, rgba(palette::AccentBlue));
        p.setColor(group, QPalette::HighlightedText, rgba(palette::White));
        p.setColor(group, QPalette::Link, rgba(palette::AccentBlue));
        p.setColor(group, QPalette::LinkVisited, rgba(palette::AccentBlue));
        p.setColor(group, QPalette::ToolTipBase, surface);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Light, scheme.outline);
        p.setColor(group, QPalette::Midlight, scheme.outlineVariant);
        p.setColor(group, QPalette::Mid, scheme.outlineVariant);
        p.setColor(group, QPalette::Dark, scheme.shadow);
        p.setColor(group, QPalette::Shadow, scheme.shadow);
    }
    return p;
}

// Built on first use, so currentTheme works before applyTheme was called. That first use also
// fixes the font, and needs a running application because the font comes from QFontDatabase.
Theme &storedTheme()
{
    static Theme theme = tovuTheme();
    return theme;
}

// The office look of the stored theme, made on first use after each change of theme: every
// office page applies it to several of its parts.
std::optional<Theme> &storedOfficeTheme()
{
    static std::optional<Theme> theme;
    return theme;
}

} // namespace

// Here plain buttons are transparent with white text, while tovuTheme passes the scheme's own
// colours to the same recipe.
QString kPressButtonStyle()
{
    // Made once; every look composes its button rules from the same recipe.
    static const QString rules = pressRules(QColor(Qt::transparent),
                                            rgba(palette::White),
                                            rgba(palette::ActionBlue),
                                            rgba(palette::White),
                                            rgba(palette::AccentBlue),
                                            rgba(palette::TillBorder));
    return rules;
}

// Builds the till theme afresh on each call and stores nothing; applyTheme does that.
Theme tovuTheme()
{
    Theme t;
    t.name = QStringLiteral("till");
    t.scheme = darkSchemeFromSeed(rgba(palette::AccentBlue));
    // Overrides the tone-10 surface from the seed, so that the scheme and the theme's own surface
    // agree.
    t.scheme.surface = rgba(palette::TillSurface);
    t.pageBackground = rgba(palette::TillPage);
    t.surface = rgba(palette::TillSurface);
    t.text = rgba(palette::White);
    t.divider = rgba(palette::TillBorder);
    t.icon = rgba(palette::White);
    t.highlight = rgba(palette::PressTint);
    t.font = systemUiFont();
    t.font.setPointSizeF(10.5); // 14 logical px at 96 dpi: the toolkit's body size

    InputDecorationStyle &in = t.input;
    in.label = rgba(palette::TillLabel);
    in.hint = rgba(palette::TillLabel);
    in.floatingLabel = rgba(palette::AccentBlue);
    in.fill = QColor(Qt::transparent);
    in.border = rgba(palette::TillBorder);
    in.focusedBorder = rgba(palette::AccentBlue);
    in.disabledBorder = withOpacity(rgba(palette::TillBorder), 0.5);
    in.errorBorder = rgba(palette::Red);
    in.radius = 4;

    // Reads the hint colour and the scheme, so the input style and the scheme have to be filled in
    // before this.
    t.palette = paletteFor(
        t.pageBackground, t.surface, t.text, in.hint, rgba(palette::TillDisabled), t.scheme);
    // Put together last, from the finished colours and input style. Menus, tool tips and combo
    // lists take the office colours here and not the till's.
    t.styleSheet = QStringLiteral("QMainWindow, QStackedWidget { background-color: ")
                   % css(t.pageBackground) % QStringLiteral("; }\n")
                   % pressRules(t.scheme.surfaceVariant,
                                t.scheme.primary,
                                t.scheme.primary,
                                t.scheme.onPrimary,
                                t.scheme.primary,
                                t.scheme.outline)
                   % inputRules(in, t.text)
                   % commonRules(rgba(palette::OfficeSurface),
                                 rgba(palette::OfficeText),
                                 rgba(palette::OfficeBorder));
    return t;
}

// Starts from a copy of the base and replaces what differs. The font and the scheme colours not
// named below, such as the containers, tertiary and outlines, stay those of the base.
Theme officeLightTheme(const Theme &base)
{
    Theme t = base;
    t.name = QStringLiteral("office");
    ColorScheme &s = t.scheme;
    s.primary = rgba(palette::AccentBlue);
    s.onPrimary = rgba(palette::White);
    s.secondary = rgba(0xFF03DAC6);
    s.onSecondary = QColor(0, 0, 0);
    s.error = rgba(palette::Red);
    s.onError = QColor(0, 0, 0);
    s.surface = rgba(palette::OfficeSurface);
    s.onSurface = rgba(palette::OfficeText);
    s.background = rgba(0xFF121212);
    s.onBackground = rgba(palette::White);
    t.pageBackground = rgba(palette::OfficeSurface);
    t.surface = rgba(palette::OfficeSurface);
    t.text = rgba(palette::OfficeText);
    t.divider = rgba(palette::OfficeBorder);
    t.icon = rgba(palette::OfficeSecondary);
    t.highlight = rgba(palette::PressTint);

    InputDecorationStyle &in = t.input;
    in.label = rgba(palette::OfficeSecondary);
    in.hint = rgba(palette::OfficeSecondary);
    in.floatingLabel = rgba(palette::AccentBlue);
    // A 6 % veil of the text colour instead of a solid grey, so the field tints whatever surface
    // it lies on.
    in.fill = withOpacity(rgba(palette::OfficeText), 0.06);
    in.border = rgba(palette::OfficeBorder);
    in.focusedBorder = rgba(palette::AccentBlue);
    in.disabledBorder = withOpacity(rgba(palette::OfficeBorder), 0.5);
    in.errorBorder = rgba(palette::Red);
    in.radius = 10;
    in.minHeight = 52;
    in.paddingH = 14;
    in.paddingV = 15;

    t.palette = paletteFor(t.surface, t.surface, t.text, in.hint, withOpacity(t.text, 0.38), s);
    const QColor segmentOutline = rgba(palette::OfficeBorder);
    // Replaces the sheet copied from the base instead of adding to it. As a widget's sheet it
    // still cascades with the application's, so a kind without a rule here, such as outlined,
    // keeps its rule from there.
    t.styleSheet
        = inputRules(in, t.text)
          % buttonRule(QStringLiteral("QPushButton[tovuKind=\"text\"], QPushButton:flat"),
                       QColor(Qt::transparent),
                       t.text,
                       QStringLiteral("border: none; padding: 10px 12px;"))
          % buttonRule(QStringLiteral("QPushButton[tovuKind=\"filled\"]"),
                       rgba(palette::ActionBlue),
                       rgba(palette::White))
          % buttonRule(QStringLiteral("QPushButton[tovuKind=\"segment\"]"),
                       QColor(Qt::transparent),
                       t.text,
                       QStringLiteral("border: 1px solid ") % css(segmentOutline)
                           % QStringLiteral("; border-radius: 0; min-height: 28px;"))
          % buttonRule(QStringLiteral("QPushButton[tovuKind=\"segment\"]:checked"),
                       rgba(palette::ActionBlue),
                       rgba(palette::White))
          % buttonRule(QStringLiteral("QPushButton[tovuKind=\"chip\"]"),
                       t.surface,
                       t.text,
                       QStringLiteral("border: none; border-radius: 16px; padding: 6px 14px;"))
          % buttonRule(QStringLiteral("QPushButton[tovuKind=\"chip\"]:checked"),
                       rgba(palette::ActionBlue),
                       rgba(palette::White))
          % commonRules(t.surface, t.text, rgba(palette::OfficeBorder));
    return t;
}

// Refers to the stored theme itself: applyTheme assigns into it, so a reference kept across that
// call shows the new values. Copy it to hold on to the old ones.
const Theme &currentTheme()
{
    return storedTheme();
}

// The theme is stored and the office look dropped first, because setting the style, palette and
// sheet makes widgets restyle at once, and code that runs then should read the new theme. Widgets
// given the office look earlier keep their old sheet until applyOfficeLook is called on them
// again.
void applyTheme(QApplication &app, const Theme &theme)
{
    storedTheme() = theme;
    storedOfficeTheme().reset();
    if (auto *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
}

namespace {

// An application-wide filter that styles scroll bars when they are polished, which happens before
// they are first shown.
class ScrollBarLook final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            auto *bar = qobject_cast<QScrollBar *>(watched);
            // A bar with a sheet of its own is left as it is. The test also stops repetition:
            // setting the sheet can polish the bar again, and by then the sheet is no longer
            // empty.
            if (bar && bar->styleSheet().isEmpty())
                bar->setStyleSheet(kScrollBarStyle());
        }
        // The event goes on to the bar, which still needs its own polishing.
        return false;
    }
};

} // namespace

// The application owns the filter, so it lives as long as the events it watches.
void installScrollBarLook(QApplication &app)
{
    app.installEventFilter(new ScrollBarLook(&app));
}

// Sets the palette and no sheet, since the application's sheet reaches dialogs anyway. The colours
// are those of the theme at the time of the call.
void applyDialogLook(QWidget *dialog)
{
    if (dialog)
        dialog->setPalette(currentTheme().palette);
}

void applyOfficeLook(QWidget *widget)
{
    if (!widget)
        return;
    // A reference to the cache, so the theme made below stays there for the next widget;
    // applyTheme empties it.
    std::optional<Theme> &stored = storedOfficeTheme();
    if (!stored)
        stored = officeLightTheme(currentTheme());
    const Theme &office = *stored;
    widget->setPalette(office.palette);
    widget->setStyleSheet(office.styleSheet);
    widget->setProperty("tovuOfficeLook", true);
}

// --- scopes -------------------------------------------------------------------------------------

namespace {

// Scale by scope widget, so that a lookup costs one hash probe per ancestor.
QHash<const QObject *, TextScale *> &scalesByScope()
{
    static QHash<const QObject *, TextScale *> scales;
    return scales;
}

} // namespace

// Registers itself under its parent, which owns it. A second scale made for the same parent takes
// over the entry; install avoids that by reusing the first.
TextScale::TextScale(QObject *parent, double factor)
    : QObject(parent)
    , m_scope(parent)
    , m_factor(factor)
{
    if (parent)
        scalesByScope().insert(parent, this);
}

// Usually runs while the parent is being destroyed, so the scope serves as a key and is not
// dereferenced. The entry is erased just when it still points here, as a later scale for the same
// scope may have replaced it.
TextScale::~TextScale()
{
    auto &scales = scalesByScope();
    const auto it = scales.find(m_scope);
    if (it != scales.end() && it.value() == this)
        scales.erase(it);
}

void TextScale::setFactor(double factor)
{
    // Written as a negation so that NaN is refused along with zero and negative factors. An
    // unchanged factor sends no signal, which spares the watchers a refresh.
    if (!(factor > 0) || factor == m_factor)
        return;
    m_factor = factor;
    emit changed();
}

// Returns the scope's scale, making it when there is none. An invalid factor leaves an existing
// scale unchanged and gives a new one 1.0. A new scale sends no signal, so watched widgets already
// showing below the scope pick it up at their next Show or ParentChange; install it before they
// are shown.
TextScale *TextScale::install(QWidget *scope, double factor)
{
    if (auto *existing = scalesByScope().value(scope)) {
        existing->setFactor(factor);
        return existing;
    }
    return new TextScale(scope, factor > 0 ? factor : 1.0);
}

// The nearest scale up the parent chain, starting with the widget itself. The walk doesn't stop at
// windows, so a dialog with a parent takes the scale of the place it was opened from.
TextScale *TextScale::of(const QWidget *widget)
{
    const auto &scales = scalesByScope();
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const auto it = scales.constFind(w);
        if (it != scales.constEnd())
            return it.value();
    }
    // Stands in when no ancestor has a scale, or for a null widget, so callers need no null check.
    // It is not deleted, and so stays valid while other statics are torn down.
    static TextScale *fallback = new TextScale(nullptr, 1.0);
    return fallback;
}

namespace {

// At 96 dpi 14 px become 14 * 72 / 96 = 10.5 pt. Without a screen, or with one that reports no
// density, 96 dpi is assumed.
double pointsFromPixels(double px)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return px * 72.0 / (dpi > 0 ? dpi : 96.0);
}

} // namespace

// Ignores text scales; kitFont is the variant that follows the widget's scope. Spacing is in
// pixels, and 0 leaves the font's own.
QFont kitFontPx(double px, int weight, double letterSpacing)
{
    QFont f = systemUiFont();
    f.setPointSizeF(pointsFromPixels(px));
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

// The scale applies to the size and not to the letter spacing: 14 px at factor 1.25 give 17.5 px.
// The font is a snapshot, so it has to be made again when the scale changes, for example in a
// watchKitScope refresh.
QFont kitFont(const QWidget *widget, double px, int weight, double letterSpacing)
{
    return kitFontPx(px * TextScale::of(widget)->factor(), weight, letterSpacing);
}

namespace {

// The marked areas, so that a lookup costs one hash probe per ancestor (a property read is a
// search by name through the class and its dynamic properties).
QSet<const QWidget *> &windowAreas()
{
    static QSet<const QWidget *> areas;
    return areas;
}

} // namespace

// The nearest marked ancestor, or the window when none is marked on the way up; the widget itself
// counts. The search ends at the first window, so a dialog does not take a marked area of its
// parent window.
QWidget *kitWindowArea(const QWidget *widget)
{
    const QSet<const QWidget *> &areas = windowAreas();
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (areas.contains(w))
            return const_cast<QWidget *>(w);
        if (w->isWindow())
            return const_cast<QWidget *>(w);
    }
    return nullptr;
}

// Without an area the size is invalid (-1 by -1) and not 0 by 0, so callers can tell the two apart
// with isValid.
QSize kitWindowSize(const QWidget *widget)
{
    const QWidget *area = kitWindowArea(widget);
    return area ? area->size() : QSize();
}

void markWindowArea(QWidget *widget)
{
    widget->setProperty("tovuWindowArea", true);
    // The check keeps a widget marked twice from getting a second destroyed connection.
    if (windowAreas().contains(widget))
        return;
    windowAreas().insert(widget);
    // The pointer is a mere key by now, as the widget is already being torn down. Without the
    // removal, a new widget at the same address would pass for a marked area.
    QObject::connect(widget, &QObject::destroyed, [widget] { windowAreas().remove(widget); });
}

namespace {

// Follows the scopes a widget depends on and calls its refresh when any of them changes.
class KitScopeWatcher final : public QObject
{
public:
    // Belongs to the widget and goes with it. The constructor makes no refresh call and binds no
    // scale or area; that happens at Show or ParentChange, so a caller that needs its state
    // earlier applies it itself, as setLogicalMargins does.
    KitScopeWatcher(QWidget *widget, std::function<void()> refresh)
        : QObject(widget)
        , m_widget(widget)
        , m_refresh(std::move(refresh))
    {
        widget->installEventFilter(this);
        kit_texts::onLocaleChange(widget, [this] { run(); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_area && event->type() == QEvent::Resize)
            run();
        if (watched == m_widget) {
            switch (event->type()) {
            // Ancestors may differ after a move or since the last time it was shown, so scale and
            // area are looked up again before the refresh reads them.
            case QEvent::Show:
            case QEvent::ParentChange:
                rebind();
                run();
                break;
            // Repaints as well, since a widget that paints its own content may look different even
            // when the refresh changes nothing.
            case QEvent::LayoutDirectionChange:
                run();
                m_widget->update();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    void rebind()
    {
        TextScale *scale = TextScale::of(m_widget);
        // Moves the connection when the nearest scale is another one. The old connection is cut
        // first, or changes in the former scope would still trigger refreshes.
        if (scale != m_scale) {
            QObject::disconnect(m_scaleConnection);
            m_scale = scale;
            m_scaleConnection = connect(scale, &TextScale::changed, this, [this] { run(); });
        }
        QWidget *area = kitWindowArea(m_widget);
        if (area != m_area) {
            // The widget can be its own area. Its filter then comes from the constructor and must
            // stay: removing it here would end the Show and ParentChange handling, too.
            if (m_area && m_area != m_widget)
                m_area->removeEventFilter(this);
            m_area = area;
            if (area && area != m_widget)
                area->installEventFilter(this);
        }
    }

    void run()
    {
        // A refresh may resize the area or change the layout direction and so arrive here again.
        // The nested call is dropped and not queued, which ends the loop, so a refresh has to
        // leave the widget settled in one pass.
        if (m_running || !m_widget)
            return;
        m_running = true;
        m_refresh();
        m_running = false;
    }

    QPointer<QWidget> m_widget;
    std::function<void()> m_refresh;
    QPointer<TextScale> m_scale;
    QMetaObject::Connection m_scaleConnection;
    QPointer<QWidget> m_area;
    bool m_running = false;
};

} // namespace

// There is no way to unsubscribe: the refresh can be called until the widget is destroyed, so what
// it captures has to live as long. Two calls for one widget give two watchers.
void watchKitScope(QWidget *widget, std::function<void()> refresh)
{
    new KitScopeWatcher(widget, std::move(refresh));
}

// With start 16 and end 8 the left margin is 16 and the right 8, swapped in a right-to-left
// layout. Call it once per owner, since each call adds a watcher that goes on applying its own
// four numbers.
void setLogicalMargins(QWidget *owner, int start, int top, int end, int bottom)
{
    auto apply = [owner, start, top, end, bottom] {
        // Looked up on each run, so a layout set after the call gets its margins at the next
        // refresh.
        if (QLayout *l = owner->layout()) {
            if (owner->isRightToLeft())
                l->setContentsMargins(end, top, start, bottom);
            else
                l->setContentsMargins(start, top, end, bottom);
        }
    };
    apply();
    watchKitScope(owner, apply);
}

// One shared, writable set of hooks for the whole program; the seam below puts it back to its
// defaults.
KitHooks &kitHooks()
{
    static KitHooks hooks;
    return hooks;
}

namespace {
const TestSeam kitHooksSeam("kit hooks", [] { kitHooks() = {}; });
} // namespace

} // namespace tovu
