#pragma once

// A web link with a copy button, and the save and print buttons of a QR picture: the blocks of the
// screens that hand out a location's browser links and table QR codes.

#include "kit_icons.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QPushButton;

namespace tovu {

class KitIconButton;
class KitText;
class SelectableText;

namespace icons {
// A small QR code: the three finder squares.
KitIcon qrCode();
// Two overlapping sheets.
KitIcon copy();
// An arrow down onto a tray.
KitIcon download();
} // namespace icons

// The icon, then one under the other the title and subtitle (each when given) and the link as
// selectable text, and a copy button at the end. The texts are the owner's.
class LinkRow final : public QWidget
{
    Q_OBJECT
public:
    LinkRow(KitIcon icon,
            std::optional<QString> title,
            std::optional<QString> subtitle,
            QString link,
            QWidget *parent = nullptr);

    QString link() const { return m_link; }
    KitIconButton *copyButton() const { return m_copy; }
    // New texts for the title and subtitle given at first (a language change).
    void setTexts(const QString &title, const QString &subtitle);
    // Puts exactly the link on the clipboard, then "Link copied" while the row is shown.
    void copy();

private:
    QString m_link;
    KitText *m_title = nullptr;
    KitText *m_subtitle = nullptr;
    KitIconButton *m_copy = nullptr;
};

// "Save PNG" and "Print" for the QR of `data` drawn with the caption and subtitle under it. One
// action runs at a time; a failure shows the action's error toast.
class QrActions final : public QWidget
{
    Q_OBJECT
public:
    QrActions(QString data,
              QString caption,
              std::optional<QString> subtitle,
              QString fileName,
              QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    QString fileName() const { return m_fileName; }
    QString caption() const { return m_caption; }
    // The caption in another language; the next picture carries it.
    void setCaption(const QString &caption) { m_caption = caption; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *printButton() const { return m_printButton; }

    QCoro::Task<> savePng();
    QCoro::Task<> print();

signals:
    void busyChanged(bool busy);

private:
    QCoro::Task<> run(std::function<QCoro::Task<>()> action, QString failure);
    QCoro::Task<QByteArray> render() const;
    void setBusy(bool busy);
    void retext();

    QString m_data;
    QString m_caption;
    std::optional<QString> m_subtitle;
    QString m_fileName;
    bool m_busy = false;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_printButton = nullptr;
};

} // namespace tovu
