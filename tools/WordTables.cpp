#include "tools/WordTables.h"

#include <QRegularExpression>

namespace {

template <std::size_t N>
std::string_view at(const std::array<std::string_view, N>& words, int index)
{
    return index >= 0 && index < static_cast<int>(N) ? words[static_cast<std::size_t>(index)] : std::string_view();
}

bool isSameOrBroader(std::string_view tableLanguage, std::string_view voiceLanguage)
{
    return voiceLanguage.starts_with(tableLanguage)
        && (voiceLanguage.size() == tableLanguage.size() || voiceLanguage[tableLanguage.size()] == '-');
}

} // namespace

std::string_view wordFor(const WordTable& table, QStringView fileName)
{
    if (fileName == u"0.wav")
        return table.zero;
    if (fileName == u"oclock.wav")
        return table.oclock;

    static const QRegularExpression hour(QStringLiteral("^(\\d\\d)h\\.wav$"));
    static const QRegularExpression tens(QStringLiteral("^([1-9])0\\.wav$"));
    static const QRegularExpression units(QStringLiteral("^0(\\d)m\\.wav$"));
    static const QRegularExpression teens(QStringLiteral("^1(\\d)m\\.wav$"));

    if (const auto m = hour.match(fileName); m.hasMatch())
        return at(table.hours, m.capturedView(1).toInt() - 1);
    if (const auto m = tens.match(fileName); m.hasMatch())
        return at(table.tens, m.capturedView(1).toInt() - 1);
    if (const auto m = units.match(fileName); m.hasMatch())
        return at(table.units, m.capturedView(1).toInt());
    if (const auto m = teens.match(fileName); m.hasMatch())
        return at(table.teens, m.capturedView(1).toInt() - 1);
    return {};
}

const WordTable* wordTableFor(ReadingOrder order, std::string_view voiceLanguage)
{
    const WordTable* best = nullptr;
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
