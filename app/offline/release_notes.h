#pragma once

// The program's own release notes: one per version, shown in the staff messages inbox as a system
// message once a program of that version or a later one runs, in the reader's language. They need
// no server and no sync.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <optional>

namespace tovu {

struct ReleaseNoteText
{
    const char *language;
    const char *title;
    const char *body; // lines joined by "\n"
};

struct ReleaseNote
{
    const char *version;
    const char *date; // year-month-day
    QList<ReleaseNoteText> texts;
};

// The notes, newest first.
const QList<ReleaseNote> &releaseNotes();

// Whether version `a` is not newer than `b`: the text before "+" split at ".", each piece read as
// a whole number (0 when it is none), compared over the first three places.
bool versionNotNewer(QStringView a, QStringView b);

// The inbox messages of the notes that apply to `installed` (none while it is not known), newest
// first; a note is read when its message id is in `seen`.
boost::json::array releaseNoteMessages(const QSet<QString> &seen,
                                       const std::optional<QString> &installed);

// The message as shown in `language`: a release note's message gets its title and body in that
// language (else in English); every other message comes back as it is.
boost::json::object localizeMessage(const boost::json::object &message, QStringView language);

} // namespace tovu
