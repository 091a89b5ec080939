#include "core/RestoredChoices.h"

#include "core/AlarmTime.h"
#include "core/FolderName.h"
#include "core/IntervalTable.h"
#include "core/TableText.h"

#include <QTime>

#include <algorithm>

namespace {

constexpr std::size_t kNothingItem = intervalIndex("mnuNothing").value();

// The operations of the main window, worked on plain values as a new
// window's menus, labels and alarm time box would hold them.
class ChoiceModel final : public SettingTarget {
public:
    void selectInterval(std::size_t index) override { state.markedInterval = index; }

    void restoreSlot(int slot, const QString& folderName) override
    {
        state.inUse[static_cast<std::size_t>(slot)] = true;
        state.folderNames[static_cast<std::size_t>(slot)] = folderName;
    }

    void selectSlot(int slot) override
    {
        state.selectedSlot = slot;
        state.languageFolder = state.folderNames[static_cast<std::size_t>(slot)];
    }

    void clickAlarmOn() override
    {
        if (state.alarmOn) {
            state.alarmOn = false;
            return;
        }
        const std::optional<QTime> alarm = parseAlarmTime(m_alarmBox);
        state.alarmTime = alarm ? formatAlarmTime(*alarm) : QString();
        state.alarmOn = true;
    }

    void restoreAlarmTime(const QTime& time) override
    {
        state.alarmTime = formatAlarmTime(time);
        m_alarmBox = state.alarmTime;
    }

    void setQuietHours(const std::optional<QuietHours>& quietHours) override { state.quietHours = quietHours; }
    void setChimeOn(bool on) override { state.chimeOn = on; }

    ChoiceState state = freshChoices();

private:
    QString m_alarmBox = tableText(kAlarmBoxStartText);
};

} // namespace

namespace {

// The pairs' operations on the target, with the kept values decoded.
class DecodingTarget final : public PairTarget {
public:
    DecodingTarget(SettingTarget& target, const FilePairs& file)
        : m_target(target)
        , m_file(file)
    {
    }

    void selectInterval(std::size_t index) override { m_target.selectInterval(index); }
    void restoreSlot(int slot, std::string_view folderName) override
    {
        // A name longer than a path can be is no folder name: the pair is
        // passed over as a garbled one is.
        const QString name = m_file.decoded(folderName);
        if (isPossibleFolderName(name))
            m_target.restoreSlot(slot, name);
    }
    void languageNotUnderstood(std::string_view value) override { m_target.languageNotUnderstood(m_file.decoded(value)); }
    void selectSlot(int slot) override { m_target.selectSlot(slot); }
    void clickAlarmOn() override { m_target.clickAlarmOn(); }
    void restoreAlarmTime(std::string_view value) override
    {
        // A value that is no time of day (the empty one that is saved before
        // any alarm time was set included) leaves the alarm time in effect.
        if (const std::optional<QTime> time = parseAlarmTime(m_file.decoded(value)))
            m_target.restoreAlarmTime(*time);
    }
    void setQuietHours(const std::optional<QuietHours>& quietHours) override { m_target.setQuietHours(quietHours); }
    void setChimeOn(bool on) override { m_target.setChimeOn(on); }

private:
    SettingTarget& m_target;
    const FilePairs& m_file;
};

} // namespace

void applySettings(SettingTarget& target, const FilePairs& file)
{
    DecodingTarget decoding(target, file);
    for (const SettingBytes& pair : file.pairs)
        applyPair(decoding, pair);
}

ChoiceState freshChoices()
{
    ChoiceState state;
    for (const LanguageSlot& slot : kSlots)
        state.folderNames[static_cast<std::size_t>(slot.index)] = tableText(slot.builtInName);
    return state;
}

ChoiceState restoredChoices(const FilePairs& file)
{
    ChoiceModel model;
    applySettings(model, file);
    return model.state;
}

SavedChoices savedChoicesOf(const ChoiceState& state)
{
    SavedChoices choices;
    choices.interval = tableText(kIntervalItems[state.markedInterval.value_or(kNothingItem)].caption);
    for (const LanguageSlot& slot : kSlots) {
        const auto i = static_cast<std::size_t>(slot.index);
        if (state.inUse[i])
            choices.inUse[i] = state.folderNames[i];
    }
    choices.language = tableText(kSlots[static_cast<std::size_t>(std::max(state.selectedSlot, 0))].builtInName);
    choices.alarmOn = state.alarmOn;
    const std::optional<QTime> alarm = parseAlarmTime(state.alarmTime);
    choices.alarmTime = alarm ? formatAlarmTime(*alarm) : QString();
    if (state.quietHours)
        choices.quietHours = QString::fromStdString(state.quietHours->text());
    choices.chimeOn = state.chimeOn;
    return choices;
}
