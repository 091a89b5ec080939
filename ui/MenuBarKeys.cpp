#include "ui/MenuBarKeys.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace {

[[nodiscard]] bool canBeChosen(const QAction* action)
{
    return action->isVisible() && action->isEnabled() && !action->isSeparator();
}

[[nodiscard]] QAction* firstChoosable(const QList<QAction*>& actions)
{
    for (QAction* action : actions)
        if (canBeChosen(action))
            return action;
    return nullptr;
}

} // namespace

MenuBarKeys::MenuBarKeys(QMainWindow* window)
    : QObject(window)
    , m_bar(window->menuBar())
{
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), window);
    connect(menuKey, &QShortcut::activated, this, [this] {
        if (m_held)
            leave();
        else if (QAction* first = firstItem())
            reach(first);
    });
    m_bar->installEventFilter(this);
    for (QAction* item : m_bar->actions())
        if (QMenu* menu = item->menu())
            menu->installEventFilter(this);
}

void MenuBarKeys::addItemKey(QAction* item, Qt::Key initial)
{
    m_initials.insert(initial, item);
    if (QMenu* menu = item->menu())
        menu->installEventFilter(this);
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | initial), m_bar->window());
    connect(shortcut, &QShortcut::activated, this, [this, item] {
        if (item->menu())
            reach(item);
        else
            choose(item);
    });
}

QAction* MenuBarKeys::firstItem() const
{
    return firstChoosable(m_bar->actions());
}

void MenuBarKeys::reach(QAction* item)
{
    if (!canBeChosen(item))
        return;
    QMenu* menu = item->menu();
    if (!menu) {
        hold(item);
        return;
    }
    leave();
    // The bar opens the menu before it returns. Its first item is then
    // highlighted as Down highlights it: QMenu::setActiveAction would also
    // open that item's submenu at once, which would take the arrow keys.
    m_bar->setActiveAction(item);
    if (!menu->isVisible() || !firstChoosable(menu->actions()))
        return;
    menu->setActiveAction(nullptr);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &down);
}

void MenuBarKeys::hold(QAction* item)
{
    // Keys reach the item through the bar, which takes the focus while it
    // is highlighted and hands it back when it is left.
    if (!m_held)
        m_focusBefore = m_bar->window()->focusWidget();
    m_held = item;
    m_bar->setActiveAction(item);
    m_bar->setFocus(Qt::MenuBarFocusReason);
}

void MenuBarKeys::choose(QAction* item)
{
    // Leaving first gives the focus back before the action runs, and also ends the highlight when
    // the item has since become disabled.
    leave();
    if (canBeChosen(item))
        item->trigger();
}

void MenuBarKeys::leave()
{
    if (!m_held)
        return;
    m_held = nullptr;
    m_bar->setActiveAction(nullptr);
    if (m_bar->hasFocus() && m_focusBefore)
        m_focusBefore->setFocus(Qt::MenuBarFocusReason);
    m_focusBefore = nullptr;
    showFocus();
}

void MenuBarKeys::closeMenu(QMenu* menu)
{
    // Hidden, not left to Qt's Escape, which would hand the keyboard to the
    // bar without showing it there; the popup's end gives the focus back
    // to the window's focused control.
    menu->hide();
    m_bar->setActiveAction(nullptr);
    showFocus();
}

void MenuBarKeys::showFocus() const
{
    // The control now working from the keyboard shows its focus, as after
    // Tab, though the mouse may have been used last.
    QWidget* window = m_bar->window();
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    if (QWidget* focused = window->focusWidget())
        focused->update();
}

bool MenuBarKeys::eventFilter(QObject* watched, QEvent* event)
{
    // A menu of the bar gets the keys only while no submenu of it is open:
    // Escape there closes the submenu alone.
    if (watched != m_bar) {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->isVisible() && m_bar->actions().contains(menu->menuAction())) {
            closeMenu(menu);
            return true;
        }
        return false;
    }
    if (!m_held)
        return false;
    if (event->type() == QEvent::FocusOut) {
        // Gone elsewhere (a click, another window): the highlight goes too.
        m_held = nullptr;
        m_focusBefore = nullptr;
        m_bar->setActiveAction(nullptr);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        choose(m_held);
        return true;
    case Qt::Key_Escape:
        leave();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // An item without a menu has nothing to open.
        return true;
    default:
        break;
    }
    if (QAction* item = m_initials.value(key->key()); item && !(key->modifiers() & ~(Qt::AltModifier | Qt::ShiftModifier))) {
        if (item->menu())
            reach(item);
        else
            choose(item);
        return true;
    }
    return false;
}
