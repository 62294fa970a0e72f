#pragma once

// Centred modal cards over a barrier inside the window, the yes/no question, and the office dialog
// pieces. Every modal returns a task that completes when it closes; nothing spins an event loop.

#include "navigator.h"
#include "theme.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <any>
#include <functional>
#include <optional>

namespace tovu {

struct ModalOptions
{
    std::optional<QString> title;
    // The title read in the modal's language, again whenever that language changes (wins over
    // `title`).
    std::function<QString(const QWidget *context)> titleFor;
    QColor backgroundColor = rgba(palette::TillSurface);
    QColor foregroundColor = rgba(palette::White);
    double maxHeightFactor = 0.85;
    std::optional<bool> showClose; // default: shown exactly when there is a title
};

// Builds the content; receives the dialog's own widget (the card) as its context. The card is
// already inside the window: content made as its child reads the window's language and look.
using ModalBuilder = std::function<QWidget *(QWidget *dialog)>;

// Opens a centred modal on the navigator of `context`. Completes with the value the content
// closed it with (closeModal), or empty: barrier, Escape, × or no navigator in reach.
QCoro::Task<std::any> showCenteredModalAny(QWidget *context,
                                           ModalBuilder builder,
                                           double maxWidth,
                                           ModalOptions options = {});
template<typename T>
QCoro::Task<std::optional<T>> showCenteredModal(QWidget *context,
                                                ModalBuilder builder,
                                                double maxWidth,
                                                ModalOptions options = {})
{
    std::any result
        = co_await showCenteredModalAny(context, std::move(builder), maxWidth, std::move(options));
    co_return Navigator::resultAs<T>(std::move(result));
}

// The kit's look on modal content made of plain widgets (labels, push buttons, chips): texts in
// `foreground` on the card, buttons in the shared press style with a margin from the card's edge.
void applySheetLook(QWidget *content, const QColor &foreground = rgba(palette::White));

// Closes the modal that holds `inside` with a value. False when it is in no modal.
bool closeModal(const QWidget *inside, std::any value = {});
template<typename T>
bool closeModalWith(const QWidget *inside, T value)
{
    return closeModal(inside, std::any(std::move(value)));
}
// The back action of the modal that holds `inside` (asks its may-pop hook first).
void requestModalBack(const QWidget *inside);
// The modal layer that holds a widget, or none. Being in one means being in a popup route.
QWidget *modalLayerOf(const QWidget *widget);
inline bool isInPopupRoute(const QWidget *widget)
{
    return modalLayerOf(widget) != nullptr;
}

struct ConfirmOptions
{
    QString cancelLabel; // empty: "Отмена" / "Cancel"
    bool danger = false;
    bool light = false;
};
// A yes/no question: true only when the confirm button was pressed.
QCoro::Task<bool> confirmAction(QWidget *context,
                                QString confirmLabel,
                                QString message,
                                QString title,
                                ConfirmOptions options = {});

// A centred modal in the office look (width 440 unless given).
QCoro::Task<std::any> showOfficeDialogAny(QWidget *context,
                                          ModalBuilder builder,
                                          QString title,
                                          double maxWidth = 440,
                                          double maxHeightFactor = 0.85);

// The same with the title read in the dialog's language, again whenever that language changes.
using ModalTitle = std::function<QString(const QWidget *context)>;
QCoro::Task<std::any> showOfficeDialogAny(QWidget *context,
                                          ModalBuilder builder,
                                          ModalTitle title,
                                          double maxWidth = 440,
                                          double maxHeightFactor = 0.85);
// Either dialog with the value it was closed with; `title` is a text or a ModalTitle.
template<typename T, typename Title>
QCoro::Task<std::optional<T>> showOfficeDialog(QWidget *context,
                                               ModalBuilder builder,
                                               Title title,
                                               double maxWidth = 440,
                                               double maxHeightFactor = 0.85)
{
    std::any result = co_await showOfficeDialogAny(
        context, std::move(builder), std::move(title), maxWidth, maxHeightFactor);
    co_return Navigator::resultAs<T>(std::move(result));
}

struct OfficeDialogButtonsOptions
{
    QString deleteLabel;            // empty: no delete button
    std::function<void()> onCancel; // none: close the dialog with no result
    std::function<void()> onDelete; // none: the delete button is disabled
};
// The button area of an office dialog: cancel and main (and delete) in equal widths. A missing
// main action disables the main button.
QWidget *officeDialogButtons(QWidget *context,
                             QString cancelLabel,
                             std::function<void()> mainAction,
                             QString mainLabel,
                             OfficeDialogButtonsOptions options = {});

// The layout of an office dialog: the content scrolls, the footer stays under it.
class OfficeDialogBody final : public QWidget
{
    Q_OBJECT
public:
    explicit OfficeDialogBody(QWidget *content,
                              QWidget *footer = nullptr,
                              QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    QWidget *footer() const { return m_footer; }

private:
    QWidget *m_content;
    QWidget *m_footer;
};

} // namespace tovu
