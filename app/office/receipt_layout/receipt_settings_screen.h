#pragma once

// The office screen of the venue's receipt: the form of the layout beside a sample receipt laid
// out with it. Switches and choices reach the sample at once; typed texts when they are saved.
// A save runs the store's sync, so this till prints with the new layout at once and every other
// till after its next feed.

#include "api.h"
#include "api_records.h"
#include "receipt_settings_state.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QScrollArea;

namespace tovu {

class KitText;
class OfficeFormPage;
class ReceiptSettingsBody;

// The sample receipt in a white card titled "Preview", scrolling sideways when wider than it.
class ReceiptPreview final : public QWidget
{
    Q_OBJECT
public:
    explicit ReceiptPreview(QWidget *parent = nullptr);
    void setSample(const QStringList &lines, const ReceiptLayout &layout);
    void setTitle(const QString &title);
    const QStringList &lines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_lines;
    KitText *m_title = nullptr;
    QScrollArea *m_scroll = nullptr;
};

class ReceiptSettingsScreen final : public QWidget
{
    Q_OBJECT
public:
    ReceiptSettingsScreen(TovuApi api, RosterUser user, QWidget *parent = nullptr);

    ReceiptSettingsState *state() const { return m_state; }
    OfficeFormPage *page() const { return m_page; }
    ReceiptPreview *preview() const { return m_preview; }
    // The form and the preview side by side (860 px and wider).
    bool isWide() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshSave();
    void retext();

    ReceiptSettingsState *m_state;
    ReceiptPreview *m_preview;
    ReceiptSettingsBody *m_body = nullptr;
    OfficeFormPage *m_page = nullptr;
    bool m_started = false;
};

} // namespace tovu
