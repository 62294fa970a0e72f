#pragma once

// The public order-ready board: the numbers being prepared and those ready for collection in
// large capsules, a bottom bar with the venue's logo, its brand text and a clock, and the
// full-board call-out of a number that has just become ready. One painter draws it on a fixed
// canvas of 1920 × 1080 units scaled as a unit to the space it is given, so a television shows
// it one to one and a preview shows the same picture in miniature. No widget per number.

#include "pickup_board_info.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <boost/json.hpp>

#include <functional>
#include <optional>

class QTimer;

namespace tovu {

struct BoardNumber
{
    QString id;
    boost::json::value number; // integer or text; null when the order has none
    bool ready = false;
};

// Where the board's parts stand on the canvas (1920 × 1080 units).
struct BoardLayout
{
    struct Column
    {
        QRectF box;
        QStringList titleLines; // at most two, the second ended with "…" when cut
        QList<QRectF> capsules; // every number, also those below the box's foot
        QStringList texts;
        double numbersTop = 0;
        // The numbers whose capsule stands wholly inside the box.
        int wholeShown() const;
    };
    std::optional<Column> cooking; // none while `showCooking` is off
    Column ready;
    QRectF bar;
    QRectF logo; // empty when there is no logo, or it has not loaded
    double brandLeft = 0;
    QRectF clock;
};

class PickupBoardView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double CanvasWidth = 1920;
    static constexpr double CanvasHeight = 1080;
    static constexpr int CallOutMs = 450;
    static constexpr int ClockSeconds = 15;

    explicit PickupBoardView(QWidget *parent = nullptr);
    ~PickupBoardView() override;

    void setBoard(const BoardSettings &settings,
                  std::optional<QString> logoUrl,
                  QString brand,
                  QList<BoardNumber> entries,
                  std::optional<QString> flashNumber);

    // Tests: the wall clock of the bar and the clock of the call-out's animation.
    void setClock(std::function<QDateTime()> clock);
    void setAnimationClock(std::function<qint64()> msClock);

    const BoardLayout &layout() const { return m_layout; }
    const std::optional<QString> &flashNumber() const { return m_flash; }
    // The call-out's animation value (0 when it starts, 1 once settled; overshoots between).
    double callOutProgress() const;
    QString clockText() const { return m_clockText; }
    // The canvas's place in the widget.
    QRectF canvasRect() const;

    // Paints the board into `size` (the widget paints through it; benchmarks call it directly).
    void paintBoard(QPainter &p, const QSizeF &size) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void relayout();
    void readClock();
    BoardLayout::Column layOutColumn(const QRectF &box,
                                     const QString &title,
                                     const QStringList &texts,
                                     bool emphasised) const;
    void paintColumnFrame(QPainter &p,
                          const BoardLayout::Column &column,
                          const QColor &color,
                          bool emphasised) const;
    struct PaintedNumbers
    {
        QList<QRect> rects; // each shown number's place, in device pixels
        QStringList texts;
        QRect area; // the column's numbers area, in device pixels
        QColor color;
        bool valid = false;
    };
    // A column's numbers, on a painter in canvas units over the board's picture: only those that
    // changed since `painted` are painted again.
    void paintNumbers(QPainter &p,
                      const BoardLayout::Column &column,
                      const QColor &color,
                      bool emphasised,
                      PaintedNumbers &painted) const;
    void paintCallOut(QPainter &p) const;
    // The background, the columns' frames and titles and the bar: all but the numbers and the
    // call-out.
    void paintBase(QPainter &p, const QSizeF &size) const;

    BoardSettings m_settings;
    std::optional<QString> m_logoUrl;
    QString m_brand;
    QList<BoardNumber> m_entries;
    std::optional<QString> m_flash;
    qint64 m_flashStart = 0;
    BoardLayout m_layout;
    std::function<QDateTime()> m_clock;
    std::function<qint64()> m_msClock;
    QString m_clockText;
    QTimer *m_clockTimer = nullptr;
    QTimer *m_animation = nullptr;
    // What the fixed parts were painted from, and the picture of them.
    QStringList m_frame;
    mutable QImage m_base;
    mutable bool m_baseValid = false;
    // The fixed parts with the numbers over them, and the numbers each column shows there.
    mutable QImage m_still;
    mutable PaintedNumbers m_painted[2]; // preparing, ready
};

} // namespace tovu
