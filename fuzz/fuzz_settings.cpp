// Arbitrary bytes as "zepa01.ini", read by the start-up of a fresh main
// window. Beyond not crashing, reading must leave the menus in a state the
// program can be in, and what the writer makes of that state must read back
// to the very same file.

#include "app/frmZEPA.h"
#include "clock/Clock.h"
#include "languages/LanguageSlots.h"
#include "languages/frmLanSet.h"
#include "core/AlarmTime.h"
#include "schedule/Scheduler.h"
#include "settings/SettingsFile.h"
#include "core/SettingsText.h"
#include "core/SystemCodePage.h"
#include "speech/MediaDevice.h"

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

// Clear of every announced minute and of the greeting's day.
class StillClock final : public Clock {
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime(QDate(2026, 3, 4), QTime(9, 31, 30)); }
};

class SilentDevice final : public MediaDevice {
public:
    void setFileName(const QString&) override {}
    void open() override {}
    void play() override {}
    [[nodiscard]] int mode() override { return 0; }
    void stop() override {}
    void close() override {}
};

// The reading step opens "zepa01.ini" in the working folder, while the
// fuzzer's own paths are relative to the folder it was started in; each run
// goes to the scratch folder and back.
QString g_startFolder;
QString g_scratchFolder;

class InScratchFolder final {
public:
    InScratchFolder() { QDir::setCurrent(g_scratchFolder); }
    ~InScratchFolder() { QDir::setCurrent(g_startFolder); }
    InScratchFolder(const InScratchFolder&) = delete;
    InScratchFolder& operator=(const InScratchFolder&) = delete;
};

void require(bool holds, const char* what)
{
    if (!holds) {
        QDir::setCurrent(g_startFolder);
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
        const InScratchFolder scratch;
        writeSettingsFile(bytes);
        window = std::make_unique<frmZEPA>(clock, device);
        window->frmZEPA_Load();
        const std::optional<QByteArray> encoded =
            encodeInCodePage(formatSettings(settingPairs(window->settings().savedChoices())), localeCodeset());
        require(encoded.has_value(), "a state read from a file cannot be written");
        written = *encoded;
    }

    StillClock clock;
    SilentDevice device;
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

// Font look-ups of the widgets leave the font library's caches behind at
// exit, as in the tests; that is none of the settings file's doing.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static QTemporaryDir scratch;
    g_startFolder = QDir::currentPath();
    g_scratchFolder = scratch.path();
    require(scratch.isValid(), "no scratch folder");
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
