#pragma once

// The device's receipt printer: its address, port and paper width, a search of the local network
// for printers, Save and a test print. The settings belong to the device, not to a user.

#include "printer_discovery.h"
#include "printer_settings.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tovu {

class KitSpinner;
class OfficeAppBar;
class OfficeFooterBar;
class UnsavedGuard;

class PrinterSettingsState final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 NarrowWidth = 32; // 58 mm paper
    static constexpr qint64 WideWidth = 48;   // 80 mm paper

    explicit PrinterSettingsState(QObject *parent = nullptr);

    // Tests: where the scan looks; none: PrinterDiscovery's defaults.
    void setScanSources(PrinterDiscovery::Sources sources) { m_sources = std::move(sources); }

    const QString &address() const { return m_address; }
    const QString &portText() const { return m_portText; }
    qint64 width() const { return m_width; }
    bool busy() const { return m_busy; }
    bool scanning() const { return m_scanning; }
    bool loaded() const { return m_loaded; }
    // None until the first scan has finished.
    const std::optional<QStringList> &results() const { return m_results; }

    void setAddress(const QString &text);
    void setPortText(const QString &text);
    void setWidth(qint64 width);

    // The port field read as a whole number, blanks ignored; 9100 when it is not one.
    static qint64 portOf(const QString &text);
    // The settings as the form holds them now.
    PrinterSettings current() const;
    // What the unsaved-changes guard compares: the fields as typed (trimmed) and the width.
    QVariant snapshot() const;
    // The test page at `width` characters, printed at `now`.
    static QStringList testLines(qint64 width, const QDateTime &now);

    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<> testPrint();
    QCoro::Task<> scan();

signals:
    void changed();
    // The form was filled from the stored settings, or written to them: a new baseline.
    void baseline();
    void saved();
    void sent();
    void printFailed(const QString &message);

private:
    PrinterDiscovery::Sources m_sources;
    QString m_address;
    QString m_portText = QString::number(PrinterSettings::DefaultPort);
    qint64 m_width = WideWidth;
    bool m_useWindows = false;
    QString m_windowsPrinter;
    bool m_busy = false;
    bool m_scanning = false;
    bool m_loaded = false;
    std::optional<QStringList> m_results;
};

class PrinterSettingsScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit PrinterSettingsScreen(QWidget *parent = nullptr);

    PrinterSettingsState *state() const { return m_state; }
    UnsavedGuard *guard() const { return m_guard; }
    QLineEdit *addressField() const { return m_address; }
    QLineEdit *portField() const { return m_port; }
    QPushButton *findButton() const { return m_find; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *testButton() const { return m_test; }
    QPushButton *narrowChip() const { return m_narrow; }
    QPushButton *wideChip() const { return m_wide; }
    // The rows of the last scan, in its order.
    QList<QPushButton *> resultRows() const;
    // The texts shown now, top to bottom, for checks of what a person sees.
    QStringList shownTexts() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void refresh();
    void rebuildResults();

    PrinterSettingsState *m_state;
    UnsavedGuard *m_guard = nullptr;
    OfficeAppBar *m_bar = nullptr;
    OfficeFooterBar *m_footer = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_find = nullptr;
    KitSpinner *m_spinner = nullptr;
    QLabel *m_noneFound = nullptr;
    QLabel *m_foundCaption = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QLabel *m_addressLabel = nullptr;
    QLineEdit *m_address = nullptr;
    QLabel *m_portLabel = nullptr;
    QLineEdit *m_port = nullptr;
    QLabel *m_widthLabel = nullptr;
    QPushButton *m_narrow = nullptr;
    QPushButton *m_wide = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_test = nullptr;
    QStringList m_shownResults;
};

} // namespace tovu
