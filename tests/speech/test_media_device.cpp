/*
 * Plays WAV files through a real WavMediaDevice whose output SDL's disk driver writes to a raw
 * file, then measures that file for tones, lengths and gaps. A test writes clips into a
 * DiskSession's working folder, plays them with PlayWav, an Announcer or direct device calls, and
 * calls finish(), which destroys the device before the samples are read back. Clips carry
 * different tones, so the order of the tones found tells which clips were heard and when. The
 * driver, output file and delay are environment variables shared by the whole process, so sessions
 * must not overlap, and a test that changes the driver or delay has to put it back.
 */
#include "core/Chime.h"
#include "core/ClipQueue.h"
#include "core/FolderName.h"
#include "speech/Announcer.h"
#include "core/ClipPlayer.h"
#include "speech/WavMediaDevice.h"
#include "core/WavDecoder.h"
#include "tests/speech/DiskOutput.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeVoice.h"
#include "tests/support/TestWav.h"
#include "tests/support/WorkDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <sndfile.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>


namespace {

// A real device writing to its own raw file through SDL's disk driver, in a
// fresh working folder. The sound system reads the file name when the
// device first opens its output.
class DiskSession final {
public:
    // The output path is built from work, which must already exist, and the device is made in the
    // body, after the variable is set, so no open can come before the file name is in place.
    DiskSession()
        : m_outputPath(work.filePath(QStringLiteral("output.raw")))
    {
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(m_outputPath));
        device = std::make_unique<WavMediaDevice>();
    }

    // Closes the output, so that all it was given is in the file.
    DiskOutput finish()
    {
        // The pointer is null from here on: finish() ends the session, and a WavMediaDevice
        // reference taken earlier in a test dangles after it.
        device.reset();
        // Raw samples carry no format of their own, so the rate and channel count given here must
        // match what the device asked of its output; a wrong rate would shift every measured tone
        // and length.
        return DiskOutput::read(m_outputPath, PlayerStream::kPreferredRate, PlayerStream::kOutputChannels);
    }

    // Declared first, so destroyed last: when a failed check returns from a test before finish(),
    // the device still closes its output while the folder exists.
    WorkDir work;
    std::unique_ptr<WavMediaDevice> device;

private:
    QString m_outputPath;
};

// A tone written with libsndfile in any WAV subtype; one tone per channel.
void writeTone(const QString& path, int format, int rate, const QVector<double>& tones, int ms)
{
    // Zeroed because libsndfile reads this struct when opening for writing; the rate, channels and
    // format set below are what it needs.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = int(tones.size());
    info.format = format;
    // On failure sf_open gives null, and sf_strerror(nullptr) then tells why. The QVERIFY2 leaves
    // only this helper, not the test that called it, so the caller must ask
    // QTest::currentTestFailed() before going on.
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    QVERIFY2(file, sf_strerror(nullptr));
    // Rounds down to whole frames: 150 ms at 22050 Hz is 3307 frames, not 3307.5.
    const qint64 frames = qint64(rate) * ms / 1000;
    std::vector<float> samples(std::size_t(frames * info.channels));
    // Samples are interleaved: channel c of frame f sits at f * channels + c. With two channels,
    // frame 3 fills places 6 and 7. The amplitude is half of full scale.
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < info.channels; ++c)
            samples[std::size_t(f * info.channels + c)] = float(0.5 * std::sin(2.0 * std::numbers::pi * tones[c] * double(f) / rate));
    // Counts frames, not single samples, so stereo compares against the same number as mono.
    QCOMPARE(sf_writef_float(file, samples.data(), frames), frames);
    // Closing completes the header and the last block of the block codecs, so it has to happen
    // before the device opens the file.
    sf_close(file);
}

// Keeps one entry per span in the order given, so a single comparison with the expected list
// catches a wrong order, a lost clip and an extra one.
QVector<double> spanTones(const QVector<DiskOutput::ToneSpan>& spans)
{
    QVector<double> tones;
    for (const auto& span : spans)
        tones << span.tone;
    return tones;
}

// Walks the process's descriptors under Linux's /proc and compares where each link points with the
// absolute path, since the links hold absolute paths while tests may pass relative ones.
bool isOpenInProcess(const QString& path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        if (QFile::symLinkTarget(fds.filePath(fd)) == target)
            return true;
    return false;
}

// Takes the bytes by value, so the caller's array stays as it was and one good file can serve for
// many damaged ones. WAV fields are little-endian whatever the host. Nothing checks the range:
// offset + 4 must lie within the array.
QByteArray patched32(QByteArray bytes, int offset, quint32 value)
{
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

// The two-byte form, for fields such as the channel count at 22; a four-byte write there would
// also overwrite the rate's neighbour field at 24.
QByteArray patched16(QByteArray bytes, int offset, quint16 value)
{
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

// What stands at the clip's path. The bytes of a row are used for File alone.
enum class Entry { Missing, File, Folder };

// The three clips of 8:15 in the Japanese order, each its own tone.
constexpr double kHourTone = 500.0;
constexpr double kTensTone = 1000.0;
constexpr double kUnitsTone = 2000.0;
// Long against the 20 ms tolerance of verifySpanLength: a 200 ms clip passes between 180 and 220
// ms.
constexpr int kClipMs = 200;

// Reads 8:15 as hour, ten, five. The ten is at 44100 Hz and the five at 16000 Hz in stereo, so one
// announcement also crosses a change of rate and of channel count. Without withTens the middle
// file is simply absent.
void writeEightFifteen(const WorkDir& work, bool withTens = true)
{
    work.writeFile(QStringLiteral("Voice/08h.wav"), toneWav(kHourTone, kClipMs));
    if (withTens)
        work.writeFile(QStringLiteral("Voice/10.wav"), toneWav(kTensTone, kClipMs, 44100));
    work.writeFile(QStringLiteral("Voice/05m.wav"), toneWav(kUnitsTone, kClipMs, 16000, 2));
}

// The callers go straight on to finish(), so they count on the command having played its clips
// when it returns. The device is borrowed; the clock and announcer live for this one call.
void announce(MediaDevice& device, const VoiceSelection& voice, QTime time)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 4), time));
    Announcer announcer(clock, device, voice);
    announcer.cmdNowTime_Click();
}

// Span lengths are whole analysis windows; a clip may lose one at each end.
void verifySpanLength(const DiskOutput& output, const DiskOutput::ToneSpan& span, int ms)
{
    // Both ends of a span are included, hence the + 1.
    const double spanMs = output.ms(span.last - span.first + 1);
    QVERIFY2(std::abs(spanMs - ms) <= 20.0, qPrintable(QStringLiteral("tone %1 lasted %2 ms, not %3").arg(span.tone).arg(spanMs).arg(ms)));
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the test of the same name. Each test makes its own DiskSession, so it measures its own
// output.
class TestMediaDevice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void clipsPlayOneAfterAnother();
    void chimeLeadsIntoTheTimeWithoutAGap();
    void missingClipIsPassedOver();
    void veryShortClipPlays();
    void fileIsLetGoAtClose();
    void formatsPlayWhole_data();
    void formatsPlayWhole();
    void badFilesArePassedOver_data();
    void badFilesArePassedOver();
    void partialFilesPlayWhatTheyHold_data();
    void partialFilesPlayWhatTheyHold();
    void stopCutsAClipShort();
    void stalledOutputStopsPlayingInTime();
    void silentWithoutOutputUntilItCanBeOpened();
    void voiceFolderFoundIgnoringCase();
    void voiceFolderNamedInAnotherCharacterSetIsFound();
};

void TestMediaDevice::initTestCase()
{
    // Set once, before any test makes a device, so that the opens in the tests below go to the
    // disk driver.
    qputenv("SDL_AUDIODRIVER", "disk");
}

void TestMediaDevice::clipsPlayOneAfterAnother()
{
    DiskSession session;
    writeEightFifteen(session.work);
    FakeVoice voice;

    announce(*session.device, voice, QTime(8, 15));

    const DiskOutput output = session.finish();
    // The clips are partly mono and partly stereo; both output channels must carry all three
    // tones.
    for (int channel = 0; channel < PlayerStream::kOutputChannels; ++channel) {
        const auto spans = output.toneSpans(channel, {kHourTone, kTensTone, kUnitsTone});
        QCOMPARE(spanTones(spans), QVector<double>({kHourTone, kTensTone, kUnitsTone}));
        for (const auto& span : spans)
            verifySpanLength(output, span, kClipMs);
    }
    // Counted in frames rather than analysis windows, this is a tighter check than the spans: the
    // three clips must fill at least 595 of their 600 ms, so small losses at the joins show up.
    const DiskOutput::Extent sound = output.sound();
    QVERIFY2(output.ms(sound.frames()) >= 3 * kClipMs - 5.0, qPrintable(QString::number(output.ms(sound.frames()))));
}

// The clock's own chime and the three clips of 8:15 reach the output as one
// sound: no stretch of silence longer than the chime's own faded end.
void TestMediaDevice::chimeLeadsIntoTheTimeWithoutAGap()
{
    DiskSession session;
    writeEightFifteen(session.work);
    FakeVoice voice;
    FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(8, 15)));
    Announcer announcer(clock, *session.device, voice);

    announcer.speakAfterChime();

    const DiskOutput output = session.finish();
    const DiskOutput::Extent sound = output.sound();
    QVERIFY(!sound.empty());
    qint64 longestQuiet = 0;
    qint64 quiet = 0;
    // Looks only between the first and last sound, so silence before and after does not count. A
    // sample above the sound level resets the run; a tone's own zero crossings therefore make very
    // short runs, and a real gap a long one.
    for (qint64 f = sound.first; f <= sound.last; ++f) {
        quiet = std::abs(output.at(f, 0)) <= DiskOutput::kSoundLevel ? quiet + 1 : 0;
        longestQuiet = std::max(longestQuiet, quiet);
    }
    QVERIFY2(output.ms(longestQuiet) < 15.0, qPrintable(QStringLiteral("%1 ms of silence").arg(output.ms(longestQuiet))));
    const double soundMs = output.ms(sound.frames());
    QVERIFY2(std::abs(soundMs - (kChimeMs + 3 * kClipMs)) < 30.0, qPrintable(QString::number(soundMs)));
    // The hour follows where the chime ends.
    const auto spans = output.toneSpans(0, {kHourTone, kTensTone, kUnitsTone});
    QCOMPARE(spanTones(spans), QVector<double>({kHourTone, kTensTone, kUnitsTone}));
    // Measured from the first sound, not from the start of the file, as the output may begin with
    // silence.
    const double hourStartsMs = output.ms(spans.first().first - sound.first);
    QVERIFY2(std::abs(hourStartsMs - kChimeMs) < 20.0, qPrintable(QString::number(hourStartsMs)));
}

// The file for the ten is absent. The hour and the five must still play at full length, so a
// missing clip may neither end the announcement nor cut its neighbours.
void TestMediaDevice::missingClipIsPassedOver()
{
    DiskSession session;
    writeEightFifteen(session.work, false);
    FakeVoice voice;

    announce(*session.device, voice, QTime(8, 15));

    const DiskOutput output = session.finish();
    const auto spans = output.toneSpans(0, {kHourTone, kTensTone, kUnitsTone});
    QCOMPARE(spanTones(spans), QVector<double>({kHourTone, kUnitsTone}));
    for (const auto& span : spans)
        verifySpanLength(output, span, kClipMs);
}

void TestMediaDevice::veryShortClipPlays()
{
    DiskSession session;
    session.work.writeFile(QStringLiteral("blip.wav"), toneWav(1000.0, 5, 44100));
    session.work.writeFile(QStringLiteral("after.wav"), toneWav(500.0, 100, 44100));

    PlayWav(*session.device, QStringLiteral("blip.wav"));
    PlayWav(*session.device, QStringLiteral("after.wav"));

    const DiskOutput output = session.finish();
    const DiskOutput::Extent sound = output.sound();
    QVERIFY(!sound.empty());
    // 5 ms and 100 ms make 105; one millisecond is allowed for rounding and quiet edges.
    QVERIFY2(output.ms(sound.frames()) >= 104.0, qPrintable(QString::number(output.ms(sound.frames()))));
    // A two-hundredth of the rate is 5 ms, the blip's whole length: 240 frames at 48000 Hz.
    const DiskOutput::Extent blip{sound.first, sound.first + output.rate() / 200 - 1};
    // The wide band is due to the length: a 1000 Hz tone has only five cycles in 5 ms, and one
    // cycle more or less is already 200 Hz.
    QVERIFY2(std::abs(output.frequency(0, blip) - 1000.0) <= 250.0, qPrintable(QString::number(output.frequency(0, blip))));
    // The blip is too short to make a span of its own, so only the second clip is expected here;
    // the frequency check above vouches for the blip.
    QCOMPARE(spanTones(output.toneSpans(0, {500.0, 1000.0})), QVector<double>({500.0}));
}

void TestMediaDevice::fileIsLetGoAtClose()
{
    DiskSession session;
    const QString clip = session.work.filePath(QStringLiteral("clip.wav"));
    session.work.writeFile(QStringLiteral("clip.wav"), toneWav(500.0, 150));

    // The file is read as it plays; removing it meanwhile does not cut it.
    WavMediaDevice& device = *session.device;
    device.setFileName(clip);
    device.open();
    device.play();
    QCOMPARE(device.mode(), MediaDevice::kModePlaying);
    QVERIFY(QFile::remove(clip));
    // Waits for the clip to run out by itself. Calling stop() earlier would cut it, and the 150 ms
    // length check at the end would fail.
    while (device.mode() == MediaDevice::kModePlaying) {
    }
    device.stop();
    device.close();
    QVERIFY2(!isOpenInProcess(clip), "the file stays open after CLOSE");

    // Replaced after PlayWav returned: the new contents play.
    session.work.writeFile(QStringLiteral("clip.wav"), toneWav(2000.0, 150));
    PlayWav(device, clip);
    QVERIFY(!isOpenInProcess(clip));
    QVERIFY(QFile::remove(clip));

    const DiskOutput output = session.finish();
    const auto spans = output.toneSpans(0, {500.0, 2000.0});
    // Hearing 2000 Hz second proves that the second play read the replaced file and not something
    // kept from the first.
    QCOMPARE(spanTones(spans), QVector<double>({500.0, 2000.0}));
    for (const auto& span : spans)
        verifySpanLength(output, span, 150);
}

void TestMediaDevice::formatsPlayWhole_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QVector<double>>("tones");

    const QVector<double> mono{1000.0};
    // Different tones left and right, so that swapped channels fail the comparison.
    const QVector<double> stereo{700.0, 1300.0};
    QTest::addRow("unsigned 8-bit PCM at 8000 Hz") << (SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << 8000 << mono;
    QTest::addRow("16-bit PCM at 22050 Hz") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 22050 << mono;
    QTest::addRow("24-bit PCM at 44100 Hz") << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << 44100 << mono;
    QTest::addRow("32-bit PCM at the output rate") << (SF_FORMAT_WAV | SF_FORMAT_PCM_32) << 48000 << mono;
    QTest::addRow("32-bit float at 96000 Hz") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << 96000 << mono;
    QTest::addRow("64-bit float at 16000 Hz") << (SF_FORMAT_WAV | SF_FORMAT_DOUBLE) << 16000 << mono;
    QTest::addRow("IMA ADPCM at 22050 Hz") << (SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM) << 22050 << mono;
    QTest::addRow("MS ADPCM at 11025 Hz") << (SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM) << 11025 << mono;
    QTest::addRow("u-law at 8000 Hz") << (SF_FORMAT_WAV | SF_FORMAT_ULAW) << 8000 << mono;
    QTest::addRow("A-law at 8000 Hz") << (SF_FORMAT_WAV | SF_FORMAT_ALAW) << 8000 << mono;
    QTest::addRow("16-bit PCM stereo at 44100 Hz") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 44100 << stereo;
    QTest::addRow("WAVE_EXTENSIBLE 16-bit stereo at 32000 Hz") << (SF_FORMAT_WAVEX | SF_FORMAT_PCM_16) << 32000 << stereo;
    QTest::addRow("IMA ADPCM stereo at 22050 Hz") << (SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM) << 22050 << stereo;
    QTest::addRow("32-bit float stereo at 96000 Hz") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << 96000 << stereo;
}

void TestMediaDevice::formatsPlayWhole()
{
    QFETCH(int, format);
    QFETCH(int, rate);
    QFETCH(QVector<double>, tones);
    constexpr int kMs = 150;

    DiskSession session;
    writeTone(QStringLiteral("clip.wav"), format, rate, tones, kMs);
    // A failed check in writeTone returned only from there; without this the test would go on to
    // play a file that was not written.
    if (QTest::currentTestFailed())
        return;

    PlayWav(*session.device, QStringLiteral("clip.wav"));

    const DiskOutput output = session.finish();
    const DiskOutput::Extent sound = output.sound();
    QVERIFY(!sound.empty());
    QVERIFY2(std::abs(output.ms(sound.frames()) - kMs) <= 3.0, qPrintable(QStringLiteral("%1 ms").arg(output.ms(sound.frames()))));
    // The middle of the clip, away from the encoders' start and end.
    const DiskOutput::Extent middle{sound.first + sound.frames() / 10, sound.last - sound.frames() / 10};
    for (int channel = 0; channel < PlayerStream::kOutputChannels; ++channel) {
        // A mono clip is expected in both channels, a stereo one with its own tone in each.
        const double expected = tones.size() == 1 ? tones[0] : tones[channel];
        const double heard = output.frequency(channel, middle);
        // Three per cent either way: 1000 Hz passes from 970 to 1030, 700 Hz from 679 to 721.
        QVERIFY2(std::abs(heard - expected) <= 0.03 * expected,
                 qPrintable(QStringLiteral("channel %1 heard %2 Hz, not %3 Hz").arg(channel).arg(heard).arg(expected)));
    }
}

void TestMediaDevice::badFilesArePassedOver_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QByteArray>("bytes");

    // Canonical 44-byte header: channels at 22, rate at 24, data size at 40.
    const QByteArray good = toneWav(1000.0, 2000);
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    QRandomGenerator random(1234);
    // Twelve bytes cover the RIFF mark, its size and the WAVE mark; what follows as chunks is
    // random.
    QByteArray noise = good.left(12);
    for (int i = 0; i < 4000; ++i)
        noise.append(char(random.bounded(256)));

    QTest::addRow("a missing file") << Entry::Missing << QByteArray();
    QTest::addRow("a folder") << Entry::Folder << QByteArray();
    QTest::addRow("an empty file") << Entry::File << QByteArray();
    QTest::addRow("a header cut short") << Entry::File << good.left(20);
    QTest::addRow("a header with no data") << Entry::File << patched32(good.left(44), 40, 0);
    // The same placeholder sizes are accepted in partialFilesPlayWhatTheyHold_data, where samples
    // follow. Here the file ends at the header, so there is nothing to play.
    QTest::addRow("a placeholder size with no data") << Entry::File << patched32(patched32(good.left(44), 40, 0xffffffff), 4, 0xffffffff);
    // Three bytes remain after the header, less than one stereo frame.
    QTest::addRow("less than one frame of data") << Entry::File << toneWav(1000.0, 100, 22050, 2).left(44 + 3);
    QTest::addRow("zero channels") << Entry::File << patched16(good, 22, 0);
    QTest::addRow("a rate of zero") << Entry::File << patched32(good, 24, 0);
    QTest::addRow("a rate of one hertz") << Entry::File << patched32(good, 24, 1);
    QTest::addRow("an absurd rate") << Entry::File << patched32(good, 24, 0xffffffff);
    QTest::addRow("text, not a WAV") << Entry::File << QByteArray("08h.wav is not here\n").repeated(50);
    QTest::addRow("noise behind a RIFF WAVE header") << Entry::File << noise;
}

void TestMediaDevice::badFilesArePassedOver()
{
    QFETCH(Entry, entry);
    QFETCH(QByteArray, bytes);

    DiskSession session;
    const QString path = QStringLiteral("Voice/08h.wav");
    // Made for every row, so that in the missing case the clip alone is absent, not its folder.
    session.work.makeFolder(QStringLiteral("Voice"));
    if (entry == Entry::File)
        session.work.writeFile(path, bytes);
    else if (entry == Entry::Folder)
        session.work.makeFolder(path);
    session.work.writeFile(QStringLiteral("Voice/good.wav"), toneWav(500.0, 100));

    QVERIFY(!isDecodableWav(path));
    WavMediaDevice& device = *session.device;
    device.setFileName(path);
    device.open();
    // Checked before close(): a refused file must already be let go by open().
    QVERIFY(!isOpenInProcess(path));
    device.play();
    // Playing after a refused open must not report playing, or a caller waiting for the mode to
    // change would be held up.
    QVERIFY(device.mode() != MediaDevice::kModePlaying);
    device.stop();
    device.close();
    PlayWav(device, path);
    // The device still plays the next file.
    PlayWav(device, QStringLiteral("Voice/good.wav"));

    const DiskOutput output = session.finish();
    // The damaged files come from a 1000 Hz tone, so that tone is searched for as well: anything
    // played from them would appear beside the good clip.
    QCOMPARE(spanTones(output.toneSpans(0, {500.0, 1000.0})), QVector<double>({500.0}));
    QVERIFY(std::abs(output.ms(output.sound().frames()) - 100.0) <= 3.0);
}

void TestMediaDevice::partialFilesPlayWhatTheyHold_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("heardMs");

    // Canonical 44-byte header: RIFF size at 4, data size at 40.
    constexpr int kMs = 370;
    const QByteArray mono = toneWav(1000.0, kMs);
    const QByteArray stereo = toneWav(1000.0, kMs, 44100, 2);
    // Keeps the header and half of the data, so the header promises twice what the file holds.
    const int monoHalf = 44 + (mono.size() - 44) / 2;

    QTest::addRow("a data size of 0, as a program writing to a pipe leaves it")
        << patched32(patched32(mono, 40, 0), 4, 0) << kMs;
    QTest::addRow("data and RIFF sizes of 0xFFFFFFFF")
        << patched32(patched32(mono, 40, 0xffffffff), 4, 0xffffffff) << kMs;
    QTest::addRow("a placeholder data size in a stereo file") << patched32(stereo, 40, 0xffffffff) << kMs;
    QTest::addRow("a data size larger than the file") << patched32(mono, 40, 0x7ffffff0) << kMs;
    QTest::addRow("a file cut off in its data") << mono.left(monoHalf) << kMs / 2;
    // The three extra bytes leave a broken frame at the end; the whole frames before it, 370 / 2 =
    // 185 ms, must still play.
    QTest::addRow("a stereo file cut off inside a frame") << stereo.left(44 + (stereo.size() - 44) / 2 + 3) << kMs / 2;
    QTest::addRow("a placeholder size in a file cut off")
        << patched32(mono, 40, 0xffffffff).left(monoHalf) << kMs / 2;
}

void TestMediaDevice::partialFilesPlayWhatTheyHold()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, heardMs);

    DiskSession session;
    session.work.writeFile(QStringLiteral("Voice/08h.wav"), bytes);
    session.work.writeFile(QStringLiteral("Voice/after.wav"), toneWav(500.0, 100));
    QVERIFY(isDecodableWav(QStringLiteral("Voice/08h.wav")));

    PlayWav(*session.device, QStringLiteral("Voice/08h.wav"));
    PlayWav(*session.device, QStringLiteral("Voice/after.wav"));

    const DiskOutput output = session.finish();
    const auto spans = output.toneSpans(0, {500.0, 1000.0});
    // The second clip shows that a wrong size does not leave the device waiting for data that
    // never comes.
    QCOMPARE(spanTones(spans), QVector<double>({1000.0, 500.0}));
    verifySpanLength(output, spans[0], heardMs);
    verifySpanLength(output, spans[1], 100);
}

void TestMediaDevice::stopCutsAClipShort()
{
    DiskSession session;
    session.work.writeFile(QStringLiteral("long.wav"), toneWav(500.0, 3000));
    session.work.writeFile(QStringLiteral("next.wav"), toneWav(2000.0, 100));

    WavMediaDevice& device = *session.device;
    // Driven step by step, because PlayWav would let the clip play on and leave no moment to stop
    // it.
    device.setFileName(QStringLiteral("long.wav"));
    device.open();
    device.play();
    QCOMPARE(device.mode(), MediaDevice::kModePlaying);
    device.stop();
    QVERIFY(device.mode() != MediaDevice::kModePlaying);
    device.close();
    PlayWav(device, QStringLiteral("next.wav"));

    const DiskOutput output = session.finish();
    // Stopped at once, the long clip may not have been heard at all.
    auto spans = output.toneSpans(0, {500.0, 2000.0});
    QVERIFY(!spans.isEmpty());
    // The last span must be the next clip, at full length; once it is taken off the list, at most
    // one short piece of the 3000 ms clip may remain.
    QCOMPARE(spans.back().tone, 2000.0);
    verifySpanLength(output, spans.back(), 100);
    spans.pop_back();
    QVERIFY(spans.size() <= 1);
    for (const auto& stopped : spans)
        QVERIFY2(output.ms(stopped.last - stopped.first + 1) < 500.0, qPrintable(QString::number(output.ms(stopped.last - stopped.first + 1))));
}

void TestMediaDevice::stalledOutputStopsPlayingInTime()
{
    // The disk driver takes a period, then sleeps for longer than the
    // device waits for a stalled output.
    constexpr int kDelayMs = 2300;
    // Has to be set before the device opens its output, and stays set until the session is
    // finished.
    qputenv("SDL_DISKAUDIODELAY", QByteArray::number(kDelayMs));
    DiskSession session;
    session.work.writeFile(QStringLiteral("clip.wav"), toneWav(500.0, 1700));

    QElapsedTimer played;
    played.start();
    PlayWav(*session.device, QStringLiteral("clip.wav"));
    // Taken before the wait below, which would otherwise count as playing time.
    const qint64 elapsedMs = played.elapsed();
    // The sound library lets go of the output only when its thread wakes.
    QTest::qWait(int(kDelayMs - played.elapsed() + 200));
    // The samples are not looked at; the call closes the output while the delay still applies.
    session.finish();
    // The variable belongs to the process; left in place it would slow the output of the tests
    // that follow.
    qunsetenv("SDL_DISKAUDIODELAY");

    // An output that took one period and nothing since has never kept
    // pace, so it has the start limit (it might be a sink waking up), with
    // room for a busy machine; less than the clip's length plus two seconds.
    const auto limitMs = std::chrono::duration_cast<std::chrono::milliseconds>(ClipQueue::kStartLimit).count();
    QVERIFY2(elapsedMs >= limitMs - 50 && elapsedMs <= limitMs + 400, qPrintable(QString::number(elapsedMs)));
}

void TestMediaDevice::silentWithoutOutputUntilItCanBeOpened()
{
    DiskSession session;
    session.work.writeFile(QStringLiteral("clip.wav"), toneWav(500.0, 100));
    WavMediaDevice& device = *session.device;

    // The device already exists but has not opened its output, so the false driver name meets the
    // first open().
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    device.setFileName(QStringLiteral("clip.wav"));
    device.open();
    device.play();
    // Kept in a variable so the driver can be put back before the check: a failing QVERIFY returns
    // at once and would leave later tests without an output.
    const int modeWithoutOutput = device.mode();
    device.stop();
    device.close();
    qputenv("SDL_AUDIODRIVER", "disk");
    QVERIFY(modeWithoutOutput != MediaDevice::kModePlaying);

    // The same device object must succeed now, so one failed open may not be remembered for good.
    PlayWav(device, QStringLiteral("clip.wav"));

    const DiskOutput output = session.finish();
    QVERIFY(std::abs(output.ms(output.sound().frames()) - 100.0) <= 3.0);
}

// Neither the folder nor the clips are spelt as asked. Two files differ from each other only in
// case, 05m.Wav at 700 Hz and 05M.wav at 2000 Hz, and the second, which also comes first in byte
// order, must be the one heard. The English order reads 8:05 with a zero between hour and minutes.
void TestMediaDevice::voiceFolderFoundIgnoringCase()
{
    DiskSession session;
    session.work.writeFile(QStringLiteral("english/08H.WAV"), toneWav(kHourTone, kClipMs));
    session.work.writeFile(QStringLiteral("english/0.WAV"), toneWav(kTensTone, kClipMs));
    session.work.writeFile(QStringLiteral("english/05m.Wav"), toneWav(700.0, kClipMs));
    session.work.writeFile(QStringLiteral("english/05M.wav"), toneWav(kUnitsTone, kClipMs));
    FakeVoice voice;
    voice.folder = QStringLiteral("English");
    voice.order = ReadingOrder::English;

    announce(*session.device, voice, QTime(8, 5));

    const DiskOutput output = session.finish();
    QCOMPARE(spanTones(output.toneSpans(0, {kHourTone, kTensTone, 700.0, kUnitsTone})),
             QVector<double>({kHourTone, kTensTone, kUnitsTone}));
}

namespace {

// The folder name as the settings file keeps it: each byte that is no
// UTF-8 as its stand-in.
QString keptName(const QByteArray& bytes)
{
    return folderNameFromBytes(bytes);
}

} // namespace

void TestMediaDevice::voiceFolderNamedInAnotherCharacterSetIsFound()
{
    DiskSession session;
    // The literal is split because a hex escape takes in all hex digits after it, and the a of
    // "ais" is one. The lone byte e7 is ç in Latin-1 and is not valid UTF-8.
    writeByBytes("Fran\xe7" "ais/08h.wav", toneWav(kHourTone, kClipMs));
    writeByBytes("Fran\xe7" "ais/05m.wav", toneWav(kUnitsTone, kClipMs));
    // A decoy: ef bf bd is U+FFFD, the character a lossy decoding puts in place of the bad byte.
    // Hearing 700 Hz would mean the name had lost its original byte and led to this folder.
    writeByBytes("Fran\xef\xbf\xbd" "ais/08h.wav", toneWav(700.0, kClipMs));
    FakeVoice voice;
    voice.folder = keptName("Fran\xe7" "ais");
    voice.order = ReadingOrder::English;

    announce(*session.device, voice, QTime(8, 5));

    const DiskOutput output = session.finish();
    // No clip for the zero is written, so the hour is followed directly by the minutes.
    QCOMPARE(spanTones(output.toneSpans(0, {kHourTone, 700.0, kUnitsTone})), QVector<double>({kHourTone, kUnitsTone}));
}

// The class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestMediaDevice)
#include "test_media_device.moc"
