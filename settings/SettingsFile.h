#pragma once

#include "core/RestoredChoices.h"
#include "core/SettingsText.h"

class LanguageSlots;
class QByteArray;
class QString;
class QWidget;
class Scheduler;

// The pairs of "zepa01.ini" in the working folder, in file order; none when
// there is no such plain file or it cannot be read. Only reads.
[[nodiscard]] FilePairs readSettingsFile();

// "zepa01.ini" in the working folder: key and value line pairs, read once
// at start-up and written on request.
class SettingsFile final {
public:
    SettingsFile(LanguageSlots& languages, Scheduler& scheduler, QWidget* messageParent);

    // Reads the file, up to a bound far above any real one, and applies each
    // pair in file order. No file, or one that cannot be read, changes
    // nothing; the second is told on stderr with the reason. A start that
    // chooses no language is told on stderr too, with how to choose one, and
    // so is a file of which no pair was understood.
    // Each pair goes through the menu items' operations of the languages and
    // the scheduler; restoredChoices() tells the state a file's pairs lead to.
    void readSettings();

    // Writes the file; false, after telling the user why, when it could not
    // be written (the previous file then stays as it was). The first save
    // after reading a file of which nothing was understood keeps that file
    // as "zepa01.ini.old" first.
    [[nodiscard]] bool mnuSaveSet_Click();
    // The choices as the languages and the scheduler hold them.
    [[nodiscard]] ChoiceState currentChoices() const;
    // What the writer saves of them.
    [[nodiscard]] SavedChoices savedChoices() const;

private:
    void tellNotSaved(const QString& reason) const;

    LanguageSlots& m_languages;
    Scheduler& m_scheduler;
    QWidget* m_messageParent;
    bool m_keepAsOld = false;
};
