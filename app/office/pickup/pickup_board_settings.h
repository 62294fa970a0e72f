#pragma once

// The office editor of a location's order-ready board: the TV link with its QR code and renewal,
// the board's look, what happens when an order turns ready (call-out, sound, uploaded sounds, how
// long numbers stay), and a live preview that follows every edit. The server's settings object is
// edited as a map, so keys this editor does not know travel back unchanged.

#include "api.h"
#include "api_records.h"
#include "pickup_board_info.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <boost/json.hpp>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovu {

class FormTextField;
class BarButton;
class PickupBoardView;
class ToastHost;
class UnsavedGuard;

// The questions, the colour dialog and the toasts of the editor; the screen shows them, tests
// answer them.
class BoardSettingsPrompts
{
public:
    virtual ~BoardSettingsPrompts() = default;
    virtual QCoro::Task<bool> confirmNewLink() = 0;
    // True only when the user chose to drop the unsaved changes.
    virtual QCoro::Task<bool> confirmDiscard() = 0;
    virtual QCoro::Task<std::optional<QColor>> pickColor(QColor start) = 0;
    virtual void toast(const QString &text, bool error) = 0;
};

// A one-shot timer that a new start restarts; tests fire it themselves.
class BoardTimer
{
public:
    virtual ~BoardTimer() = default;
    virtual void start(int ms, std::function<void()> done) = 0;
    virtual void stop() = 0;
};

struct BoardSound
{
    QString name;
    QString url;
    bool operator==(const BoardSound &) const = default;
};

struct BoardLocation
{
    QString id;
    QString name;
};

class BoardSettingsState final : public QObject
{
    Q_OBJECT
public:
    static constexpr int SavedMs = 1500;
    enum class Text { Brand, Cooking, Ready };
    using Sync = std::function<QCoro::Task<>()>;

    BoardSettingsState(TovuApi api,
                       RosterUser user,
                       std::shared_ptr<BoardSettingsPrompts> prompts,
                       QObject *parent = nullptr);
    ~BoardSettingsState() override;

    // Tests: the timers of "Saved" and of the preview's call-out, and what the sync runs.
    void setTimers(std::unique_ptr<BoardTimer> saved, std::unique_ptr<BoardTimer> flash);
    void setSync(Sync sync) { m_sync = std::move(sync); }
    void setShown(std::function<bool()> shown) { m_shown = std::move(shown); }

    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<> rotate();
    QCoro::Task<> switchLocation(QString id);
    QCoro::Task<> pickColor(QString key);
    QCoro::Task<> uploadLogo();
    QCoro::Task<> uploadSound();
    // A choice of the "Sound" field: "custom" without an uploaded sound starts the upload instead.
    QCoro::Task<> chooseSound(QString sound);
    void pickLibrarySound(const QString &url);
    void deleteLibrarySound(const QString &url);
    void set(std::string_view key, boost::json::value value);
    void setText(Text which, const QString &text);
    void play(std::optional<BoardSettings> settings = std::nullopt);
    void showFlash();

    bool mayManage() const;
    const std::optional<boost::json::object> &settings() const { return m_settings; }
    QString text(Text which) const;
    const QString &token() const { return m_token; }
    const QString &orgName() const { return m_orgName; }
    const std::optional<QString> &orgLogo() const { return m_orgLogo; }
    const std::optional<QString> &editedLocationId() const { return m_edited; }
    // The location the choice shows: the edited one, else the device's own.
    QString shownLocationId() const;
    const QList<BoardLocation> &locations() const { return m_locations; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    bool saved() const { return m_savedShown; }
    bool uploading() const { return m_uploading; }
    const std::optional<QString> &flashNumber() const { return m_flash; }

    // `settings` with the three field texts; what the preview shows and the save sends.
    boost::json::object merged() const;
    BoardSettings normalised() const;
    QList<BoardSound> library() const;
    // The settings with the field keys set to null, then the three texts.
    QVariant snapshot() const;
    bool dirty() const;
    QString link() const;
    // The board's logo: its own when set, else the organisation's; none when both are empty.
    std::optional<QString> effectiveLogo() const;
    QString previewBrand() const;

signals:
    void changed();
    // A text field changed: the preview and the save caption follow, the form stays.
    void textChanged();
    // A new baseline was taken (after a load or a save).
    void rebased();

private:
    void apply(const boost::json::object &answer);
    void rebase();
    boost::json::array snapshotList() const;
    QString snapshotText() const;
    bool shown() const { return !m_shown || m_shown(); }
    QString failureText(const std::exception_ptr &error, const QString &fallback) const;
    // Picks one file and uploads it; the URL on success, none when nothing was picked or it failed.
    QCoro::Task<std::optional<QString>> upload(bool sound, QString *fileName);

    TovuApi m_api;
    RosterUser m_user;
    std::shared_ptr<BoardSettingsPrompts> m_prompts;
    Sync m_sync;
    std::function<bool()> m_shown;
    std::unique_ptr<BoardTimer> m_savedTimer;
    std::unique_ptr<BoardTimer> m_flashTimer;

    std::optional<boost::json::object> m_settings;
    QString m_texts[3];
    QString m_token;
    QString m_orgName;
    std::optional<QString> m_orgLogo;
    std::optional<QString> m_edited;
    QList<BoardLocation> m_locations;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_savedShown = false;
    bool m_uploading = false;
    std::optional<QString> m_flash;
    QString m_baseline;
};

class PickupBoardSettingsScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int WideFrom = 1000;

    PickupBoardSettingsScreen(TovuApi api,
                              RosterUser user,
                              std::shared_ptr<BoardSettingsPrompts> prompts = {},
                              QWidget *parent = nullptr);
    ~PickupBoardSettingsScreen() override;

    BoardSettingsState &state() { return *m_state; }
    ToastHost *toastHost() const { return m_toasts; }
    PickupBoardView *preview() const { return m_preview; }
    BarButton *saveButton() const { return m_save; }
    UnsavedGuard *guard() const { return m_guard; }
    bool sideBySide() const { return m_wide; }
    // The texts shown now (the labels, fields, buttons and hints of the form).
    QStringList shownTexts() const;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void refreshPreview();
    void refreshFooter();
    QWidget *buildForm();

    BoardSettingsState *m_state;
    UnsavedGuard *m_guard = nullptr;
    QWidget *m_bar = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_footer = nullptr;
    QList<FormTextField *> m_fields;
    PickupBoardView *m_preview = nullptr;
    BarButton *m_save = nullptr;
    ToastHost *m_toasts = nullptr;
    bool m_wide = false;
    bool m_started = false;
};

} // namespace tovu
