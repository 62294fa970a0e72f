/*
 * Plays one of three short sounds through the platform's audio player and keeps the on/off switch
 * in the preference store. Requests for a sound all end in play(), which checks the switch, then
 * the player, then the asset, and gives up silently at the first that fails. Store and player are
 * fetched from PlatformPlugins at each use, so neither has to exist when the object is made. A
 * stored switch takes effect only after load(), because a new object starts enabled.
 */
#include "tap_sound.h"

#include "test_seams.h"

#include "platform_plugins.h"

#include <QFile>
#include <QLoggingCategory>

namespace tovu {
namespace {

Q_LOGGING_CATEGORY(lcTapSound, "tovu.kit.sound")

const QString PreferenceKey = QStringLiteral("tovu.tapSound");

std::unique_ptr<TapSound> g_instance;

PreferenceStore *preferences()
{
    const PlatformPlugins *plugins = PlatformPlugins::current();
    return plugins ? plugins->preferences() : nullptr;
}

AudioPlayer *audio()
{
    const PlatformPlugins *plugins = PlatformPlugins::current();
    return plugins ? plugins->audio() : nullptr;
}

} // namespace

TapSound *TapSound::instance()
{
    if (!g_instance)
        g_instance.reset(new TapSound);
    return g_instance.get();
}

void TapSound::resetInstance()
{
    g_instance.reset();
}

namespace {
const TestSeam tapSoundSeam("tap sound", [] { TapSound::resetInstance(); });
} // namespace

void TapSound::load()
{
    const PreferenceStore *store = preferences();
    // No store and no stored value both give true; only a stored false silences the till.
    m_enabled = store ? store->getBool(PreferenceKey).value_or(true) : true;
    emit changed();
}

void TapSound::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit changed();
    if (PreferenceStore *store = preferences())
        store->setBool(PreferenceKey, enabled);
    // m_enabled is already true here, otherwise play() would swallow this click.
    if (enabled)
        click();
}

void TapSound::click()
{
    play(Sound::Click);
}

void TapSound::error()
{
    play(Sound::Error);
}

void TapSound::success()
{
    play(Sound::Success);
}

QString TapSound::clickSource()
{
    return sourceOf(Sound::Click);
}

QString TapSound::errorSource()
{
    return sourceOf(Sound::Error);
}

QString TapSound::successSource()
{
    return sourceOf(Sound::Success);
}

QString TapSound::sourceOf(Sound sound)
{
    switch (sound) {
    case Sound::Click:
        return QStringLiteral(":/tovu/sounds/click.wav");
    case Sound::Error:
        return QStringLiteral(":/tovu/sounds/error.wav");
    case Sound::Success:
        return QStringLiteral(":/tovu/sounds/success.wav");
    }
    return {};
}

void TapSound::play(Sound sound)
{
    if (!m_enabled)
        return;
    AudioPlayer *player = audio();
    if (!player)
        return;
    // The enumerator's position is the index (Click 0, Error 1, Success 2), so a new sound also
    // needs a larger m_ready.
    bool &ready = m_ready[size_t(sound)];
    const QString source = sourceOf(sound);
    try {
        // The asset is looked up only until it has been found once.
        if (!ready) {
            if (!QFile::exists(source))
                throw std::runtime_error("missing sound asset");
            ready = true;
        }
        // The player restarts a sound that is still playing, so presses never pile up.
        player->play(source);
    } catch (const std::exception &e) {
        // Only this playback is silent; the next request looks for the sound again.
        ready = false;
        qCDebug(lcTapSound) << "sound not played:" << source << e.what();
    } catch (...) {
        ready = false;
    }
}

} // namespace tovu
