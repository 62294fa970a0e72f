/*
 * Builds the root widget of one window from its launch arguments: the customer display when the
 * third argument names it, otherwise a plain page with one centred label.
 */
#include "main.h"

#include "customer_display_view.h"
#include "platform_plugins.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tovu {

bool isSecondWindowLaunch(const QStringList &launchArgs)
{
    // Any third argument passes, so {"multi_window", "1", "other"} gives true; the size is tested
    // first because at() needs a valid index.
    return launchArgs.size() >= 3 && launchArgs.at(0) == QLatin1String("multi_window");
}

QWidget *appMain(const QStringList &launchArgs, PlatformPlugins &plugins)
{
    PlatformPlugins::setCurrent(&plugins);
    if (launchArgs.size() > 2 && launchArgs.at(0) == QLatin1String("multi_window")
        && launchArgs.at(2) == QLatin1String("tovu.customer_display"))
        return runCustomerDisplayWindow(launchArgs, plugins);
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("rootView"));
    auto *layout = new QVBoxLayout(root);
    // A second window of another role shows that role as its text; the check guarantees that at(2)
    // exists.
    auto *label = new QLabel(isSecondWindowLaunch(launchArgs) ? launchArgs.at(2)
                                                              : QStringLiteral("Tovu POS"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return root;
}

} // namespace tovu
