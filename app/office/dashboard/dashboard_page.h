#pragma once

// The frame that the dashboard's, the forecast's and the analyst's pages share: the office
// ground, their texts read again at each change of language, their layout made again when the
// width class changes, and a step at the first show, once the page stands in its window's scope.

#include "office_report_kit.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace tovu {

class DashboardPage : public QWidget
{
    Q_OBJECT
public:
    OfficeSize sizeClass() const { return m_size; }

protected:
    explicit DashboardPage(QWidget *parent = nullptr);
    virtual void rebuild() = 0;
    virtual void firstShown() = 0;

    // The spinner before the first answer, the error view (with a retry when one is given) while
    // an error stands, else the answer's body, at half opacity while a reload runs.
    static QWidget *stateOrBody(const std::optional<QString> &error,
                                bool answered,
                                bool reloading,
                                std::function<void()> retry,
                                const std::function<QWidget *()> &body);

    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    OfficeSize m_size = OfficeSize::Desktop;
    bool m_shown = false;
};

} // namespace tovu
