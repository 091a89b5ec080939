/*
 * Converts folder names between QString and file system bytes so that bytes which are not UTF-8
 * survive the round trip. folderNameFromBytes holds such a byte as a marker in the string, and
 * folderNameBytes turns the marker back into the byte. The length check measures a name in those
 * bytes, not in characters.
 */
#include "languages/FolderName.h"

#include <QList>
#include <QStringDecoder>

#include <climits>

QByteArray folderNameBytes(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype runStart = 0;
    // Text between kept bytes is encoded as one run, so both halves of a surrogate pair reach
    // toUtf8 together.
    const auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            bytes += QStringView(name).sliced(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A low surrogate after a high one is half of a character.
        if (!isKeptByte(name[i]) || (i > 0 && name[i - 1].isHighSurrogate()))
            continue;
        flushRun(i);
        bytes += byteKeptIn(name[i]);
        runStart = i + 1;
    }
    flushRun(name.size());
    return bytes;
}

QString folderNameFromBytes(QByteArrayView bytes)
{
    QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = whole.decode(bytes);
    if (!whole.hasError())
        return text;

    // Character by character: the shortest run of bytes from here that is one
    // whole character, or else the byte kept as it is.
    QStringDecoder one(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    text.clear();
    qsizetype i = 0;
    while (i < bytes.size()) {
        qsizetype taken = 0;
        // For the bytes 41 FF E3 81 82, 41 is taken at length 1, FF fails at each length and is
        // kept, and E3 81 82 is taken at length 3.
        for (qsizetype length = 1; length <= 4 && i + length <= bytes.size() && taken == 0; ++length) {
            one.resetState();
            const QString character = one.decode(bytes.sliced(i, length));
            if (!one.hasError()) {
                text += character;
                taken = length;
            }
        }
        if (taken == 0) {
            text += keptByte(bytes[i]);
            taken = 1;
        }
        i += taken;
    }
    return text;
}

bool isPossibleFolderName(const QString& name)
{
    const QByteArray bytes = folderNameBytes(name);
    // PATH_MAX counts the terminating null and NAME_MAX does not, hence >= here and > below.
    if (bytes.size() >= PATH_MAX)
        return false;
    for (const QByteArray& part : bytes.split('/'))
        if (part.size() > NAME_MAX)
            return false;
    return true;
}
