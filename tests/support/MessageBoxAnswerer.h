#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <QMessageBox>

// Answers modal message boxes as a user would: a short polling timer finds
// the active modal widget, records what it showed and presses its button.
class MessageBoxAnswerer final : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        bool windowVisibleMeanwhile; // was the watched window shown while the box was up
        int buttonCount;
    };

    explicit MessageBoxAnswerer(const QWidget* watched = nullptr);

    QVector<Seen> seen;

private:
    void poll();

    QTimer m_timer;
    const QWidget* m_watched;
};
