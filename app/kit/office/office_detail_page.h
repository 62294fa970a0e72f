#pragma once

// The page of one office document (a purchase order, a sales invoice, a transfer, a stock count):
// the app bar with the document's title; under it the document, the loading view while it loads,
// or the error view with Retry; the footer with Back and the document's actions. The document is
// header rows over its lines, the lines a model painted by the list view like every office list.

#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "tovu_toast.h"

#include <QColor>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

class QBoxLayout;

namespace tovu {

class KitText;

class OfficeDetailPage : public QWidget
{
    Q_OBJECT
public:
    QWidget *body() const { return m_body; }
    // Every visible text of the document, in order.
    QStringList documentTexts() const;

protected:
    // `task` names the page's background tasks in the log of `category`.
    OfficeDetailPage(const QString &title,
                     const QLoggingCategory &category,
                     const char *task,
                     QWidget *parent = nullptr);

    // The footer: Back (back()) and then `trailing` at the right. Called once, after the body.
    void addFooter(const QList<QWidget *> &trailing);
    KitText *titleLabel() const { return m_title; }
    // Runs a task nobody awaits; what it throws is logged.
    void run(QCoro::Task<void> task);
    void scheduleRebuild();
    // The error view (its Retry calls retry()), the loading view or the document.
    void rebuild();
    // Closes the page's route with `result`, once.
    void closeWith(bool result);
    void toast(const QString &text, ToastKind kind);

    virtual std::optional<QString> loadError() const = 0;
    virtual bool hasDocument() const = 0;
    virtual QWidget *makeDocument() = 0;
    virtual void retry() = 0;
    // When first shown, after relabel() and rebuild().
    virtual void load() = 0;
    // The title and the actions' labels in the scope's language; again, with the document, at every
    // change of it.
    virtual void relabel() = 0;
    // Whether the document changed here: what leaving hands back.
    virtual bool changed() const { return false; }
    // The Back button; by default it leaves with changed().
    virtual void back() { closeWith(changed()); }
    // Every way of leaving (the system back and Escape too) asks this; by default it leaves with
    // changed() and keeps the route, which closing removes.
    virtual QCoro::Task<bool> mayLeave();
    // Around a rebuild: before the old body's widgets go, and once the new body is in.
    virtual void aboutToRebuild() {}
    virtual void rebuilt() {}

    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const QLoggingCategory &m_category;
    const char *m_task;
    KitText *m_title = nullptr;
    QWidget *m_body = nullptr;
    bool m_started = false;
    bool m_rebuildPending = false;
    bool m_closed = false;
};

// One of a page's actions: its button's icon, its colour (none: the bar's) and the field of its
// label in the page's text record.
template<typename Texts>
struct OfficeActionLook
{
    KitIcon icon;
    std::optional<QColor> color;
    QString Texts::*label;
};

// The footer buttons of `looks`, in their order, each named `prefix` and its index; a press
// calls `pressed` with the index.
template<typename Texts>
QList<BarButton *> officeActionButtons(const QList<OfficeActionLook<Texts>> &looks,
                                       const Texts &t,
                                       const QString &prefix,
                                       std::function<void(int index)> pressed)
{
    QList<BarButton *> buttons;
    for (int i = 0; i < looks.size(); ++i) {
        BarButton::Options o;
        o.light = true;
        o.color = looks.at(i).color;
        o.onPressed = [pressed, i] {
            pressed(i);
        };
        auto *button = new BarButton(looks.at(i).icon, t.*looks.at(i).label, o);
        button->setObjectName(prefix + QString::number(i));
        buttons << button;
    }
    return buttons;
}

// The buttons' labels in another language.
template<typename Texts>
void relabelOfficeActions(const QList<BarButton *> &buttons,
                          const QList<OfficeActionLook<Texts>> &looks,
                          const Texts &t)
{
    for (int i = 0; i < buttons.size() && i < looks.size(); ++i)
        buttons.at(i)->setLabel(t.*looks.at(i).label);
}

// The action buttons of a page in one box, so that the footer shows and hides them together.
QWidget *officeActionBox(const QList<BarButton *> &buttons, int spacing, const QString &name = {});
// The buttons of those actions shown, each working while not busy.
void showOfficeActions(const QList<BarButton *> &buttons, const QList<int> &offered, bool busy);
// The buttons visible in `page`, left to right.
QList<BarButton *> shownOfficeActions(const QList<BarButton *> &buttons, const QWidget *page);

// The heads of a table over these columns.
QList<TableColumn> officeTableHeads(const QList<OfficeListColumn> &columns);
// A document's header: its block over a divider and the table's heads.
QWidget *officeDocumentHeader(QWidget *block, const QList<TableColumn> &heads);
// Grey wrapping lines under a document's title.
void addOfficeDocumentLines(QBoxLayout *layout, const QStringList &lines);

// A document's lines, a model painted by its list view; the model lives as long as the view.
struct OfficeDocumentLines
{
    OfficeListModel *model = nullptr;
    OfficeListView *view = nullptr;
};
OfficeDocumentLines officeDocumentLines(const QList<OfficeListColumn> &columns,
                                        const QList<boost::json::object> &lines,
                                        OfficeListView::Options options = {});

} // namespace tovu
