#pragma once

// The pieces the stock screens share: the icons of the stock operations, the tile of an action
// (a bordered box with a tinted icon, a label, a hint and a chevron) and the document-type tile.

#include "kit_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace tovu {

namespace stockIcons {
KitIcon plus();
KitIcon minus();
KitIcon sliders();
KitIcon factory();
KitIcon history();
KitIcon clock();
KitIcon calendarBusy();
KitIcon documentAdd();
} // namespace stockIcons

// A tap runs clicked(). The texts are the owner's.
class StockActionTile final : public QAbstractButton
{
    Q_OBJECT
public:
    StockActionTile(KitIcon icon, QColor accent, QWidget *parent = nullptr);
    void setTexts(const QString &label, const QString &hint);
    QString label() const { return m_label; }
    QString hint() const { return m_hint; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KitIcon m_icon;
    QColor m_accent;
    QString m_label;
    QString m_hint;
};

// A document type: a 52 px box with a tinted icon and a one-line label; the chosen one has a blue
// border, its label bold and blue with a check after it. Disabled tiles take no taps.
class StockTypeTile final : public QAbstractButton
{
    Q_OBJECT
public:
    StockTypeTile(KitIcon icon, QColor accent, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KitIcon m_icon;
    QColor m_accent;
    QString m_label;
    bool m_chosen = false;
};

} // namespace tovu
