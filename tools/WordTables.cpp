/*
 * Turns a clip's file name into the words it says, and from there into the text a speech engine is
 * given. The lookup by name is the base: the pack's word lookup falls back to joining tens and
 * units when it comes up empty, and the written phrase is built from its results. File listing and
 * whole-minute selection share one set of held minutes, so both follow the same table and flag.
 * Nothing here changes a table, and an empty result stands for both a silence and an unknown name.
 */
#include "tools/WordTables.h"

#include "core/TableText.h"

#include <QRegularExpression>

namespace {

// An index outside the table yields empty words, so 00h.wav (index -1) and 13h.wav (index 12) are
// harmless lookups.
template <std::size_t N>
std::string_view at(const std::array<std::string_view, N>& words, int index)
{
    return index >= 0 && index < static_cast<int>(N) ? words[static_cast<std::size_t>(index)] : std::string_view();
}

// The prefix must end at a hyphen or at the end of the name: "fr" covers "fr-fr" but would not
// cover "frx".
bool isSameOrBroader(std::string_view tableLanguage, std::string_view voiceLanguage)
{
    return voiceLanguage.starts_with(tableLanguage)
        && (voiceLanguage.size() == tableLanguage.size() || voiceLanguage[tableLanguage.size()] == '-');
}

} // namespace

std::string_view wordFor(const WordTable& table, QStringView fileName)
{
    if (fileName == u"0.wav")
        return table.order == ReadingOrder::English ? table.zero : std::string_view();
    if (fileName == u"oclock.wav")
        return table.order == ReadingOrder::English ? table.oclock : std::string_view();

    static const QRegularExpression hour(QStringLiteral("^(\\d\\d)h\\.wav$"));
    static const QRegularExpression tens(QStringLiteral("^([1-9])0\\.wav$"));
    static const QRegularExpression units(QStringLiteral("^0(\\d)m\\.wav$"));
    static const QRegularExpression minute(QStringLiteral("^([1-5]\\d)m\\.wav$"));

    if (const auto m = hour.match(fileName); m.hasMatch())
        return at(table.hours, m.capturedView(1).toInt() - 1);
    if (const auto m = tens.match(fileName); m.hasMatch())
        return at(table.tens, m.capturedView(1).toInt() - 1);
    if (const auto m = units.match(fileName); m.hasMatch()) {
        const int digit = m.capturedView(1).toInt();
        // The English order's counter alone is no file of its.
        return table.order == ReadingOrder::English && digit == 0 ? std::string_view() : at(table.units, digit);
    }
    if (const auto m = minute.match(fileName); m.hasMatch()) {
        const int number = m.capturedView(1).toInt();
        // In the English order 15m.wav reads teens[4], while 10 and 20 to 59 go on to
        // wholeMinutes; the Japanese order takes 11 to 19 from there too.
        if (table.order == ReadingOrder::English && number > 10 && number < 20)
            return at(table.teens, number - 11);
        return at(table.wholeMinutes, number);
    }
    return {};
}

WholeMinutes packWholeMinutes(const WordTable& table, bool wholeFromTen)
{
    WholeMinutes held;
    for (int minute = kFirstWholeMinute; minute < 60; ++minute)
        if (wholeFromTen || !table.wholeMinutes[static_cast<std::size_t>(minute)].empty())
            held.set(static_cast<std::size_t>(minute));
    return held;
}

QStringList packFileNames(const WordTable& table, bool wholeFromTen)
{
    QStringList names = requiredFileNames(table.order);
    const WholeMinutes held = packWholeMinutes(table, wholeFromTen);
    // A minute the order already requires is skipped, so no file is listed twice.
    for (int minute = kFirstWholeMinute; minute < 60; ++minute)
        if (held.test(static_cast<std::size_t>(minute)) && !names.contains(wholeMinuteName(minute)))
            names << wholeMinuteName(minute);
    return names;
}

std::string packWordsFor(const WordTable& table, QStringView fileName, bool wholeFromTen)
{
    const std::string_view own = wordFor(table, fileName);
    if (!own.empty() || !wholeFromTen)
        return std::string(own);
    static const QRegularExpression minute(QStringLiteral("^([1-5])(\\d)m\\.wav$"));
    const auto m = minute.match(fileName);
    if (!m.hasMatch())
        return {};
    // For English, 25m.wav joins tens[1] and units[5] into "twenty five"; 10m.wav has an empty
    // unit, so the joiner is dropped and "ten" remains.
    const std::string_view tens = at(table.tens, m.capturedView(1).toInt() - 1);
    const std::string_view units = at(table.units, m.capturedView(2).toInt());
    return std::string(tens) + std::string(units.empty() ? std::string_view() : table.joiner) + std::string(units);
}

QString writtenPhrase(const WordTable& table, const QStringList& fileNames)
{
    QStringList words;
    // Skipping silences before the join avoids a doubled joiner: German 08h, 0 and 05m give "acht
    // Uhr fünf".
    for (const QString& name : fileNames)
        if (const std::string_view word = wordFor(table, name); !word.empty())
            words << tableText(word);
    return words.join(tableText(table.joiner));
}

std::string engineText(const WordTable& table, std::string_view written)
{
    std::string text;
    for (std::size_t i = 0; i < written.size();) {
        const Respelling* best = nullptr;
        // The longest match at this position wins whatever the order of the entries. Each written
        // form must be non-empty, since its size is what moves i forward.
        for (const Respelling& r : table.respellings)
            if (written.substr(i).starts_with(r.written) && (!best || r.written.size() > best->written.size()))
                best = &r;
        if (best) {
            text += best->spoken;
            i += best->written.size();
        } else {
            // Copies one byte; a multi-byte UTF-8 character passes through over several rounds.
            text += written[i++];
        }
    }
    // Respellings may end in a blank: 十五分 becomes "shi2 wu3 fen1 " and loses the last one here.
    return QString::fromStdString(text).simplified().toStdString();
}

const WordTable* wordTableFor(ReadingOrder order, std::string_view voiceLanguage)
{
    const WordTable* best = nullptr;
    // The longest matching language wins, so a regional table would be preferred to a general one.
    for (const WordTable* table : kWordTables)
        if (table->order == order && isSameOrBroader(table->language, voiceLanguage)
            && (!best || table->language.size() > best->language.size()))
            best = table;
    return best;
}

const WordTable& defaultWordTable(ReadingOrder order)
{
    return order == ReadingOrder::English ? kEnglishWords : kJapaneseWords;
}
