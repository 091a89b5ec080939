#include "speech/ChimeFile.h"

#include "core/Chime.h"
#include "core/ClipPlayer.h"
#include "speech/SpeechLog.h"
#include "speech/WavWriter.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

ChimeFile::ChimeFile() = default;
ChimeFile::~ChimeFile() = default;

QString ChimeFile::path()
{
    if (m_tried)
        return m_path;
    m_tried = true;
    m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zepatone-XXXXXX"));
    if (!m_folder->isValid()) {
        qCWarning(lcSpeech).noquote() << "the chime cannot be made, so it is not heard:" << m_folder->errorString();
        return m_path;
    }
    const QString path = m_folder->filePath(QString::fromLatin1(kChimeFileName));
    QSaveFile file(path);
    const std::vector<std::int16_t> samples = chimeSamples(PlayerStream::kPreferredRate);
    if (!file.open(QIODevice::WriteOnly) || file.write(pcm16Wav(samples, PlayerStream::kPreferredRate, 1)) < 0
        || !file.commit()) {
        qCWarning(lcSpeech).noquote() << "the chime cannot be made, so it is not heard:" << file.errorString();
        return m_path;
    }
    m_path = path;
    return m_path;
}
