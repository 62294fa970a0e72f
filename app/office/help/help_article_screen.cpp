/*
 * Shows one help article and lets the reader move on to others. HelpArticleScreen builds its
 * widgets once, in the constructor: helpRenderBody cuts the body into blocks, blockView makes a
 * widget of each, and text other than headings is split by helpTextLine into runs for
 * HelpTextLine. That class measures, paints and hit-tests through the same laidOut, so a tap is
 * matched against the lines as drawn. A tapped link returns through the onLink callback to
 * followLink, which pushes a new screen, while a row at the bottom calls openSibling, which
 * replaces this one.
 */
#include "help_article_screen.h"

#include "api_json.h"
#include "help_screen.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "text_direction.h"
#include "theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tovu {

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

// Line pitch as a multiple of the font's height. laidOut and heightForWidth must both use it, or
// the reported height no longer fits the painted lines.
constexpr double LineHeight = 1.45;
constexpr int Indent = 4;

const QColor TextColor = QColor::fromRgba(palette::OfficeText);
const QColor Muted = QColor::fromRgba(palette::OfficeSecondary);
const QColor Accent = QColor::fromRgba(palette::AccentBlue);

} // namespace

// ---- a line of text

HelpTextLine::HelpTextLine(QList<HelpRun> runs,
                           bool indent,
                           std::function<void(const QString &)> onLink,
                           QWidget *parent)
    : QWidget(parent)
    , m_runs(std::move(runs))
    , m_indent(indent)
    , m_onLink(std::move(onLink))
{
    setObjectName(str("helpTextLine"));
    // Runs of 4, 6 and 1 characters begin at 0, 4 and 10, so the second covers positions 4 to 9.
    // laidOut places its formats by these starts and linkAt finds the tapped run by them.
    for (const HelpRun &run : m_runs) {
        m_starts << int(m_text.size());
        m_text += run.text;
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, move events come only while a button is down, and the hand cursor would
    // not show on a plain hover.
    setMouseTracking(true);
    setContentsMargins(m_indent ? Indent : 0, 0, 0, m_indent ? Indent : 0);
}

QString HelpTextLine::shownText() const
{
    return m_text;
}

QFont HelpTextLine::baseFont() const
{
    QFont f = font();
    f.setPixelSize(14);
    return f;
}

// Lays the text out afresh on each call and keeps nothing, so a new width, font or direction needs
// no invalidation. `width` is that of the text area; callers take the margins off first.
std::unique_ptr<QTextLayout> HelpTextLine::laidOut(int width) const
{
    auto layout = std::make_unique<QTextLayout>(m_text, baseFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    option.setAlignment(Qt::AlignLeading);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (int i = 0; i < m_runs.size(); ++i) {
        if (m_runs[i].kind == HelpRun::plain)
            continue;
        QTextCharFormat format;
        if (m_runs[i].kind == HelpRun::bold) {
            format.setFontWeight(700);
        } else {
            format.setForeground(Accent);
            format.setFontUnderline(true);
        }
        formats.append({m_starts[i], int(m_runs[i].text.size()), format});
    }
    layout->setFormats(formats);
    const double step = QFontMetricsF(baseFont()).height() * LineHeight;
    // Half of the extra pitch goes above the first line: with a font height of 20 the step is 29
    // and the first line starts at 4.5.
    double y = (step - QFontMetricsF(baseFont()).height()) / 2;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += step;
    }
    layout->endLayout();
    return layout;
}

int HelpTextLine::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const auto layout = laidOut(width - m.left() - m.right());
    const double step = QFontMetricsF(baseFont()).height() * LineHeight;
    // Counts at least one line and rounds up, so the last line is not cut by a fraction of a
    // pixel: 2 lines at a step of 24.65 need 49.3 and get 50, plus the margins.
    return int(std::ceil(std::max(1, layout->lineCount()) * step)) + m.top() + m.bottom();
}

QSize HelpTextLine::sizeHint() const
{
    return {320, heightForWidth(320)};
}

QSize HelpTextLine::minimumSizeHint() const
{
    return {40, heightForWidth(std::max(40, width()))};
}

void HelpTextLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(TextColor);
    const QRect area = contentsRect();
    const auto layout = laidOut(area.width());
    layout->draw(&p, area.topLeft());
}

// Returns the index in m_runs of the link under `pos`, or -1. The layout starts at the top left of
// the contents area, so that corner is subtracted before comparing.
int HelpTextLine::linkAt(const QPoint &pos) const
{
    const QRect area = contentsRect();
    const auto layout = laidOut(area.width());
    const QPointF at = pos - area.topLeft();
    for (int l = 0; l < layout->lineCount(); ++l) {
        const QTextLine line = layout->lineAt(l);
        if (!line.rect().contains(at))
            continue;
        // CursorOnCharacter gives the character under the pointer. The default picks the nearer
        // gap between characters, so the right half of a link's last letter would miss the link.
        const int cursor = line.xToCursor(at.x(), QTextLine::CursorOnCharacter);
        for (int i = 0; i < m_runs.size(); ++i)
            if (m_runs[i].kind == HelpRun::link && cursor >= m_starts[i]
                && cursor < m_starts[i] + m_runs[i].text.size())
                return i;
    }
    return -1;
}

void HelpTextLine::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(linkAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void HelpTextLine::mouseReleaseEvent(QMouseEvent *event)
{
    const int run = linkAt(event->position().toPoint());
    if (run >= 0 && m_onLink)
        m_onLink(m_runs[run].target);
    QWidget::mouseReleaseEvent(event);
}

// The && skips the decrement for runs that are not links: with plain, link, plain, link, index 1
// reaches the fourth run. A negative index or one past the last link does nothing.
void HelpTextLine::followLink(int index)
{
    for (const HelpRun &run : m_runs)
        if (run.kind == HelpRun::link && index-- == 0) {
            if (m_onLink)
                m_onLink(run.target);
            return;
        }
}

// ---- the article

namespace {

// A warning or note box: a bar of its colour on the leading edge over a 12 % tint of it.
class Callout final : public QWidget
{
public:
    Callout(QColor color, QWidget *line)
        : m_color(color)
    {
        setObjectName(str("helpCallout"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 10, 12, 10);
        layout->addWidget(line);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 8, 8);
        // The clip rounds the bar's corners along with the tint's, so it has to be set before both
        // fills.
        p.setClipPath(box);
        p.fillRect(rect(), withOpacity(m_color, 0.12));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        p.fillRect(QRect(rtl ? width() - 3 : 0, 0, 3, height()), m_color);
    }

private:
    QColor m_color;
};

} // namespace

HelpArticleScreen::HelpArticleScreen(boost::json::object article,
                                     boost::json::object collection,
                                     boost::json::array collections,
                                     QWidget *parent)
    : QWidget(parent)
    , m_article(std::move(article))
    , m_collection(std::move(collection))
    , m_collections(std::move(collections))
{
    setObjectName(str("helpArticleScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(officeAppBar(helpText(m_collection, "title"), {officeLockAction(this, true)}));

    auto *card = new KitBox(QColor::fromRgba(palette::OfficeSurface), 14);
    card->setObjectName(str("helpArticleCard"));
    card->setMaximumWidth(680);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(0);
    auto *title = new KitText(helpText(m_article, "title"), 20, TextColor);
    title->setObjectName(str("helpArticleHeading"));
    title->setWeight(800);
    title->setWrap(true);
    column->addWidget(title);
    auto *summary = new KitText(helpText(m_article, "summary"), 14, Muted);
    summary->setObjectName(str("helpArticleLead"));
    summary->setWrap(true);
    column->addSpacing(6);
    column->addWidget(summary);
    column->addSpacing(12);
    for (const HelpBlock &block : helpRenderBody(helpText(m_article, "body")))
        column->addWidget(blockView(block));

    // Siblings are filtered by slug, so any other article sharing this one's slug is left out too.
    // When none remain, the divider and the heading are dropped as well.
    const QString slug = helpText(m_article, "slug");
    QList<boost::json::object> others;
    for (const boost::json::object &a : helpArticles(m_collection))
        if (helpText(a, "slug") != slug)
            others << a;
    if (!others.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(kitDivider(QColor::fromRgba(palette::OfficeBorder)));
        column->addSpacing(12);
        auto *heading = new KitText(helpText(m_collection, "title"), 12, Muted);
        heading->setWeight(700);
        column->addWidget(heading);
        for (const boost::json::object &other : others) {
            auto *row = new PressInk;
            row->setObjectName(str("helpSiblingRow"));
            auto *label = new KitText(helpText(other, "title"), 14, Accent);
            label->setWrap(true);
            auto *content = new QWidget;
            auto *l = new QVBoxLayout(content);
            l->setContentsMargins(0, 8, 0, 8);
            l->addWidget(label);
            row->setContent(content);
            // `other` is captured by value: the list `others` ends with the constructor, while the
            // row can be tapped much later.
            row->setOnTap([this, other] { openSibling(other); });
            column->addWidget(row);
        }
    }

    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(16, 16, 16, 16);
    pageLayout->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
    pageLayout->addStretch();
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *scroll = transparentScrollArea();
    scroll->setObjectName(str("helpArticleScroll"));
    scroll->setWidget(page);
    page->setAutoFillBackground(false); // the scroll area turns it on
    outer->addWidget(scroll, 1);
    outer->addWidget(officeFooterBar([this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->maybeCloseRoute(this);
    }));
}

// Returns a box without a parent, which the caller's addWidget takes over. Each kind adds its own
// gaps inside the box, as the card's column has no spacing. lines.value(0) yields an empty string
// for an empty list instead of failing.
QWidget *HelpArticleScreen::blockView(const HelpBlock &block)
{
    const auto onLink = [this](const QString &target) {
        followLink(target);
    };
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    switch (block.kind) {
    // Heading text goes to KitText without helpTextLine, so bold and link marks are not split into
    // runs here.
    case HelpBlockKind::heading: {
        auto *heading = new KitText(block.lines.value(0), 16, TextColor);
        heading->setObjectName(str("helpHeading"));
        heading->setWeight(700);
        heading->setWrap(true);
        layout->addSpacing(16);
        layout->addWidget(heading);
        layout->addSpacing(8);
        break;
    }
    case HelpBlockKind::numbered:
    case HelpBlockKind::bulleted:
        // Items arrive with their mark in the text, either the typed number or the bullet added by
        // blockOf, so both kinds share one path.
        for (const QString &item : block.lines)
            layout->addWidget(new HelpTextLine(helpTextLine(item), true, onLink));
        layout->addSpacing(10);
        break;
    case HelpBlockKind::warning:
    case HelpBlockKind::note: {
        const QColor color = QColor::fromRgba(
            block.kind == HelpBlockKind::warning ? palette::Yellow : palette::AccentBlue);
        auto *callout = new Callout(
            color, new HelpTextLine(helpTextLine(block.lines.value(0)), false, onLink));
        callout->setProperty("kind",
                             block.kind == HelpBlockKind::warning ? str("warning") : str("note"));
        layout->addWidget(callout);
        layout->addSpacing(10);
        break;
    }
    case HelpBlockKind::paragraph:
        layout->addWidget(new HelpTextLine(helpTextLine(block.lines.value(0)), false, onLink));
        layout->addSpacing(10);
        break;
    }
    return box;
}

// The slug is looked up in all the collections, not only the one shown. A target that matches no
// article's slug ends here without effect.
void HelpArticleScreen::followLink(const QString &slug)
{
    const std::optional<boost::json::object> found = helpFindBySlug(m_collections, slug);
    Navigator *navigator = Navigator::of(this);
    if (!found || !navigator)
        return;
    navigator->pushPage(new HelpArticleScreen(*found, m_collection, m_collections));
}

// The tapped row belongs to this screen and holds `article`. The constructor takes its data by
// value, so the new screen has its own copies before replaceRoute is called.
void HelpArticleScreen::openSibling(const boost::json::object &article)
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->replaceRoute(new HelpArticleScreen(article, m_collection, m_collections));
}

void HelpArticleScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(palette::OfficeBar));
}

} // namespace tovu
