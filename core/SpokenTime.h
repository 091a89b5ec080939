#pragma once

#include "core/SlotTable.h"

#include <QString>
#include <QStringList>

#include <functional>

// The state of one announcement: the time text it was taken from, its
// digits, and the paths of the hour, tens and units files. The English order
// rewrites the tens and units paths for the minutes that have words of their
// own, so after it they may hold other files than the ones first built.
struct SpokenTime {
    QString strNowText;
    QString strHourDigits;
    QString strTensDigit;
    QString strUnitsDigit;
    QString strHourWav;
    QString strTensWav;
    QString strUnitsWav;
};

using PlayFunction = std::function<void(const QString& path)>;

// Takes the digits from an 11-character time text and builds all three paths
// in the voice folder, whichever of them will be played.
void captureTime(SpokenTime& spoken, const QString& timeText, const QString& voiceFolder);

void speakJapaneseOrder(const SpokenTime& spoken, const PlayFunction& play);
void speakEnglishOrder(SpokenTime& spoken, const QString& voiceFolder, const PlayFunction& play);
void speakInOrder(SpokenTime& spoken, ReadingOrder order, const QString& voiceFolder, const PlayFunction& play);

// A voice file's path: the folder, this system's separator, the file name.
[[nodiscard]] QString voicePath(const QString& voiceFolder, const QString& fileName);

// The file names (without folder) that a time on the 12-hour dial is spoken
// with; hour12 is 1 to 12.
[[nodiscard]] QStringList spokenFileNames(ReadingOrder order, int hour12, int minute);

// Every file name a voice folder of that order needs so that each minute of
// the day can be spoken, in the order they are first needed.
[[nodiscard]] QStringList requiredFileNames(ReadingOrder order);
