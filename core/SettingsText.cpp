/*
 * Turns the bytes of a settings file into key and value pairs, and the user's choices back into
 * such text. Reading cuts the bytes at the limit, decodes them, splits them into lines and pairs
 * these up with keys cut to seven characters. Writing lists the pairs with full keys and joins
 * them, so read keys must be compared through readKey or slotOfKey. No state is kept between
 * calls.
 */
#include "core/SettingsText.h"

#include "core/SystemCodePage.h"
#include "core/TableText.h"

#include <algorithm>

namespace {

[[nodiscard]] bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// The lines of the text, without their line ends.
[[nodiscard]] QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isLineEnd(text[i])) {
            ++i;
            continue;
        }
        lines.append(text.sliced(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        // Steps past the line end, the LF of a CR LF pair included: in "a\r\nb" the next line
        // starts at 3.
        start = ++i;
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

} // namespace

QLatin1StringView readKey(const char* key)
{
    // "*TimeInterval" gives "*TimeIn". The result is a view into the key, which must outlive it.
    return QLatin1StringView(key).left(kKeyLength);
}

int slotOfLanguageValue(const QString& value)
{
    const auto* slot = std::find_if(kSlots.begin(), kSlots.end(),
                                    [&value](const LanguageSlot& candidate) { return value == tableText(candidate.builtInName); });
    return slot == kSlots.end() ? 0 : slot->index;
}

QString slotKey(int slot)
{
    // Reading finds this key again while the short name has at most four characters: 1 + 4 + 2 =
    // 7.
    return QLatin1Char('*') + tableText(kSlots[static_cast<std::size_t>(slot)].shortName) + QLatin1String("oN");
}

std::optional<int> slotOfKey(const QString& key)
{
    // Compared in place, as the reading step asks it of every pair.
    const QLatin1StringView onEnd("oN");
    if (!key.startsWith(u'*') || !key.endsWith(onEnd))
        return std::nullopt;
    // The length cannot go negative, as "*" and "oN" never overlap. "*AlrmoN" gets here too,
    // leaving "Alrm" for the table to decide.
    const QStringView name = QStringView(key).sliced(1, key.size() - 1 - onEnd.size());
    for (const LanguageSlot& slot : kSlots)
        if (name == QLatin1StringView(slot.shortName.data(), static_cast<qsizetype>(slot.shortName.size())))
            return slot.index;
    return std::nullopt;
}

QByteArrayView withinReadLimit(QByteArrayView fileBytes)
{
    if (fileBytes.size() <= kReadLimitBytes)
        return fileBytes;
    const QByteArrayView head = fileBytes.first(kReadLimitBytes);
    const qsizetype lastEnd = std::max(head.lastIndexOf('\n'), head.lastIndexOf('\r'));
    // With no line end in the head both searches give -1, so nothing is taken.
    return head.first(lastEnd + 1);
}

QList<SettingPair> splitSettings(QStringView text)
{
    const QList<QStringView> lines = splitLines(text);
    QList<SettingPair> pairs;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(u'*'))
            continue;
        if (i + 1 == lines.size())
            break;
        pairs.append({lines[i].left(kKeyLength).toString(), lines[i + 1].toString()});
        // Passes over the value, so that one beginning with "*" is not taken as a key.
        ++i;
    }
    return pairs;
}

QList<SettingPair> settingPairsOf(const QByteArray& fileBytes)
{
    return splitSettings(decodeFromCodePage(fileBytes, localeCodeset()));
}

QList<SettingPair> settingPairs(const SavedChoices& choices)
{
    QList<SettingPair> pairs;
    pairs.append({QLatin1String(kIntervalKey), choices.interval});
    for (const LanguageSlot& slot : kSlots)
        if (const std::optional<QString>& folder = choices.inUse[static_cast<std::size_t>(slot.index)])
            pairs.append({slotKey(slot.index), *folder});
    // Follows the slots because selecting one on reading copies the folder name restored by then.
    pairs.append({QLatin1String(kLanguageKey), choices.language});
    pairs.append({QLatin1String(kAlarmOnKey), QLatin1String(choices.alarmOn ? kAlarmOnValue : kAlarmOffValue)});
    pairs.append({QLatin1String(kAlarmTimeKey), choices.alarmTime});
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

bool breaksLine(QStringView value)
{
    return std::any_of(value.begin(), value.end(), isLineEnd);
}
