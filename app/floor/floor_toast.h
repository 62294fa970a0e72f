#pragma once

// Two small pieces of the floor, kitchen-display and pickup screens: a toast on a screen's own
// toast host with an error flag, and the yellow "offline" mark of their app bars.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovu {

class ToastHost;

struct FloorToastOptions
{
    bool error = false; // an error toast; a success toast otherwise
    QString actionLabel;
    std::function<void()> onAction;
};

// Shows the text on `host` (nothing without one); waits for nothing.
void showFloorToast(ToastHost *host, const QString &text, FloorToastOptions options = {});

// The app bar's offline mark: a cloud-off icon and the text in yellow. Without a text of its own
// it shows the floor text "Offline" of the current language.
class FloorOfflineMark final : public QWidget
{
    Q_OBJECT
public:
    explicit FloorOfflineMark(std::optional<QString> text = std::nullopt,
                              QWidget *parent = nullptr);

    QString text() const;
    void setText(std::optional<QString> text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont textFont() const;

    std::optional<QString> m_text;
};

} // namespace tovu
