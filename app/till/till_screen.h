#pragma once

// The till screen: the app bar (cashier, personal-shift and shift chips, offline badge, refresh,
// language, messages, screen settings, support, lock), and the body laid out by width: on a wide
// till the order panel beside the product board, on a narrow one the board alone with the check
// reached from the bottom bar. It owns the till state; the order panel and the bottom bar are
// built by factories so that their screens can plug in.

#include "till_state.h"
#include "tovu_toast.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

class QLabel;

namespace tovu {
struct L;
}

namespace tovu {

class TillProductBoard;
class KitSpinner;

// Builds one part of the till from its state; the part rebuilds itself on the state's `changed`.
using TillPartFactory = std::function<QWidget *(TillScreenState &state, QWidget *parent)>;

struct TillViewFactories
{
    TillPartFactory orderPanel;     // default: a plain placeholder
    TillPartFactory bottomBar;      // default: a plain placeholder
    TillPartFactory messagesButton; // the staff messages envelope; none: not shown
    // The screen settings dialog; none: the button does nothing.
    std::function<QCoro::Task<>(QWidget *context)> screenSettings;
};

class TillScreen final : public QWidget
{
    Q_OBJECT
public:
    TillScreen(TovuApi api,
               RosterUser user,
               TillScreenArgs args = {},
               TillHooks hooks = {},
               TillViewFactories views = {},
               QWidget *parent = nullptr);
    ~TillScreen() override;

    TillScreenState &state() { return *m_state; }
    // The till screen `inside` belongs to, or none.
    static TillScreen *of(const QWidget *inside);

    // Whether the body is laid out wide (panel beside the board).
    bool wide() const { return m_wide; }
    // The order panel in a centred modal, following every change (the narrow layout's check).
    QCoro::Task<> openCheck();

    TillProductBoard *board() const { return m_board; }
    QWidget *orderPanel() const { return m_panel; }
    QWidget *bottomBar() const { return m_bottomBar; }
    QWidget *appBar() const { return m_appBar; }
    QWidget *personalShiftChip() const { return m_personalChip; }
    QWidget *lockButton() const { return m_lockButton; }
    // The text shown without a menu, or none (spinner or a menu).
    QString noMenuText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    // The hardware keyboard: a barcode scanner types like one.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildAppBar();
    void refreshAppBar();
    void layoutBody();
    void arrange();
    void showToast(const TillToast &toast);
    static void spawn(QCoro::Task<> task);

    std::unique_ptr<TillScreenState> m_state;
    TillViewFactories m_views;
    QWidget *m_appBar = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_personalChip = nullptr;
    QWidget *m_lockButton = nullptr;
    QList<QWidget *> m_gapped; // the buttons that stand 12 apart on wide screens
    QList<QWidget *> m_gaps;
    QWidget *m_body = nullptr;
    QPointer<TillProductBoard> m_board;
    QPointer<QWidget> m_panel;
    QWidget *m_divider = nullptr;
    QPointer<QWidget> m_bottomBar;
    QPointer<QWidget> m_checkPanel;                       // the order panel in the open check modal
    QList<std::pair<QWidget *, QString L::*>> m_tooltips; // retranslated with the language
    std::optional<ToastHandle> m_toast;                   // dismissed when the screen goes
    KitSpinner *m_spinner = nullptr;
    QLabel *m_noMenu = nullptr;
    bool m_hadMenu = false;
    bool m_wide = false;
    bool m_laidOut = false;
    bool m_drawn = false;
};

} // namespace tovu
