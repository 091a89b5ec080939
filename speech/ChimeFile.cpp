/*
 * Makes the chime's samples at the output rate, saves them as a WAV file on the first call, and
 * answers later calls from the stored path.
 */
#include "speech/ChimeFile.h"

#include "core/Chime.h"
#include "core/ClipPlayer.h"
#include "speech/SpeechLog.h"
#include "speech/WavWriter.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

QString ChimeFile::path()
{
    if (m_tried)
        return m_path;
    // Set before the attempt, so that a failure is final too: later calls return the empty path
    // without trying or warning again.
    m_tried = true;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/zepatone");
    if (!QDir().mkpath(folder)) {
        qCWarning(lcSpeech).noquote() << "the chime cannot be made, so it is not heard: no folder" << folder;
        return m_path;
    }
    // Written whole and then put in place, so that a clock starting beside
    // this one never plays half of it.
    QSaveFile file(folder + QLatin1Char('/') + QString::fromLatin1(kChimeFileName));
    const std::vector<std::int16_t> samples = chimeSamples(PlayerStream::kPreferredRate);
    if (!file.open(QIODevice::WriteOnly) || file.write(pcm16Wav(samples, PlayerStream::kPreferredRate, 1)) < 0
        || !file.commit()) {
        qCWarning(lcSpeech).noquote() << "the chime cannot be made, so it is not heard:" << file.errorString();
        return m_path;
    }
    // Reached only after commit, so a path that is not empty names a complete file.
    m_path = file.fileName();
    return m_path;
}
