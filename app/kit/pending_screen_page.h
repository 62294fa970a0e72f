#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace tovu {

class OfficeAppBar;

// Stands for a screen whose own work has not landed yet: names it, and goes back.
class PendingScreenPage final : public QWidget
{
    Q_OBJECT
public:
    // The title in the language of the page's scope, read again when that language changes.
    using Title = std::function<QString(const QWidget *context)>;

    PendingScreenPage(Title title, QString screenName, QWidget *parent = nullptr);
    // A title that is the same in every language (a name).
    PendingScreenPage(QString title, QString screenName, QWidget *parent = nullptr);
    const QString &screenName() const { return m_screen; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    Title m_title;
    QString m_screen;
    OfficeAppBar *m_bar = nullptr;
    QLabel *m_text = nullptr;
};

} // namespace tovu
