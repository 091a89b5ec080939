#pragma once

#include "core/SettingsText.h"
#include "core/SlotTable.h"

#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

class QTime;

// What a settings pair is applied through. Each stored choice is restored by
// the operation its menu item runs when the user chooses it, so that the
// restored state is one the user could have made; the slots in use and the
// alarm time have restore operations of their own.
class SettingTarget {
public:
    virtual ~SettingTarget() = default;

    virtual void selectInterval(std::size_t index) = 0; // an interval item's click
    virtual void restoreSlot(int slot, const QString& folderName) = 0;
    // The language value named no slot; slot 0 is selected next.
    virtual void languageNotUnderstood(const QString& /*value*/) {}
    virtual void selectSlot(int slot) = 0; // a Language item's click
    virtual void clickAlarmOn() = 0;       // AlarmON's click: switches the mark over
    virtual void restoreAlarmTime(const QTime& time) = 0;
    // What the Quiet Hours dialog's O.K. and the Chime item leave.
    virtual void setQuietHours(const std::optional<QuietHours>& quietHours) = 0;
    virtual void setChimeOn(bool on) = 0;
};

// Applies the file's pairs in file order (applyPair), decoding the values
// the slots and the alarm time keep. A slot's name that no folder can have,
// and an alarm time that is no time of day, change nothing.
void applySettings(SettingTarget& target, const FilePairs& file);

// The user's choices as the main window holds them.
struct ChoiceState {
    std::optional<std::size_t> markedInterval; // the marked interval item; none before one is chosen
    std::array<bool, kSlotCount> inUse{};
    std::array<QString, kSlotCount> folderNames; // each slot's caption
    int selectedSlot = 0;                        // -1 when no slot carries the mark
    QString languageFolder;                      // the voice folder the selection copied
    bool alarmOn = false;
    QString alarmTime; // the alarm time in effect, "hh:mm"; empty before one is set
    std::optional<QuietHours> quietHours; // none: off
    bool chimeOn = false;

    friend bool operator==(const ChoiceState&, const ChoiceState&) = default;
};

// A new window's choices, before the settings file is read: no slot in use,
// each slot under its built-in name, the first one marked, no voice folder,
// no interval marked and the alarm off.
[[nodiscard]] ChoiceState freshChoices();

// The choices a new window holds once start-up has applied these pairs, in
// their order. The order matters: a selection copies the slot's folder name
// of that moment, and AlarmON switched on takes the time in the alarm time
// box, which is "8:00" until an alarm time pair has been applied.
[[nodiscard]] ChoiceState restoredChoices(const FilePairs& file);

// What the writer saves of the choices.
[[nodiscard]] SavedChoices savedChoicesOf(const ChoiceState& state);
