#pragma once

#include "core/ClipNames.h"
#include "core/SlotTable.h"

#include <QList>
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

struct SpokenClip {
    SpokenPart part;
    QString fileName;
    friend bool operator==(const SpokenClip&, const SpokenClip&) = default;
};

// "25m.wav" for 25; the whole-minute clip's name.
[[nodiscard]] QString wholeMinuteName(int minute);

// The clips, in playing order, that a reading order says a time on the
// 12-hour dial with; hour12 is 1 to 12, minute 0 to 59. When held has the
// minute, both orders play the hour and that whole-minute clip, in the tens
// part where the English order plays its 11m.wav to 19m.wav. Pure: the
// folder's contents come in as held.
[[nodiscard]] QList<SpokenClip> spokenClips(ReadingOrder order, int hour12, int minute, const WholeMinutes& held = {});

// Whether the folder holds the whole-minute clip of that minute: a file of
// that name, found as the clock finds every clip (letter case ignored where
// no exact match), that the clock can play. One that is missing or cannot
// be played is not held, so the minute is said with the order's own clips
// and a broken recording never leaves the minute unsaid.
[[nodiscard]] WholeMinutes wholeMinutesHeld(const QString& voiceFolder, int minute);

using PlayFunction = std::function<void(const QString& path)>;

// Takes the digits from an 11-character time text and builds all three paths
// in the voice folder, whichever of them will be played.
void captureTime(SpokenTime& spoken, const QString& timeText, const QString& voiceFolder);

// Plays the clips of the captured time in the voice folder, with the
// whole-minute clip of the minute when the folder holds it, storing each
// played clip's path in the text of its part. The paths captureTime built
// stay where a clip of that part keeps its first name or is not played; the
// English order leaves the rewritten ones.
void speakInOrder(SpokenTime& spoken, ReadingOrder order, const QString& voiceFolder, const PlayFunction& play);

// A voice file's path: the folder, this system's separator, the file name.
[[nodiscard]] QString voicePath(const QString& voiceFolder, const QString& fileName);

// The file names (without folder) that a time on the 12-hour dial is spoken
// with; hour12 is 1 to 12.
[[nodiscard]] QStringList spokenFileNames(ReadingOrder order, int hour12, int minute, const WholeMinutes& held = {});

// Every file name a voice folder of that order needs so that each minute of
// the day can be spoken, in the order they are first needed; whole-minute
// clips are never needed.
[[nodiscard]] QStringList requiredFileNames(ReadingOrder order);
