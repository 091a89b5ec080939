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
// Speaking once reads the same files without Qt: wherever that reading
// answers, it must come to the voice folder and reading order this one
// does.

#include "app/QuickSpeak.h"
#include "core/AlarmTime.h"
#include "core/FolderName.h"
#include "core/IntervalTable.h"
#include "core/RestoredChoices.h"
#include "core/SettingsText.h"
#include "core/SystemCodePage.h"

#include <QByteArray>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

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

// The choices read from the bytes, and the file the writer makes of them.
struct Run {
    explicit Run(const QByteArray& bytes)
        : state(restoredChoices(settingPairsOf(withinReadLimit(bytes).toByteArray())))
    {
        checkState(state);
        const std::optional<QByteArray> encoded =
            encodeInCodePage(formatSettings(settingPairs(savedChoicesOf(state))), localeCodeset());
        require(encoded.has_value(), "a state read from a file cannot be written");
        written = *encoded;
    }

    ChoiceState state;
    QByteArray written;
};

void checkQuickReading(const QByteArray& bytes, const ChoiceState& state)
{
    const std::optional<QuickVoice> quick
        = quickVoiceOf(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), localeCodeset().toStdString());
    if (!quick)
        return;
    require(!state.languageFolder.isEmpty(), "the quick reading found a voice folder where there is none");
    require(quick->folder == folderNameBytes(state.languageFolder).toStdString(), "the quick reading found another voice folder");
    require(quick->order == kSlots[static_cast<std::size_t>(state.selectedSlot)].order, "the quick reading found another order");
}

} // namespace

// The code page is the one of the user's locale, as in the program.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::setlocale(LC_ALL, "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Run first(bytes);
    checkQuickReading(bytes, first.state);
    const Run second(first.written);
    require(second.written == first.written, "a written file reads back to a different file");
    return 0;
}
