#pragma once

// EAN-13 bars drawn on screen (the slip preview shows the barcodes of price labels this way).

#include <QList>
#include <QString>
#include <QWidget>

namespace tovu {

// The 95 modules of the code, dark = true, left to right; empty for a code that is not a valid
// EAN-13.
QList<bool> ean13Modules(const QString &code);

// The bars, `width` × `height`, and the digits below them. A code that is not a valid EAN-13
// draws nothing and takes no space.
class Ean13BarcodeView final : public QWidget
{
    Q_OBJECT
public:
    Ean13BarcodeView(const QString &code, int width, int height, QWidget *parent = nullptr);
    QString code() const { return m_code; }
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QFont digitsFont();

    QString m_code;
    QList<bool> m_modules;
    int m_barsWidth;
    int m_barsHeight;
};

} // namespace tovu
