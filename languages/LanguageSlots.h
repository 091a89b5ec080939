#pragma once

#include "core/SlotTable.h"
#include "languages/VoiceSelection.h"

#include <QPointer>
#include <QSet>
#include <QString>

#include <array>

class QAction;
class QLabel;
class QWidget;
class frmLanSet;

// The 29 language slots. A slot's state lives in its Language menu item:
// enabled-and-visible is "in use", the caption is the folder name and the
// check mark is the selection. Nothing here keeps a second copy of it.
class LanguageSlots final : public VoiceSelection {
public:
    // items[i] is slot i's menu item; mainWindow parents the dialog so that
    // it never outlives the main window.
    LanguageSlots(const std::array<QAction*, kSlotCount>& items, QLabel* lblLanguage, QWidget* mainWindow);
    ~LanguageSlots() override;

    LanguageSlots(const LanguageSlots&) = delete;
    LanguageSlots& operator=(const LanguageSlots&) = delete;

    // Selection, the handler of every Language item (mnuProgramer_Click ...
    // mnuUser20_Click): the check mark moves to the slot, whose caption
    // becomes strLangFolder and the lblLanguage caption. A selected folder
    // that is not there is told, unless the caller has said why already.
    enum class MissingFolder { Tell, AlreadyTold };
    void selectSlot(int index, MissingFolder missing = MissingFolder::Tell);

    void HideAllLanguages();
    // A slot as the settings file saved it: in use under the folder name,
    // with its dialog row ticked and holding the name.
    void restoreSlot(int index, const QString& folderName);

    [[nodiscard]] QAction* item(int index) const;
    [[nodiscard]] bool isInUse(int index) const;
    void setInUse(int index, bool inUse); // enabled and visible, always together
    [[nodiscard]] QString folderName(int index) const;
    void setFolderName(int index, const QString& name);
    [[nodiscard]] int selectedSlot() const; // -1 when no item carries the mark

    [[nodiscard]] QString voiceFolder() const override { return strLangFolder; }
    [[nodiscard]] ReadingOrder readingOrder() const override;

    // The Language Setting dialog: File > Language Set fills it from the
    // slots and shows it. dialog() creates it hidden when it does not exist.
    void mnuLangSet_Click();
    [[nodiscard]] frmLanSet& dialog();
    [[nodiscard]] frmLanSet* existingDialog() const;
    // The dialog's buttons work on these slots, so they alone delete it:
    // here, at End and when they go.
    void closeDialog();

    QString strLangFolder;

private:
    // The dialog's O.K.: every row's tick and folder text to its slot.
    void takeDialogRows();
    // A selected folder that is not in the working folder is reported once
    // on standard error, with the command that makes it.
    void warnIfVoiceFolderMissing(int index);

    std::array<QAction*, kSlotCount> m_items;
    QLabel* m_lblLanguage;
    QWidget* m_mainWindow;
    QPointer<frmLanSet> m_dialog;
    QSet<QString> m_reportedFolders;
};
