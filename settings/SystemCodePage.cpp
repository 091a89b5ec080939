#include "settings/SystemCodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <langinfo.h>

namespace {

[[nodiscard]] bool isAscii(const QStringEncoder& encoder)
{
    return qstrcmp(encoder.name(), "US-ASCII") == 0;
}

// The converter for the codeset, or the system one (UTF-8) when the codeset
// is unknown or plain ASCII: ASCII cannot hold a folder name in another
// script, and UTF-8 reads every ASCII file the same.
template <typename Converter>
[[nodiscard]] Converter converterFor(const QByteArray& codeset)
{
    if (!codeset.isEmpty()) {
        Converter named(codeset.constData());
        if (named.isValid() && !isAscii(QStringEncoder(codeset.constData())))
            return named;
    }
    return Converter(QStringConverter::System);
}

} // namespace

QByteArray localeCodeset()
{
    return QByteArray(nl_langinfo(CODESET));
}

std::optional<QByteArray> encodeInCodePage(const QString& text, const QByteArray& codeset)
{
    auto encoder = converterFor<QStringEncoder>(codeset);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

QString decodeFromCodePage(const QByteArray& bytes, const QByteArray& codeset)
{
    auto decoder = converterFor<QStringDecoder>(codeset);
    return decoder.decode(bytes);
}
