/*
 * Draws small flags with QPainter and builds the round button and the popup through which the
 * interface language is chosen. One static list feeds the menu rows, and a row's code travels from
 * the tap through choose() to kit_texts::setLocale(). The button stores no language of its own: it
 * asks kit_texts for the code at each paint and repaints when the kit scope changes. A menu serves
 * one opening; it copies the current code while it is built and is deleted when it closes.
 */
#include "language_switcher.h"

#include "kit_icons.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "theme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tovu {

// Built on the first call and kept until the program ends, so callers may hold the reference. A
// code without a branch in paintFlag() falls through to the British flag, and "en" relies on that.
const QList<LanguageEntry> &interfaceLanguages()
{
    static const QList<LanguageEntry> list{
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("uz"), QStringLiteral("O'zbekcha")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
    };
    return list;
}

namespace {

// `parts` holds relative weights, not fractions: {5, 1, 4, 1, 5} adds up to 16, so the first band
// takes 5/16 of the height. Left empty, each band weighs 1. A list that is given needs an entry
// for each color, since both are read by the same index.
void stripes(QPainter &p,
             const QRectF &r,
             const QList<QRgb> &colors,
             bool vertical,
             const QList<double> &parts = {})
{
    double total = 0;
    for (int i = 0; i < colors.size(); ++i)
        total += parts.isEmpty() ? 1.0 : parts.at(i);
    // The share of the side already painted, from 0 to 1. Three equal vertical bands on a 24 px
    // wide flag start at 0, 8 and 16 px.
    double at = 0;
    for (int i = 0; i < colors.size(); ++i) {
        const double share = (parts.isEmpty() ? 1.0 : parts.at(i)) / total;
        const QRectF band
            = vertical ? QRectF(r.left() + at * r.width(), r.top(), share * r.width(), r.height())
                       : QRectF(r.left(), r.top() + at * r.height(), r.width(), share * r.height());
        p.fillRect(band, rgba(colors.at(i)));
        at += share;
    }
}

// The radius is a fraction of the height alone, so the disc stays round at any width: 0.3 on a 16
// px high flag gives 4.8 px. A factor of 0 leaves the plain background, as the "ar" flag does.
void disc(QPainter &p, const QRectF &r, QRgb background, QRgb discColor, double factor)
{
    p.fillRect(r, rgba(background));
    if (factor > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(discColor));
        p.drawEllipse(r.center(), factor * r.height(), factor * r.height());
    }
}

void brazil(QPainter &p, const QRectF &r)
{
    const double w = r.width(), h = r.height(), x = r.left(), y = r.top();
    p.fillRect(r, rgba(0xFF009C3B));
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(0xFFFFDF00));
    // On a 24 × 16 flag the rhombus has its corners at (12, 1.6), (22.08, 8), (12, 14.4) and
    // (1.92, 8), and the disc below gets a radius of 3.52 px.
    p.drawPolygon(QPolygonF({{x + 0.5 * w, y + 0.1 * h},
                             {x + 0.92 * w, y + 0.5 * h},
                             {x + 0.5 * w, y + 0.9 * h},
                             {x + 0.08 * w, y + 0.5 * h}}));
    p.setBrush(rgba(0xFF002776));
    p.drawEllipse(QPointF(x + 0.5 * w, y + 0.5 * h), 0.22 * h, 0.22 * h);
}

void britain(QPainter &p, const QRectF &r)
{
    const double w = r.width(), h = r.height(), x = r.left(), y = r.top();
    p.save();
    // The thick diagonals run past the corners of `r` and must be cut off. Intersecting keeps the
    // rounded clip that paintChip() has set; replacing it would fill the chip's corners.
    p.setClipRect(r, Qt::IntersectClip);
    p.fillRect(r, rgba(0xFF00247D));
    auto diagonals = [&](QRgb color, double width) {
        p.setPen(QPen(rgba(color), width, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(x, y), QPointF(x + w, y + h));
        p.drawLine(QPointF(x + w, y), QPointF(x, y + h));
    };
    // Painted from back to front: each red band is narrower than the white one under it and leaves
    // a white edge on both sides. At 16 px height the diagonals are 4.16 px white and 1.92 px red,
    // so 1.12 px of white shows on each side. The upright cross comes last to cover the point
    // where the diagonals meet.
    diagonals(0xFFFFFFFF, 0.26 * h);
    diagonals(0xFFCF142B, 0.12 * h);
    p.fillRect(QRectF(x, y + 0.36 * h, w, 0.28 * h), rgba(palette::White));
    p.fillRect(QRectF(x + 0.4 * w, y, 0.2 * w, h), rgba(palette::White));
    p.fillRect(QRectF(x, y + 0.43 * h, w, 0.14 * h), rgba(0xFFCF142B));
    p.fillRect(QRectF(x + 0.44 * w, y, 0.12 * w, h), rgba(0xFFCF142B));
    p.restore();
}

} // namespace

void paintFlag(QPainter &p, const QRectF &r, const QString &code)
{
    // Some of the helpers leave their own pen and brush set, so the caller's painter state is put
    // back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (code == QLatin1String("ru"))
        stripes(p, r, {0xFFFFFFFF, 0xFF0039A6, 0xFFD52B1E}, false);
    else if (code == QLatin1String("uz"))
        stripes(p,
                r,
                {0xFF0099B5, 0xFFCE1126, 0xFFFFFFFF, 0xFFCE1126, 0xFF1EB53A},
                false,
                {5, 1, 4, 1, 5});
    else if (code == QLatin1String("es"))
        stripes(p, r, {0xFFAA151B, 0xFFF1BF00, 0xFFF1BF00, 0xFFAA151B}, false);
    else if (code == QLatin1String("pt"))
        brazil(p, r);
    else if (code == QLatin1String("tr"))
        disc(p, r, 0xFFE30A17, 0xFFFFFFFF, 0.3);
    else if (code == QLatin1String("ar"))
        disc(p, r, 0xFF006C35, 0xFF006C35, 0);
    else if (code == QLatin1String("id"))
        stripes(p, r, {0xFFCE1126, 0xFFFFFFFF}, false);
    else if (code == QLatin1String("vi"))
        disc(p, r, 0xFFDA251D, 0xFFFFFF00, 0.22);
    else if (code == QLatin1String("fr"))
        stripes(p, r, {0xFF002395, 0xFFFFFFFF, 0xFFED2939}, true);
    else
        britain(p, r);
    p.restore();
}

// --- flag chip ----------------------------------------------------------------------------------

FlagChip::FlagChip(QString code, QWidget *parent)
    : QWidget(parent)
    , m_code(std::move(code))
{
    setFixedSize(24, 16);
    // Mouse events go to the widget beneath as if the chip were not there, so a tap on the flag
    // counts for the menu row that holds it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Static, so the switcher can paint the same chip straight onto its button without a child widget.
void FlagChip::paintChip(QPainter &p, const QRectF &rect, const QString &code)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, 2, 2);
    p.setClipPath(clip);
    paintFlag(p, rect, code);
    // The border is stroked without the clip, which would otherwise trim its smoothed outer edge.
    // A clip set by the caller is off as well from here until restore().
    p.setClipping(false);
    p.setPen(QPen(rgba(0x1F000000), 0.5));
    p.setBrush(Qt::NoBrush);
    // The inset is half of the 0.5 px pen, which keeps the whole stroke inside `rect`.
    p.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), 2, 2);
    p.restore();
}

void FlagChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintChip(p, QRectF(rect()), m_code);
}

// --- switcher -----------------------------------------------------------------------------------

LanguageSwitcher::LanguageSwitcher(QWidget *parent)
    : PressInk(parent)
{
    setObjectName(QStringLiteral("tovuLanguageSwitcher"));
    setFixedSize(48, 48);
    setBorderRadius(24);
    setOnTap([this] { openMenu(); });
    // A repaint is enough to change the flag, because paintEvent() looks the code up afresh.
    watchKitScope(this, [this] { update(); });
}

QString LanguageSwitcher::currentCode() const
{
    return kit_texts::localeCode(this);
}

void LanguageSwitcher::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintTint(p);
    FlagChip::paintChip(
        p, QRectF((width() - 24) / 2.0, (height() - 16) / 2.0, 24, 16), currentCode());
}

void LanguageSwitcher::openMenu()
{
    // At most one menu stays open. The guarded pointer turns null by itself once a closed menu is
    // destroyed.
    if (m_menu)
        m_menu->close();
    auto *menu = new LanguageMenu(this);
    m_menu = menu;
    // Qt does not hand a layout direction down to a child that is a window, so the popup is given
    // the button's direction explicitly.
    menu->setLayoutDirection(layoutDirection());
    // The size has to be settled before the placement below, which reads the menu's width and
    // height while it is still hidden. In a right-to-left layout a 232 px wide menu under the 48
    // px button starts at x = -184, which lines up the right edges.
    menu->adjustSize();
    // Under the button, 4 px lower, its start edge on the button's start edge.
    const QPoint below
        = mapToGlobal(QPoint(isRightToLeft() ? width() - menu->width() : 0, height() + 4));
    QPoint at = below;
    if (const QScreen *screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow. A menu wider than the screen then starts at the screen's left edge; the
        // same holds for the height and the top edge.
        at.setX(std::clamp(
            at.x(), avail.left(), std::max(avail.left(), avail.right() - menu->width())));
        at.setY(std::clamp(
            at.y(), avail.top(), std::max(avail.top(), avail.bottom() - menu->height())));
    }
    menu->move(at);
    menu->show();
}

// --- menu ---------------------------------------------------------------------------------------

LanguageMenu::LanguageMenu(LanguageSwitcher *switcher)
    : QWidget(switcher, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_switcher(switcher)
    , m_current(switcher->currentCode())
{
    setObjectName(QStringLiteral("tovuLanguageMenu"));
    // However the popup gets closed, by a choice or by a click outside, it is destroyed too, so
    // openMenu() builds a new one each time.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    // 6 px inside the card, plus room for the shadow.
    column->setContentsMargins(4 + 6, 2 + 6, 4 + 6, 6 + 6);
    column->setSpacing(0);
    int widestName = 0;
    for (const LanguageEntry &lang : interfaceLanguages()) {
        const bool current = lang.code == m_current;
        auto *row = new PressInk(this);
        // entry() finds the row by this name, so the prefix has to be the same in both places.
        row->setObjectName(QStringLiteral("lang:") + lang.code);
        row->setAccessibleName(lang.name);
        row->setBorderRadius(8);
        row->setFixedHeight(52);
        if (current)
            row->setFill(withOpacity(rgba(palette::ActionBlue), 0.12));
        row->setProperty("current", current);
        auto *content = new QWidget;
        auto *l = new QHBoxLayout(content);
        l->setContentsMargins(12, 12, 12, 12);
        l->setSpacing(0);
        l->addWidget(new FlagChip(lang.code, content), 0, Qt::AlignVCenter);
        l->addSpacing(12);
        auto *name = new KitText(lang.name,
                                 16,
                                 current ? rgba(palette::ActionBlue) : rgba(palette::OfficeText),
                                 content);
        name->setWeight(current ? QFont::DemiBold : QFont::Normal);
        name->setMaxLines(1);
        name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        l->addWidget(name, 1);
        l->addSpacing(8);
        // Each row gets this 20 px box, with an empty icon unless the row is current, so the names
        // have the same room in every row.
        auto *check = new KitIconButton(
            current ? icons::check() : KitIcon(), 20, rgba(palette::ActionBlue), nullptr, content);
        check->setObjectName(current ? QStringLiteral("tovuLanguageCheck") : QString());
        check->setBoxSize(20);
        l->addWidget(check, 0, Qt::AlignVCenter);
        row->setContent(content);
        const QString code = lang.code;
        row->setOnTap([this, code] { choose(code); });
        column->addWidget(row);
        widestName = std::max(widestName, name->sizeHint().width());
    }
    // 224 px of card, wider when a name needs it, so "Bahasa Indonesia" is never cut while the
    // screen has room; 8 px more for the shadow.
    const int fixedParts = 2 * 6 + 2 * 12 + 24 + 12 + 8 + 20;
    int card = std::max(224, fixedParts + widestName);
    if (const QScreen *screen = switcher->screen())
        card = std::min(card, std::max(224, screen->availableGeometry().width() - 8));
    setFixedWidth(card + 8);
}

QStringList LanguageMenu::codes() const
{
    QStringList out;
    for (const LanguageEntry &l : interfaceLanguages())
        out << l.code;
    return out;
}

// Null when no row has this code.
QWidget *LanguageMenu::entry(const QString &code) const
{
    return findChild<QWidget *>(QStringLiteral("lang:") + code);
}

void LanguageMenu::choose(const QString &code)
{
    // Held in a local so that no member of the menu is needed after close(), which also schedules
    // the menu's deletion.
    QPointer<LanguageSwitcher> switcher = m_switcher;
    close();
    // Compared with the live locale rather than m_current, which dates from the moment the menu
    // was built.
    if (switcher && code != kit_texts::localeCode(switcher))
        kit_texts::setLocale(switcher, code);
}

void LanguageMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // These insets equal the shadow part of the layout margins set in the constructor. Both must
    // change together, or the rows shift against the card.
    const QRectF card = QRectF(rect()).adjusted(4, 2, -4, -6);
    // A soft shadow of elevation 4 below the card.
    for (int i = 4; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        // Four faint layers overlap, the largest first, so the shadow darkens towards the card.
        // The largest reaches 2 px past the sides and 4 px below, which fits the 4 px and 6 px
        // left free there.
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(
            card.adjusted(-i * 0.5, i * 0.5, i * 0.5, i * 1.0), 10 + i * 0.5, 10 + i * 0.5);
    }
    p.setPen(QPen(rgba(palette::OfficeBorder), 1));
    p.setBrush(rgba(palette::OfficeSurface));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace tovu
