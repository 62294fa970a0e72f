/*
 * Builds the plain widgets and modal options that forms are put together from, and starts a form's
 * coroutine without anyone waiting for its result.
 */
#include "form_parts.h"

#include "kit_widgets.h"
#include "theme.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

namespace tovu {

QWidget *formColumn(QWidget *parent, QVBoxLayout **layout, QMargins margins)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(margins);
    l->setSpacing(0);
    *layout = l;
    return w;
}

KitText *dimLine(const QString &text, double px)
{
    auto *t = new KitText(text, px, rgba(FormDimmed));
    t->setWrap(true);
    t->setMaxLines(0);
    return t;
}

ModalOptions formSheetOptions(QString title, double heightFactor)
{
    ModalOptions options;
    options.title = std::move(title);
    options.showClose = true;
    options.maxHeightFactor = heightFactor;
    return options;
}

void launchFormFlow(std::function<QCoro::Task<void>()> flow, const QLoggingCategory &category)
{
    // The callable is passed as a parameter, so it is moved into the coroutine frame and lives
    // across every suspension; a capture would die with this temporary lambda. The category
    // travels as a pointer and must outlive the flow.
    [](std::function<QCoro::Task<void>()> f, const QLoggingCategory *log) -> QCoro::Task<> {
        try {
            co_await f();
        } catch (const std::exception &e) {
            qCWarning((*log)) << "form flow failed:" << e.what();
        } catch (...) {
            qCWarning((*log)) << "form flow failed";
        }
    }(std::move(flow), &category);
}

} // namespace tovu
