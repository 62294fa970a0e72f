#pragma once

// A box that holds one widget at a time, as the kitchen screens swap their bars and bodies: a new
// one takes the old one's place, which is hidden at once and deleted later (it may be running the
// signal that asked for the change).

#include <QPointer>
#include <QWidget>

namespace tovu {

class ContentSlot final : public QWidget
{
    Q_OBJECT
public:
    explicit ContentSlot(QWidget *parent = nullptr);

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

private:
    QPointer<QWidget> m_content;
};

} // namespace tovu
