/*
 * Takes a photo or PDF from the file picker to a hall's underlay. pick() obtains a path and hands
 * it to upload(), which reads the file through readUnderlayFile(), sends it to the server and
 * gives the editor's state the answered image with its size from underlayFit(). The uploading flag
 * admits one upload at a time, and its changes are signalled. upload() holds guarded pointers to
 * itself and the state, because both can go away while it waits.
 */
#include "floor_editor_underlay.h"

#include "api_office.h"
#include "floor_editor_geometry.h"
#include "floor_editor_state.h"
#include "i18n/floor_editor_l10n.h"
#include "platform_plugins.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

namespace tovu {

Q_LOGGING_CATEGORY(lcFloorUnderlay, "tovu.office.floor_editor.underlay")

namespace {

constexpr int PdfDpi = 150;

} // namespace

// The image's ratio against the plan's tells which side fills the plan. On 1000 × 700, an image of
// 2000 × 1000 has ratio 2 and becomes 1000 × 500, while 500 × 1000 has 0.5 and becomes 350 × 700.
QSizeF underlayFit(qint64 width, qint64 height)
{
    using floor_editor::PlanHeight;
    using floor_editor::PlanWidth;
    const double planRatio = PlanWidth / PlanHeight;
    // A side below 1 takes the plan's own ratio, which keeps zero out of the divisions and yields
    // the full plan.
    const double r = width < 1 || height < 1 ? planRatio : double(width) / double(height);
    if (r >= planRatio)
        return {PlanWidth, PlanWidth / r};
    return {PlanHeight * r, PlanHeight};
}

QCoro::Task<std::optional<UnderlayFile>> readUnderlayFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    UnderlayFile out{file.readAll(), QFileInfo(path).fileName()};
    if (!out.name.toLower().endsWith(QLatin1String(".pdf")))
        co_return out;
    PlatformPlugins *plugins = PlatformPlugins::current();
    // Only a PDF needs the platform's renderer; images have already been returned above.
    Printing *printing = plugins ? plugins->printing() : nullptr;
    if (!printing)
        co_return std::nullopt;
    std::optional<QByteArray> png = co_await printing->pdfPageAsPng(out.bytes, 0, PdfDpi);
    if (!png || png->isEmpty())
        co_return std::nullopt;
    out.bytes = std::move(*png);
    // The suffix was matched without regard to case, so four characters go whatever their case:
    // "Hall.PDF" becomes "Hall.png".
    out.name.chop(4);
    out.name += QLatin1String(".png");
    co_return out;
}

FloorUnderlayUpload::FloorUnderlayUpload(FloorEditorState *state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{}

void FloorUnderlayUpload::setUploading(bool on)
{
    m_uploading = on;
    emit uploadingChanged(on);
}

QCoro::Task<void> FloorUnderlayUpload::pick(TovuApi api, QString userId)
{
    if (m_uploading)
        co_return;
    QPointer<FloorUnderlayUpload> self(this);
    PlatformPlugins *plugins = PlatformPlugins::current();
    FilePicker *picker = plugins ? plugins->filePicker() : nullptr;
    if (!picker)
        co_return;
    const FloorEditorL &t = floorEditorL(m_state);
    QStringList patterns;
    for (const char *ext : {"jpg", "jpeg", "png", "webp", "heic", "pdf"})
        patterns << QStringLiteral("*.") + QLatin1String(ext);
    QList<FileFilter> filters{FileFilter{t.underlay, patterns}};
    std::optional<QString> path;
    try {
        path = co_await picker->openFile(t.underlay, filters);
    } catch (const std::exception &e) {
        qCInfo(lcFloorUnderlay) << "file picker failed:" << e.what();
    }
    if (!self || !path || path->isEmpty())
        co_return;
    co_await upload(std::move(api), std::move(userId), *path);
}

QCoro::Task<void> FloorUnderlayUpload::upload(TovuApi api, QString userId, QString path)
{
    // Tested again here, since another upload may have begun while pick() waited for the picker.
    if (m_uploading)
        co_return;
    QPointer<FloorUnderlayUpload> self(this);
    QPointer<FloorEditorState> state(m_state);
    // The hall chosen for the image is the one on show now, not the one on show at the answer.
    const QString hall = m_state->currentHall();
    setUploading(true);
    // No value means success; an empty text means a failure without a message of its own, shown as
    // the general one.
    std::optional<QString> error;
    std::optional<FloorImageUpload> answer;
    try {
        const std::optional<UnderlayFile> file = co_await readUnderlayFile(path);
        if (!file)
            throw std::runtime_error("the file cannot be read or rendered");
        answer = co_await api.uploadFloorImage(file->bytes, file->name, userId);
        if (answer->image.isEmpty())
            throw std::runtime_error("the answer has no image");
    } catch (const ApiRejected &e) {
        error = e.error.value_or(QString());
    } catch (const std::exception &e) {
        qCInfo(lcFloorUnderlay) << "underlay upload failed:" << e.what();
        error = QString();
    }
    if (!self || !state)
        co_return;
    setUploading(false);
    const FloorEditorL &t = floorEditorL(state);
    if (error) {
        emit state->toast(error->isEmpty() ? t.uploadFailed : *error, true);
        co_return;
    }
    // The chosen hall may have been deleted during the upload; the image then goes to the hall on
    // show now.
    const QString target = state->halls().contains(hall) ? hall : state->currentHall();
    state->placeUnderlay(target, answer->image, underlayFit(answer->width, answer->height));
}

} // namespace tovu
