#pragma once

// The office page of the program's version: the installed and the latest version, when the last
// check succeeded and how the last check ended, and a button that checks again. Nothing is
// downloaded on this build: updates come through the platform's app store.

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

namespace tovu {

class AppUpdateChecker;
class BarButton;
class KitText;
struct AppUpdateL;

enum class AppUpdateStatus { None, Checking, Failed, Latest, Available };

// How the last check ended, for the line under the card. A latest version newer than the installed
// one (by the release notes' version rule) is offered as available.
AppUpdateStatus appUpdateStatus(bool checking,
                                bool failed,
                                const std::optional<QString> &installed,
                                const std::optional<QString> &latest);
// The status line's text; empty for None.
QString appUpdateStatusText(const AppUpdateL &t,
                            AppUpdateStatus status,
                            const std::optional<QString> &latest);
// "06.11 14:05", or "not checked yet".
QString appUpdateCheckedText(const AppUpdateL &t, const std::optional<QDateTime> &at);

class AppUpdateScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit AppUpdateScreen(QWidget *parent = nullptr);

    KitText *statusLine() const { return m_status; }
    BarButton *checkButton() const { return m_check; }
    // The card's values: installed, latest, checked.
    QStringList values() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QList<KitText *> m_labels;
    QList<KitText *> m_values;
    KitText *m_status = nullptr;
    KitText *m_note = nullptr;
    KitText *m_heading = nullptr;
    KitText *m_howItWorks = nullptr;
    BarButton *m_check = nullptr;
    class OfficeAppBar *m_bar = nullptr;
    bool m_started = false;
};

} // namespace tovu
