/*
 * Drives the tap sound singleton against fake platform plugins and checks which sources reach the
 * audio player, what lands in the preferences and when the change signal fires. The fixture gives
 * a test its own plugins, and the fake player records the sources it is asked to play, in order. A
 * stored switch takes effect at load(); until then the sounds count as enabled. One test swaps in
 * an empty plugin set by hand and has to put the previous one back, and the last one reads the
 * wave files directly, without the singleton.
 */
#include "printers.h"
#include "tap_sound.h"
#include "test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using namespace tovu;

namespace {

// The preference under which the on/off switch is kept. Tests write it directly to stand for an
// earlier run.
const QString Key = QStringLiteral("tovu.tapSound");

// TearDown runs before the fixture's members are destroyed, so the singleton is dropped while the
// fake plugins still exist.
class TapSounds : public ::testing::Test
{
protected:
    // The test main made the tap sound fresh (every test seam is reset before each test).
    void TearDown() override { TapSound::resetInstance(); }
    test::FakePlugins plugins;
    QStringList &played() { return plugins.audio->played; }
};

TEST_F(TapSounds, PlayWithNothingStoredAndBeforeTheStoredSwitchIsRead)
{
    TapSound *sounds = TapSound::instance();
    EXPECT_TRUE(sounds->enabled());
    sounds->click(); // before load
    sounds->load();
    EXPECT_TRUE(sounds->enabled());
    sounds->error();
    sounds->success();
    // The click requested before load() comes first in the list, so it was played and not dropped.
    EXPECT_EQ(
        played(),
        (QStringList{TapSound::clickSource(), TapSound::errorSource(), TapSound::successSource()}));
    EXPECT_EQ(TapSound::clickSource(), QStringLiteral(":/tovu/sounds/click.wav"));
    EXPECT_FALSE(plugins.preferences->contains(Key)); // reading stores nothing
}

TEST_F(TapSounds, AStoredOffKeepsEverySoundSilent)
{
    plugins.preferences->setBool(Key, false);
    TapSound *sounds = TapSound::instance();
    // The spy is attached before load(), because load() itself moves the switch from its default
    // of on to the stored off and signals that once.
    QSignalSpy changed(sounds, &TapSound::changed);
    sounds->load();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(sounds->enabled());
    sounds->click();
    sounds->error();
    sounds->success();
    EXPECT_TRUE(played().isEmpty());
}

TEST_F(TapSounds, SwitchingIsStoredAndSwitchingOnIsHeard)
{
    TapSound *sounds = TapSound::instance();
    sounds->load();
    QSignalSpy changed(sounds, &TapSound::changed);

    sounds->setEnabled(true); // unchanged: nothing at all
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(plugins.preferences->contains(Key));
    EXPECT_TRUE(played().isEmpty());

    sounds->setEnabled(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(plugins.preferences->getBool(Key), false);
    EXPECT_TRUE(played().isEmpty());
    // With the switch off a click asks the player for nothing, so the list is still empty when the
    // switch goes on again below.
    sounds->click();
    EXPECT_TRUE(played().isEmpty());

    sounds->setEnabled(true);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(plugins.preferences->getBool(Key), true);
    // The single click comes from setEnabled(true) itself, as no sound is requested after it.
    EXPECT_EQ(played(), QStringList{TapSound::clickSource()});

    // A fresh start reads what was stored.
    sounds->setEnabled(false);
    // Only the singleton is dropped; the fake preferences stay. Since the default is on, the off
    // seen after load() can come only from the stored value.
    TapSound::resetInstance();
    TapSound::instance()->load();
    EXPECT_FALSE(TapSound::instance()->enabled());
}

TEST_F(TapSounds, EveryPressRestartsItsOwnSound)
{
    TapSound *sounds = TapSound::instance();
    sounds->click();
    sounds->click();
    sounds->click();
    sounds->success();
    // One request per press, each for the same source, so the player restarts that one sound.
    EXPECT_EQ(played(),
              (QStringList{TapSound::clickSource(),
                           TapSound::clickSource(),
                           TapSound::clickSource(),
                           TapSound::successSource()}));
}

// Throws on its first play() and works from then on. Attempts count failed calls too, while the
// played list holds successes only, so a test can tell a retry from a call that was never made.
class FailingOncePlayer final : public AudioPlayer
{
public:
    void play(const QString &source, double) override
    {
        ++attempts;
        if (failNext) {
            // Cleared before the throw, since nothing after the throw runs and the player would
            // otherwise fail on each call.
            failNext = false;
            throw std::runtime_error("device lost");
        }
        played << source;
    }
    void playUrl(const QString &, double) override {}
    void stop() override {}
    int attempts = 0;
    bool failNext = true;
    QStringList played;
};

TEST_F(TapSounds, AFailedPlaybackIsSilentAndTheNextOneTriesAgain)
{
    auto failing = std::make_unique<FailingOncePlayer>();
    // Taken before the move hands the player to the registry; the counters are read through this
    // pointer afterwards.
    FailingOncePlayer *player = failing.get();
    plugins.registry.registerPlugin(std::move(failing));
    TapSound *sounds = TapSound::instance();
    EXPECT_NO_THROW(sounds->click());
    sounds->click();
    // Two attempts and one played source: the first failure neither reached the caller nor turned
    // the sound off.
    EXPECT_EQ(player->attempts, 2);
    EXPECT_EQ(player->played, QStringList{TapSound::clickSource()});
}

TEST(TapSoundWithoutPlatform, NothingPlaysAndNothingFails)
{
    TapSound::resetInstance();
    // The current plugin set is shared by the whole process and the empty one is a local, so the
    // previous set is put back before this test returns.
    PlatformPlugins *previous = PlatformPlugins::current();
    PlatformPlugins empty;
    PlatformPlugins::setCurrent(&empty);
    TapSound *sounds = TapSound::instance();
    sounds->load();
    EXPECT_TRUE(sounds->enabled());
    sounds->click();
    sounds->setEnabled(false);
    sounds->setEnabled(true);
    PlatformPlugins::setCurrent(previous);
    // Drops the instance that worked with the empty set, so a later test does not inherit it.
    TapSound::resetInstance();
}

// The three assets are short, audible PCM wave files that the platform player can open.
TEST(TapSoundAssets, AreShortAudibleWaveFiles)
{
    for (const QString &source :
         {TapSound::clickSource(), TapSound::errorSource(), TapSound::successSource()}) {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << source.toStdString();
        const QByteArray wav = file.readAll();
        // The header read below takes 44 bytes: 12 for RIFF, 24 for the format chunk and 8 for the
        // data chunk's head. A shorter file would make the fixed offsets run past the end.
        ASSERT_GE(wav.size(), 44) << source.toStdString();
        EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
        EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
        const auto u16 = [&](int at) {
            return qFromLittleEndian<quint16>(wav.constData() + at);
        };
        const auto u32 = [&](int at) {
            return qFromLittleEndian<quint32>(wav.constData() + at);
        };
        // The RIFF size leaves out the first 8 bytes, its own tag and size field.
        EXPECT_EQ(u32(4), quint32(wav.size() - 8));
        EXPECT_EQ(u16(20), 1); // PCM
        EXPECT_EQ(u16(22), 1); // mono
        const quint32 rate = u32(24);
        EXPECT_EQ(u16(34), 16);
        EXPECT_EQ(wav.mid(36, 4), QByteArray("data"));
        const quint32 bytes = u32(40);
        // The samples run to the very end of the file, so the last two bytes are a sample and the
        // check for a quiet ending reads sound.
        EXPECT_EQ(bytes, quint32(wav.size() - 44));
        // Two bytes make one mono sample: 8820 bytes at 44100 samples a second would be 0.1
        // seconds.
        const double seconds = double(bytes) / 2 / rate;
        EXPECT_GT(seconds, 0.01) << source.toStdString();
        EXPECT_LT(seconds, 0.6) << source.toStdString();

        int peak = 0;
        // Steps through whole 16-bit samples. Widening to int before taking the absolute value
        // matters for -32768, whose positive counterpart does not fit in 16 bits.
        for (int at = 44; at + 1 < wav.size(); at += 2)
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(wav.constData() + at))));
        EXPECT_GT(peak, 8000) << source.toStdString();  // audible
        EXPECT_LT(peak, 32767) << source.toStdString(); // not clipped
        // Ends quietly, so playback never stops on a pop.
        EXPECT_LT(std::abs(int(qFromLittleEndian<qint16>(wav.constData() + wav.size() - 2))), 200);
    }
}

} // namespace
