/*
 * Keeps the language slots in a row of menu actions: an action's text is the voice folder name,
 * enabled and visible together mean in use, and checked means selected. Selecting a slot copies
 * its name into strLangFolder and the label, and may log a missing folder. The dialog is built on
 * first need, filled from the actions, and written back to them when accepted. Changing a name
 * that way, or by a restore, leaves strLangFolder and the label alone until selectSlot runs.
 */
#include "languages/LanguageSlots.h"

#include "core/FolderName.h"
#include "core/PathLookup.h"
#include "core/TableText.h"
#include "languages/LanguagesLog.h"
#include "languages/frmLanSet.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

// Whether the clock will find the folder, looked up as its voice files are.
bool voiceFolderExists(const QString& folder)
{
    return QFileInfo(resolvePathIgnoringCase(folder)).isDir();
}

// The folder name as one word of a shell command.
QString shellWord(const QString& text)
{
    static const QString plain = QStringLiteral("+-./:=@_,");
    const bool safe = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || plain.contains(c);
    });
    if (safe)
        return text;
    // Within single quotes only the quote itself is special to the shell, so each one closes the
    // word, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty text
    // becomes ''.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

LanguageSlots::LanguageSlots(const std::array<QAction*, kSlotCount>& items, QLabel* lblLanguage, QWidget* mainWindow)
    : m_items(items)
    , m_lblLanguage(lblLanguage)
    , m_mainWindow(mainWindow)
{
}

LanguageSlots::~LanguageSlots()
{
    // The dialog's connections capture this object, so the dialog has to go before the members
    // they use.
    closeDialog();
}

frmLanSet* LanguageSlots::existingDialog() const
{
    return m_dialog;
}

void LanguageSlots::closeDialog()
{
    delete m_dialog.data();
}

void LanguageSlots::selectSlot(int index, MissingFolder missing)
{
    Q_ASSERT(index >= 0 && index < static_cast<int>(kSlotCount));
    // Unchecking the others keeps the answer of selectedSlot unique, as that takes the first
    // checked item.
    for (std::size_t i = 0; i < kSlotCount; ++i)
        m_items[i]->setChecked(static_cast<int>(i) == index);
    strLangFolder = folderName(index);
    m_lblLanguage->setText(strLangFolder);
    qCDebug(lcLanguages) << "selected slot" << index << "with voice folder" << shownName(strLangFolder);
    if (missing == MissingFolder::Tell)
        warnIfVoiceFolderMissing(index);
}

void LanguageSlots::warnIfVoiceFolderMissing(int index)
{
    // An empty name is no folder a command could make; the label shows it.
    if (strLangFolder.isEmpty() || m_reportedFolders.contains(strLangFolder))
        return;
    // No folder has a NUL byte in its name, and the file functions would
    // only complain of the name: it is told here, escaped, and asked of none.
    if (strLangFolder.contains(QChar(u'\0'))) {
        m_reportedFolders.insert(strLangFolder);
        qCWarning(lcLanguages).noquote()
            << QStringLiteral("the voice folder \"%1\" cannot exist: a folder name cannot hold a NUL byte, so the clock "
                              "will be silent; give the language another folder name in File > Language Set")
                   .arg(shownName(strLangFolder));
        return;
    }
    if (voiceFolderExists(strLangFolder))
        return;
    // A missing folder is told of once, however often it is selected. One that was found is not
    // recorded, so it is looked up again at the next telling selection.
    m_reportedFolders.insert(strLangFolder);
    const QString order = tableText(orderOptionName(kSlots[static_cast<std::size_t>(index)].order));
    // The four texts go into one arg call, which fills the markers in a single pass, so a folder
    // named %2 stays as it is. With noquote the command's own quotes and backslashes are logged
    // unescaped.
    qCWarning(lcLanguages).noquote() << QStringLiteral("the voice folder \"%1\" does not exist in %2, so the clock "
                                                       "will be silent; make it with: zepatone-voice make --order %3 %4")
                                            .arg(strLangFolder, QDir::currentPath(), order, shellWord(strLangFolder));
}

void LanguageSlots::HideAllLanguages()
{
    // Names and check marks stay as they were.
    for (QAction* item : m_items)
        item->setEnabled(false);
    for (QAction* item : m_items)
        item->setVisible(false);
}

void LanguageSlots::restoreSlot(int index, const QString& folderName)
{
    setInUse(index, true);
    setFolderName(index, folderName);
    // The row is filled too, because accepting the dialog writes its rows back over the actions.
    // This builds the dialog if there is none.
    frmLanSet& rows = dialog();
    rows.chkLangSet[static_cast<std::size_t>(index)]->setChecked(true);
    rows.txtLanFolder[static_cast<std::size_t>(index)]->setText(folderName);
}

QAction* LanguageSlots::item(int index) const
{
    Q_ASSERT(index >= 0 && index < static_cast<int>(kSlotCount));
    return m_items[static_cast<std::size_t>(index)];
}

bool LanguageSlots::isInUse(int index) const
{
    const QAction* slotItem = item(index);
    return slotItem->isEnabled() && slotItem->isVisible();
}

void LanguageSlots::setInUse(int index, bool inUse)
{
    QAction* slotItem = item(index);
    slotItem->setEnabled(inUse);
    slotItem->setVisible(inUse);
}

QString LanguageSlots::folderName(int index) const
{
    return item(index)->text();
}

void LanguageSlots::setFolderName(int index, const QString& name)
{
    item(index)->setText(name);
}

int LanguageSlots::selectedSlot() const
{
    for (std::size_t i = 0; i < kSlotCount; ++i)
        if (m_items[i]->isChecked())
            return static_cast<int>(i);
    return -1;
}

ReadingOrder LanguageSlots::readingOrder() const
{
    const int selected = selectedSlot();
    // With no item checked the index is -1, which must not reach kSlots.
    return selected < 0 ? ReadingOrder::Japanese : kSlots[static_cast<std::size_t>(selected)].order;
}

void LanguageSlots::mnuLangSet_Click()
{
    frmLanSet& rows = dialog();
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        const int slot = static_cast<int>(i);
        if (isInUse(slot)) {
            rows.chkLangSet[i]->setChecked(true);
            rows.txtLanFolder[i]->setText(folderName(slot));
        } else {
            // The row's text is left as it stands, and takeDialogRows stores it as the slot's name
            // even when the box is unticked.
            rows.chkLangSet[i]->setChecked(false);
        }
    }
    rows.show();
    rows.raise();
    rows.activateWindow();
}

void LanguageSlots::takeDialogRows()
{
    // Needs an existing dialog, as the pointer is not tested; the call comes from the dialog's own
    // accepted signal.
    const frmLanSet& rows = *m_dialog;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        const int slot = static_cast<int>(i);
        setInUse(slot, rows.chkLangSet[i]->isChecked());
        setFolderName(slot, rows.txtLanFolder[i]->text());
    }
}

frmLanSet& LanguageSlots::dialog()
{
    if (!m_dialog) {
        m_dialog = new frmLanSet(m_mainWindow);
        QObject::connect(m_dialog, &frmLanSet::accepted, m_dialog, [this] { takeDialogRows(); });
        // A dialog closed through its frame is on its way out; the next
        // access builds a fresh one from the start texts.
        QObject::connect(m_dialog, &frmLanSet::discarded, m_dialog, [this] { m_dialog = nullptr; });
    }
    return *m_dialog;
}
