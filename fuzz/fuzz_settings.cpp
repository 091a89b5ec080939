// Arbitrary bytes as "zepa01.ini", read by the start-up of a fresh main
// window. Beyond not crashing, reading must leave the menus in a state the
// program can be in, and what the writer makes of that state must read back
// to the very same file.

#include "app/frmZEPA.h"
#include "languages/LanguageSlots.h"
#include "schedule/AlarmTime.h"
#include "schedule/Scheduler.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsText.h"
#include "settings/SystemCodePage.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingDevice.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "settings fuzz: %s\n", what);
        std::abort();
    }
}

void writeSettingsFile(const QByteArray& bytes)
{
    QFile file(QStringLiteral("zepa01.ini"));
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input file");
    require(file.write(bytes) == bytes.size(), "cannot write the input file");
}

// The window after start-up has read the bytes, and the file its writer
// would make of that state.
struct Run {
    explicit Run(const QByteArray& bytes)
    {
        writeSettingsFile(bytes);
        window = std::make_unique<frmZEPA>(clock, device);
        window->frmZEPA_Load();
        const std::optional<QByteArray> encoded =
            encodeInCodePage(formatSettings(settingPairs(window->settings().savedChoices())), localeCodeset());
        require(encoded.has_value(), "a state read from a file cannot be written");
        written = *encoded;
    }

    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 31, 30))};
    RecordingDevice device;
    std::unique_ptr<frmZEPA> window;
    QByteArray written;
};

void checkState(const frmZEPA& w)
{
    int marks = 0;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        const QAction* item = w.languageItems[i];
        require(item->isEnabled() == item->isVisible(), "a slot item half in use");
        marks += item->isChecked() ? 1 : 0;
    }
    require(marks == 1, "not exactly one slot selected");

    int intervalMarks = 0;
    for (std::size_t i = 0; i < kIntervalItems.size(); ++i) {
        if (w.intervalItems[i]->isChecked()) {
            ++intervalMarks;
            require(w.scheduler().intInterval == kIntervalItems[i].minutes, "intInterval differs from its mark");
        }
    }
    require(intervalMarks <= 1, "two interval items marked");
    require(intervalMarks == 1 || w.scheduler().intInterval == -1, "an interval without a mark");

    require(w.mnuAlarmOn->isChecked() != w.lblAlarmTime->isHidden(), "the alarm label disagrees with AlarmON");
    const QString& alarm = w.scheduler().strAlarmTime;
    require(alarm.isEmpty() || parseAlarmTime(alarm).has_value(), "strAlarmTime is no time of day");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static QTemporaryDir workDir;
    require(workDir.isValid() && QDir::setCurrent(workDir.path()), "no working folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Run first(bytes);
    checkState(*first.window);
    const Run second(first.written);
    checkState(*second.window);
    require(second.written == first.written, "a written file reads back to a different file");
    return 0;
}
