#pragma once

// The venue's receipt layout as the office edits it: the server's settings object, changed in
// place (keys this screen does not know go back unchanged and where they were), the texts typed
// into the form, the footer variants, and the load, logo upload and save with the store's sync.

#include "api.h"
#include "api_records.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace tovu {

class ReceiptSettingsState final : public QObject
{
    Q_OBJECT
public:
    using Sync = std::function<QCoro::Task<>()>;

    // The form's text fields, in the order the snapshot lists them.
    enum class Field { HeaderText, LegalName, TaxId, PromoQrUrl, PromoQrText, FooterText };
    static constexpr int FieldCount = 6;

    ReceiptSettingsState(TovuApi api, RosterUser user, QObject *parent = nullptr);

    // Tests: what the sync after a save runs (the offline store's syncNow by default) and how
    // long "Saved" shows.
    void setSync(Sync sync) { m_sync = std::move(sync); }
    void setSavedFor(std::chrono::milliseconds savedFor) { m_savedFor = savedFor; }

    const std::optional<boost::json::object> &settings() const { return m_settings; }
    const std::optional<QString> &organisationLogo() const { return m_orgLogo; }
    // What the load-error view shows instead of the form, in the current language.
    std::optional<QString> error() const;
    // No "Try again" for the missing permission: another load cannot help.
    bool canRetry() const { return m_problem != Problem::None && m_problem != Problem::NoAccess; }
    bool busy() const { return m_busy; }
    bool saved() const { return m_saved; }
    bool mayManage() const { return m_user.has(u"settings.manage"); }

    // ---- the switches and choices: written into the map at once
    // An absent switch reads as on.
    bool flag(const char *key) const;
    void setFlag(const char *key, bool on);
    QString language() const;
    void setLanguage(const QString &code);
    // The VAT choice: the stored percent cut to a whole number, 12 when absent.
    int vatChoice() const;
    void setVatChoice(int percent);
    // "single" or "random"; absent reads as "single".
    QString footerMode() const;
    void setFooterMode(const QString &mode);
    bool rotating() const { return footerMode() == QLatin1String("random"); }

    // ---- the logo
    // The layout's own address; none when absent or null.
    std::optional<QString> logoUrl() const;
    // The picture the thumbnail shows: the layout's logo, else the organisation's (only while the
    // layout has none), absolute or on the server base; empty when there is nothing to show.
    QString thumbnailUrl() const;
    void removeLogo();

    // ---- the texts: written into the map only when saving
    QString text(Field field) const { return m_texts.at(size_t(field)); }
    void setText(Field field, const QString &text);
    const QStringList &variants() const { return m_variants; }
    void setVariant(qsizetype index, const QString &text);
    void addVariant();
    void removeVariant(qsizetype index);

    // The map, the six texts trimmed and the variants trimmed: what the unsaved-changes guard
    // compares.
    QVariant snapshot() const;
    // The sample receipt of the map as it stands (typed texts reach it when saved).
    QStringList previewLines() const;
    ReceiptLayout layout() const;

    QCoro::Task<> load();
    // Picks one image and uploads it; a cancelled picker or no settings change nothing.
    QCoro::Task<> uploadLogo();
    QCoro::Task<> save();

signals:
    void changed();
    // A switch or choice changed the map: the preview follows.
    void previewChanged();
    // The guard around the screen takes the current snapshot as its base.
    void baselineTaken();
    void failed(const QString &message);

private:
    void setBusy(bool busy);
    // A switch or choice: written into the map at once, the preview follows.
    void setChoice(const char *key, boost::json::value v);
    void takeTexts();
    void writeTexts();
    QString failureText(const std::exception_ptr &failure) const;

    TovuApi m_api;
    RosterUser m_user;
    std::optional<boost::json::object> m_settings;
    std::optional<QString> m_orgLogo;
    // The load's failure: kept as what went wrong, so that its text follows the language.
    enum class Problem { None, NoAccess, NoConnection, Server };
    Problem m_problem = Problem::None;
    QString m_serverText;
    bool m_busy = false;
    bool m_saved = false;
    std::array<QString, FieldCount> m_texts;
    QStringList m_variants;
    QTimer m_savedTimer;
    std::chrono::milliseconds m_savedFor{1500};
    Sync m_sync;
};

} // namespace tovu
