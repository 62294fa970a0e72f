#pragma once

// The frame of office pages (and several till-side screens): app bar, footer bar of captioned
// buttons, centred page width, list body with search and filter, rounded list panels, table
// headers, the lock action, the loading view, the read-only picker field and the clear button.

#include "kit_bar_button.h"
#include "kit_icons.h"

#include <QLineEdit>
#include <QList>
#include <QRegion>
#include <QVariantList>
#include <QWidget>

#include <functional>

class QAction;
class QScrollArea;
class QBoxLayout;

namespace tovu {

class KitText;
class KeyboardToggleButton;

// max(64, lines × s × 1.1 + 39) with s = 12 px scaled by the text scale of `context`.
double barHeight(const QWidget *context, int lines = 2);

class OfficeAppBar final : public QWidget
{
    Q_OBJECT
public:
    OfficeAppBar(const QString &title,
                 const QList<QWidget *> &actions,
                 bool light,
                 QWidget *parent = nullptr);
    KitText *title() const { return m_title; }
    QWidget *actions() const { return m_actions; }
    bool light() const { return m_light; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KitText *m_title;
    QWidget *m_actions;
    bool m_light;
};
OfficeAppBar *officeAppBar(const QString &title,
                           const QList<QWidget *> &actions = {},
                           bool light = false);

struct FooterBarOptions
{
    QString backLabel; // empty: "Назад" / "Back"
    QList<QWidget *> leading;
    QList<QWidget *> trailing;
    bool keepTrailingWhileTyping = false;
    bool light = false;
};

class OfficeFooterBar final : public QWidget
{
    Q_OBJECT
public:
    OfficeFooterBar(std::function<void()> onBack,
                    FooterBarOptions options,
                    QWidget *parent = nullptr);
    ~OfficeFooterBar() override;
    BarButton *backButton() const { return m_back; }
    // The back button's own label (kept across the bar's refreshes); empty: "Back".
    void setBackLabel(const QString &label);
    EdgeFadeScroll *leadingScroller() const { return m_leading; }
    EdgeFadeScroll *trailingScroller() const { return m_trailing; }
    KeyboardToggleButton *keyboardToggle() const { return m_toggle; }
    // The views shown now, from the start (back button, leading, toggle, trailing).
    bool backShown() const;
    bool leadingShown() const;
    bool trailingShown() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    FooterBarOptions m_options;
    BarButton *m_back = nullptr;
    EdgeFadeScroll *m_leading = nullptr;
    EdgeFadeScroll *m_trailing = nullptr;
    KeyboardToggleButton *m_toggle = nullptr;
    QMetaObject::Connection m_keyboard;
};
OfficeFooterBar *officeFooterBar(std::function<void()> onBack, FooterBarOptions options = {});

// The child centred horizontally, at most 1200 px wide when `wide`, else 960 px.
QWidget *officePageWidth(QWidget *child, bool wide = false);

struct ListBodyOptions
{
    std::function<void(const QString &)> onSearch; // none: no search field
    QString searchHint;
    QWidget *filter = nullptr;
    bool noMatches = false;
    bool wide = false;
};

class OfficeSearchField;

class OfficeListBody final : public QWidget
{
    Q_OBJECT
public:
    OfficeListBody(const QList<QWidget *> &rows,
                   ListBodyOptions options,
                   QWidget *parent = nullptr);
    OfficeSearchField *searchField() const { return m_search; }
    QWidget *filter() const { return m_options.filter; }
    // Search and filter share one row (windows of 600 px and wider).
    bool topInOneRow() const { return m_oneRow; }
    QScrollArea *list() const { return m_list; }
    KitText *emptyText() const { return m_empty; }

private:
    void arrangeTop();

    ListBodyOptions m_options;
    OfficeSearchField *m_search = nullptr;
    QWidget *m_top = nullptr;
    QBoxLayout *m_topLayout = nullptr;
    QScrollArea *m_list = nullptr;
    KitText *m_empty = nullptr;
    bool m_oneRow = false;
};
OfficeListBody *officeListBody(const QList<QWidget *> &rows, ListBodyOptions options = {});

class OfficeListPanel final : public QWidget
{
    Q_OBJECT
public:
    OfficeListPanel(const QList<QWidget *> &rows, QWidget *header, QWidget *parent = nullptr);
    int dividerCount() const { return m_dividers; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_dividers = 0;
};
OfficeListPanel *officeListPanel(const QList<QWidget *> &rows, QWidget *header = nullptr);
// The panel's rounded card of `size`, which its rows are clipped to.
QRegion officeListPanelMask(const QSize &size);

// The padlock that hands the device back to the PIN screen; an empty view without a stored
// location.
QWidget *officeLockAction(QWidget *context, bool light = false);

class OfficeSearchField final : public QLineEdit
{
    Q_OBJECT
public:
    OfficeSearchField(std::function<void(const QString &)> onChange,
                      const QString &hint = QString(),
                      bool autofocus = false,
                      QWidget *parent = nullptr);
    QAction *clearAction() const { return m_clear; }
    // The hint in another language; it stays through later changes of the scope.
    void setHint(const QString &hint)
    {
        m_hint = hint;
        setPlaceholderText(hint);
    }

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::function<void(const QString &)> m_onChange;
    QString m_hint;
    bool m_autofocus;
    bool m_focusedOnce = false;
    QAction *m_clear = nullptr;
};

// Trimmed, lower-cased query contained in at least one present value (absent values skipped).
bool officeSearchMatch(const QString &query, const QVariantList &values);
// The same rule in two halves, for a long list that folds its rows' values once and each query
// once: `officeSearchFold` of the query (empty matches every row) against the row's folded values.
QString officeSearchFold(const QString &query);
QStringList officeSearchFoldValues(const QVariantList &values);
bool officeSearchMatchFolded(const QString &foldedQuery, const QStringList &foldedValues);

// The clear button at the end of a field: shown while the field has text; runs `onClear`.
QAction *clearFieldSuffix(QLineEdit *field, std::function<void()> onClear);

QWidget *officeLoading();

// A frameless, vertically scrolling area that shows the page's own background through it.
QScrollArea *transparentScrollArea(QWidget *parent = nullptr);

struct TableColumn
{
    QString label;
    int flex = 1;
    Qt::Alignment alignment = Qt::AlignLeading;
};
QWidget *officeTableHeader(const QList<TableColumn> &columns);

// Looks like a field of the current look, cannot be typed into; a tap runs `onTap`.
class OfficePickerField final : public PressInk
{
    Q_OBJECT
public:
    OfficePickerField(QString value,
                      KitIcon icon,
                      std::function<void()> onTap,
                      QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const { return m_value; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_value;
    KitIcon m_icon;
};

} // namespace tovu
