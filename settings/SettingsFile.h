#pragma once

class LanguageSlots;
class QString;
class QWidget;
class Scheduler;

// "zepa01.ini" in the working folder: key and value line pairs, read once
// at start-up and written on request.
class SettingsFile final {
public:
    SettingsFile(LanguageSlots& languages, Scheduler& scheduler, QWidget* messageParent);

    // Reads the whole file and applies each pair in file order.
    void readSettings();
    void ApplySetting(const QString& key, const QString& value);
    void RestoreLanguageSlot(int slot, const QString& folderName);

    // Writes the file; false, after telling the user why, when it could not
    // be written (the previous file then stays as it was).
    [[nodiscard]] bool mnuSaveSet_Click();

private:
    LanguageSlots& m_languages;
    Scheduler& m_scheduler;
    QWidget* m_messageParent;
};
