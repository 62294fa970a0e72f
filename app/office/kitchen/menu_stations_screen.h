#pragma once

// Which dishes go to which kitchen station: the office product list grouped by the station text
// on each product, one card per station with the products' names as chips. Read only: a station
// is set on the product's own card. Loaded once on opening, and again only by the retry.

#include "api.h"
#include "api_records.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <boost/json/array.hpp>
#include <qcorotask.h>

#include <optional>
#include <utility>

namespace tovu {

class ContentSlot;
class KitText;

// A station and the names of its products, in the list's order.
struct StationGroup
{
    QString station;
    QStringList names;

    bool operator==(const StationGroup &) const = default;
};

// The rows grouped by their trimmed `station` (absent or blank: `noStation`), the stations in
// the order of their character codes and the no-station group last.
QList<StationGroup> groupByStation(const boost::json::array &rows, const QString &noStation);

class MenuStationsState final : public QObject
{
    Q_OBJECT
public:
    MenuStationsState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    bool allowed() const;
    const std::optional<boost::json::array> &rows() const { return m_rows; }
    // The error to show, in the state's language; none while loading or loaded.
    std::optional<QString> error() const;
    void setLanguage(const QString &code) { m_language = code; }
    // Clears the error and loads the list; without the permission only the no-access text.
    QCoro::Task<void> load();

signals:
    void changed();

private:
    TovuApi m_api;
    RosterUser m_user;
    QString m_language = QStringLiteral("ru");
    std::optional<boost::json::array> m_rows;
    bool m_denied = false;
    bool m_failed = false;
    std::optional<QString> m_refusal; // the server's text of a refusal
};

// One station's card: its heading and its names as chips painted in it, wrapping onto further
// rows (no widget per name).
class StationCard final : public QWidget
{
    Q_OBJECT
public:
    explicit StationCard(StationGroup group, QWidget *parent = nullptr);

    const StationGroup &group() const { return m_group; }
    QString heading() const;
    // The chips as painted, in the names' order.
    QList<QRect> chipRects() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QRect> flow(int width) const;

    StationGroup m_group;
};

class MenuStationsScreen final : public QWidget
{
    Q_OBJECT
public:
    MenuStationsScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    MenuStationsState *state() const { return m_state; }
    QList<StationCard *> cards() const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    MenuStationsState *m_state;
    QString m_title;
    ContentSlot *m_barSlot = nullptr;
    ContentSlot *m_bodySlot = nullptr;
    bool m_started = false;
};

} // namespace tovu
