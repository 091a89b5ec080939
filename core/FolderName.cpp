#include "core/FolderName.h"

#include "core/FolderLimits.h"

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

// The text in the character set by the C library's converter; none when a
// character has no code there.
[[nodiscard]] std::optional<QByteArray> encodeByCLibrary(QStringView text, const char* encoding)
{
    const iconv_t converter = iconv_open(encoding, "UTF-8");
    if (converter == iconv_t(-1))
        return std::nullopt;
    QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    char* in = utf8.data();
    std::size_t inLeft = std::size_t(utf8.size());
    char buffer[4096];
    bool failed = false;
    while (inLeft > 0 && !failed) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        failed = iconv(converter, &in, &inLeft, &out, &outLeft) == std::size_t(-1) && errno != E2BIG;
        bytes.append(buffer, out - buffer);
    }
    if (!failed) {
        // The shift back to the initial state, for a set that has one.
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        failed = iconv(converter, nullptr, nullptr, &out, &outLeft) == std::size_t(-1);
        bytes.append(buffer, out - buffer);
    }
    iconv_close(converter);
    return failed ? std::nullopt : std::optional<QByteArray>(bytes);
}

// Qt's converters and the C library's differ on a few characters of some
// sets (vendor extensions of EUC-JP, GB18030's four-byte forms). Only one
// may read and write a set, or a file with a byte that is no character,
// read by the one that keeps such bytes, would be written back with
// characters the other reads differently. UTF-8, on which they agree, is
// Qt's; every other set the C library knows is the C library's, whose
// converter also tells where such a byte lies.
[[nodiscard]] bool convertedByCLibrary(const char* encoding)
{
    if (qstricmp(encoding, "UTF-8") == 0)
        return false;
    const iconv_t probe = iconv_open("UTF-8", encoding);
    if (probe == iconv_t(-1))
        return false;
    iconv_close(probe);
    return true;
}

} // namespace

QString decodeKeepingBytes(QByteArrayView bytes, const char* encoding)
{
    if (convertedByCLibrary(encoding))
        return decodeByteByByte(bytes, encoding).value_or(QString());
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
    const bool cLibrary = convertedByCLibrary(encoding);
    const auto encodeRun = [&](qsizetype end) {
        if (end == runStart)
            return true;
        const QStringView run = text.sliced(runStart, end - runStart);
        if (cLibrary) {
            const std::optional<QByteArray> encoded = encodeByCLibrary(run, encoding);
            bytes += encoded.value_or(QByteArray());
            return encoded.has_value();
        }
        QStringEncoder encoder(encoding);
        bytes += encoder.encode(run);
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

QString shownName(const QString& name)
{
    QString shown;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool standIn = isStandIn(name, i);
        if (standIn || c.unicode() < 0x20 || c.unicode() == 0x7F) {
            const uint byte = standIn ? uint(static_cast<unsigned char>(byteKeptIn(c))) : uint(c.unicode());
            shown += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
            continue;
        }
        shown += c;
    }
    return shown;
}

bool isPossibleFolderName(const QString& name)
{
    const QByteArray bytes = folderNameBytes(name);
    return isPossibleFolderNameBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}
