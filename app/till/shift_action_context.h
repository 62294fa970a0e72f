#pragma once

// What a cash-register action needs of the screen that runs it: its dialogs, toasts, slips,
// printer and busy overlay, each a replaceable member. Apart from the actions and free of widget
// headers, so the till's hooks of the state take a context without the screens.

#include "till_state.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <boost/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tovu {

// A yes/no question of an action.
struct ShiftQuestion
{
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
    bool danger = false;
};

// The number pad's largest amount: nine digits of whole currency units.
inline constexpr qint64 MaxTypedAmount = 999999999;

// `forScreen` fills every member from the screen (its modals, toasts and busy overlay) and the
// till's dialogs; tests and other callers replace single members.
struct ShiftActionContext
{
    QPointer<QWidget> screen; // may be null
    // Whether the calling screen is still shown; after every wait an action goes on only then.
    std::function<bool()> shown;
    std::function<void(const QString &text, bool error)> toast;
    // A whole amount from `min` up to 999 999 999, the pad starting at `initial` (empty when
    // none); none when cancelled.
    std::function<QCoro::Task<std::optional<qint64>>(
        QString title, std::optional<qint64> initial, qint64 min)>
        number;
    // The trimmed text; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString title, QString hint)> text;
    // The key of the chosen option; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString title, QList<TillOption> options)>
        option;
    std::function<QCoro::Task<bool>(ShiftQuestion question)> confirm;
    // Shows a report slip until closed; its print button prints it.
    std::function<QCoro::Task<>(QString title, QStringList lines)> report;
    // Prints slip lines on the device's receipt printer; throws PrinterException.
    std::function<QCoro::Task<>(QStringList lines)> print;
    // Whether a receipt printer is set up, and its width in characters.
    std::function<QCoro::Task<ReceiptPrinterInfo>()> printer;
    // Sends the drawer kick; throws PrinterException.
    std::function<QCoro::Task<>()> openDrawer;
    // Runs the server call under the busy overlay.
    std::function<QCoro::Task<boost::json::object>(
        std::function<QCoro::Task<boost::json::object>()>)>
        busy;

    // Dialogs without `dialogs` are the kit's own where one exists (number pad, confirmation);
    // the text editor and the option picker need `dialogs`.
    static ShiftActionContext forScreen(QWidget *screen, std::shared_ptr<TillDialogs> dialogs = {});

    // True while the calling screen is shown (and when nobody says).
    bool isShown() const { return !shown || shown(); }
    // A toast over the calling screen, only while it is shown.
    void toastIfShown(const QString &text, bool error = false) const
    {
        if (isShown() && toast)
            toast(text, error);
    }
};

} // namespace tovu
