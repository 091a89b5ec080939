#include "core/SystemCodePage.h"

#include "core/FolderName.h"

#include <QStringEncoder>

#include <langinfo.h>

namespace {

// The name of the converter for the codeset, or UTF-8 (the system's) when
// the codeset is unknown or plain ASCII: ASCII cannot hold a folder name in
// another script, and UTF-8 reads every ASCII file the same.
[[nodiscard]] QByteArray encodingFor(const QByteArray& codeset)
{
    if (!codeset.isEmpty()) {
        const QStringEncoder named(codeset.constData());
        if (named.isValid() && qstrcmp(named.name(), "US-ASCII") != 0)
            return codeset;
    }
    return QByteArrayLiteral("UTF-8");
}

} // namespace

QByteArray localeCodeset()
{
    return QByteArray(nl_langinfo(CODESET));
}

std::optional<QByteArray> encodeInCodePage(const QString& text, const QByteArray& codeset)
{
    return encodeKeepingBytes(text, encodingFor(codeset).constData());
}

QString decodeFromCodePage(const QByteArray& bytes, const QByteArray& codeset)
{
    QString text = decodeKeepingBytes(bytes, encodingFor(codeset).constData());
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    return text;
}
