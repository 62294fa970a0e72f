/*
 * Holds the server base in one function-local static, set from the build's home value on first
 * use.
 */
#include "api_base.h"

#include "build_config.h"

namespace tovu {
namespace {
QString &currentBase()
{
    static QString base = homeRegionBase();
    return base;
}
} // namespace

QString homeRegionBase()
{
    return QString::fromLatin1(build::HomeBase);
}

QString internationalBase()
{
    return QString::fromLatin1(build::IntlBase);
}

QString apiBase()
{
    return currentBase();
}

void setApiBase(const QString &base)
{
    QString b = base;
    // A base ending in two slashes loses both.
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    currentBase() = b;
}

} // namespace tovu
