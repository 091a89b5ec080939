// The decoder's own face: paths as the file system's bytes, reasons as
// plain strings, and the Qt face over it saying the same. Files are made in
// a fresh working folder; the WAVs are built here, byte by byte.

#include "core/WavDecoder.h"
#include "core/WavStream.h"
#include "tests/support/RiffBytes.h"
#include "tests/support/WorkDir.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace {

// A 16-bit PCM file of a 440 Hz tone; `soundBytes` beyond the header, of
// which the tone fills what `frames` holds and the rest is silence. The data
// chunk is left out when `withData` is false.
QByteArray wavBytes(int rate, int channels, qint64 frames, bool withData = true)
{
    const int frameBytes = 2 * channels;
    const qint64 dataBytes = frames * frameBytes;
    QByteArray bytes("RIFF");
    append32(bytes, quint32(4 + (8 + 16) + (withData ? 8 + dataBytes : 0)));
    appendPcmFormat(bytes, rate, channels);
    if (!withData)
        return bytes;
    bytes.append("data", 4);
    append32(bytes, quint32(dataBytes));
    for (qint64 f = 0; f < frames; ++f) {
        const auto sample = static_cast<qint16>(std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * double(f) / rate)));
        for (int c = 0; c < channels; ++c)
            append16(bytes, quint16(sample));
    }
    return bytes;
}

// A WAV header that claims an hour and a second of 1 kHz mono, with the
// sound left as a hole in the file, which takes no disk.
bool writeOverlongWav(const QString& path)
{
    constexpr qint64 kFrames = 3601 * 1000;
    QByteArray head = wavBytes(1000, 1, 0);
    qToLittleEndian(quint32(head.size() - 8 + kFrames * 2), head.data() + 4);
    qToLittleEndian(quint32(kFrames * 2), head.data() + head.size() - 4);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head) == head.size() && file.resize(head.size() + kFrames * 2);
}

// Removes a file named by bytes, and the folders on its way, which the
// working folder's own removal cannot name when they are no UTF-8.
struct RemovedByBytes {
    QByteArray path;
    ~RemovedByBytes()
    {
        ::unlink(path.constData());
        for (qsizetype slash = path.lastIndexOf('/'); slash > 0; slash = path.lastIndexOf('/', slash - 1))
            ::rmdir(path.left(slash).constData());
    }
};

std::string bytesOf(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

class TestWavStream : public QObject {
    Q_OBJECT

private slots:
    void refusalsSayWhy_data();
    void refusalsSayWhy();
    void pathsAreTheFileSystemsBytes_data();
    void pathsAreTheFileSystemsBytes();
};

void TestWavStream::refusalsSayWhy_data()
{
    QTest::addColumn<QString>("made"); // what lies at the name
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("outputRate");
    QTest::addColumn<int>("outputChannels");
    QTest::addColumn<QString>("reason");

    const QByteArray none;
    QTest::addRow("nothing at that name") << "nothing" << none << 0 << 2 << "no such file";
    QTest::addRow("a link to nothing") << "dangling link" << none << 0 << 2 << "no such file";
    QTest::addRow("a folder") << "folder" << none << 0 << 2 << "not a regular file";
    // Opening a pipe would wait for a writer that never comes.
    QTest::addRow("a named pipe, never opened") << "pipe" << none << 0 << 2 << "not a regular file";
    QTest::addRow("a name cut short by a zero byte, where the short name is a WAV")
        << "zero byte" << wavBytes(8000, 1, 800) << 0 << 2 << "no such file";
    QTest::addRow("an empty file") << "file" << QByteArray() << 0 << 2 << "not a RIFF WAVE file";
    QTest::addRow("text") << "file" << QByteArray("08h.wav\n09h.wav\n") << 0 << 2 << "not a RIFF WAVE file";
    QTest::addRow("a header with no data chunk") << "file" << wavBytes(8000, 1, 0, false) << 0 << 2 << "no data chunk";
    QTest::addRow("a data chunk holding nothing") << "file" << wavBytes(8000, 1, 0) << 0 << 2 << "no sound data";
    QTest::addRow("a rate below the limit") << "file" << wavBytes(999, 1, 500) << 0 << 2 << "1 channels at 999 Hz";
    QTest::addRow("a rate above the limit, in stereo") << "file" << wavBytes(384001, 2, 500) << 0 << 2 << "2 channels at 384001 Hz";
    QTest::addRow("an hour and a second") << "overlong" << none << 0 << 2 << "3601000 frames";
    QTest::addRow("three output channels") << "file" << wavBytes(8000, 1, 800) << 0 << 3 << "no such output";
    QTest::addRow("an output rate beyond the limits") << "file" << wavBytes(8000, 1, 800) << 384001 << 2 << "no such output";
    QTest::addRow("a ratio the resampler cannot take")
        << "file" << wavBytes(1000, 1, 800) << 384000 << 1 << "cannot convert 1000 Hz to 384000 Hz";
}

void TestWavStream::refusalsSayWhy()
{
    QFETCH(QString, made);
    QFETCH(QByteArray, content);
    QFETCH(int, outputRate);
    QFETCH(int, outputChannels);
    QFETCH(QString, reason);

    WorkDir work;
    const QString name = work.filePath(QStringLiteral("clip.wav"));
    std::string path = bytesOf(name);
    if (made == QLatin1String("file")) {
        work.writeFile(QStringLiteral("clip.wav"), content);
    } else if (made == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(work.filePath(QStringLiteral("gone.wav")), name));
    } else if (made == QLatin1String("folder")) {
        work.makeFolder(QStringLiteral("clip.wav"));
    } else if (made == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    } else if (made == QLatin1String("zero byte")) {
        work.writeFile(QStringLiteral("clip.wav"), content);
        path += std::string("\0.txt", 5);
    } else if (made == QLatin1String("overlong")) {
        QVERIFY(writeOverlongWav(name));
    } else {
        QCOMPARE(made, QStringLiteral("nothing"));
    }

    std::string why = "unchanged";
    QVERIFY(!WavStream::open(path, outputRate, outputChannels, &why));
    QCOMPARE(QString::fromStdString(why), reason);
    QVERIFY(!WavStream::open(path, outputRate, outputChannels)); // no reason asked for

    // The clock's face says the same.
    QString qtWhy;
    QVERIFY(!openWavStream(QFile::decodeName(QByteArray(path.data(), qsizetype(path.size()))), outputRate, outputChannels, &qtWhy));
    QCOMPARE(qtWhy, reason);

    // So does the same content from memory.
    if (made == QLatin1String("file")) {
        why.clear();
        QVERIFY(!WavStream::open(content.constData(), std::size_t(content.size()), outputRate, outputChannels, &why));
        QCOMPARE(QString::fromStdString(why), reason);
    }
}

void TestWavStream::pathsAreTheFileSystemsBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("qtCanName"); // whether a QString can spell it

    QTest::addRow("plain letters") << QByteArray("08h.wav") << true;
    QTest::addRow("Japanese and accents in UTF-8") << QByteArray("時報 café/08時.wav") << true;
    QTest::addRow("Latin-1 bytes that are no UTF-8") << QByteArray("Fran\xe7\x61is/08h.wav") << false;
    QTest::addRow("Shift JIS bytes that are no UTF-8") << QByteArray("\x8e\x9e\x95\xf1/08h.wav") << false;
}

void TestWavStream::pathsAreTheFileSystemsBytes()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, qtCanName);

    WorkDir work;
    // 0.37 s of 22.05 kHz stereo, read as it lies.
    const QByteArray content = wavBytes(22050, 2, 8159);
    writeByBytes(name, content);
    const RemovedByBytes removed{name};

    const std::optional<DecodedWav> fromMemory =
        decodeWhole(WavStream::open(content.constData(), std::size_t(content.size()), 0, 2));
    QVERIFY(fromMemory);
    QCOMPARE(fromMemory->frames(), std::size_t(8159));

    std::string why;
    std::unique_ptr<WavStream> stream = WavStream::open(name.toStdString(), 0, 2, &why);
    QVERIFY2(stream, why.c_str());
    QCOMPARE(stream->rate(), 22050);
    QCOMPARE(stream->channels(), 2);
    QVERIFY(std::abs(stream->seconds() - 8159.0 / 22050) < 1e-9);
    const std::optional<DecodedWav> fromFile = decodeWhole(std::move(stream));
    QVERIFY(fromFile);
    QVERIFY(fromFile->samples == fromMemory->samples);

    // A path from the working folder's own bytes, as the voice folders are
    // given.
    const std::string absolute = bytesOf(work.path()) + '/' + name.toStdString();
    QVERIFY2(WavStream::open(absolute, 0, 2, &why), why.c_str());

    // Bytes that a QString can hold reach the same file through the Qt face.
    QCOMPARE(openWavStream(QFile::decodeName(name), 0, 2) != nullptr, qtCanName);
    if (qtCanName) {
        const std::optional<DecodedWav> throughQt = decodeWav(QFile::decodeName(name), 22050, 2);
        QVERIFY(throughQt);
        QVERIFY(throughQt->samples == fromMemory->samples);
    }
}

QTEST_GUILESS_MAIN(TestWavStream)
#include "test_wav_stream.moc"
