#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

// Keys for a window's menu bar whose captions carry no mnemonics. F10
// reaches the bar's first item and each item can be given a key of its own
// (Alt with its initial). An item with a menu opens it with its first item
// highlighted, so that Enter alone chooses it; a submenu there stays shut
// until Right or Enter opens it. An item without a menu acts as a menu-bar
// item does on the desktop: F10 highlights it, and Enter, Space or its
// initial then chooses it; Escape or F10 leaves the bar; its own key chooses
// it at once. Escape out of a menu leaves the bar at once: the keyboard goes
// back to the control that had it, its focus shown, never to a bar that
// holds it unseen.
class MenuBarKeys final : public QObject {
public:
    explicit MenuBarKeys(QMainWindow* window);

    void addItemKey(QAction* item, Qt::Key initial);

    // The highlighted item without a menu that the bar holds the keyboard
    // for; none when the bar is not being worked from the keyboard.
    [[nodiscard]] QAction* heldItem() const { return m_held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reach(QAction* item);
    void hold(QAction* item);
    void choose(QAction* item);
    void leave();
    void closeMenu(QMenu* menu);
    void showFocus() const;
    [[nodiscard]] QAction* firstItem() const;

    QMenuBar* m_bar;
    QHash<int, QAction*> m_initials;
    QPointer<QAction> m_held;
    QPointer<QWidget> m_focusBefore;
};
