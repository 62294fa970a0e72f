/*
 * Loads the media library with dlopen at the first request and looks up its two factory functions,
 * which callers use to create the sound player and the printing object.
 */
#include "media_module.h"

#include "network_module.h"

#include <QLoggingCategory>
#include <QString>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcMedia, "tovu.shell.media")

namespace tovu {

namespace {

constexpr auto ModuleFile = "libtovu_media.so";

} // namespace

const MediaModule *mediaModule()
{
    // Initialised once; a failure is kept as well, so later calls return nullptr without another
    // dlopen or log line.
    static const std::optional<MediaModule> module = []() -> std::optional<MediaModule> {
        // Beside App, as the program's own libraries are.
        void *handle
            = dlopen(besideApp(ModuleFile).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            qCWarning(lcMedia) << "sound and PDF printing unavailable:" << dlerror();
            return std::nullopt;
        }
        MediaModule m;
        m.createAudioPlayer
            = reinterpret_cast<AudioPlayer *(*)()>(dlsym(handle, "tovu_media_create_audio_player"));
        m.createPrinting = reinterpret_cast<Printing *(*)(QWidget *)>(
            dlsym(handle, "tovu_media_create_printing"));
        // Both functions or none: callers use the pointers without checking them.
        if (!m.createAudioPlayer || !m.createPrinting) {
            qCWarning(lcMedia) << "sound and PDF printing unavailable: the module is incomplete";
            return std::nullopt;
        }
        // The handle is not closed, since the function pointers lead into the library.
        return m;
    }();
    return module ? &*module : nullptr;
}

} // namespace tovu
