#include "core/Chime.h"
#include "core/VoiceLoudness.h"
#include "tools/VoiceAudio.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <span>

namespace {

// The strength of one frequency in a stretch of samples (Goertzel).
double strengthOf(std::span<const std::int16_t> samples, int rate, double hz)
{
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double k = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (const std::int16_t x : samples) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - k * s1 * s2) / double(samples.size());
}

std::span<const std::int16_t> between(const std::vector<std::int16_t>& samples, int rate, double from, double to)
{
    const auto first = std::size_t(from * rate);
    const auto last = std::min(samples.size(), std::size_t(to * rate));
    return std::span<const std::int16_t>(samples).subspan(first, last - first);
}

} // namespace

// The clock's own chime, measured as the voice pack tool measures a clip.
class TestChime : public QObject {
    Q_OBJECT

private slots:
    void chime_data();
    void chime();
};

void TestChime::chime_data()
{
    QTest::addColumn<int>("rate");
    QTest::addRow("at the output rate") << 48000;
    QTest::addRow("at CD rate") << 44100;
    QTest::addRow("at the rate of the espeak packs") << 22050;
}

void TestChime::chime()
{
    QFETCH(int, rate);
    const std::vector<std::int16_t> samples = chimeSamples(rate);

    // Under a second, and long enough for both notes to ring.
    QVERIFY(samples.size() < std::size_t(rate));
    QVERIFY(samples.size() > std::size_t(rate) * 7 / 10);

    // As loud as the words after it, and with room below full scale.
    const Loudness loudness = measureLoudness(samples, rate);
    QVERIFY2(std::abs(loudness.integratedLufs - kVoiceLoudnessLufs) < 0.3,
        qPrintable(QStringLiteral("%1 LUFS").arg(loudness.integratedLufs)));
    QVERIFY2(loudness.truePeakDb < -1.0, qPrintable(QStringLiteral("true peak %1 dB").arg(loudness.truePeakDb)));

    // No click at either end: it starts from silence and fades to it.
    QCOMPARE(samples.front(), std::int16_t(0));
    QCOMPARE(samples.back(), std::int16_t(0));
    const auto firstMs = between(samples, rate, 0.0, 0.001);
    for (const std::int16_t s : firstMs)
        QVERIFY(std::abs(int(s)) < 2000);

    // Two notes, the higher first: G5 rings alone, then E5 takes over.
    constexpr double kHigh = 783.99;
    constexpr double kLow = 659.26;
    const auto first = between(samples, rate, 0.02, 0.28);
    const auto second = between(samples, rate, 0.36, 0.70);
    QVERIFY(strengthOf(first, rate, kHigh) > 10.0 * strengthOf(first, rate, kLow));
    QVERIFY(strengthOf(second, rate, kLow) > 2.0 * strengthOf(second, rate, kHigh));
    // A bell, not a beep: it dies away after each strike.
    QVERIFY(strengthOf(between(samples, rate, 0.02, 0.10), rate, kHigh)
        > 1.5 * strengthOf(between(samples, rate, 0.20, 0.28), rate, kHigh));
}

QTEST_GUILESS_MAIN(TestChime)
#include "test_chime.moc"
