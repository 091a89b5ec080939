/*
 * Turns the settings file's bytes into pairs and the user's choices back into the file's text.
 * Reading tries UTF-16 first, then the code page, and stores the name of the converter in the
 * result, because FilePairs::decoded needs it later for the values. Writing goes from SavedChoices
 * through settingPairs to formatSettings, in the order of the key table. The text that comes out
 * is not yet encoded.
 */
#include "core/SettingsText.h"

#include "core/FolderName.h"
#include "core/SystemCodePage.h"
#include "core/TableText.h"

#include <algorithm>

namespace {

[[nodiscard]] bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

[[nodiscard]] QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString FilePairs::decoded(std::string_view value) const
{
    return decodeKeepingBytes(QByteArrayView(value.data(), static_cast<qsizetype>(value.size())), encoding.constData());
}

FilePairs settingPairsOf(QByteArrayView fileBytes, const QByteArray& codeset)
{
    const std::string_view bytes(fileBytes.data(), static_cast<std::size_t>(fileBytes.size()));
    FilePairs file;
    // Text saved as UTF-16 is read whatever the code page; it is written
    // back in the code page, as every file is.
    if (const std::optional<std::string> text = utf8OfUtf16(bytes)) {
        file.encoding = QByteArrayLiteral("UTF-8");
        file.fromUtf16 = true;
        // No mark is passed because utf8OfUtf16 has already taken it off.
        file.pairs = splitSettingBytes(*text, {});
        file.understood = anyPairUnderstood(file.pairs);
        return file;
    }
    file.encoding = codePageEncoding(codeset);
    const QByteArray byteOrderMark = byteOrderMarkIn(file.encoding);
    file.pairs = splitSettingBytes(withinReadLimit(bytes),
                                   std::string_view(byteOrderMark.constData(), static_cast<std::size_t>(byteOrderMark.size())));
    // An empty file has no pairs either, but there was nothing in it to misunderstand.
    file.understood = bytes.empty() || anyPairUnderstood(file.pairs);
    return file;
}

QList<SettingPair> settingPairs(const SavedChoices& choices)
{
    QList<SettingPair> pairs;
    for (const SettingKey& entry : kSettingKeys) {
        const QString key = latin1(entry.key);
        switch (entry.setting) {
        case Setting::Interval:
            pairs.append({key, choices.interval});
            break;
        case Setting::Slot:
            // An entry of this kind stands for all slots: the keys come from slotKey, not from the
            // entry, and a slot without a folder gets no pair.
            for (const LanguageSlot& slot : kSlots)
                if (const std::optional<QString>& folder = choices.inUse[static_cast<std::size_t>(slot.index)])
                    pairs.append({latin1(slotKey(slot.index)), *folder});
            break;
        case Setting::Language:
            pairs.append({key, choices.language});
            break;
        case Setting::AlarmOn:
            pairs.append({key, latin1(choices.alarmOn ? kAlarmOnValue : kAlarmOffValue)});
            break;
        case Setting::AlarmTime:
            pairs.append({key, choices.alarmTime});
            break;
        case Setting::QuietHours:
            if (!choices.quietHours.isEmpty())
                pairs.append({key, choices.quietHours});
            break;
        case Setting::ChimeOn:
            if (choices.chimeOn)
                pairs.append({key, latin1(kAlarmOnValue)});
            break;
        }
    }
    return pairs;
}

QString formatSettings(const QList<SettingPair>& pairs)
{
    const QLatin1String lineEnd("\r\n");
    QString text;
    for (const SettingPair& pair : pairs)
        text += pair.key + lineEnd + pair.value + lineEnd;
    return text;
}

// formatSettings does not look for line ends, so a value holding one would push every later line
// out of its key or value place.
bool breaksLine(QStringView value)
{
    return std::any_of(value.begin(), value.end(), isLineEnd);
}
