#pragma once

// The staff member form: the state of one member's record apart from its widgets (its texts
// through an office form state, the position and the locations), its validity, the body it sends
// and the save; and the full page over it, which closes with true after a save.
//
// A stored PIN is never shown back: an existing member's PIN field starts empty, and left empty
// the stored PIN is sent unchanged.

#include "api.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <optional>

namespace tovu {

class OfficeFormPage;
class OfficeFormState;

struct StaffFormArgs
{
    TovuApi api;
    QString userId;
    QString title;
    std::optional<boost::json::object> member; // none: a new member
    boost::json::array locations;
    boost::json::array positions;
};

// The member's hourly rate as its field opens: empty for none and 0, else rounded to three
// decimals, trailing zeros dropped, grouped by three with spaces and "." as the point, so that
// reading it back gives the stored rate.
QString staffRateText(const boost::json::value *rate);
// The commission as its field opens: the number written plainly ("0" for 0), empty for none.
QString staffPercentText(const boost::json::value *percent);

class StaffFormState final : public QObject
{
    Q_OBJECT
public:
    explicit StaffFormState(StaffFormArgs args, QObject *parent = nullptr);

    const StaffFormArgs &args() const { return m_args; }
    bool isNew() const { return !m_args.member.has_value(); }

    // The typed texts under the keys name, phone, pin, salesPercent, hourlyRate and password.
    OfficeFormState *texts() const { return m_texts; }
    QString text(const char *key) const;
    void setText(const char *key, const QString &text);

    std::optional<QString> positionId() const { return m_positionId; }
    void setPositionId(std::optional<QString> id);
    // The chosen locations in the order they were added.
    const QStringList &locationIds() const { return m_locationIds; }
    void setLocation(const QString &id, bool on);

    // Whether the position is one of the roster's (else the drop-down shows "No position").
    bool positionListed() const;
    // The chosen position is based on the owner or administrator role.
    bool needsPassword() const;
    // The PIN the save sends: the typed one, trimmed, or the stored one while none is typed.
    QString pinToSend() const;
    // Name and phone filled, and the PIN to send is four digits.
    bool valid() const;
    // The body of a save, in its key order (without the id); also the unsaved-changes snapshot.
    boost::json::object buildFields() const;

    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    // Sends the member; true when the server took it. A failure sets error() (the server's text,
    // else `noConnection`) and keeps every value.
    QCoro::Task<bool> save(QString noConnection);

signals:
    void changed();

private:
    StaffFormArgs m_args;
    OfficeFormState *m_texts;
    std::optional<QString> m_positionId;
    QStringList m_locationIds;
    bool m_saving = false;
    QString m_error;
};

// The page: the title, the fields in two columns, Cancel and Save.
OfficeFormPage *makeStaffForm(StaffFormArgs args);
StaffFormState *staffFormState(OfficeFormPage *page);

} // namespace tovu
