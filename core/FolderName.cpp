#include "core/FolderName.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <climits>

#include <iconv.h>

namespace {

constexpr auto kKeepBom = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

[[nodiscard]] bool isStandIn(QStringView text, qsizetype i)
{
    // A low surrogate after a high one is half of a character.
    return isKeptByte(text[i]) && !(i > 0 && text[i - 1].isHighSurrogate());
}

// UTF-8 as it is: a byte order mark, wherever it falls, is a character of
// the text (QString::fromUtf8 would drop one at the start of each run).
[[nodiscard]] QString fromUtf8KeepingBom(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8, kKeepBom);
    return decoder.decode(utf8);
}

// The C library's converter tells where the first byte that is no character
// lies, so a text with such bytes is read in one pass, however long.
[[nodiscard]] std::optional<QString> decodeByteByByte(QByteArrayView bytes, const char* encoding)
{
    const iconv_t converter = iconv_open("UTF-8", encoding);
    if (converter == iconv_t(-1))
        return std::nullopt;
    QString text;
    QByteArray run; // UTF-8 of the characters since the last kept byte
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = std::size_t(bytes.size());
    char buffer[4096];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
        run.append(buffer, out - buffer);
        if (converted != std::size_t(-1) || errno == E2BIG)
            continue;
        // EILSEQ, or EINVAL for a character cut off by the end.
        text += fromUtf8KeepingBom(run);
        run.clear();
        text += keptByte(*in);
        ++in;
        --inLeft;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    return text + fromUtf8KeepingBom(run);
}

} // namespace

QString decodeKeepingBytes(QByteArrayView bytes, const char* encoding)
{
    QStringDecoder whole(encoding, kKeepBom);
    const QString text = whole.decode(bytes);
    if (!whole.hasError())
        return text;
    return decodeByteByByte(bytes, encoding).value_or(text);
}

std::optional<QByteArray> encodeKeepingBytes(QStringView text, const char* encoding)
{
    QByteArray bytes;
    qsizetype runStart = 0;
    const auto encodeRun = [&](qsizetype end) {
        if (end == runStart)
            return true;
        QStringEncoder encoder(encoding);
        bytes += encoder.encode(text.sliced(runStart, end - runStart));
        return !encoder.hasError();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isStandIn(text, i))
            continue;
        if (!encodeRun(i))
            return std::nullopt;
        bytes += byteKeptIn(text[i]);
        runStart = i + 1;
    }
    if (!encodeRun(text.size()))
        return std::nullopt;
    return bytes;
}

QByteArray folderNameBytes(const QString& name)
{
    // Only a lone high surrogate, which nothing reads or types, has no code.
    return encodeKeepingBytes(name, "UTF-8").value_or(name.toUtf8());
}

QString folderNameFromBytes(QByteArrayView bytes)
{
    return decodeKeepingBytes(bytes, "UTF-8");
}

bool isPossibleFolderName(const QString& name)
{
    const QByteArray bytes = folderNameBytes(name);
    if (bytes.size() >= PATH_MAX)
        return false;
    for (const QByteArray& part : bytes.split('/'))
        if (part.size() > NAME_MAX)
            return false;
    return true;
}
