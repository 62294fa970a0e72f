#pragma once

// The envelope of the staff messages: the number of unread messages as a badge; a tap opens the
// inbox. The office home and the till carry it in their headers.

#include "api.h"
#include "api_records.h"
#include "kit_bar_button.h"
#include "kit_icons.h"

#include <QString>

namespace tovu {

struct MessagesL;

namespace officeIcons {
KitIcon envelope();
} // namespace officeIcons

// What the envelope shows for `unread` messages.
struct EnvelopeLook
{
    bool shown = true;
    QString badge; // empty: no badge
    QString tooltip;
};
EnvelopeLook envelopeLook(const MessagesL &t, int unread, bool hideWhenNone);
// Narrow windows show the envelope only while something is unread.
inline bool envelopeHidesWhenNone(int windowWidth)
{
    return windowWidth < 600;
}

class MessagesEnvelopeButton final : public PressInk
{
    Q_OBJECT
public:
    MessagesEnvelopeButton(
        TovuApi api, RosterUser user, bool light, bool hideWhenNone, QWidget *parent = nullptr);
    void setHideWhenNone(bool hide);
    // Whose inbox a tap opens (the home keeps its envelope across a change of user).
    void setUser(RosterUser user) { m_user = std::move(user); }
    const EnvelopeLook &look() const { return m_look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void open();

    TovuApi m_api;
    RosterUser m_user;
    bool m_light;
    bool m_hideWhenNone;
    EnvelopeLook m_look;
};

} // namespace tovu
