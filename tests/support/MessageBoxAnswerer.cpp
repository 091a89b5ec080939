/*
 * Polls every 20 ms from the event loop, which a modal box keeps running, so poll can record and
 * answer the box while the code that showed it still waits.
 */
#include "tests/support/MessageBoxAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

MessageBoxAnswerer::MessageBoxAnswerer(const QWidget* watched)
    : m_watched(watched)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::poll);
    m_timer.start();
}

void MessageBoxAnswerer::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    const auto buttons = box->buttons();
    // Recorded before the click, which may close the box.
    seen.append({box->windowTitle(), box->text(), box->icon(), m_watched && m_watched->isVisible(),
                 static_cast<int>(buttons.size())});
    if (!buttons.isEmpty())
        buttons.first()->click();
    else
        box->close();
}
