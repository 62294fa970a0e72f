#pragma once

#include <QString>
#include <QWidget>

namespace tovu {

// Stands for a screen whose own work has not landed yet: names it, and goes back.
class PendingScreenPage final : public QWidget
{
    Q_OBJECT
public:
    PendingScreenPage(QString title, QString screenName, QWidget *parent = nullptr);
    const QString &screenName() const { return m_screen; }

private:
    QString m_screen;
};

} // namespace tovu
