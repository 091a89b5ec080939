#include "core/SystemCodePage.h"

#include "core/FolderName.h"

#include <QStringEncoder>

#include <langinfo.h>

// UTF-8 (the system's) stands in for an unknown codeset and for plain
// ASCII: ASCII cannot hold a folder name in another script, and UTF-8 reads
// every ASCII file the same.
QByteArray codePageEncoding(const QByteArray& codeset)
{
    if (!codeset.isEmpty()) {
        const QStringEncoder named(codeset.constData());
        if (named.isValid() && qstrcmp(named.name(), "US-ASCII") != 0)
            return codeset;
    }
    return QByteArrayLiteral("UTF-8");
}

QByteArray byteOrderMarkIn(const QByteArray& encoding)
{
    if (encoding == "UTF-8")
        return QByteArrayLiteral("\xEF\xBB\xBF");
    return encodeKeepingBytes(QString(QChar::ByteOrderMark), encoding.constData()).value_or(QByteArray());
}

QByteArray localeCodeset()
{
    return QByteArray(nl_langinfo(CODESET));
}

std::optional<QByteArray> encodeInCodePage(const QString& text, const QByteArray& codeset)
{
    return encodeKeepingBytes(text, codePageEncoding(codeset).constData());
}

QString decodeFromCodePage(const QByteArray& bytes, const QByteArray& codeset)
{
    QString text = decodeKeepingBytes(bytes, codePageEncoding(codeset).constData());
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    return text;
}
