#pragma once

// The plan underlay: a photo or the first page of a PDF of the room, uploaded at once and laid
// under one hall at the plan's corner in the image's proportions. The upload goes into the hall
// that was on show when the file was chosen, so switching halls meanwhile replaces nothing else.

#include "api.h"

#include <QByteArray>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <qcorotask.h>

#include <optional>

namespace tovu {

class FloorEditorState;

// The underlay's size for an image of w × h: the plan's full width or full height from its
// corner; 1000 × 700 when either side is below 1.
QSizeF underlayFit(qint64 width, qint64 height);

// A file ready to upload: a PDF becomes its first page as a PNG under the ".png" name.
struct UnderlayFile
{
    QByteArray bytes;
    QString name;
};

class FloorUnderlayUpload final : public QObject
{
    Q_OBJECT
public:
    explicit FloorUnderlayUpload(FloorEditorState *state, QObject *parent = nullptr);

    bool uploading() const { return m_uploading; }

    // The picker, the upload and the step that lays the image under the hall; failures toast
    // through the state and change nothing. Nothing while an upload runs.
    QCoro::Task<void> pick(TovuApi api, QString userId);
    // The same from a file already chosen (its path), for the picker's answer.
    QCoro::Task<void> upload(TovuApi api, QString userId, QString path);

signals:
    void uploadingChanged(bool uploading);

private:
    void setUploading(bool on);

    FloorEditorState *m_state;
    bool m_uploading = false;
};

// Reads the file at `path`; a PDF is rendered to PNG by the platform. None when it cannot be read
// or rendered.
QCoro::Task<std::optional<UnderlayFile>> readUnderlayFile(QString path);

} // namespace tovu
