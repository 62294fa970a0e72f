#pragma once

// What the menu's full-page editors hand back to their list screens, and the photo tile of the
// product and category editors: the picture the server holds for the record, replaced by a file
// the user picks (uploaded at once) or removed.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include "office_form.h"
#include "unsaved_guard.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tovu {

class KitIconButton;
class OfficeFormPage;

// A text member of a server record read leniently: none for an absent member or another kind.
std::optional<QString> menuText(const boost::json::object &o, std::string_view key);

// An editor closes with nothing (left without saving), a record to send, or a delete request
// (whose record is empty).
struct MenuEditorResult
{
    boost::json::object record;
    bool remove = false;

    static MenuEditorResult save(boost::json::object record) { return {std::move(record), false}; }
    static MenuEditorResult removal() { return {{}, true}; }
};

// What saving a result sends: the edited row's `id` first (none for a new record), then the
// result's record.
boost::json::object menuSavedFields(const std::optional<boost::json::object> &row,
                                    const MenuEditorResult &result);

// Where a record's picture is loaded from: an http(s) address as it stands, a path on the server
// ("/media/...") under the server base. Anything else (another scheme, "//host/...", a bare name)
// is not loaded: none.
std::optional<QString> menuPhotoAddress(const std::optional<QString> &image);

// Sends a picked file; answers the stored picture's path or address (none when the server kept
// none). Failures are thrown.
using MenuPhotoUpload
    = std::function<QCoro::Task<std::optional<QString>>(QByteArray bytes, QString fileName)>;

// Takes the record's picture off the server. Failures are thrown.
using MenuPhotoRemove = std::function<QCoro::Task<void>()>;

// The photo tile: square, 148 wide in windows of 600 and wider, else 96. Without a picture it
// shows an add-photo mark and "Photo"; with one, a "Replace" strip and a remove button; while an
// upload runs it is dimmed and cannot be tapped. A tap picks an image file and uploads it.
class MenuPhotoTile final : public QWidget
{
    Q_OBJECT
public:
    MenuPhotoTile(std::optional<QString> image, MenuPhotoUpload upload, QWidget *parent = nullptr);

    const std::optional<QString> &image() const { return m_image; }
    bool uploading() const { return m_uploading; }
    // The last upload's failure; none after a success or while none failed.
    const std::optional<QString> &error() const { return m_error; }
    // The address shown, none without a picture that may be loaded.
    std::optional<QString> address() const { return menuPhotoAddress(m_image); }
    bool pictureLoaded() const;
    KitIconButton *removeButton() const { return m_remove; }

    // Picks an image file and uploads it; a cancelled picker changes nothing. A file larger than a
    // picture may be is refused before it is read.
    QCoro::Task<> pick();
    void removeImage();
    // With a remover the picture is taken off the server at once (busy meanwhile) and stays when
    // that fails; without one it is only cleared here, for the record's save to carry.
    // A failure's text is read in the tile's language when it happens.
    using FailureText = std::function<QString(const QWidget *tile)>;
    void setRemover(MenuPhotoRemove remove, FailureText failed);
    QCoro::Task<> remove();
    // The text of a failed upload (the product editor's unless given).
    void setUploadFailureText(FailureText failed);
    // A small preview of a fixed side without controls of its own (the owner's buttons pick and
    // remove): without a picture a square in `blank` with an image mark.
    void setCompact(int side, QColor blank);
    void setBlankColor(QColor blank);
    bool busy() const { return m_uploading; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The image, the upload state or the error changed.
    void changed();
    // The server took an upload or a removal.
    void photoStored();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    int side() const;
    void refresh();

    std::optional<QString> m_image;
    MenuPhotoUpload m_upload;
    MenuPhotoRemove m_remover;
    FailureText m_uploadFailure;
    FailureText m_removeFailure;
    int m_compactSide = 0;
    QColor m_blank;
    bool m_uploading = false;
    std::optional<QString> m_error;
    KitIconButton *m_remove = nullptr;
};

// The body of a menu editor's page: its two columns built again from the editor's state on every
// change of what it shows, when the language changes and when first shown in the page's scope;
// what was typed lives in the state. The photo tile, when there is one, outlives the bodies (an
// upload may be running), and the footer's buttons are labelled in the page's language.
class MenuEditorBody : public OfficeFormBody
{
public:
    struct Labels
    {
        QString save;
        QString remove;
        QString cancel;
    };

    // The page is made after its body: the body reaches it through `page`.
    explicit MenuEditorBody(OfficeFormPage **page, QWidget *parent = nullptr);

    using OfficeFormBody::scheduleRebuild;
    void rebuild() override;
    // Enables or disables the page's Save as its state now says.
    void refreshSave();

protected:
    virtual QList<QWidget *> leftColumn() = 0;
    virtual QList<QWidget *> rightColumn() = 0;
    virtual Labels labels() const = 0;
    virtual MenuPhotoTile *photoTile() const { return nullptr; }

    OfficeFormPage **m_page;
};

// What a menu editor's page is made of. The body is made first, with the page's slot, and the
// page fills the slot.
struct MenuEditorPageParts
{
    QString title;
    MenuEditorBody *body = nullptr;
    FormSnapshot snapshot;
    std::function<bool()> canSave;
    // What Save closes the page with (a MenuEditorResult, say), asked only while canSave holds.
    std::function<std::any()> result;
    QString saveLabel;
    QString backLabel;
    QString deleteLabel;
    std::function<void(OfficeFormPage *page)> onDelete; // none: no Delete button
    int maxWidth = 1000;
    QString objectName;
};
OfficeFormPage *makeMenuEditorPage(const std::shared_ptr<OfficeFormPage *> &slot,
                                   MenuEditorPageParts parts);

// Asks whether to delete (the danger question in the light style) and, when confirmed while the
// page is still shown, closes it with a delete request.
QCoro::Task<> confirmMenuDelete(
    QPointer<OfficeFormPage> page, QString title, QString message, QString confirm, QString cancel);

} // namespace tovu
