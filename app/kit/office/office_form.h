#pragma once

// The office form pages: a page frame with Back, Delete and Save, columns of cards of labelled
// fields, the search picker, the segmented selector, and the form state (values, validation,
// payload) that a screen keeps apart from its widgets, and the switch row and filter chip of the
// forms and list filters. The page's unsaved-changes guard is the
// kit's (unsaved_guard.h), in its page scope.

#include "kit_bar_button.h"
#include "kit_icons.h"
#include "unsaved_guard.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QColor>
#include <QFont>

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

class QListView;
class QPainter;

namespace tovu {

class KitText;
class OfficeAppBar;
class OfficeFooterBar;
class OfficeFormPage;

// Values of a form kept apart from its widgets: changes, the dirty check against the values last
// loaded or saved, validation messages and the payload sent to the server.
class OfficeFormState final : public QObject
{
    Q_OBJECT
public:
    // A rule gives the message to show for a value, or an empty text when the value is fine.
    using Rule = std::function<QString(const QVariant &)>;

    explicit OfficeFormState(QObject *parent = nullptr);

    // Replaces every value (a loaded record) and takes them as the saved state.
    void load(const QVariantMap &values);
    void setValue(const QString &key, const QVariant &value);
    QVariant value(const QString &key) const { return m_values.value(key); }
    QString text(const QString &key) const { return m_values.value(key).toString(); }
    const QVariantMap &values() const { return m_values; }

    void addRule(const QString &key, Rule rule);
    // Every field's first failing message, by key; empty when the form is valid.
    QMap<QString, QString> validate() const;
    QString messageFor(const QString &key) const;
    bool isValid() const { return validate().isEmpty(); }

    QVariant snapshot() const { return m_values; }
    bool isDirty() const { return !sameValueTree(m_base, m_values); }
    void markSaved() { m_base = m_values; }

    // The values as a JSON object; texts trimmed, in key order.
    boost::json::object payload() const;

    static Rule required(QString message);
    static Rule wholeNumberAtLeast(qint64 min, QString message);
    static Rule decimalAtLeast(double min, QString message);

signals:
    void changed();

private:
    QVariantMap m_values;
    QVariant m_base;
    QMap<QString, QList<Rule>> m_rules;
};

// The body of a form page that builds its widgets again from its state when what it shows
// changes: on a language change, once when first shown (it is made before it joins the page's
// scope) and when asked; what was typed lives in the state, not in the widgets.
class OfficeFormBody : public QWidget
{
public:
    explicit OfficeFormBody(QWidget *parent = nullptr);

protected:
    virtual void rebuild() = 0;
    // Builds again from the event loop (a rebuild may delete the widget whose signal asked).
    void scheduleRebuild();
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Puts freshly built content at the end of the body's layout, in place of the last one.
    void replaceContent(QWidget *content);
    // The page's buttons in the body's language (an empty label leaves its button as it is).
    static void relabelPage(OfficeFormPage *page,
                            const QString &save,
                            const QString &remove,
                            const QString &back);

private:
    QWidget *m_content = nullptr;
    bool m_pending = false;
    bool m_shown = false;
};

class OfficeFormCard final : public QWidget
{
    Q_OBJECT
public:
    OfficeFormCard(const QString &title,
                   const QList<QWidget *> &children,
                   QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

class OfficeField final : public QWidget
{
    Q_OBJECT
public:
    OfficeField(const QString &label, QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    // The label over the field (another language's, say).
    void setLabel(const QString &label);
    // A validation message under the field (red), hidden when empty.
    void setError(const QString &message);
    QString error() const;

private:
    QWidget *m_child;
    KitText *m_label;
    KitText *m_error;
};

class OfficeFormColumns final : public QWidget
{
    Q_OBJECT
public:
    OfficeFormColumns(const QList<QWidget *> &left,
                      const QList<QWidget *> &right,
                      const QString &leftTitle = {},
                      const QString &rightTitle = {},
                      QWidget *parent = nullptr);
    bool isTwoColumns() const { return m_two; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool two);
    OfficeFormCard *m_left;
    OfficeFormCard *m_right = nullptr;
    bool m_two = false;
    bool m_arranged = false;
};

struct OfficeFormPageOptions
{
    QString title;
    QWidget *body = nullptr;
    FormSnapshot snapshot;
    QString saveLabel;
    FormSave onSave; // none: the form cannot be saved now
    // Asked again by refreshSave: while false, Save is disabled and the unsaved-changes question
    // offers no save. None: onSave alone decides.
    std::function<bool()> canSave;
    QString deleteLabel;
    std::function<void()> onDelete; // none: no delete button (a new record)
    QString backLabel;
    // Footer items after the back (and delete) button: a problem text, say.
    QList<QWidget *> leading;
    int maxWidth = 1000;
};

class OfficeFormPage final : public QWidget
{
    Q_OBJECT
public:
    explicit OfficeFormPage(OfficeFormPageOptions options, QWidget *parent = nullptr);
    UnsavedGuard *guard() const { return m_guard; }
    BarButton *saveButton() const { return m_save; }
    BarButton *deleteButton() const { return m_delete; }
    // The Back button: leaves through the guard.
    void back();
    // Enables or disables Save as canSave now says.
    void refreshSave();
    // The title and the Save and Back labels in another language.
    void setTexts(const QString &title, const QString &saveLabel, const QString &backLabel);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OfficeFormPageOptions m_options;
    UnsavedGuard *m_guard = nullptr;
    std::function<void()> m_pressSave;
    BarButton *m_save = nullptr;
    BarButton *m_delete = nullptr;
    OfficeAppBar *m_bar = nullptr;
    OfficeFooterBar *m_footer = nullptr;
};

// A JSON record as a form snapshot (maps, lists and leaves for sameValueTree); every number is
// compared as a double, so 2 and 2.0 are the same value.
QVariant officeSnapshotOf(const boost::json::value &record);

// Options of a picker or selector: a value and its label.
using OfficeOptions = QList<std::pair<QVariant, QString>>;

// The options of a search picker's list that match its search text (officeSearchMatch of the
// label), in their order.
class OfficePickerModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { SelectedRole = Qt::UserRole + 1 };

    OfficePickerModel(OfficeOptions options,
                      std::optional<QVariant> selected,
                      QObject *parent = nullptr);
    void setQuery(const QString &query);
    QVariant valueAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    OfficeOptions m_options;
    std::optional<QVariant> m_selected;
    QList<int> m_shown;
};

// The painted list of a search picker's dialog over its model; a tap reports clicked().
QListView *officePickerList(OfficePickerModel *model);

// The search picker's dialog on its own, titled with the hint: the value of the option chosen
// (also the current one again), none when dismissed.
QCoro::Task<std::optional<QVariant>> pickOfficeOption(QWidget *context,
                                                      OfficeOptions options,
                                                      std::optional<QVariant> selected,
                                                      QString hint);

// A search picker's closed box in `box`: the shown text (dimmed while nothing is chosen) and the
// drop-down arrow. Editors that paint many pickers as one widget draw them with it.
void paintOfficePickerBox(QPainter &p,
                          const QRectF &box,
                          const QString &text,
                          bool empty,
                          QFont font,
                          Qt::LayoutDirection direction);

class OfficeSearchPicker final : public QWidget
{
    Q_OBJECT
public:
    OfficeSearchPicker(std::optional<QVariant> selected,
                       OfficeOptions options,
                       std::function<void(const QVariant &)> onChanged,
                       QString hint,
                       QWidget *parent = nullptr);
    // The label shown, or the hint when no option is selected.
    QString shownText() const;
    bool isEmpty() const;
    // Opens the picker; the chosen option (also the same one again) goes to onChanged.
    QCoro::Task<void> open();
    // The labels that match a query, in the options' order.
    QStringList matching(const QString &query) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QSize sizeHint() const override;

private:
    std::optional<QVariant> m_selected;
    OfficeOptions m_options;
    std::function<void(const QVariant &)> m_onChanged;
    QString m_hint;
};

class OfficeSegments final : public QWidget
{
    Q_OBJECT
public:
    OfficeSegments(std::function<void(const QVariant &)> onChanged,
                   OfficeOptions options,
                   QVariant selected,
                   QWidget *parent = nullptr);
    bool isStacked() const { return m_stacked; }
    QList<PressInk *> segments() const { return m_segments; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void arrange(bool stacked);
    QList<PressInk *> m_segments;
    double m_widest = 0;
    bool m_stacked = false;
    bool m_arranged = false;
};
QWidget *officeSegments(std::function<void(const QVariant &)> onChanged,
                        OfficeOptions options,
                        QVariant selected);

// The on/off switch of the forms and list rows, painted into `track` (officeSwitchSize at most
// places): the track in `onColor` while on, else grey, and the thumb at the end while on.
QSize officeSwitchSize();
void paintOfficeSwitch(
    QPainter &p, const QRectF &track, bool on, const QColor &onColor, bool rightToLeft);

// A row with a title, an optional grey second line and a switch at its end. A tap anywhere on the
// row, or Space while it has the focus, flips the switch; a disabled row keeps its value. The
// texts are the owner's.
class OfficeSwitchRow final : public QAbstractButton
{
    Q_OBJECT
public:
    OfficeSwitchRow(QString title, bool on, QString subline = {}, QWidget *parent = nullptr);

    void setOn(bool on) { setChecked(on); }
    bool isOn() const { return isChecked(); }
    void setTitle(const QString &title);
    QString title() const { return text(); }
    // The second line, with its own colour (grey unless given) and an optional icon before it.
    void setSubline(const QString &subline, QColor color = {}, KitIcon icon = {});
    QString subline() const { return m_subline; }
    // The track's colour while on (green unless given).
    void setOnColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Only for the user's own flips, with the new value.
    void switched(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_subline;
    QColor m_sublineColor;
    KitIcon m_sublineIcon;
    QColor m_onColor;
};

// The filter chip's look, for views that paint many chips themselves: its label font, its width
// for a label of that width (the check's room kept either way), and the chip painted in `box`
// with the painter's font.
QFont officeFilterChipFont(const QWidget *w);
double officeFilterChipWidth(double textWidth);
void paintOfficeFilterChip(QPainter &p,
                           const QRectF &box,
                           const QString &label,
                           double textWidth,
                           bool selected,
                           bool down,
                           bool rtl);

// A filter chip: a rounded label that a tap selects or unselects, marked with a check and the
// accent fill while selected.
class OfficeFilterChip final : public QAbstractButton
{
    Q_OBJECT
public:
    OfficeFilterChip(QString label, bool selected, QWidget *parent = nullptr);

    void setSelected(bool selected) { setChecked(selected); }
    bool isSelected() const { return isChecked(); }
    void setLabel(const QString &label);
    QString label() const { return text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // Only for the user's own taps, with the new state.
    void selectionChanged(bool selected);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
};

// Puts `content` alone in the layout of `slot`; what stood there is hidden and goes once control
// is back in the event loop (a rebuild may come from one of its own buttons).
void replaceSlotContent(QWidget *slot, QWidget *content);

// The texts shown under `root`: labels, kit texts, buttons, chips, switch rows, pickers and bar
// buttons that are visible, in that order.
QStringList shownOfficeTexts(const QWidget *root);

} // namespace tovu
