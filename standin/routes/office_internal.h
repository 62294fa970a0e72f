#pragma once

// Shared by the office's route files (office*.cpp): the office's state with its generic collection
// handlers, the table the families register their routes in, the helpers of more than one family,
// and the registration of each family.

#include "routes_support.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace tovu::standin::office_internal {

using namespace support;
using boost::json::array;
using boost::json::object;
using boost::json::value;

struct Collection
{
    const char *path;      // after /api/pos/:locationId/
    const char *listKey;   // the list of a read's answer (and of every write's answer)
    const char *recordKey; // the record of a write's answer
    const char *idPrefix;
};

const Collection &collection(std::string_view path);

QString qs(const char *latin1);

// The calendar day at the business offset of five hours east of UTC.
QDate businessToday();

QString dayKey(const QDate &day);

double numberOf(const object &o, const char *key, double fallback = 0);

// A whole number when it is one, so 48 stays 48 on the wire.
value quantityValue(double q);

class Office
{
public:
    explicit Office(StandinServer &server);

    void reserveIds(const value &v);

    StandinServer &s;
    object data;

    array &rows(std::string_view path) { return area(s, "office").at(path).as_array(); }
    object &state() { return area(s, "officeState"); }
    array &stateList(const char *key) { return state().at(key).as_array(); }
    object &stateObject(const char *key) { return state().at(key).as_object(); }

    void requireLocation(const HttpRequest &r);

    // The acting user: a staff member with office access.
    const object &actor(const QString &userId);
    const object &queryActor(const HttpRequest &r) { return actor(formQueryText(r, "userId")); }
    const object &bodyActor(const object &body);

    static object *find(array &list, const QString &id, const char *key = "id");

    object &require(array &list, const QString &id, const char *what = "Запись не найдена");

    static QString idOf(const object &body);

    // The members of a write that are the record's, not the request's.
    static void merge(object &record, const object &body);

    // The listed records take the places the listed records held, in the new order.
    static void reorder(array &list, const value &order);

    object writeAnswer(const Collection &c, const object &record);

    object listAnswer(const Collection &c) { return object{{c.listKey, rows(c.path)}}; }

    object create(const Collection &c, const object &body);

    // ---- Generic collection handlers ----

    HttpResponse genericGet(const Collection &c, const HttpRequest &r);

    HttpResponse genericPost(const Collection &c, const HttpRequest &r);

    object save(const Collection &c, const object &body);

    HttpResponse genericPatch(const Collection &c, const HttpRequest &r);

    void applyAction(const Collection &c,
                     object &record,
                     const QString &action,
                     const object &body);

    HttpResponse genericDelete(const Collection &c, const HttpRequest &r);

    // ---- The menu feed ----

    // The office's records are the one copy of the catalogue and the venue's setup: the sample
    // feed seeds them at start (its embedded modifier groups and its price rules become records of
    // their own), and the feed's members are rebuilt from them after every office write.
    void seedFromFeed();
    void publishMenu();

    // Office forms hold plain-text names; the feed keeps a record's other languages for as long
    // as its office name is the Russian text it was seeded with. `kind` keeps ids of different
    // kinds apart ("product", "category", ...).
    void plainName(const char *kind, object &record);
    value feedName(const char *kind, const object &record);

    // ---- Stock ----

    object *stockItem(const QString &productId);

    QString productName(const QString &productId);

    object &requireStockItem(const QString &productId);

    // Books a movement: the balance after it, the document it belongs to (a manual one without
    // one), who posted it, and its cost and amount at the item's cost per unit.
    object addStock(const QString &productId,
                    double delta,
                    const QString &type,
                    const QString &note,
                    object doc = {},
                    const QString &by = {});
    // The actor's name; empty when unknown.
    static QString actorName(const object &actor);

    // A stock item as the stock list answers it (`id`, `name`, `unit`, `balance`, `minQuantity`,
    // `costPerUnit`, `type`, and `expiry` while a lot of it still in stock is near or past its
    // best-before date).
    object stockAnswer(const object &item);

    // ---- Reports and planning ----

    qint64 presetCommission(const QString &key);

    void seedSchedule();

    // A canned report answer with the query it was asked with.
    object report(const char *key, const HttpRequest &r, std::initializer_list<const char *> echo);

    static QDateTime instant(const value &v);

    // ---- Uploads ----

    struct Upload
    {
        QString url;
        QByteArray bytes;
    };

    Upload upload(const HttpRequest &r, const char *kind);
};

// Books a supply into stock: the balance rises, a cost (minor units per unit, a fraction kept)
// recomputes the weighted cost over the balance before it, a best-before day keeps a lot. Gives
// the stored item.
object bookSupply(Office &o,
                  const QString &productId,
                  double quantity,
                  std::optional<double> costPerUnit,
                  std::optional<QString> expiresAt,
                  const QString &note,
                  const QString &by = {});

// The office's staff list from the sample venue's members, with their office details; the
// owner, and a sample member marked `everyPermission`, hold every permission key.
void seedStaff(Office &o);

// The sample venue's earlier days as orders and shifts (state `salesHistory`), dated from today.
void seedSalesHistory(Office &o);

// The report of the period a request asks (`from`, `to`; neither: all time), computed from the
// orders, shifts, cash operations, refunds and staff time the stand-in holds.
object salesReport(Office &o, const HttpRequest &r);

using Handler = std::function<HttpResponse(const HttpRequest &)>;

class Routes
{
public:
    Routes(StandinServer &server, std::shared_ptr<Office> office)
        : m_server(server)
        , m_office(std::move(office))
    {}

    void on(const char *method, const char *path, Handler handler);

    // The generic handlers of a collection for the given methods.
    void generic(const char *path, std::initializer_list<const char *> methods);

private:
    StandinServer &m_server;
    std::shared_ptr<Office> m_office;
};

// The routes of each family, registered by registerOfficeRoutes.
void registerCatalogue(Routes &routes, const std::shared_ptr<Office> &o);
void registerStock(Routes &routes, const std::shared_ptr<Office> &o);
// The purchase orders' actions (send, receive, cancel, invoice) and the restocking forecast.
void registerPurchaseActions(Routes &routes, const std::shared_ptr<Office> &o);
void registerStaffAndFinance(Routes &routes, const std::shared_ptr<Office> &o);
void registerStaffAndPositions(Routes &routes, const std::shared_ptr<Office> &o);
void registerSetup(Routes &routes, const std::shared_ptr<Office> &o);
void registerReportsGroup(Routes &routes, const std::shared_ptr<Office> &o);
void registerSalesInvoices(Routes &routes, const std::shared_ptr<Office> &o);
void registerTransfers(Routes &routes, const std::shared_ptr<Office> &o);
// Deleting a supplier, and the purchase orders' list, detail and creation.
void registerPurchasing(Routes &routes, const std::shared_ptr<Office> &o);
// The reports screen's report, workbook, shift acceptance and day closing.
void registerReportBook(Routes &routes, const std::shared_ptr<Office> &o);

// A plain sheet: a header row and rows of cells, each a text or a number (money in minor units,
// written in major units).
struct BookCell
{
    QString text;
    std::optional<double> number;
    bool money = false;
};
struct BookSheet
{
    QString key;
    QString name;
    QStringList headers;
    QList<QList<BookCell>> rows;
};
QByteArray sheetsWorkbook(const QList<BookSheet> &sheets);
// The sheet as UTF-8 CSV with ";" between fields and a decimal comma.
QByteArray sheetCsv(const BookSheet &sheet);

} // namespace tovu::standin::office_internal
