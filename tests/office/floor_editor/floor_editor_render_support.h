#pragma once

// What the floor editor's pictures check alike: a text shown whole somewhere in the window, and
// the picture saved under build/test-artifacts.

#include "office_form.h"
#include "office_render.h"

#include "kit_bar_button.h"
#include "kit_widgets.h"

#include <QDir>
#include <QImage>
#include <QWidget>

namespace tovu::test {

// Some visible text, button caption or chip of the window holds `text` at a width that fits it.
inline bool showsWholeIn(const QWidget *window, const QString &text)
{
    for (KitText *k : window->findChildren<KitText *>())
        if (k->isVisible() && k->text() == text
            && (k->width() >= k->minimumSizeHint().width() || k->hasHeightForWidth()))
            return true;
    for (BarButton *b : window->findChildren<BarButton *>())
        if (b->isVisible() && b->label() == text && b->width() >= b->minimumSizeHint().width())
            return true;
    for (KitButton *b : window->findChildren<KitButton *>())
        if (b->isVisible() && b->label() == text && b->width() >= b->minimumSizeHint().width())
            return true;
    for (OfficeFilterChip *c : window->findChildren<OfficeFilterChip *>())
        if (c->isVisible() && c->label() == text && c->width() >= c->sizeHint().width())
            return true;
    return false;
}

// The window's picture, saved as <prefix><name>_<language>.png.
inline QImage savedPicture(QWidget *window,
                           const QString &prefix,
                           const char *name,
                           const QString &lang)
{
    const QImage image = window->grab().toImage();
    image.save(
        QDir(artifactsDir())
            .filePath(prefix + QString::fromUtf8(name) + u'_' + lang + QStringLiteral(".png")));
    return image;
}

} // namespace tovu::test
