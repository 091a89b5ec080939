#pragma once

#include "core/SlotTable.h"
#include "core/IntervalTable.h"

#include <QMainWindow>

#include <array>
#include <memory>

class Announcer;
class Clock;
class ClockFace;
class LanguageSlots;
class MediaDevice;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class Scheduler;
class SettingsFile;

// The main window. It creates every control, menu and timer, owns the
// subsystems that work on them and connects each control to its handler.
class frmZEPA final : public QMainWindow {
    Q_OBJECT

public:
    // The clock and the media device are the window's view of the outside
    // world; tests hand in fakes.
    frmZEPA(const Clock& clock, MediaDevice& mmctlWavFile, QWidget* parent = nullptr);
    ~frmZEPA() override;

    // The start-up steps; run once, after construction and before the window
    // is first shown. The timers deliver their first ticks only after it.
    void frmZEPA_Load();

    void mnuInfo_Click();
    void mnuEnd_Click();
    void mnuEndSaveSet_Click();

    [[nodiscard]] ClockFace& face() const { return *m_face; }
    [[nodiscard]] LanguageSlots& languages() const { return *m_languages; }
    [[nodiscard]] Announcer& announcer() const { return *m_announcer; }
    [[nodiscard]] Scheduler& scheduler() const { return *m_scheduler; }
    [[nodiscard]] SettingsFile& settings() const { return *m_settings; }

    // Controls, under the names every handler and test knows them by.
    QLabel* lblAMPM;
    QLabel* lblTime;
    QLabel* lblLanguage;
    QLabel* lblTimeInterval;
    QPushButton* cmdNowTime;
    QLabel* lblAlarmTime;
    QPushButton* cmdAlarmStop;
    QGroupBox* fraAlarmSet;
    QLineEdit* txtAlarmTime;
    QPushButton* cmdAlrmOK;
    QPushButton* cmdAlarmTest;

    QTimer* Timer1;
    QTimer* Timer2;
    QTimer* tmrAlarmInt;

    QMenu* mnuFile;
    QAction* mnuLangSet;
    QAction* mnuSaveSet;
    QAction* mnuInfo;
    QAction* mnuEndSaveSet;
    QAction* mnuEnd;
    QMenu* mnuLanguage;
    std::array<QAction*, kSlotCount> languageItems{};
    QAction* mnuUser00;
    QMenu* mnuSetting;
    QMenu* mnuTimeAnounce;
    std::array<QAction*, kIntervalItems.size()> intervalItems{};
    QMenu* mnuAlamSet;
    QAction* mnuAlarmOn;
    QAction* mnuAlarmTime;
    QAction* quietHoursItem;
    QAction* chimeItem;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createMenus();
    void createTimers();
    void connectHandlers();
    void createKeyboardAccess();

    const Clock& m_clock;
    MediaDevice& m_mmctlWavFile;
    std::unique_ptr<ClockFace> m_face;
    std::unique_ptr<LanguageSlots> m_languages;
    std::unique_ptr<Announcer> m_announcer;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<SettingsFile> m_settings;
    bool m_ending = false;
};
