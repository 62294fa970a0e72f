#pragma once

// The family behind the desktop's UI font. A desktop often names a generic family ("Sans Serif"),
// which the text engine resolves again through the font configuration for every new size, weight
// and script of text: on the first screen that is the larger part of laying its texts out. The
// program uses the family the name stands for instead. Resolving it needs the font configuration,
// which is read on a worker while the first screen is built, so a start uses the family found at
// the last start (for the same generic name) and checks it once the configuration is read.

#include <QString>

#include <optional>

namespace tovu {

class PreferenceStore;

// The family `generic` stood for at the last start, if one was found for this name.
std::optional<QString> rememberedUiFamily(const PreferenceStore &store, const QString &generic);
// Keeps what `generic` stands for now (`family` empty: the name is a family of its own) for the
// next start.
void rememberUiFamily(PreferenceStore &store, const QString &generic, const QString &family);
// What the font configuration resolves `generic` to: empty when that is `generic` itself or
// nothing. The configuration must have been read (FcInit); any thread.
QString resolveUiFamily(const QString &generic);
// Puts `family` on the application's font and the kit's UI font, for the widgets made after this.
void useUiFamily(const QString &family);

} // namespace tovu
