/*
 * Lets office staff replace the login cover with a picture of their own or go back to the default
 * one. LoginCoverState does the work: upload() and reset() share one busy flag and one error, call
 * the server, run a sync and emit changed(). LoginCoverScreen answers that signal with rebuild(),
 * which reads the cover's address anew and sets every changing part of the page from it and the
 * state. The preview paints from the image cache alone and is repainted when the download of its
 * address finishes.
 */
#include "login_cover_screen.h"

#include "api_base.h"
#include "api_transport.h"
#include "cover_image.h"
#include "device_pairing.h"
#include "i18n/login_cover_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "offline_store.h"
#include "platform_plugins.h"
#include "remote_images.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCover, "tovu.cover")

namespace tovu {
namespace {

QString str(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The preview: the cover cropped into a 1.6 frame with rounded corners, grey until it loads.
class CoverPreview final : public QWidget
{
public:
    // Holds a pointer to the page's address instead of a copy, so that it paints whatever
    // rebuild() stored last. The string has to stay in place for as long as the preview paints.
    explicit CoverPreview(const QString *url, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_url(url)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMinimumHeight(120);
    }
    bool hasHeightForWidth() const override { return true; }
    // A width of 480 gives 480 / 1.6 = 300, the same pair as the size hint.
    int heightForWidth(int w) const override { return int(w / 1.6); }
    QSize sizeHint() const override { return {480, 300}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), 14, 14);
        // The clip comes before the fill, so that the grey ground and the picture both get the
        // rounded corners.
        p.setClipPath(frame);
        p.fillRect(rect(), QColor(0x3A, 0x3A, 0x3C));
        // Starts no download: rebuild() asks for the picture, and until it is held the grey stays.
        if (const std::optional<QImage> image = RemoteImages::instance().cached(*m_url))
            paintCoverImage(p, rect(), *image);
    }

    void resizeEvent(QResizeEvent *) override
    {
        // The veil is in no layout and has to be sized by hand. It is found by its object name,
        // which must match the one the page gives it.
        if (auto *veil = findChild<QWidget *>(str("coverBusyVeil"), Qt::FindDirectChildrenOnly))
            veil->setGeometry(rect());
    }

private:
    const QString *m_url;
};

} // namespace

// ---- the office page's state

LoginCoverState::LoginCoverState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_sync([]() -> QCoro::Task<> { co_await OfflineStore::instance().sync(); })
{}

// True means refused: the error is already set and announced, and the caller has to stop.
bool LoginCoverState::refuseWithoutPermission()
{
    if (mayManage())
        return false;
    m_error = loginCoverL(this).noSettingsAccess;
    emit changed();
    return true;
}

// Both actions run this after the server took the change, so that the page, which reads the cover
// from the feed, finds the new state. An empty function skips it.
QCoro::Task<> LoginCoverState::runSync()
{
    if (m_sync)
        co_await m_sync();
}

QCoro::Task<> LoginCoverState::upload()
{
    // Busy is asked first, so a second press during a request does not touch the error.
    if (m_busy || refuseWithoutPermission())
        co_return;
    QPointer<LoginCoverState> self(this);
    PlatformPlugins *plugins = PlatformPlugins::current();
    FilePicker *picker = plugins ? plugins->filePicker() : nullptr;
    if (!picker)
        co_return;
    QList<FileFilter> filters;
    filters.append(
        FileFilter{loginCoverL(this).uploadPhoto, {str("*.jpg"), str("*.jpeg"), str("*.png")}});
    const QString title = loginCoverL(this).uploadPhoto;
    std::optional<QString> path;
    // A picker that fails is treated like one that was cancelled: the path stays unset and the
    // upload ends without a message.
    try {
        path = co_await picker->openFile(title, filters);
    } catch (...) {
    }
    if (!self || !path || path->isEmpty())
        co_return;
    // Set after the choice, so the page is not veiled while the picker is open.
    m_busy = true;
    m_error.reset();
    emit changed();
    std::optional<QString> error;
    try {
        QFile file(*path);
        // Thrown to reach the handler below, which logs it and leaves the general message to be
        // shown.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("file not readable");
        QByteArray bytes = file.readAll();
        const QString name = QFileInfo(*path).fileName();
        co_await m_api.uploadCover(std::move(bytes), name, m_user.id);
        // The upload is finished even if the page has gone; the sync needs this object and is
        // skipped then.
        if (self)
            co_await runSync();
    } catch (const ApiRejected &e) {
        // No value stands for success, an empty text for a failure without words of its own, and
        // any other text is the server's reason. Below, the empty one becomes the translated
        // general message.
        error = e.error.value_or(QString());
    } catch (const std::exception &e) {
        qCInfo(lcCover) << "cover upload failed:" << e.what();
        error = QString();
    }
    if (!self)
        co_return;
    if (error)
        m_error = error->isEmpty() ? loginCoverL(this).couldNotUploadPhoto : *error;
    m_busy = false;
    emit changed();
}

// Follows the same steps as upload() without the choice of a file, down to the three meanings of
// the error text.
QCoro::Task<> LoginCoverState::reset()
{
    if (m_busy || refuseWithoutPermission())
        co_return;
    QPointer<LoginCoverState> self(this);
    m_busy = true;
    m_error.reset();
    emit changed();
    std::optional<QString> error;
    try {
        co_await m_api.clearCover(m_user.id);
        if (self)
            co_await runSync();
    } catch (const ApiRejected &e) {
        error = e.error.value_or(QString());
    } catch (const std::exception &e) {
        qCInfo(lcCover) << "cover reset failed:" << e.what();
        error = QString();
    }
    if (!self)
        co_return;
    if (error)
        m_error = error->isEmpty() ? loginCoverL(this).couldNotResetCover : *error;
    m_busy = false;
    emit changed();
}

// ---- the office page

LoginCoverScreen::LoginCoverScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new LoginCoverState(std::move(api), std::move(user), this))
{
    setObjectName(str("loginCoverScreen"));
    const LoginCoverL &t = loginCoverL(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(officeAppBar(t.title, {officeLockAction(this)}));

    auto *column = new QWidget;
    column->setMaximumWidth(560);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto *description = new QLabel(t.description);
    description->setObjectName(str("coverDescription"));
    description->setWordWrap(true);
    layout->addWidget(description);

    // The preview gets the address of the member, which is still empty here; rebuild() at the end
    // fills it.
    m_preview = new CoverPreview(&m_url);
    m_preview->setObjectName(str("coverPreview"));
    auto *previewLayout = new QVBoxLayout(m_preview);
    previewLayout->setContentsMargins(12, 12, 12, 12);
    previewLayout->addStretch();
    m_badge = new QLabel;
    m_badge->setObjectName(str("coverBadge"));
    m_badge->setStyleSheet(str("background:rgba(0,0,0,150);color:white;border-radius:8px;"
                               "padding:4px 10px;font-weight:600;"));
    previewLayout->addWidget(m_badge, 0, Qt::AlignLeft | Qt::AlignBottom);
    // Made after the badge went into the preview, so it lies above it and dims it too. It is left
    // out of the preview's layout, because it has to cover the margins as well.
    m_veil = new QWidget(m_preview);
    m_veil->setObjectName(str("coverBusyVeil"));
    m_veil->setStyleSheet(str("background:rgba(0,0,0,140);border-radius:14px;"));
    auto *veilLayout = new QVBoxLayout(m_veil);
    veilLayout->addWidget(new KitSpinner(32, 3, Qt::white, m_veil), 0, Qt::AlignCenter);
    layout->addWidget(m_preview);

    m_error = new QLabel;
    m_error->setObjectName(str("coverError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(str("color:#FF453A;font-weight:600;"));
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    m_upload = new QPushButton(QString(QChar(0x2B06)) + u' ' + t.uploadPhoto);
    m_upload->setObjectName(str("coverUpload"));
    m_upload->setMinimumHeight(44);
    m_reset = new QPushButton(t.resetToDefault);
    m_reset->setObjectName(str("coverReset"));
    m_reset->setMinimumHeight(44);
    buttons->addWidget(m_upload);
    buttons->addWidget(m_reset);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();

    auto *body = new QHBoxLayout;
    body->addStretch();
    body->addWidget(column, 1);
    body->addStretch();
    outer->addLayout(body, 1);
    outer->addWidget(officeFooterBar([this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->maybeCloseRoute(this);
    }));

    // The tasks are not awaited; they run on by themselves and report through changed().
    connect(m_upload, &QPushButton::clicked, this, [this] { m_state->upload(); });
    connect(m_reset, &QPushButton::clicked, this, [this] { m_state->reset(); });
    connect(m_state, &LoginCoverState::changed, this, &LoginCoverScreen::rebuild);
    connect(&RemoteImages::instance(), &RemoteImages::finished, this, [this](const QString &url) {
        // The loader is shared, so pictures of other parts of the program finish here too and are
        // passed over.
        if (url == m_url)
            m_preview->update();
    });
    rebuild();
}

bool LoginCoverScreen::previewLoaded() const
{
    return RemoteImages::instance().cached(m_url).has_value();
}

// Runs once at the end of the constructor and after every change of the state, so it must be able
// to set each part both ways.
void LoginCoverScreen::rebuild()
{
    const LoginCoverL &t = loginCoverL(this);
    // The page reads the feed on every build and does not follow the store by itself.
    const std::optional<QString> custom = customCoverUrl();
    // Stored before the download is asked for and the preview repainted, as the preview and the
    // finished handler both read this member.
    m_url = custom.value_or(defaultCoverUrl());
    RemoteImages::instance().image(m_url); // starts the download unless it is held
    m_badge->setText(custom ? t.customCover : t.defaultCover);
    m_error->setText(m_state->error().value_or(QString()));
    m_error->setVisible(m_state->error().has_value());
    // With the default cover in use there is nothing to reset, so the button is hidden and not
    // just disabled.
    m_reset->setVisible(custom.has_value());
    m_upload->setEnabled(!m_state->busy());
    m_reset->setEnabled(!m_state->busy());
    m_veil->setVisible(m_state->busy());
    // Sized here too, so that the veil fits even when no resize has come since it was made.
    m_veil->setGeometry(m_preview->rect());
    m_preview->update();
}

} // namespace tovu
