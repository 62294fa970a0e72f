// The module of the sound player and the PDF printing (see media_module.h): the only code of the
// program that needs the media and PDF frameworks.

#include "platform_plugins.h"
#include "theme.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QSoundEffect>
#include <QUrl>
#include <QWidget>

#include <qcorosignal.h>

Q_LOGGING_CATEGORY(lcMediaPlugins, "tovu.shell")

namespace tovu {
namespace {

// Plays sounds by two routes: play() keeps one QSoundEffect for each source, while playUrl() uses
// a single media player whose source is replaced at each call.
class MediaAudioPlayer final : public AudioPlayer
{
public:
    ~MediaAudioPlayer() override
    {
        // None of these objects has a parent, so they are deleted here; the player goes before the
        // output it plays through.
        qDeleteAll(m_effects);
        delete m_stream;
        delete m_output;
    }

    void play(const QString &source, double volume) override
    {
        if (QMediaDevices::audioOutputs().isEmpty())
            return; // no device: sounds are silent
        // The first play of a source creates and keeps its effect; later plays reuse it and only
        // set the volume anew.
        QSoundEffect *effect = m_effects.value(source);
        if (!effect) {
            effect = new QSoundEffect;
            // A resource path needs the qrc scheme to become a URL: ":/a.wav" turns into
            // "qrc:/a.wav". Other sources are read as a file path or URL.
            effect->setSource(source.startsWith(QLatin1Char(':'))
                                  ? QUrl(QLatin1String("qrc") + source)
                                  : QUrl::fromUserInput(source));
            m_effects.insert(source, effect);
        }
        effect->setVolume(float(volume));
        effect->play();
    }

    void playUrl(const QString &url, double volume) override
    {
        if (QMediaDevices::audioOutputs().isEmpty())
            return;
        // Created at the first server sound, so a run that plays none does not set up the media
        // player.
        if (!m_stream) {
            m_stream = new QMediaPlayer;
            m_output = new QAudioOutput;
            m_stream->setAudioOutput(m_output);
            // A sound that cannot be fetched or decoded stays silent.
            QObject::connect(
                m_stream, &QMediaPlayer::errorOccurred, m_stream, [](auto, const QString &e) {
                    qCWarning(lcMediaPlugins) << "server sound not played:" << e;
                });
        }
        m_output->setVolume(float(volume));
        m_stream->setLoops(1);
        // There is one player, so a new URL takes the place of a server sound still playing.
        m_stream->setSource(QUrl(url));
        m_stream->play();
    }

    void stop() override
    {
        for (QSoundEffect *effect : std::as_const(m_effects))
            effect->stop();
        // The player does not exist until playUrl() has been called with an output device present.
        if (m_stream)
            m_stream->stop();
    }

private:
    QHash<QString, QSoundEffect *> m_effects;
    // Server sounds are streamed and decoded by the media framework; assets stay on QSoundEffect.
    QMediaPlayer *m_stream = nullptr;
    QAudioOutput *m_output = nullptr;
};

class PdfPrinting final : public Printing
{
public:
    explicit PdfPrinting(QWidget *window)
        : m_window(window)
    {}

    // The arguments are taken by value because the coroutine is suspended while the dialog is
    // open; the buffer and the document read from this copy of the bytes until the end.
    QCoro::Task<bool> printPdf(QByteArray pdf, QString jobName) override
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        // A document that did not load or has no pages ends here, before a dialog is shown.
        if (document.status() != QPdfDocument::Status::Ready || document.pageCount() == 0)
            co_return false;

        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(jobName);
        // The dialog is a child of the window and is destroyed with it, perhaps during the wait
        // below; the QPointer then turns null and is not used again.
        QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, m_window);
        applyDialogLook(dialog);
        // open() returns at once, and the coroutine resumes when the dialog reports its result, so
        // the event loop keeps running meanwhile.
        dialog->open();
        const int result = co_await qCoro(dialog.data(), &QDialog::finished);
        if (dialog)
            dialog->deleteLater();
        if (result != QDialog::Accepted)
            co_return false;

        // Printed to a file: the document itself, text and embedded fonts as built, not a
        // picture of its pages.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
            // QSaveFile replaces the target only at commit(), so a failed write leaves a file
            // already there as it was.
            QSaveFile file(printer.outputFileName());
            if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()
                || !file.commit()) {
                qCWarning(lcMediaPlugins) << "PDF not written:" << file.errorString();
                co_return false;
            }
            co_return true;
        }

        QPainter painter;
        if (!painter.begin(&printer))
            co_return false;
        for (int i = 0; i < document.pageCount(); ++i) {
            // The painter begins on the first page, so a new one is needed only from the second
            // on.
            if (i > 0)
                printer.newPage();
            const QRect target = painter.viewport();
            const QSizeF pagePoints = document.pagePointSize(i);
            // Largest size that fits the printable area with the page's proportions: a 600 x 800
            // point page in a 3000 x 5000 area becomes 3000 x 4000, placed at the top left.
            const QSize size = pagePoints.scaled(target.size(), Qt::KeepAspectRatio).toSize();
            painter.drawImage(QRect(target.topLeft(), size), document.render(i, size));
        }
        painter.end();
        co_return true;
    }

    // Pages count from 0. A document that does not load, a page out of range, a dpi of zero or
    // less and a failed rendering or encoding give no value.
    QCoro::Task<std::optional<QByteArray>> pdfPageAsPng(QByteArray pdf, int page, int dpi) override
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        if (document.status() != QPdfDocument::Status::Ready || page < 0
            || page >= document.pageCount() || dpi <= 0)
            co_return std::nullopt;
        // Points are 1/72 inch.
        const QSize size = (document.pagePointSize(page) * dpi / 72.0).toSize();
        // At 300 dpi a page of 595 x 842 points becomes 2479 x 3508 pixels. A very small page or
        // dpi can round to zero pixels, which leaves nothing to render.
        if (size.isEmpty())
            co_return std::nullopt;
        QImage image = document.render(page, size);
        if (image.isNull())
            co_return std::nullopt;
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        if (!image.save(&out, "PNG"))
            co_return std::nullopt;
        co_return png;
    }

private:
    // Turns null when the window is destroyed; a print dialog opened after that has no parent.
    QPointer<QWidget> m_window;
};

} // namespace
} // namespace tovu

// C linkage keeps the name unmangled, so that dlsym in mediaModule() finds it; name and signature
// must match the lookup there. The caller owns the object returned.
extern "C" Q_DECL_EXPORT tovu::AudioPlayer *tovu_media_create_audio_player()
{
    return new tovu::MediaAudioPlayer;
}

// Looked up and owned in the same way. The window is only the parent for the print dialog and
// stays the caller's.
extern "C" Q_DECL_EXPORT tovu::Printing *tovu_media_create_printing(QWidget *window)
{
    return new tovu::PdfPrinting(window);
}
