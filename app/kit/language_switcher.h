#pragma once

// The flag button through which the interface language is changed at any time, with its menu of
// the ten languages. The flags are painted by the program.

#include "kit_bar_button.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace tovu {

struct LanguageEntry
{
    QString code;
    QString name; // shown as it stands in every interface language
};
// The ten languages in menu order.
const QList<LanguageEntry> &interfaceLanguages();

// Paints the flag of a language code into `rect` (unknown codes get the British flag).
void paintFlag(QPainter &p, const QRectF &rect, const QString &code);

// A flag at 24 × 16 px with rounded corners and a faint border.
class FlagChip final : public QWidget
{
    Q_OBJECT
public:
    explicit FlagChip(QString code, QWidget *parent = nullptr);
    QString code() const { return m_code; }
    QSize sizeHint() const override { return QSize(24, 16); }
    static void paintChip(QPainter &p, const QRectF &rect, const QString &code);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_code;
};

class LanguageMenu;

class LanguageSwitcher final : public PressInk
{
    Q_OBJECT
public:
    explicit LanguageSwitcher(QWidget *parent = nullptr);
    QString currentCode() const;
    QSize sizeHint() const override { return QSize(48, 48); }
    // The open menu, or none.
    LanguageMenu *menu() const { return m_menu; }
    void openMenu();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<LanguageMenu> m_menu;
};

// The popup list of languages; the current one is marked.
class LanguageMenu final : public QWidget
{
    Q_OBJECT
public:
    explicit LanguageMenu(LanguageSwitcher *switcher);
    QStringList codes() const;
    QString markedCode() const { return m_current; }
    // Chooses an entry as a tap would: closes the menu, then changes the language unless current.
    void choose(const QString &code);
    QWidget *entry(const QString &code) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<LanguageSwitcher> m_switcher;
    QString m_current;
};

} // namespace tovu
