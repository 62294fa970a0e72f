#pragma once

// The office list of the organisation's positions: named access roles with the screens they open
// (access types) and what they may do there (permissions, the server's vocabulary), and the
// position form, which hands back what to send; the screen sends it and loads again.

#include "api.h"
#include "api_records.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovu {

class OfficeFormPage;
class OfficeFormState;
class OfficeListPage;
class OfficeListState;
struct PositionsL;

// The access types a position may open, in the form's order.
QStringList positionAccessTypes();
// office "Office", till "Till", kds "KDS", waiter "Waiter"; any other key unchanged.
QString accessLabel(const PositionsL &t, const QString &key);
// The record's label of a permission key; a key without one shows itself.
QString permissionLabel(const PositionsL &t, const QString &key);
// "Office, KDS · 5 permissions".
QString positionSubline(const PositionsL &t, const boost::json::object &position);

// What the position form closes with: the fields to send, or the delete.
struct PositionResult
{
    boost::json::object fields;
    bool remove = false;

    static PositionResult save(boost::json::object fields) { return {std::move(fields), false}; }
    static PositionResult removal() { return {{}, true}; }
};

class PositionFormState final : public QObject
{
    Q_OBJECT
public:
    // `permissionKeys`: the server's list, in its order.
    PositionFormState(std::optional<boost::json::object> position,
                      QStringList permissionKeys,
                      QObject *parent = nullptr);

    bool isNew() const { return !m_position.has_value(); }
    const std::optional<boost::json::object> &position() const { return m_position; }
    const QStringList &permissionKeys() const { return m_permissionKeys; }

    // The name as typed, under the key "name".
    OfficeFormState *texts() const { return m_texts; }
    QString name() const;
    void setName(const QString &name);
    // The chosen keys in the order they were held or added.
    const QStringList &access() const { return m_access; }
    const QStringList &permissions() const { return m_permissions; }
    void setAccess(const QString &key, bool on);
    void setPermission(const QString &key, bool on);

    bool canSave() const;
    // The name is filled but no access type is chosen.
    bool showsAccessNote() const;
    // name (trimmed), accessTypes, permissions.
    boost::json::object fields() const;

signals:
    void changed();

private:
    std::optional<boost::json::object> m_position;
    QStringList m_permissionKeys;
    OfficeFormState *m_texts;
    QStringList m_access;
    QStringList m_permissions;
};

// The page; it closes with a PositionResult on Save or on a confirmed Delete.
OfficeFormPage *makePositionForm(QString title,
                                 std::optional<boost::json::object> position,
                                 QStringList permissionKeys);
PositionFormState *positionFormState(OfficeFormPage *page);

class PositionsScreen final : public QWidget
{
    Q_OBJECT
public:
    PositionsScreen(TovuApi api, RosterUser user, QString title, QWidget *parent = nullptr);

    OfficeListPage *page() const { return m_page; }
    OfficeListState *list() const;
    // The server's permission keys of the last load.
    QStringList permissionKeys() const;

    // What the form is opened with (tests may answer it themselves).
    using OpenForm = std::function<QCoro::Task<std::optional<PositionResult>>(
        QWidget *context,
        QString title,
        std::optional<boost::json::object> position,
        QStringList permissionKeys)>;
    void setOpenForm(OpenForm open) { *m_openForm = std::move(open); }

private:
    std::shared_ptr<OpenForm> m_openForm;
    OfficeListPage *m_page = nullptr;
};

} // namespace tovu
