// The bounds within which the decoder believes a file: none on its size,
// which streaming makes free, an hour on its length, and a bound on the
// header it holds whole. The long files are sparse: a short tone at the
// start, then silence that takes no disk.

#include "core/WavDecoder.h"
#include "tests/support/RiffBytes.h"
#include "tests/support/WorkDir.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr int kToneHz = 440;
constexpr double kToneSeconds = 0.25;

// A 16-bit PCM file of dataBytes sound bytes, the first quarter second a
// tone in every channel. Sizes are placeholders when asked for; padBytes of
// another chunk lie before the data. False when the disk refused it.
bool writeLongWav(const QString& path, int rate, int channels, qint64 dataBytes, bool placeholderSizes, int padBytes)
{
    const int frameBytes = 2 * channels;
    QByteArray head("RIFF");
    const qint64 riffSize = 4 + (8 + 16) + (padBytes > 0 ? 8 + padBytes : 0) + 8 + dataBytes;
    append32(head, placeholderSizes || riffSize > 0xFFFFFFFFLL ? 0xFFFFFFFFu : quint32(riffSize));
    appendPcmFormat(head, rate, channels);
    if (padBytes > 0) {
        head.append("LIST", 4);
        append32(head, quint32(padBytes));
        head.append(QByteArray(padBytes, ' '));
    }
    head.append("data", 4);
    append32(head, placeholderSizes ? 0xFFFFFFFFu : quint32(dataBytes));

    const int toneFrames = static_cast<int>(rate * kToneSeconds);
    for (int f = 0; f < toneFrames; ++f) {
        const auto sample = static_cast<qint16>(std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * kToneHz * f / rate)));
        for (int c = 0; c < channels; ++c)
            append16(head, quint16(sample));
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head) == head.size()
        && file.resize(head.size() - qint64(toneFrames) * frameBytes + dataBytes);
}

} // namespace

class TestWavLimits : public QObject {
    Q_OBJECT

private slots:
    void longFilesAreBelieved_data();
    void longFilesAreBelieved();
};

void TestWavLimits::longFilesAreBelieved_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("seconds"); // of sound the file holds
    QTest::addColumn<bool>("placeholderSizes");
    QTest::addColumn<int>("padBytes");
    QTest::addColumn<double>("heardSeconds"); // the clip's length; negative when refused

    QTest::addRow("ten minutes of 44.1 kHz stereo, 106 MB") << 44100 << 2 << qint64(600) << false << 0 << 600.0;
    QTest::addRow("a 44.1 kHz stereo file just over 64 MiB") << 44100 << 2 << qint64(381) << false << 0 << 381.0;
    QTest::addRow("an hour of 48 kHz stereo, 691 MB") << 48000 << 2 << qint64(3600) << false << 0 << 3600.0;
    QTest::addRow("an hour and a second is refused") << 1000 << 1 << qint64(3601) << false << 0 << -1.0;
    QTest::addRow("a placeholder size runs to the end of a long file") << 44100 << 2 << qint64(900) << true << 0 << 900.0;
    // 8 channels at 384 kHz: 4.5 GiB in 786 s, of which a 32-bit size reaches 699 s.
    QTest::addRow("a file past 4 GiB plays what a 32-bit size holds")
        << 384000 << 8 << qint64(786) << true << 0 << double(0xFFFFFF00LL / 16) / 384000.0;
    QTest::addRow("a data chunk behind a megabyte of header is refused") << 8000 << 1 << qint64(10) << false << (1 << 20) << -1.0;
    QTest::addRow("one behind less plays") << 8000 << 1 << qint64(10) << false << (1 << 19) << 10.0;
}

void TestWavLimits::longFilesAreBelieved()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(qint64, seconds);
    QFETCH(bool, placeholderSizes);
    QFETCH(int, padBytes);
    QFETCH(double, heardSeconds);

    WorkDir work;
    const QString path = work.filePath(QStringLiteral("long.wav"));
    QVERIFY(writeLongWav(path, rate, channels, seconds * rate * 2 * channels, placeholderSizes, padBytes));

    QString reason;
    const std::unique_ptr<WavStream> stream = openWavStream(path, 0, 2, &reason);
    QCOMPARE(stream != nullptr, heardSeconds >= 0);
    if (!stream)
        return;
    QVERIFY2(std::abs(stream->seconds() - heardSeconds) < 0.001, qPrintable(QString::number(stream->seconds())));
    QCOMPARE(stream->rate(), rate);

    // The tone comes first, at once, whatever the length.
    std::vector<std::int16_t> start(2 * static_cast<std::size_t>(rate * kToneSeconds / 2));
    QCOMPARE(stream->read(start.data(), start.size()), start.size());
    int peak = 0;
    for (const std::int16_t sample : start)
        peak = std::max(peak, std::abs(int(sample)));
    QVERIFY2(peak > 11000, qPrintable(QString::number(peak)));
}

QTEST_GUILESS_MAIN(TestWavLimits)
#include "test_wav_limits.moc"
