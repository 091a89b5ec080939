// Arbitrary bytes as "zepa01.ini", taken by the same steps as start-up takes
// a file: the bounded read, the pairs, and their application in file order
// through the operations the menus run, on a model of a new window. Beyond
// not crashing, the choices it ends with must be ones the program can hold,
// and what the writer makes of them must read back to the very same file.
//
// The model stands in for the window so that thousands of inputs a second
// are tried; the settings tests hold it to what a real window's start-up
// makes of the same files.
//
// The first byte of an input chooses the code page the rest is read and
// written in (its remainder by 5: UTF-8, EUC-JP, GB18030, ISO-8859-1, the C
// locale's ASCII; the seeds begin with it), so that every code page is tried whatever the fuzzer's own
// locale: the reading splits the bytes before it decodes the values, and
// must come to the pairs that decoding the whole file first gives.
//
// Speaking once reads the same files without Qt: wherever that reading
// answers, it must come to the voice folder and reading order this one
// does.

#include "app/QuickSpeak.h"
#include "core/AlarmTime.h"
#include "core/FolderName.h"
#include "core/IntervalTable.h"
#include "core/RestoredChoices.h"
#include "core/SettingsReading.h"
#include "core/SettingsText.h"
#include "core/SystemCodePage.h"

#include <QByteArray>
#include <QList>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// The codesets as nl_langinfo names them in a UTF-8, an EUC-JP, a GB18030,
// a Latin-1 and the C locale.
constexpr std::array<const char*, 5> kCodesets{"UTF-8", "EUC-JP", "GB18030", "ISO-8859-1", "ANSI_X3.4-1968"};

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "settings fuzz: %s\n", what);
        std::abort();
    }
}

void checkState(const ChoiceState& state)
{
    require(state.selectedSlot >= 0 && state.selectedSlot < static_cast<int>(kSlotCount), "no slot selected");
    require(!state.markedInterval || *state.markedInterval < kIntervalItems.size(), "an interval of no item");
    require(state.alarmTime.isEmpty() || parseAlarmTime(state.alarmTime).has_value(), "an alarm time that is no time of day");
    for (const QString& folder : state.folderNames)
        require(!breaksLine(folder), "a folder name that breaks its line");
}

// The lines of decoded text, split as the reading splits bytes: the
// reference that splitting the bytes first is held to.
QList<QStringView> linesOf(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'\r' && text[i] != u'\n') {
            ++i;
            continue;
        }
        lines.append(text.sliced(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = ++i;
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

std::optional<KeyMeaning> meaningOfText(QStringView key)
{
    for (const QChar c : key)
        if (c.unicode() >= 0x80)
            return std::nullopt;
    return meaningOfKey(key.toLatin1().toStdString());
}

// UTF-16 as Qt reads it, each unpaired surrogate made U+FFFD, within the
// bound as any file.
QString textOfUtf16(const QByteArray& bytes)
{
    const bool little = bytes.startsWith("\xff\xfe");
    const QByteArray units = bytes.mid(2, (std::min(bytes.size(), qsizetype(kReadLimitBytes)) - 2) & ~qsizetype(1));
    QString text;
    for (qsizetype i = 0; i < units.size(); i += 2) {
        const auto a = static_cast<unsigned char>(units[i]);
        const auto b = static_cast<unsigned char>(units[i + 1]);
        text += QChar(char16_t(little ? a | (b << 8) : (a << 8) | b));
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    if (bytes.size() > qsizetype(kReadLimitBytes))
        text.truncate(std::max(text.lastIndexOf(u'\r'), text.lastIndexOf(u'\n')) + 1);
    return text;
}

void checkSplitFirst(const QByteArray& bytes, const QByteArray& codeset, const FilePairs& file)
{
    const std::string_view within = withinReadLimit(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    require(file.fromUtf16 == (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")), "UTF-16 taken for another text");
    const QString text = file.fromUtf16 ? textOfUtf16(bytes)
                                        : decodeFromCodePage(QByteArray(within.data(), qsizetype(within.size())), codeset);
    const QList<QStringView> lines = linesOf(text);
    std::size_t pair = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(u'*'))
            continue;
        if (i + 1 == lines.size())
            break;
        require(pair < file.pairs.size(), "splitting the bytes found fewer pairs than decoding first");
        require(meaningOfText(lines[i].left(qsizetype(kKeyLength))) == meaningOfKey(file.pairs[pair].key),
                "a key split from the bytes means another choice than the decoded one");
        require(file.decoded(file.pairs[pair].value) == lines[i + 1], "a value split from the bytes decodes to another text");
        ++pair;
        ++i;
    }
    require(pair == file.pairs.size(), "splitting the bytes found more pairs than decoding first");
}

// The choices read from the bytes, and the file the writer makes of them.
struct Run {
    Run(const QByteArray& bytes, const QByteArray& codeset)
        : file(settingPairsOf(bytes, codeset))
        , state(restoredChoices(file))
    {
        checkState(state);
        const std::optional<QByteArray> encoded =
            encodeInCodePage(formatSettings(settingPairs(savedChoicesOf(state))), codeset);
        // Text read from UTF-16 may hold characters the code page has no
        // code for: the writer then tells so. Any other file's can be written.
        require(encoded.has_value() || file.fromUtf16, "a state read from a file cannot be written");
        written = encoded.value_or(QByteArray());
    }

    FilePairs file;
    ChoiceState state;
    QByteArray written;
};

void checkQuickReading(const QByteArray& bytes, const QByteArray& codeset, const ChoiceState& state)
{
    const std::optional<QuickVoice> quick
        = quickVoiceOf(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), codeset.toStdString());
    if (!quick)
        return;
    require(!state.languageFolder.isEmpty(), "the quick reading found a voice folder where there is none");
    require(quick->folder == folderNameBytes(state.languageFolder).toStdString(), "the quick reading found another voice folder");
    require(quick->order == kSlots[static_cast<std::size_t>(state.selectedSlot)].order, "the quick reading found another order");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray codeset(kCodesets[data[0] % kCodesets.size()]);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const Run first(bytes, codeset);
    checkSplitFirst(bytes, codeset, first.file);
    checkQuickReading(bytes, codeset, first.state);
    if (first.written.isEmpty())
        return 0;
    const Run second(first.written, codeset);
    require(second.written == first.written, "a written file reads back to a different file");
    return 0;
}
