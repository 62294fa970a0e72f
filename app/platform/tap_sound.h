#pragma once

// Short acoustic feedback of the till: a click on presses, an error sound with every error toast, a
// success sound when money has been taken. One process-wide object that also keeps the device's
// on/off switch (`tovu.tapSound`, absent means on).

#include <QObject>
#include <QString>

#include <array>
#include <memory>

namespace tovu {

class TapSound final : public QObject
{
    Q_OBJECT
public:
    // Created at first use.
    static TapSound *instance();
    // Drops the instance; the next instance() makes a fresh one (tests).
    static void resetInstance();

    bool enabled() const { return m_enabled; }

    // Reads the stored switch (absent: on) and notifies listeners.
    void load();
    // A change notifies listeners, is stored, and switching on plays a click so it is heard at
    // once.
    void setEnabled(bool enabled);

    // Start playback and return at once (nothing waits for a sound). Each press restarts its sound;
    // different sounds may overlap. Silent while switched off or without an audio device.
    void click();
    void error();
    void success();

    // The resource path of each sound.
    static QString clickSource();
    static QString errorSource();
    static QString successSource();

signals:
    void changed();

private:
    enum class Sound { Click, Error, Success };
    static QString sourceOf(Sound sound);
    void play(Sound sound);

    bool m_enabled = true;
    // Whether the sound's asset was found; a failed playback forgets it so the next one looks
    // again.
    std::array<bool, 3> m_ready{};
};

} // namespace tovu
