/*
 * Finds the concrete font family behind a generic name through fontconfig, keeps the answer in the
 * preference store and puts it on the application. The store holds one pair, the generic name and
 * its family, so an answer counts only for the name it was found for. Looking up and applying are
 * separate steps, and the caller decides when each runs.
 */
#include "ui_font.h"

#include "platform_plugins.h"
#include "theme.h"

#include <QApplication>
#include <QStringList>

#include <fontconfig/fontconfig.h>

namespace tovu {

namespace {

// The generic name and the family it stood for.
constexpr auto Key = "tovu.shell.uiFontFamily";

} // namespace

std::optional<QString> rememberedUiFamily(const PreferenceStore &store, const QString &generic)
{
    const std::optional<QStringList> pair = store.getStringList(QString::fromLatin1(Key));
    // A pair with an empty family records that there was nothing to replace, so it too reads as no
    // remembered family.
    if (!pair || pair->size() != 2 || pair->at(0) != generic || pair->at(1).isEmpty())
        return std::nullopt;
    return pair->at(1);
}

void rememberUiFamily(PreferenceStore &store, const QString &generic, const QString &family)
{
    const QStringList pair{generic, family};
    if (store.getStringList(QString::fromLatin1(Key)) != pair)
        store.setStringList(QString::fromLatin1(Key), pair);
}

QString resolveUiFamily(const QString &generic)
{
    if (generic.isEmpty())
        return {};
    const QByteArray name = generic.toUtf8();
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    QString family;
    if (FcPattern *match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8 *found = nullptr;
        // The string belongs to the match, so it is copied before the match is destroyed.
        if (FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch)
            family = QString::fromUtf8(reinterpret_cast<const char *>(found));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family.compare(generic, Qt::CaseInsensitive) == 0 ? QString() : family;
}

void useUiFamily(const QString &family)
{
    QFont font = QApplication::font();
    font.setFamilies({family});
    QApplication::setFont(font);
    setSystemUiFamily(family);
}

} // namespace tovu
