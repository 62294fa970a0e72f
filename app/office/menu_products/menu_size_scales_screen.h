#pragma once

// The location's size scales: named, ordered sets of sizes that many dishes share (a volume scale
// of 230 ml, 300 ml and 400 ml, say). The record is read here and by the products' Sizes section
// and the modifier groups; the office list edits, creates and deletes the scales through a form
// page. The server derives each size's amount from its name; nothing here sends it.

#include "api.h"
#include "api_records.h"
#include "office_list_page.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

class OfficeFormPage;
struct MenuEditorResult;

// One size of a scale as served. A size without an id (an unreadable answer) is shown but can
// be linked to nothing.
struct SizeScaleSize
{
    std::optional<QString> id;
    QString name;
    std::optional<double> amount;
};

struct SizeScale
{
    QString id;
    QString name;
    QList<SizeScaleSize> sizes;
    qint64 productCount = 0;

    // Read leniently: members of another kind count as absent, sizes that are no objects are
    // left out, and `sizes` that is no list holds none.
    static SizeScale fromJson(const boost::json::object &row);
    // The objects of a served list, in order.
    static QList<SizeScale> listOf(const boost::json::array &rows);
    // The sizes' names joined by ", ".
    QString sizeNames() const;
};

// A scale name holds at most this many characters, a size name at most SizeNameMax.
inline constexpr int ScaleNameMax = 60;
inline constexpr int SizeNameMax = 40;

// The form of one scale (none: a new one), apart from its widgets.
class ScaleFormState final : public QObject
{
    Q_OBJECT
public:
    struct Row
    {
        std::optional<QString> id; // none: a size added in this form
        QString text;
    };

    explicit ScaleFormState(std::optional<SizeScale> scale, QObject *parent = nullptr);

    bool isNew() const { return !m_scale.has_value(); }
    const std::optional<SizeScale> &scale() const { return m_scale; }

    // The name field as typed.
    QString name;
    const QList<Row> &rows() const { return m_rows; }
    void setName(const QString &text);
    void setSizeText(int row, const QString &text);
    void addSize();
    void removeSize(int row);

    // What a save sends after the scale's id: the name trimmed, and the sizes that hold more than
    // blanks, trimmed, each with its id when it came from the scale.
    boost::json::object fields() const;
    // A name and at least one size.
    bool valid() const;

signals:
    // A row was added or removed (the field texts change without it).
    void rowsChanged();

private:
    std::optional<SizeScale> m_scale;
    QList<Row> m_rows;
};

// The form page for a scale (none: a new one); it closes with a MenuEditorResult.
OfficeFormPage *makeScaleForm(std::optional<SizeScale> scale);
ScaleFormState *scaleFormState(OfficeFormPage *page);

class MenuSizeScalesState final : public QObject
{
    Q_OBJECT
public:
    MenuSizeScalesState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    bool mayManage() const { return m_user.has(u"menu.manage"); }
    // Opens the form on a row (none: a new scale) and sends what it hands back; true when
    // something was sent. Failures of the send are thrown.
    QCoro::Task<bool> edit(QWidget *context, std::optional<boost::json::object> row);
    // Sends a form's answer: a delete by the row's id, or one save with the row's id first.
    QCoro::Task<void> apply(std::optional<boost::json::object> row, MenuEditorResult result);

    // Opens the form (tests may answer it by hand).
    using OpenForm = std::function<QCoro::Task<std::optional<MenuEditorResult>>(
        QWidget *context, std::optional<SizeScale> scale)>;
    void setOpenForm(OpenForm open) { m_openForm = std::move(open); }

    OfficeListDeclaration declaration();

private:
    TovuApi m_api;
    RosterUser m_user;
    OpenForm m_openForm;
};

class MenuSizeScalesScreen final : public QWidget
{
    Q_OBJECT
public:
    MenuSizeScalesScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    MenuSizeScalesState *state() const { return m_state; }
    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;

private:
    MenuSizeScalesState *m_state;
    OfficeListPage *m_page;
};

} // namespace tovu
