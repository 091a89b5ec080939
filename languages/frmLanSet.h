#pragma once

#include "core/SlotTable.h"

#include <QMainWindow>

#include <array>

class QAction;
class QCheckBox;
class QCloseEvent;
class QHideEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The Language Setting dialog: one row per slot, an edit copy that reaches
// the slot items only through O.K. It is a modeless top-level window owned
// by the main window. Being no QDialog, it has no default or cancel button,
// so Enter and Esc in a row press nothing.
//
// Control arrays are members indexed by slot; their objectNames carry the
// index after an underscore ("chkLangSet_0", "txtLanFolder_28", "Label1_2").
class frmLanSet final : public QMainWindow {
    Q_OBJECT

public:
    explicit frmLanSet(QWidget* mainWindow);

    // Hands every row on to the slots (accepted()) and hides the dialog.
    // With no row ticked it warns first and ticks slot 0's row.
    void cmdOK_Click();
    void cmdCancel_Click();
    void mnuClose_Click();

    std::array<QCheckBox*, kSlotCount> chkLangSet{};
    std::array<QLineEdit*, kSlotCount> txtLanFolder{};
    std::array<QLabel*, 3> Label1{};
    QFrame* Shape1 = nullptr;
    QFrame* Line1 = nullptr;
    QFrame* Line2 = nullptr;
    QFrame* Line3 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QAction* mnuClose = nullptr;

signals:
    // O.K. was pressed: the rows, ticks and folder texts, are to be taken
    // by the slots before the dialog hides.
    void accepted();
    // Closed through the window frame: the rows are thrown away and the
    // dialog deletes itself once control returns to the event loop.
    void discarded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void createTable(qreal dpi);
    void createRows(qreal dpi);
    void createButtons(qreal dpi);
};
