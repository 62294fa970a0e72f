/*
 * Provides what the menu's editor pages share: reading and merging record fields, a photo tile
 * that uploads or removes a picture, and the page with its Save and Delete. The tile's image, busy
 * flag and error change together, followed by refresh() and the changed signal, so owners can
 * follow one signal. Its coroutines hold a guarded pointer and test it after each wait, because
 * the tile can be destroyed meanwhile. Body and page find each other through a shared slot that is
 * filled once the page exists. Save and Delete both end by closing the page's route with a result
 * for the screen that opened it.
 */
#include "menu_editor.h"

#include "api_base.h"
#include "api_json.h"
#include "api_transport.h"
#include "background_task.h"
#include "i18n/products_l10n.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "office_form.h"
#include "office_list_page.h"
#include "platform_plugins.h"
#include "remote_images.h"
#include "theme.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace tovu {

Q_LOGGING_CATEGORY(lcMenuPhoto, "tovu.office.photo")

namespace {

KitIcon addPhotoIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        // The picture frame ends at x 18 and the plus is centred on (19.5, 6), so the mark sits at
        // the frame's upper right corner.
        p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3, 6, 15, 12), 2, 2);
        p.drawEllipse(QPointF(10.5, 12), 3, 3);
        p.drawLine(QPointF(19.5, 3), QPointF(19.5, 9));
        p.drawLine(QPointF(16.5, 6), QPointF(22.5, 6));
    });
}

// A framed picture with a hill and a sun: the blank preview of a small tile.
KitIcon imageIcon()
{
    return KitIcon([](QPainter &p, const QColor &c) {
        icons::outline(p, c, 1.8);
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p.drawEllipse(QPointF(9, 9.5), 1.8, 1.8);
        p.drawPolyline(QPolygonF({QPointF(4, 18),
                                  QPointF(10, 12.5),
                                  QPointF(14, 16),
                                  QPointF(16.5, 13.5),
                                  QPointF(20, 17)}));
    });
}

} // namespace

std::optional<QString> menuText(const boost::json::object &o, std::string_view key)
{
    // A JSON null is not a string and so reads as none, while an empty string is returned as an
    // empty text.
    const auto it = o.find(key);
    if (it == o.end() || !it->value().is_string())
        return std::nullopt;
    return json::qstr(it->value().get_string());
}

boost::json::object menuSavedFields(const std::optional<boost::json::object> &row,
                                    const MenuEditorResult &result)
{
    boost::json::object fields;
    // Only the id is taken from the row; its other members are not sent unless the record holds
    // them. A row with id "p7" and a record with name "Tea" give id "p7" and name "Tea". A row
    // without a text id sends an empty one.
    if (row)
        fields["id"] = json::jstr(menuText(*row, "id").value_or(QString()));
    // Assigning by key means that an id in the record would replace the row's.
    for (const auto &kv : result.record)
        fields[kv.key()] = kv.value();
    return fields;
}

std::optional<QString> menuPhotoAddress(const std::optional<QString> &image)
{
    if (!image || image->trimmed().isEmpty())
        return std::nullopt;
    const QString text = image->trimmed();
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return url.isValid() && !url.host().isEmpty() ? std::optional<QString>(text) : std::nullopt;
    // A path of the server's own: no scheme, no other host, no way out of the base.
    if (!text.startsWith(u'/') || text.startsWith(u"//") || !url.scheme().isEmpty()
        || text.split(u'/').contains(QStringLiteral("..")))
        return std::nullopt;
    // What gets here starts with exactly one slash, so "/media/a.png" is simply appended to the
    // base. The check above compares whole path segments: "/a/../b" is refused, "/a..b" is not.
    return apiBase() + text;
}

MenuPhotoTile::MenuPhotoTile(std::optional<QString> image, MenuPhotoUpload upload, QWidget *parent)
    : QWidget(parent)
    , m_image(std::move(image))
    , m_upload(std::move(upload))
{
    setObjectName(QStringLiteral("menuPhotoTile"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_remove = new KitIconButton(
        icons::close(), 16, rgba(palette::White), [this] { removeImage(); }, this);
    m_remove->setObjectName(QStringLiteral("menuPhotoRemove"));
    m_remove->setBoxSize(28);
    // The image store is shared, so downloads of other widgets are announced here too. Comparing
    // with the current address also skips a late download of a picture that has since been
    // replaced.
    connect(&RemoteImages::instance(), &RemoteImages::finished, this, [this](const QString &url) {
        if (address() == url)
            update();
    });
    kit_texts::onLocaleChange(this, [this] { refresh(); });
    refresh();
}

bool MenuPhotoTile::pictureLoaded() const
{
    const std::optional<QString> url = address();
    return url && RemoteImages::instance().cached(*url).has_value();
}

int MenuPhotoTile::side() const
{
    // A compact side wins over the window's width. Otherwise a window 599 wide gives 96 and one
    // 600 wide gives 148.
    if (m_compactSide > 0)
        return m_compactSide;
    const QWidget *w = window();
    return w && w->width() < 600 ? 96 : 148;
}

QSize MenuPhotoTile::sizeHint() const
{
    return {side(), side()};
}

void MenuPhotoTile::refresh()
{
    m_remove->setToolTip(productsL(this).remove);
    // The button is hidden while a transfer runs, because removeImage() would ignore the press,
    // and in compact mode, where the owner supplies the buttons.
    m_remove->setVisible(m_image.has_value() && !m_uploading && m_compactSide == 0);
    if (const std::optional<QString> url = address())
        RemoteImages::instance().image(*url); // starts the download unless it is held
    setFixedSize(sizeHint());
    update();
}

void MenuPhotoTile::resizeEvent(QResizeEvent *)
{
    const int box = m_remove->sizeHint().width();
    // The button keeps 4 pixels from the top and from the trailing edge. In a tile 148 wide with a
    // box of 28 it starts at x 116, or at 4 in a right-to-left layout.
    m_remove->setGeometry(
        layoutDirection() == Qt::RightToLeft ? 4 : width() - box - 4, 4, box, box);
}

bool MenuPhotoTile::event(QEvent *event)
{
    // The tile follows the window's width class.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        setFixedSize(sizeHint());
    return QWidget::event(event);
}

void MenuPhotoTile::removeImage()
{
    if (m_uploading || !m_image)
        return;
    // With a remover the picture stays until the server has answered, and remove() does the rest.
    // Without one it is cleared at once and photoStored is not sent, as the server has not been
    // told.
    if (m_remover) {
        runInBackground(remove(), lcMenuPhoto(), "photo removal");
        return;
    }
    m_image.reset();
    refresh();
    emit changed();
}

void MenuPhotoTile::setRemover(MenuPhotoRemove remove, FailureText failed)
{
    m_remover = std::move(remove);
    m_removeFailure = std::move(failed);
}

void MenuPhotoTile::setUploadFailureText(FailureText failed)
{
    m_uploadFailure = std::move(failed);
}

void MenuPhotoTile::setCompact(int side, QColor blank)
{
    // A side above zero is also the mode switch: it turns off tapping, hides the remove button and
    // selects the plain preview when painting.
    m_compactSide = side;
    m_blank = std::move(blank);
    setCursor(Qt::ArrowCursor);
    refresh();
}

void MenuPhotoTile::setBlankColor(QColor blank)
{
    m_blank = std::move(blank);
    update();
}

QCoro::Task<> MenuPhotoTile::remove()
{
    if (m_uploading || !m_image || !m_remover)
        co_return;
    QPointer<MenuPhotoTile> self(this);
    // The one busy flag serves uploads and removals alike, so neither can start while the other is
    // waiting for the server.
    m_uploading = true;
    m_error.reset();
    refresh();
    emit changed();
    // A local copy keeps the callable and what it captured alive through the wait, even if the
    // tile and its member are destroyed.
    MenuPhotoRemove remover = m_remover;
    std::exception_ptr failure;
    try {
        co_await remover();
    } catch (...) {
        // The failure is kept rather than handled here, since the tile must first be known to
        // exist before its error text can be set.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The flag is cleared on success and failure alike; otherwise the tile would stay locked. On
    // failure m_image is left as it was, so the picture remains.
    m_uploading = false;
    if (failure)
        m_error = officeErrorText(failure, m_removeFailure ? m_removeFailure(this) : QString());
    else
        m_image.reset();
    refresh();
    emit changed();
    if (!failure)
        emit photoStored();
}

QCoro::Task<> MenuPhotoTile::pick()
{
    if (m_uploading)
        co_return;
    QPointer<MenuPhotoTile> self(this);
    PlatformPlugins *plugins = PlatformPlugins::current();
    FilePicker *picker = plugins ? plugins->filePicker() : nullptr;
    // Without a platform file picker or an upload function a tap does nothing and sets no error.
    if (!picker || !m_upload)
        co_return;
    const ProductsL &t = productsL(this);
    QList<FileFilter> filters{FileFilter{t.photo,
                                         {QStringLiteral("*.jpg"),
                                          QStringLiteral("*.jpeg"),
                                          QStringLiteral("*.png"),
                                          QStringLiteral("*.webp"),
                                          QStringLiteral("*.gif"),
                                          QStringLiteral("*.heic"),
                                          QStringLiteral("*.heif"),
                                          QStringLiteral("*.bmp")}}};
    const QString title = t.photo;
    std::optional<QString> path;
    try {
        path = co_await picker->openFile(title, filters);
    } catch (...) {
        // A failing picker leaves the path empty and so ends like a cancelled one, with the
        // picture and the last error unchanged.
        qCInfo(lcMenuPhoto) << "file picker failed";
    }
    if (!self || !path || path->isEmpty())
        co_return;
    // The tile becomes busy only now, when there is a file to send, so the dimmed look does not
    // appear behind the open picker.
    m_uploading = true;
    m_error.reset();
    refresh();
    emit changed();
    MenuPhotoUpload upload = m_upload;
    std::optional<QString> stored;
    std::exception_ptr failure;
    try {
        const QFileInfo info(*path);
        // Nothing larger than a picture may be is read into memory.
        const qsizetype cap = answerCap(AnswerFamily::Picture);
        // This throws into the same handler as a failed upload, so a file that is too large or
        // unreadable also ends in m_error with the busy flag cleared.
        if (info.size() > cap)
            throw std::runtime_error("photo file too large");
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("photo file not readable");
        // Asking for one byte beyond the cap tells a file of just the allowed size from a larger
        // one, even if it grew after the size check. With a cap of 10, at most 11 bytes are read:
        // 10 pass and 11 are refused.
        QByteArray bytes = file.read(cap + 1);
        if (bytes.size() > cap)
            throw std::runtime_error("photo file too large");
        QString name = info.fileName();
        stored = co_await upload(std::move(bytes), std::move(name));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_uploading = false;
    // The default text is looked up after the wait, so it is in the language the tile has now. On
    // success the stored address may be none, which leaves the tile blank.
    if (failure)
        m_error = officeErrorText(
            failure, m_uploadFailure ? m_uploadFailure(this) : productsL(this).couldNotUploadPhoto);
    else
        m_image = stored;
    refresh();
    emit changed();
    if (!failure)
        emit photoStored();
}

void MenuPhotoTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The button must be released inside the tile, so dragging off it before letting go cancels
    // the tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())
        || m_uploading || m_compactSide > 0)
        return;
    // The guarded pointer is a parameter, so it lives in the coroutine after the lambda is gone.
    // Nobody awaits this task, so failures are caught and logged here.
    [](QPointer<MenuPhotoTile> tile) -> QCoro::Task<> {
        try {
            if (tile)
                co_await tile->pick();
        } catch (...) {
            qCWarning(lcMenuPhoto) << "photo pick failed";
        }
    }(this);
}

void MenuPhotoTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on whole pixels instead of smearing it over
    // two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    const double radius = m_compactSide > 0 ? 10 : 14;
    frame.addRoundedRect(box, radius, radius);
    p.setClipPath(frame);
    p.fillPath(frame, rgba(palette::OfficeSurface));
    const ProductsL &t = productsL(this);
    const std::optional<QString> url = address();
    const std::optional<QImage> picture
        = url ? RemoteImages::instance().cached(*url) : std::nullopt;
    QFont font = this->font();
    font.setPixelSize(13);
    p.setFont(font);
    if (m_compactSide > 0) {
        if (picture) {
            const QImage scaled
                = picture->scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(
                QPointF((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0),
                scaled);
        } else if (m_image) {
            // Not loaded (yet, or not at all): a translucent grey square.
            p.fillPath(frame, withOpacity(rgba(palette::OfficeSecondary), 0.35));
        } else {
            // A colour that was never set is invalid in Qt, and then the dark grey is used.
            p.fillPath(frame, m_blank.isValid() ? m_blank : QColor(0x3A, 0x3A, 0x3C));
            imageIcon().paint(p, QRectF(rect()), side() * 0.45, rgba(palette::White));
        }
        p.setClipping(false);
        // In compact mode the busy veil needs an existing picture, so a first upload keeps showing
        // the blank mark.
        if (m_uploading && m_image) {
            p.fillPath(frame, withOpacity(rgba(palette::DarkText), 0.55));
            p.setPen(QPen(rgba(palette::White), 2.5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, and negative spans run clockwise.
            // The arc starts at twelve o'clock and covers three quarters of the circle.
            p.drawArc(QRectF(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20), 90 * 16, -270 * 16);
        }
        return;
    }
    if (picture) {
        // The picture is scaled to cover the tile and then centred, and the clip cuts off the
        // rest. A 300 by 200 picture in a tile of 148 becomes 222 by 148 and is drawn from x -37.
        const QImage scaled
            = picture->scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPointF((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0),
                    scaled);
    }
    // The strip depends on there being an image, not on it being loaded, so a picture that cannot
    // be fetched can still be replaced.
    if (m_image && !m_uploading) {
        const QRectF strip(0, height() - 28, width(), 28);
        p.fillRect(strip, withOpacity(rgba(palette::DarkText), 0.6));
        p.setPen(rgba(palette::White));
        p.drawText(strip, Qt::AlignCenter, t.replace);
    } else if (!m_image) {
        const QColor muted = rgba(palette::OfficeSecondary);
        addPhotoIcon().paint(p, QRectF(0, height() / 2.0 - 30, width(), 32), 30, muted);
        p.setPen(muted);
        p.drawText(QRectF(4, height() / 2.0 + 6, width() - 8, 22), Qt::AlignCenter, t.photo);
    }
    p.setClipping(false);
    p.setPen(QPen(rgba(palette::OfficeBorder), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
    // The veil is drawn last so that it dims the picture, the blank mark and the border alike.
    if (m_uploading) {
        p.fillPath(frame, withOpacity(rgba(palette::DarkText), 0.55));
        // A still spinner: an arc in the accent colour.
        p.setPen(QPen(rgba(palette::AccentBlue), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28), 90 * 16, -270 * 16);
    }
}

// ---- editor body -------------------------------------------------------------------------------

MenuEditorBody::MenuEditorBody(OfficeFormPage **page, QWidget *parent)
    : OfficeFormBody(parent)
    , m_page(page)
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
}

void MenuEditorBody::refreshSave()
{
    // The slot is empty until the page has been made, so a call from the body before that does
    // nothing.
    if (*m_page)
        (*m_page)->refreshSave();
}

void MenuEditorBody::rebuild()
{
    // The photo tile outlives the bodies: an upload may be running.
    MenuPhotoTile *photo = photoTile();
    if (photo) {
        // The tile is moved out of the old columns before they are replaced, so it does not go
        // with them. Hiding it avoids showing it loose in the body meanwhile.
        photo->setParent(this);
        photo->hide();
    }
    // C++ does not fix which of the two column calls runs first, so neither may rely on the other
    // having run.
    replaceContent(new OfficeFormColumns(leftColumn(), rightColumn()));
    // The tile was hidden explicitly, and such a widget does not reappear with its parent, so it
    // has to be shown again.
    if (photo)
        photo->show();
    const Labels l = labels();
    relabelPage(*m_page, l.save, l.remove, l.cancel);
    refreshSave();
}

OfficeFormPage *makeMenuEditorPage(const std::shared_ptr<OfficeFormPage *> &slot,
                                   MenuEditorPageParts parts)
{
    OfficeFormPageOptions o;
    o.title = std::move(parts.title);
    o.body = parts.body;
    o.snapshot = std::move(parts.snapshot);
    o.saveLabel = std::move(parts.saveLabel);
    o.canSave = parts.canSave;
    // The page does not exist yet, so the handler captures the slot and reads the page from it
    // when Save is pressed. Sharing the slot also keeps it alive for as long as the handler.
    o.onSave = [slot, canSave = parts.canSave, result = parts.result]() -> QCoro::Task<void> {
        QPointer<OfficeFormPage> page(*slot);
        // canSave is asked again at the press, and result() runs only if it holds. An empty
        // canSave blocks saving altogether.
        if (!page || !canSave || !canSave() || !result)
            co_return;
        if (Navigator *nav = Navigator::of(page))
            nav->closeRoute(page, result());
    };
    o.backLabel = std::move(parts.backLabel);
    o.maxWidth = parts.maxWidth;
    if (parts.onDelete) {
        o.deleteLabel = std::move(parts.deleteLabel);
        o.onDelete = [slot, remove = std::move(parts.onDelete)] {
            if (*slot)
                remove(*slot);
        };
    }
    auto *page = new OfficeFormPage(std::move(o));
    page->setObjectName(parts.objectName);
    *slot = page;
    // The first check of Save that can go through the slot happens here, after the page has been
    // put into it.
    page->refreshSave();
    return page;
}

QCoro::Task<> confirmMenuDelete(
    QPointer<OfficeFormPage> page, QString title, QString message, QString confirm, QString cancel)
{
    if (!page)
        co_return;
    ConfirmOptions options;
    options.danger = true;
    options.light = true;
    options.cancelLabel = std::move(cancel);
    // The texts are this coroutine's own parameters, taken by value, so they stay valid while the
    // question is open.
    const bool yes = co_await confirmAction(page, confirm, message, title, options);
    // The page may have closed while the question was open, and then a yes has nothing left to
    // close.
    if (!yes || !page)
        co_return;
    // The result travels in a std::any, so the receiver has to cast it to exactly
    // MenuEditorResult. Nothing is deleted here; the screen that opened the page acts on the
    // request.
    if (Navigator *nav = Navigator::of(page))
        nav->closeRoute(page, std::any(MenuEditorResult::removal()));
}

} // namespace tovu
