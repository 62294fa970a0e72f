/*
 * Offers the tables of one hall at a time and hands the pick back through the navigator.
 * TablePickerState keeps the hall asked for and the last reading of the floor, and derives from
 * the stored menu what to show; its changed() signal makes TablePickerScreen rebuild the hall
 * rail, the plan and the button grid from that. A tap on the plan, a grid button or the no-table
 * button ends in pick(), which closes the route with a result. Hall chips and grid buttons both
 * change colour through ColorFade, so an update of the data moves colours and does not jump.
 */
#include "floor_table_picker.h"

#include "background_task.h"
#include "floor_plan.h"
#include "floor_plan_view.h"
#include "floor_shapes.h"
#include "i18n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "offline_store.h"

#include "i18n/floor_l10n.h"
#include "text_direction.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTablePicker, "tovu.floor.picker")

namespace tovu {

namespace {

// fromRgba() keeps the alpha byte, which Plain depends on: 0x57 is 87 of 255, about a third
// opaque, so the background shows through it.
const QColor Chosen = QColor::fromRgba(0xFF0071E3);
const QColor Busy = QColor::fromRgba(0xFF0A84FF);
const QColor Plain = QColor::fromRgba(0x57787880);
const QColor Background = QColor::fromRgba(0xFF1C1C1E);

QColor chipColor(bool selected)
{
    return selected ? Chosen : Plain;
}

// The chip carries its own state: label and selection as dynamic properties, the fade as a direct
// child with a fixed object name. TablePickerScreen reads them back by these same names, so they
// must change in both places together.
QWidget *hallChip(const QString &label, bool selected, std::function<void()> onTap)
{
    auto *chip = new PressInk;
    chip->setObjectName(QStringLiteral("hallChip"));
    chip->setBorderRadius(10);
    // The constructor applies the start colour at once, so the chip is filled without a further
    // call. With the chip as parent the fade is destroyed along with it, and the captured pointer
    // is not used after that.
    auto *fade = new ColorFade(
        chipColor(selected), [chip](const QColor &c) { chip->setFill(c); }, chip);
    fade->setObjectName(QStringLiteral("hallChipFade"));
    chip->setMinimumHeight(64);
    auto *text = new KitText(label, 16, Qt::white);
    text->setWeight(QFont::Bold);
    text->setWrap(true);
    text->setMaxLines(2);
    text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(14, 10, 14, 10);
    l->addWidget(text);
    chip->setContent(box);
    chip->setOnTap(std::move(onTap));
    chip->setProperty("hallLabel", label);
    chip->setProperty("hallSelected", selected);
    return chip;
}

} // namespace

// ---- Colour moves

ColorFade::ColorFade(QColor start, std::function<void(const QColor &)> apply, QObject *parent)
    : QObject(parent)
    , m_target(start)
    , m_current(start)
    , m_apply(std::move(apply))
{
    m_animation.setDuration(DurationMs);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Stored before the callback runs, since a callback may ignore its argument and only ask
        // for a repaint that reads current(), as the grid's does.
        m_current = v.value<QColor>();
        if (m_apply)
            m_apply(m_current);
    });
    if (m_apply)
        m_apply(m_current);
}

// A repeated target leaves a running move alone. A new one sets out from the colour shown now:
// turned back halfway from grey to blue, the move returns from that mixture instead of jumping to
// blue first.
void ColorFade::setTarget(const QColor &target)
{
    if (target == m_target)
        return;
    m_target = target;
    // start() does nothing on an animation that is already running, so without the stop a change
    // of target midway would not get a full run of its own.
    m_animation.stop();
    m_animation.setStartValue(m_current);
    m_animation.setEndValue(target);
    m_animation.start();
}

// ---- State

TablePickerState::TablePickerState(QString userId,
                                   std::optional<MenuTable> current,
                                   QObject *parent)
    : QObject(parent)
    , m_userId(std::move(userId))
    , m_current(std::move(current))
{
    // Opens on the hall of the table already chosen. With no such table m_hall stays unset and
    // content() takes the first hall.
    if (m_current)
        m_hall = hallOf(m_current->zone);
}

// To be called once the listener is connected to changed(): the first emit happens inside this
// call and shows what is stored already, without waiting for the refresh.
void TablePickerState::start()
{
    OfflineStore &store = OfflineStore::instance();
    connect(&store, &OfflineStore::changed, this, [this] {
        readFloor();
        emit changed();
    });
    readFloor();
    emit changed();
    runInBackground(store.refreshTables(), lcTablePicker(), "table summary refresh");
}

// Only replaces the cached rows and reservations; the caller emits changed() afterwards, so
// listeners find both renewed.
void TablePickerState::readFloor()
{
    FloorLive live = readFloorLive(OfflineStore::instance().tables());
    m_rows = std::move(live.rows);
    m_reservations = std::move(live.reservations);
}

void TablePickerState::chooseHall(const QString &hall)
{
    // Kept as asked, with no check against the menu; content() does that check at each call.
    m_hall = hall;
    emit changed();
}

QString TablePickerState::currency() const
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu ? menu->currency : QString();
}

// Computed afresh from the menu at each call. While there is no menu the result stays as
// default-constructed, with no halls and no tables.
TablePickerContent TablePickerState::content() const
{
    TablePickerContent c;
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    if (!menu)
        return c;
    c.halls = hallKeys(menu->tables, menu->floorObjects);
    // A hall that has left the menu gives way to the first one, yet m_hall is not overwritten, so
    // the earlier choice applies again if the hall comes back.
    c.hall = m_hall && c.halls.contains(*m_hall)
                 ? *m_hall
                 : (c.halls.isEmpty() ? QString() : c.halls.first());
    for (const MenuTable &t : menu->tables)
        if (tableInHall(t, c.hall))
            c.hallTables.append(t);
    for (const FloorObject &o : menu->floorObjects)
        if (objectInHall(o, c.hall, c.halls))
            c.hallObjects.append(o);
    // One placed table is enough for a plan; the list then holds just the tables without a place.
    // Of 5 tables with 3 placed, 2 are listed; with none placed, all 5 are.
    c.hasPlan = std::any_of(c.hallTables.cbegin(), c.hallTables.cend(), &isPlaced);
    for (const MenuTable &t : c.hallTables)
        if (!c.hasPlan || !isPlaced(t))
            c.listed.append(t);
    return c;
}

// ---- Table buttons

TableButtonGrid::TableButtonGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tableButtons"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts and scroll areas ask for heightForWidth() only when the policy carries this flag;
    // the grid's height depends on how many columns fit.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TableButtonGrid::setButtons(QList<Button> buttons)
{
    m_buttons = std::move(buttons);
    // The pressed index belongs to the old list and could point at another table or past the end
    // of the new one. A press under way when the list changes therefore ends without a tap.
    m_pressed.reset();
    retarget();
    updateGeometry();
    update();
}

int TableButtonGrid::columnsFor(int width) const
{
    // n columns need n widths and n - 1 gaps, hence one gap is added to the width before dividing.
    // With buttons of 100 and gaps of 10, a width of 320 gives 330 / 110 = 3. The minimum of 1
    // keeps buttonRect() from dividing by zero in a narrow widget.
    return std::max(1, (width + Spacing) / (ButtonWidth + Spacing));
}

// Painting and hit testing both take their rectangles from here, so the mirroring for
// right-to-left layouts holds for both: the first column then ends at the right edge.
QRect TableButtonGrid::buttonRect(int index) const
{
    const int columns = columnsFor(width());
    const int row = index / columns;
    const int column = index % columns;
    int x = column * (ButtonWidth + Spacing);
    if (layoutDirection() == Qt::RightToLeft)
        x = width() - x - ButtonWidth;
    return QRect(x, row * (ButtonHeight + Spacing), ButtonWidth, ButtonHeight);
}

int TableButtonGrid::heightForWidth(int width) const
{
    // Without this exit the gap term below would be negative for no rows.
    if (m_buttons.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    // Rounds up: 7 buttons in 3 columns give (7 + 2) / 3 = 3 rows, which is three heights and two
    // gaps.
    const int rows = int((m_buttons.size() + columns - 1) / columns);
    return rows * ButtonHeight + (rows - 1) * Spacing;
}

QSize TableButtonGrid::sizeHint() const
{
    const int w = std::max(width(), ButtonWidth);
    return QSize(w, heightForWidth(w));
}

QColor TableButtonGrid::colorOf(const Button &button)
{
    // Tested before busy, so a table that is both shows as chosen.
    if (button.current)
        return Chosen;
    return button.busy ? Busy : Plain;
}

QColor TableButtonGrid::targetOf(int index) const
{
    const QColor c = colorOf(m_buttons.at(index));
    // An empty m_pressed equals no index, so without a press each button gets its plain target.
    return m_pressed == index ? pressedOver(c) : c;
}

// Fades are keyed by table id, not by position, so a table that moves within the list keeps its
// colour move. Null when retarget() has made none for that id.
ColorFade *TableButtonGrid::fadeOf(int index) const
{
    return m_fades.value(m_buttons.at(index).table.id);
}

QColor TableButtonGrid::shownColorOf(int index) const
{
    const ColorFade *fade = fadeOf(index);
    return fade ? fade->current() : targetOf(index);
}

void TableButtonGrid::retarget()
{
    // A table keeps its move across new lists; one that shows for the first time starts at its
    // colour, and the moves of tables no longer shown end.
    QHash<QString, ColorFade *> fades;
    for (int i = 0; i < m_buttons.size(); ++i) {
        const QString &id = m_buttons[i].table.id;
        // Buttons with the same id share one fade, and the first of them sets its target.
        if (fades.contains(id))
            continue;
        // Taking the fade out of the old hash leaves there just those whose tables are gone, which
        // is what the deletion after the loop relies on.
        ColorFade *fade = m_fades.take(id);
        if (fade)
            fade->setTarget(targetOf(i));
        else
            fade = new ColorFade(
                targetOf(i), [this](const QColor &) { update(); }, this);
        fades.insert(id, fade);
    }
    qDeleteAll(m_fades);
    m_fades = std::move(fades);
}

void TableButtonGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(18);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    const QFontMetricsF fm(f);
    for (int i = 0; i < m_buttons.size(); ++i) {
        const QRect r = buttonRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(shownColorOf(i));
        p.drawRoundedRect(r, 8, 8);
        p.setPen(Qt::white);
        const QRectF textBox = QRectF(r).adjusted(8, 0, -8, 0);
        p.drawText(
            textBox,
            Qt::AlignCenter,
            elideText(
                QFontMetricsF(fm), m_buttons[i].table.name, textBox.width(), layoutDirection()));
    }
}

// A point in the gap between two buttons belongs to none of them.
std::optional<int> TableButtonGrid::indexAt(const QPoint &point) const
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (buttonRect(i).contains(point))
            return i;
    return std::nullopt;
}

void TableButtonGrid::mousePressEvent(QMouseEvent *event)
{
    // Set before retarget(), which reads it to choose the pressed colour. A press of another mouse
    // button clears it.
    m_pressed
        = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : std::nullopt;
    retarget();
    update();
}

void TableButtonGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before retarget() so that the button fades back whether or not a tap follows. The
    // tap counts only if the release lands on the button that was pressed; the handler comes last,
    // as it may close the screen.
    const std::optional<int> pressed = std::exchange(m_pressed, std::nullopt);
    retarget();
    update();
    if (!pressed || indexAt(event->position().toPoint()) != pressed)
        return;
    if (m_onTap)
        m_onTap(m_buttons[*pressed].table);
}

// ---- Screen

TablePickerScreen::TablePickerScreen(QString userId,
                                     std::optional<MenuTable> current,
                                     QWidget *parent)
    : QWidget(parent)
    , m_state(new TablePickerState(std::move(userId), std::move(current), this))
{
    setObjectName(QStringLiteral("tablePickerScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Background);
    setPalette(pal);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *gap = new QWidget;
    gap->setFixedWidth(12);
    m_appBar = officeAppBar(generalL(this).table, {officeLockAction(this), gap});
    root->addWidget(m_appBar);

    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_rail = new QScrollArea;
    m_rail->setObjectName(QStringLiteral("hallRail"));
    m_rail->setFrameShape(QFrame::NoFrame);
    m_rail->setWidgetResizable(true);
    m_rail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *railContent = new QWidget;
    m_railLayout = new QVBoxLayout(railContent);
    m_railLayout->setContentsMargins(10, 10, 10, 10);
    m_railLayout->setSpacing(8);
    // The stretch stays last and pushes the chips to the top; rebuild() inserts them by index
    // ahead of it.
    m_railLayout->addStretch();
    m_rail->setWidget(railContent);
    m_rail->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns this property on for the widget it receives. Off, the
    // screen's own background shows behind the chips.
    railContent->setAutoFillBackground(false);
    row->addWidget(m_rail);
    row->addWidget(kitVerticalDivider(QColor(0x38, 0x38, 0x3A)));

    auto *right = new QWidget;
    m_right = new QVBoxLayout(right);
    m_right->setContentsMargins(12, 12, 12, 12);
    m_right->setSpacing(12);
    m_plan = new FloorPlanView;
    m_plan->setOnTap([this](const MenuTable &table) { pick(table); });
    m_right->addWidget(m_plan, 1);
    m_buttons = new TableButtonGrid;
    m_buttons->setOnTap([this](const MenuTable &table) { pick(table); });
    m_buttonsArea = new QScrollArea;
    m_buttonsArea->setObjectName(QStringLiteral("tableButtonsArea"));
    m_buttonsArea->setFrameShape(QFrame::NoFrame);
    m_buttonsArea->setWidgetResizable(true);
    m_buttonsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_buttonsArea->setWidget(m_buttons);
    m_buttonsArea->viewport()->setAutoFillBackground(false);
    m_right->addWidget(m_buttonsArea);
    row->addWidget(right, 1);
    root->addWidget(body, 1);

    m_noTable = new BarButton(
        floor_icons::noFood(),
        generalL(this).noTable,
        {.onPressed = [this] { pick(std::nullopt); }, .selected = !m_state->current()});
    m_noTable->setObjectName(QStringLiteral("noTableButton"));
    FooterBarOptions footer; // the bar's own "Back", in the language of its scope
    footer.trailing = {m_noTable};
    m_footer = officeFooterBar(
        [this] {
            // Back closes the route without a result, unlike the no-table button, which returns a
            // TablePick holding no table. m_closed is shared with pick(), so whichever comes first
            // wins.
            if (m_closed)
                return;
            if (Navigator *nav = Navigator::of(this)) {
                m_closed = true;
                nav->closeRoute(this);
            }
        },
        footer);
    root->addWidget(m_footer);

    // Connected before start(), which emits during the call, and placed last because rebuild()
    // touches the rail, plan and grid made above.
    connect(m_state, &TablePickerState::changed, this, &TablePickerScreen::rebuild);
    m_state->start();
}

void TablePickerScreen::pick(std::optional<MenuTable> table)
{
    if (m_closed)
        return;
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    // Set only once a navigator is found, so a tap without one does not block later taps. From
    // here on further taps are ignored.
    m_closed = true;
    nav->closeRoute(this, std::any(TablePick{std::move(table)}));
}

int TablePickerScreen::railWidth() const
{
    const QWidget *w = window();
    return hallRailWidth(w ? w->width() : width());
}

QString TablePickerScreen::hallChipLabel(int index) const
{
    return m_chips.at(index)->property("hallLabel").toString();
}

ColorFade *TablePickerScreen::hallChipFade(int index) const
{
    // The index must be within m_chips, as for the other chip accessors.
    return m_chips.at(index)->findChild<ColorFade *>(QStringLiteral("hallChipFade"),
                                                     Qt::FindDirectChildrenOnly);
}

bool TablePickerScreen::hallChipSelected(int index) const
{
    return m_chips.at(index)->property("hallSelected").toBool();
}

void TablePickerScreen::rebuild()
{
    const TablePickerContent c = m_state->content();
    const FloorL &t = floorL(this);

    // The rail. The same halls keep their chips, so that a change of the chosen one moves the
    // chips' colours instead of replacing them.
    QStringList labels;
    // The hall with the empty key gets a general name from the current language.
    for (const QString &hall : c.halls)
        labels << (hall.isEmpty() ? t.hall : hall);
    // Labels are compared besides the keys because a language change can alter the general name
    // while the keys stay equal; the chips are then made anew.
    bool sameHalls = m_chipHalls == c.halls && m_chips.size() == labels.size();
    for (int i = 0; sameHalls && i < m_chips.size(); ++i)
        sameHalls = hallChipLabel(i) == labels[i];
    if (sameHalls) {
        for (int i = 0; i < m_chips.size(); ++i) {
            const bool selected = c.halls[i] == c.hall;
            m_chips[i]->setProperty("hallSelected", selected);
            if (ColorFade *fade = hallChipFade(i))
                fade->setTarget(chipColor(selected));
        }
    } else {
        for (QWidget *chip : std::as_const(m_chips)) {
            // A chip's own tap can lead here through chooseHall(), so chips are not deleted on the
            // spot. Hidden, they take no room in the layout until they go.
            chip->hide();
            chip->deleteLater();
        }
        m_chips.clear();
        for (int i = 0; i < c.halls.size(); ++i) {
            // A copy for the tap handler, which outlives the local content.
            const QString hall = c.halls[i];
            QWidget *chip
                = hallChip(labels[i], hall == c.hall, [this, hall] { m_state->chooseHall(hall); });
            m_railLayout->insertWidget(int(m_chips.size()), chip);
            m_chips.append(chip);
        }
        m_chipHalls = c.halls;
    }
    m_rail->setFixedWidth(railWidth());

    // The plan, kept as one view so that its zoom and pan survive.
    m_plan->setVisible(c.hasPlan);
    if (c.hasPlan) {
        m_plan->setItems(c.hallTables, c.hallObjects);
        m_plan->setLive(m_state->rows(), m_state->reservations());
        m_plan->setUserId(m_state->userId());
        m_plan->setCurrency(m_state->currency());
        m_plan->setDimOthers(false);
    }
    // The hall really shown, after any fallback, which can differ from the one the state was asked
    // for.
    m_shownHall = c.hall;

    // The buttons.
    QList<TableButtonGrid::Button> buttons;
    for (const MenuTable &table : c.listed)
        buttons.append({table, m_state->busy(table), m_state->isCurrent(table)});
    m_buttons->setButtons(std::move(buttons));
    m_buttonsArea->setVisible(!c.listed.isEmpty());
    // Next to a plan the buttons get no share of the spare height, which goes to the plan; alone,
    // they fill the column.
    m_right->setStretchFactor(m_buttonsArea, c.hasPlan ? 0 : 1);
    if (c.hasPlan) {
        // The cap is the height of all rows at the present width, so the area takes no more than
        // its buttons need. The minimum of 1 covers a viewport that has no width yet.
        const int natural
            = m_buttons->heightForWidth(std::max(m_buttonsArea->viewport()->width(), 1));
        m_buttonsArea->setMaximumHeight(std::max(0, natural));
    } else {
        // Lifts the cap a hall with a plan may have left behind.
        m_buttonsArea->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

// Sets the texts made once in the constructor; the rebuild at the end renews the general hall
// name.
void TablePickerScreen::retranslate()
{
    m_appBar->title()->setText(generalL(this).table);
    m_noTable->setLabel(generalL(this).noTable);
    if (BarButton *back = m_footer->backButton())
        back->setLabel(generalL(this).back);
    rebuild();
}

bool TablePickerScreen::event(QEvent *event)
{
    // Made before the navigator takes it: its texts come from the language scope it lands in.
    if (event->type() == QEvent::ParentChange)
        retranslate();
    return QWidget::event(event);
}

void TablePickerScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void TablePickerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_rail->setFixedWidth(railWidth());
    // A new width can change the number of columns and with it the rows, so the cap from rebuild()
    // is worked out again. It applies only beside a plan; without one the area stays uncapped.
    if (m_plan->isVisible() && m_buttonsArea->isVisible()) {
        const int natural
            = m_buttons->heightForWidth(std::max(m_buttonsArea->viewport()->width(), 1));
        m_buttonsArea->setMaximumHeight(std::max(0, natural));
    }
}

} // namespace tovu
