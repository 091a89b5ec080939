/*
 * Turns a time text into clip paths and plays the clips in the sequence of a reading order.
 * captureTime has to fill the SpokenTime first, because speakInOrder works the hour and minute out
 * again from the digits stored there. Which clips are said comes from clipNames; spokenClips
 * converts that list for both the playing and the file name lists.
 */
#include "core/SpokenTime.h"

#include "core/WavDecoder.h"

#include <QDir>

namespace {

// The three names captureTime builds, from the digits of the time text.
QString hourFile(const QString& hourDigits)
{
    return hourDigits + QStringLiteral("h.wav");
}

QString tensFile(const QString& tensDigit)
{
    return tensDigit + QStringLiteral("0.wav");
}

QString unitsFile(const QString& unitsDigit)
{
    return QLatin1Char('0') + unitsDigit + QStringLiteral("m.wav");
}

// Returns a reference into spoken, so an assignment through it changes the announcement's own
// state.
QString& pathOf(SpokenTime& spoken, SpokenPart part)
{
    switch (part) {
    case SpokenPart::Hour:
        return spoken.strHourWav;
    case SpokenPart::Tens:
        return spoken.strTensWav;
    case SpokenPart::Units:
        break;
    }
    return spoken.strUnitsWav;
}

} // namespace

QString wholeMinuteName(int minute)
{
    return QString::fromStdString(wholeMinuteFileName(minute));
}

QList<SpokenClip> spokenClips(ReadingOrder order, int hour12, int minute, const WholeMinutes& held)
{
    QList<SpokenClip> clips;
    for (const ClipName& clip : clipNames(order, hour12, minute, held))
        clips.append({clip.part, QString::fromStdString(clip.fileName)});
    return clips;
}

QString voicePath(const QString& voiceFolder, const QString& fileName)
{
    return voiceFolder + QDir::separator() + fileName;
}

void captureTime(SpokenTime& spoken, const QString& timeText, const QString& voiceFolder)
{
    spoken.strNowText = timeText;
    // The positions are fixed: "AM 08:05:09" gives "08", "0" and "5", and so paths ending in
    // 08h.wav, 00.wav and 05m.wav.
    spoken.strHourDigits = timeText.mid(3, 2);
    spoken.strTensDigit = timeText.mid(6, 1);
    spoken.strUnitsDigit = timeText.mid(7, 1);
    spoken.strHourWav = voicePath(voiceFolder, hourFile(spoken.strHourDigits));
    spoken.strTensWav = voicePath(voiceFolder, tensFile(spoken.strTensDigit));
    spoken.strUnitsWav = voicePath(voiceFolder, unitsFile(spoken.strUnitsDigit));
}

WholeMinutes wholeMinutesHeld(const QString& voiceFolder, int minute)
{
    WholeMinutes held;
    // The range is tested first, so a minute outside it neither opens a file nor reaches set; only
    // this one minute's clip is looked at.
    if (minute >= kFirstWholeMinute && minute < 60 && isDecodableWav(voicePath(voiceFolder, wholeMinuteName(minute))))
        held.set(static_cast<std::size_t>(minute));
    return held;
}

void speakInOrder(SpokenTime& spoken, ReadingOrder order, const QString& voiceFolder, const PlayFunction& play)
{
    const int hour12 = spoken.strHourDigits.toInt();
    const int minute = spoken.strTensDigit.toInt() * 10 + spoken.strUnitsDigit.toInt();
    for (const SpokenClip& clip : spokenClips(order, hour12, minute, wholeMinutesHeld(voiceFolder, minute))) {
        // The path is stored before play is called, so spoken already names the clip when the
        // callback runs.
        QString& path = pathOf(spoken, clip.part);
        path = voicePath(voiceFolder, clip.fileName);
        play(path);
    }
}

QStringList spokenFileNames(ReadingOrder order, int hour12, int minute, const WholeMinutes& held)
{
    QStringList names;
    for (const SpokenClip& clip : spokenClips(order, hour12, minute, held))
        names << clip.fileName;
    return names;
}

QStringList requiredFileNames(ReadingOrder order)
{
    // Searching the list before each append drops repeats without sorting, which keeps the order
    // of first need.
    QStringList names;
    for (int hour = 1; hour <= 12; ++hour)
        for (int minute = 0; minute < 60; ++minute)
            for (const QString& name : spokenFileNames(order, hour, minute))
                if (!names.contains(name))
                    names << name;
    return names;
}
