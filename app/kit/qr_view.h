#pragma once

// QR codes drawn by the system itself: on screen, and as a PNG picture that can be printed on an
// A4 sheet or saved. Encoded in byte mode, error correction level M, the smallest version.

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>
#include <vector>

class QPainter;

namespace tovu {

// The square module grid of a QR code; empty when the data cannot be encoded (none, or too
// long for the largest version).
struct QrMatrix
{
    int size = 0;           // modules per side
    std::vector<bool> dark; // row by row

    bool isEmpty() const { return size == 0; }
    bool at(int row, int column) const { return dark[size_t(row) * size_t(size) + size_t(column)]; }
};

QrMatrix qrMatrix(const QString &data);
// Black squares for the dark modules in a square of `side` pixels at `origin`, each half a
// pixel larger than its cell so that no hairline shows between neighbours.
void paintQrModules(QPainter &painter, const QrMatrix &matrix, QPointF origin, double side);

// The QR of `data` on a white rounded square of `size` pixels.
class QrView final : public QWidget
{
    Q_OBJECT
public:
    QrView(const QString &data, int size, QWidget *parent = nullptr);
    QString data() const { return m_data; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_data;
    QrMatrix m_matrix;
};

// A 1200-pixel-wide PNG: the code with the title and subtitle centred below it (each only when
// not blank).
QCoro::Task<QByteArray> qrPng(QString data,
                              std::optional<QString> title,
                              std::optional<QString> subtitle);
// One A4 page holding the picture in a 100 mm wide box, handed to the system print dialog.
// True when printed.
QCoro::Task<bool> printQrPng(QByteArray png, QString jobName);
// Asks where to save the picture; true when it was written there, false when cancelled.
QCoro::Task<bool> saveQrPng(QByteArray png, QString suggestedName);

} // namespace tovu
