#include "core/SpokenTime.h"

#include "core/TimeText.h"

#include <QDir>

QString voicePath(const QString& voiceFolder, const QString& fileName)
{
    return voiceFolder + QDir::separator() + fileName;
}

void captureTime(SpokenTime& spoken, const QString& timeText, const QString& voiceFolder)
{
    spoken.strNowText = timeText;
    spoken.strHourDigits = timeText.mid(3, 2);
    spoken.strTensDigit = timeText.mid(6, 1);
    spoken.strUnitsDigit = timeText.mid(7, 1);
    spoken.strHourWav = voicePath(voiceFolder, spoken.strHourDigits + QStringLiteral("h.wav"));
    spoken.strTensWav = voicePath(voiceFolder, spoken.strTensDigit + QStringLiteral("0.wav"));
    spoken.strUnitsWav = voicePath(voiceFolder, QLatin1Char('0') + spoken.strUnitsDigit + QStringLiteral("m.wav"));
}

void speakJapaneseOrder(const SpokenTime& spoken, const PlayFunction& play)
{
    const bool tensZero = spoken.strTensDigit == QLatin1String("0");
    const bool unitsZero = spoken.strUnitsDigit == QLatin1String("0");
    play(spoken.strHourWav);
    if (!tensZero)
        play(spoken.strTensWav);
    if (!tensZero || !unitsZero)
        play(spoken.strUnitsWav);
}

void speakEnglishOrder(SpokenTime& spoken, const QString& voiceFolder, const PlayFunction& play)
{
    const QString& tens = spoken.strTensDigit;
    const QString& units = spoken.strUnitsDigit;
    const bool unitsZero = units == QLatin1String("0");

    play(spoken.strHourWav);

    if (tens == QLatin1String("0")) {
        if (!unitsZero) {
            spoken.strTensWav = voicePath(voiceFolder, QStringLiteral("0.wav"));
            play(spoken.strTensWav);
        }
    } else if (tens == QLatin1String("1")) {
        // Ten to nineteen have a word each; ten's file is the tens word "10.wav".
        spoken.strTensWav = voicePath(voiceFolder,
            QLatin1Char('1') + units + (unitsZero ? QStringLiteral(".wav") : QStringLiteral("m.wav")));
        play(spoken.strTensWav);
    } else {
        play(spoken.strTensWav);
    }

    if (unitsZero) {
        if (tens == QLatin1String("0")) {
            spoken.strUnitsWav = voicePath(voiceFolder, QStringLiteral("oclock.wav"));
            play(spoken.strUnitsWav);
        }
    } else if (tens != QLatin1String("1")) {
        play(spoken.strUnitsWav);
    }
}

void speakInOrder(SpokenTime& spoken, ReadingOrder order, const QString& voiceFolder, const PlayFunction& play)
{
    if (order == ReadingOrder::English)
        speakEnglishOrder(spoken, voiceFolder, play);
    else
        speakJapaneseOrder(spoken, play);
}

QStringList spokenFileNames(ReadingOrder order, int hour12, int minute)
{
    // An empty folder name leaves a bare separator in front of each name.
    SpokenTime spoken;
    captureTime(spoken, GetTimeText(hour12, QStringLiteral("%1:%2:00").arg(hour12).arg(minute, 2, 10, QLatin1Char('0'))), {});
    QStringList names;
    speakInOrder(spoken, order, {}, [&names](const QString& path) { names << path.mid(1); });
    return names;
}

QStringList requiredFileNames(ReadingOrder order)
{
    QStringList names;
    for (int hour = 1; hour <= 12; ++hour)
        for (int minute = 0; minute < 60; ++minute)
            for (const QString& name : spokenFileNames(order, hour, minute))
                if (!names.contains(name))
                    names << name;
    return names;
}
