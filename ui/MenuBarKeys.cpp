/*
 * Works a menu bar from the keyboard through window shortcuts and an event filter, which share one
 * state: m_held, the highlighted item that has no menu. The shortcuts lead to reach() or choose().
 * While m_held is set, the filter interprets the bar's key presses and drops the state when focus
 * goes elsewhere. Items with a menu never set m_held.
 */
#include "ui/MenuBarKeys.h"

#include <QAction>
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
}

void MenuBarKeys::addItemKey(QAction* item, Qt::Key initial)
{
    // Each initial must belong to one item: a repeated insert replaces the earlier entry, and
    // equal shortcuts are ambiguous to Qt, so neither emits activated.
    m_initials.insert(initial, item);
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
    if (QMenu* menu = item->menu()) {
        leave();
        // The bar opens the menu before it returns, so its first item can
        // be highlighted at once.
        m_bar->setActiveAction(item);
        if (menu->isVisible())
            menu->setActiveAction(firstChoosable(menu->actions()));
        return;
    }
    // Keys reach the item through the bar, which takes the focus while it
    // is highlighted and hands it back when it is left.
    if (!m_held)
        m_focusBefore = m_bar->window()->focusWidget();
    // When one held item replaces another, m_focusBefore keeps its value, since the bar itself has
    // the focus by then.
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
    // Cleared before the focus moves, because setFocus() sends the bar a FocusOut, which the
    // filter then ignores.
    m_held = nullptr;
    m_bar->setActiveAction(nullptr);
    if (m_bar->hasFocus() && m_focusBefore)
        m_focusBefore->setFocus(Qt::MenuBarFocusReason);
    m_focusBefore = nullptr;
}

bool MenuBarKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_bar || !m_held)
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
    // Alt and Shift are masked out, so F and Shift+F both match an item stored under F; Ctrl+F
    // leaves the Control bit set and passes on to the bar.
    if (QAction* item = m_initials.value(key->key()); item && !(key->modifiers() & ~(Qt::AltModifier | Qt::ShiftModifier))) {
        if (item->menu())
            reach(item);
        else
            choose(item);
        return true;
    }
    return false;
}
