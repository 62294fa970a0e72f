#pragma once

// The till's table picker: the location's halls on a left rail, the chosen hall's live plan and
// buttons for its tables that are not on the plan, and "No table". Picking closes the screen with
// a TablePick as its route's result; going back closes it with none. It only reads the offline
// store (and asks it to refresh the table summary once).

#include "api_menu.h"
#include "api_records.h"
#include "till_state.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <boost/json.hpp>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace tovu {

class BarButton;
class FloorPlanView;
class KitText;
class OfficeAppBar;
class OfficeFooterBar;

// A surface colour that moves to each new value over 200 ms, from wherever it stands.
class ColorFade final : public QObject
{
    Q_OBJECT
public:
    static constexpr int DurationMs = 200;

    // `apply` receives each colour on the way (the start colour too, at once).
    ColorFade(QColor start, std::function<void(const QColor &)> apply, QObject *parent = nullptr);

    // Starts moving toward `target`; the same target again changes nothing.
    void setTarget(const QColor &target);
    QColor target() const { return m_target; }
    QColor current() const { return m_current; }
    // The running move, for tests that step through it.
    QVariantAnimation &animation() { return m_animation; }

private:
    QColor m_target;
    QColor m_current;
    std::function<void(const QColor &)> m_apply;
    QVariantAnimation m_animation;
};

// What the picker shows for the store's data as it is now.
struct TablePickerContent
{
    QStringList halls;
    QString hall; // the hall shown
    QList<MenuTable> hallTables;
    QList<FloorObject> hallObjects;
    bool hasPlan = false;
    QList<MenuTable> listed; // the hall's tables shown as buttons
};

class TablePickerState final : public QObject
{
    Q_OBJECT
public:
    TablePickerState(QString userId, std::optional<MenuTable> current, QObject *parent = nullptr);

    // Listens to the store, reads the floor and asks for a fresh table summary (not waited for).
    void start();

    const QString &userId() const { return m_userId; }
    const std::optional<MenuTable> &current() const { return m_current; }
    const std::optional<QString> &chosenHall() const { return m_hall; }
    void chooseHall(const QString &hall);

    const QHash<QString, boost::json::object> &rows() const { return m_rows; }
    const QHash<QString, TableReservation> &reservations() const { return m_reservations; }
    bool busy(const MenuTable &table) const { return m_rows.contains(table.id); }
    bool isCurrent(const MenuTable &table) const { return m_current && m_current->id == table.id; }
    // The menu's tables and objects are read afresh on every call.
    TablePickerContent content() const;
    QString currency() const;

signals:
    void changed();

private:
    void readFloor();

    QString m_userId;
    std::optional<MenuTable> m_current;
    std::optional<QString> m_hall;
    QHash<QString, boost::json::object> m_rows;
    QHash<QString, TableReservation> m_reservations;
};

// The hall's unplaced tables as painted buttons in rows that wrap.
class TableButtonGrid final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ButtonWidth = 150;
    static constexpr int ButtonHeight = 72;
    static constexpr int Spacing = 8;

    struct Button
    {
        MenuTable table;
        bool busy = false;
        bool current = false;
    };

    explicit TableButtonGrid(QWidget *parent = nullptr);
    void setButtons(QList<Button> buttons);
    const QList<Button> &buttons() const { return m_buttons; }
    void setOnTap(std::function<void(const MenuTable &)> onTap) { m_onTap = std::move(onTap); }
    QRect buttonRect(int index) const;
    static QColor colorOf(const Button &button);
    // The button's surface as it shows now (on its way to a new colour for 200 ms), and its move.
    QColor shownColorOf(int index) const;
    ColorFade *fadeOf(int index) const;
    std::optional<int> pressedIndex() const { return m_pressed; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int columnsFor(int width) const;
    std::optional<int> indexAt(const QPoint &point) const;
    // The colour a button moves to: its state's, lightened while pressed.
    QColor targetOf(int index) const;
    void retarget();

    QList<Button> m_buttons;
    QHash<QString, ColorFade *> m_fades; // by table id, so a button keeps its colour's move
    std::function<void(const MenuTable &)> m_onTap;
    std::optional<int> m_pressed;
};

class TablePickerScreen final : public QWidget
{
    Q_OBJECT
public:
    TablePickerScreen(QString userId, std::optional<MenuTable> current, QWidget *parent = nullptr);

    TablePickerState &state() const { return *m_state; }
    FloorPlanView *planView() const { return m_plan; }
    TableButtonGrid *tableButtons() const { return m_buttons; }
    // The rail's chips, in the order of the halls.
    QList<QWidget *> hallChips() const { return m_chips; }
    QString hallChipLabel(int index) const;
    bool hallChipSelected(int index) const;
    // The chip's surface colour's move (selected and not); its current colour is the chip's fill.
    ColorFade *hallChipFade(int index) const;
    int railWidth() const;
    BarButton *noTableButton() const { return m_noTable; }
    OfficeFooterBar *footer() const { return m_footer; }
    OfficeAppBar *appBar() const { return m_appBar; }

    // Closes the picker with the table (none: no table).
    void pick(std::optional<MenuTable> table);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void retranslate();

    TablePickerState *m_state;
    OfficeAppBar *m_appBar = nullptr;
    OfficeFooterBar *m_footer = nullptr;
    BarButton *m_noTable = nullptr;
    QScrollArea *m_rail = nullptr;
    QVBoxLayout *m_railLayout = nullptr;
    QList<QWidget *> m_chips;
    QStringList m_chipHalls; // the hall keys the chips stand for
    FloorPlanView *m_plan = nullptr;
    QScrollArea *m_buttonsArea = nullptr;
    TableButtonGrid *m_buttons = nullptr;
    QVBoxLayout *m_right = nullptr;
    QString m_shownHall;
    bool m_closed = false;
};

} // namespace tovu
