#pragma once

// Pieces the menu-structure screens share: the help button's icon, the busy line under the title
// bar, the arrows and marks of their rows, and the "ru" label the office shows for the feed's
// names whatever the interface language.

#include "kit_icons.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace tovu {

class BarButton;
class KitText;

namespace menuStructureIcons {
// A question mark in a ring: the title bar's help button.
KitIcon help();
KitIcon up();
KitIcon down();
KitIcon edit();
KitIcon star();
} // namespace menuStructureIcons

// The thin line under the title bar while a request runs.
class MenuBusyLine final : public QWidget
{
public:
    explicit MenuBusyLine(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The frame of a menu-structure screen laid into `screen`: the title bar with the help button and
// the lock, the busy line (hidden), the body the screen fills, and the footer with back (closing
// the screen) and an Add button.
struct MenuScreenFrame
{
    KitText *title = nullptr;
    QWidget *help = nullptr;
    QWidget *progress = nullptr;
    QWidget *body = nullptr;
    BarButton *add = nullptr;
};
MenuScreenFrame menuScreenFrame(QWidget *screen,
                                std::function<void()> onHelp,
                                const QString &helpName,
                                const QString &addName);

// Runs `run` once on the next turn of the event loop however many times it is asked meanwhile;
// `pending` is the owner's flag.
void runOnceLater(QObject *owner, bool &pending, std::function<void()> run);

// The error toast of a failed change.
void showMenuErrorToast(QWidget *screen, const QString &message);

} // namespace tovu
