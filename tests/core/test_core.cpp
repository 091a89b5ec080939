// The pure core on its own: this program links the core and Qt Test only,
// so a GUI or sound dependency creeping into the core fails its link.

#include "core/AlarmTime.h"
#include "core/DateCaption.h"
#include "core/FolderName.h"
#include "core/SettingsReading.h"
#include "core/SettingsText.h"
#include "core/SystemCodePage.h"
#include "core/TimeText.h"

#include <QLocale>
#include <QByteArrayList>
#include <QStringList>
#include <QTest>

// Feeds fixed inputs to the core's free functions and compares the results with literal
// expectations. Qt Test runs each private slot as a test and takes a slot whose name ends in _data
// as the table for the slot it is named after, so a row added there becomes one more run of that
// test. A table declares its columns before its rows, and the test fetches them by the same names
// and types. The tests share no state and can run singly or in another order. Several tables use
// an empty or null expected value to say that the input must be refused.
class TestCore : public QObject {
    Q_OBJECT

private slots:
    void timeText_data();
    void timeText();
    void timeTextForEveryHour();
    void timeTextUnderLocaleDigits_data();
    void timeTextUnderLocaleDigits();
    void dateCaption_data();
    void dateCaption();
    void alarmTimeText_data();
    void alarmTimeText();
    void splitSettings_data();
    void splitSettings();
    void utf16Text_data();
    void utf16Text();
    void codePage_data();
    void codePage();
};

// The rows sit where the 12-hour form changes: hours 0 and 12 both show as 12, the letters switch
// between 11:59:59 and 12:00:00, and the hour's width changes between 9 and 10 and again between
// 21 and 22.
void TestCore::timeText_data()
{
    // Qt Test stores a bare string literal in a row as a QString, so it fits a QString column as
    // it is; columns of another type need their value built explicitly.
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");
    QTest::addRow("midnight is twelve AM") << QTime(0, 0, 0) << "AM 12:00:00";
    QTest::addRow("just after midnight") << QTime(0, 5, 9) << "AM 12:05:09";
    QTest::addRow("one-digit morning hour gets its zero") << QTime(8, 5, 9) << "AM 08:05:09";
    QTest::addRow("nine o'clock") << QTime(9, 7, 3) << "AM 09:07:03";
    QTest::addRow("ten keeps both digits") << QTime(10, 5, 9) << "AM 10:05:09";
    QTest::addRow("last second before noon") << QTime(11, 59, 59) << "AM 11:59:59";
    QTest::addRow("noon is twelve PM") << QTime(12, 0, 0) << "PM 12:00:00";
    QTest::addRow("last second of the noon hour") << QTime(12, 59, 59) << "PM 12:59:59";
    QTest::addRow("one PM") << QTime(13, 0, 0) << "PM 01:00:00";
    QTest::addRow("nine PM") << QTime(21, 30, 0) << "PM 09:30:00";
    // 22 - 12 gives 10, which already has two digits, so no zero may be added in front of it.
    QTest::addRow("ten PM takes the blank from the number") << QTime(22, 30, 0) << "PM 10:30:00";
    QTest::addRow("last second of the day") << QTime(23, 59, 59) << "PM 11:59:59";
}

// Each row goes through both forms of GetTimeText: the one taking an hour and a ready time text,
// twice, and the one taking a date and time.
void TestCore::timeText()
{
    QFETCH(QTime, time);
    QFETCH(QString, expected);
    // The system may write the hour with or without its leading zero.
    QCOMPARE(GetTimeText(time.hour(), time.toString(QStringLiteral("H:mm:ss"))), expected);
    // For 8:05:09 the first call passes "8:05:09" and this one "08:05:09"; both must give "AM
    // 08:05:09", so a zero already there must not be doubled.
    QCOMPARE(GetTimeText(time.hour(), time.toString(QStringLiteral("HH:mm:ss"))), expected);
    // The date is fixed so that the result does not hang on the day of the run, and the expected
    // text shows that no part of it may appear in the output.
    QCOMPARE(GetTimeText(QDateTime(QDate(2026, 3, 4), time)), expected);
}

// Works out the expected text by its own arithmetic for the hours 0 to 23, so hours missing from
// the table above are covered too.
void TestCore::timeTextForEveryHour()
{
    for (int hour = 0; hour < 24; ++hour) {
        const QTime time(hour, 7, 3);
        const QString text = GetTimeText(QDateTime(QDate(2026, 3, 4), time));
        // The remainder is 0 for hours 0 and 12, which must read 12; hour 13 gives 1 and hour 23
        // gives 11.
        const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
        const QString expected = QStringLiteral("%1 %2:07:03")
                                     .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"))
                                     .arg(hour12, 2, 10, QLatin1Char('0'));
        QCOMPARE(text, expected);
        // Two letters, a blank and the eight characters of hh:mm:ss make 11, whatever the hour.
        QCOMPARE(text.size(), 11);
    }
}

// Most of these locales write numbers with digits of their own, yet both the system text and the
// result are expected in ASCII digits.
void TestCore::timeTextUnderLocaleDigits_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QTime>("time");
    // A tail that starts with a blank also fixes where the hour begins: " 8:05:09" matches a
    // one-digit hour but not "08:05:09". The tails of two-digit hours from 11 on need no such
    // blank.
    QTest::addColumn<QString>("systemTail"); // how the system time text ends
    QTest::addColumn<QString>("expected");
    QTest::addRow("Arabic of Egypt") << "ar_EG" << QTime(8, 5, 9) << " 8:05:09" << "AM 08:05:09";
    QTest::addRow("Persian") << "fa_IR" << QTime(22, 30, 0) << "22:30:00" << "PM 10:30:00";
    QTest::addRow("Marathi") << "mr_IN" << QTime(0, 7, 3) << " 0:07:03" << "AM 12:07:03";
    QTest::addRow("Bengali of Bangladesh") << "bn_BD" << QTime(13, 59, 58) << "13:59:58" << "PM 01:59:58";
    QTest::addRow("Nepali") << "ne_NP" << QTime(11, 1, 2) << "11:01:02" << "AM 11:01:02";
    // Its own 24-hour format writes the hour with its zero.
    QTest::addRow("Burmese keeps its own pattern") << "my_MM" << QTime(9, 4, 6) << " 09:04:06" << "AM 09:04:06";
    QTest::addRow("American English") << "en_US" << QTime(12, 0, 0) << "12:00:00" << "PM 12:00:00";
}

void TestCore::timeTextUnderLocaleDigits()
{
    QFETCH(QString, locale);
    QFETCH(QTime, time);
    QFETCH(QString, systemTail);
    QFETCH(QString, expected);
    // The locale is passed in by name, so the row does not depend on the locale of the machine
    // that runs it.
    const QString systemText = systemTimeText(time, QLocale(locale));
    // The blank put in front lets a tail such as " 8:05:09" match even when the hour is the very
    // first character. On a mismatch the text actually produced is printed.
    QVERIFY2((QLatin1Char(' ') + systemText).endsWith(systemTail), qPrintable(systemText));
    QCOMPARE(GetTimeText(time.hour(), systemText), expected);
}

// Month names come from the locale, while the day is two ASCII digits and the weekday stays a
// three-letter English form in each row, whatever the locale.
void TestCore::dateCaption_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // The six days from 5 to 10 March 2025 and the Tuesday in December cover each weekday once;
    // the step from 9 to 10 also covers the day with and without an added zero.
    QTest::addRow("Wednesday with a one-digit day") << QDate(2025, 3, 5) << "en_US" << "March 05(Wed)";
    QTest::addRow("Thursday is Thr") << QDate(2025, 3, 6) << "en_US" << "March 06(Thr)";
    QTest::addRow("Friday") << QDate(2025, 3, 7) << "en_US" << "March 07(Fri)";
    QTest::addRow("Saturday") << QDate(2025, 3, 8) << "en_US" << "March 08(Sat)";
    QTest::addRow("Sunday") << QDate(2025, 3, 9) << "en_US" << "March 09(Sun)";
    QTest::addRow("Monday") << QDate(2025, 3, 10) << "en_US" << "March 10(Mon)";
    QTest::addRow("Tuesday at the year's end") << QDate(2024, 12, 31) << "en_US" << "December 31(Tue)";
    // Only the month changes with the locale here: "Januar" is German, but Thursday is still "Thr"
    // and not a German short form.
    QTest::addRow("the month's name follows the locale") << QDate(2025, 1, 23) << "de_DE" << "Januar 23(Thr)";
    // Locales that write their own digits: the month stays theirs, the day is ASCII.
    QTest::addRow("Arabic of Egypt") << QDate(2027, 1, 1) << "ar_EG" << QStringLiteral(u"يناير 01(Fri)");
    QTest::addRow("Persian of Iran") << QDate(2027, 1, 1) << "fa_IR" << QStringLiteral(u"ژانویهٔ 01(Fri)");
    QTest::addRow("Marathi of India") << QDate(2026, 12, 31) << "mr_IN" << QStringLiteral(u"डिसेंबर 31(Thr)");
    QTest::addRow("Bengali of Bangladesh") << QDate(2026, 10, 19) << "bn_BD" << QStringLiteral(u"অক্টোবর 19(Mon)");
}

void TestCore::dateCaption()
{
    QFETCH(QDate, date);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // The leading :: is needed because inside the class the plain name means this test method,
    // which hides the core's function.
    QCOMPARE(::dateCaption(date, QLocale(locale)), expected);
}

// The accepted form is two or three fields of one or two digits, divided by colons, with blanks
// allowed around the whole. An accepted time comes out as hh:mm.
void TestCore::alarmTimeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("formatted"); // empty: no time of day

    QTest::addRow("one-digit hour") << "8:00" << "08:00";
    QTest::addRow("two-digit hour") << "08:00" << "08:00";
    QTest::addRow("afternoon hour") << "20:45" << "20:45";
    QTest::addRow("midnight") << "0:00" << "00:00";
    QTest::addRow("last minute of the day") << "23:59" << "23:59";
    QTest::addRow("one-digit minute") << "7:5" << "07:05";
    // Seconds are dropped from the result but still have to be in range: 8:00:30 passes, while
    // 8:00:60 further down is refused.
    QTest::addRow("with seconds") << "8:00:30" << "08:00";
    QTest::addRow("with seconds and one-digit hour") << "6:30:59" << "06:30";
    QTest::addRow("blanks around it") << " 8:00 " << "08:00";
    // Full-width digits, colons and blanks count as their ASCII forms, also when mixed with them,
    // and the result is written in ASCII.
    QTest::addRow("full-width digits and colon") << QStringLiteral(u"８：００") << "08:00";
    QTest::addRow("full-width with seconds") << QStringLiteral(u"１２：３４：５６") << "12:34";
    QTest::addRow("full-width blank in front") << QStringLiteral(u"\u3000７：３０") << "07:30";
    QTest::addRow("full-width colon between ASCII digits") << QStringLiteral(u"8：15") << "08:15";
    QTest::addRow("empty") << "" << "";
    QTest::addRow("only blanks") << "   " << "";
    QTest::addRow("letters") << "abc" << "";
    QTest::addRow("letters after the time") << "8:00x" << "";
    // Midnight has to be written with hour 0; 24:00 is not taken as another way to say it.
    QTest::addRow("hour 24") << "24:00" << "";
    QTest::addRow("hour 25") << "25:00" << "";
    QTest::addRow("minute 60") << "8:60" << "";
    QTest::addRow("second 60") << "8:00:60" << "";
    QTest::addRow("hour alone") << "8" << "";
    QTest::addRow("missing minute") << "8:" << "";
    QTest::addRow("missing hour") << ":30" << "";
    // The number of digits counts, not just the value: 008 would be 8, but a field of three digits
    // is refused.
    QTest::addRow("three-digit hour") << "008:00" << "";
    QTest::addRow("four fields") << "8:00:00:00" << "";
    QTest::addRow("sign in front") << "+8:00" << "";
    QTest::addRow("negative hour") << "-1:00" << "";
    QTest::addRow("dot instead of colon") << "8.00" << "";
    QTest::addRow("blank inside") << "8: 00" << "";
}

void TestCore::alarmTimeText()
{
    QFETCH(QString, text);
    QFETCH(QString, formatted);
    const std::optional<QTime> parsed = parseAlarmTime(text);
    // An empty expectation means that parsing must return nothing, so a wrongly accepted text
    // fails here, as does a wrongly refused one.
    QCOMPARE(parsed.has_value(), !formatted.isEmpty());
    // A refused text leaves nothing to format, and reading the empty optional would be undefined.
    if (parsed)
        QCOMPARE(formatAlarmTime(*parsed), formatted);
}

// A line beginning with a star is a key and the line after it is its value, whatever that holds.
// The rows fix what ends a line, how keys are cut and which leading bytes are passed over.
void TestCore::splitSettings_data()
{
    const QByteArray kUtf8Bom("\xef\xbb\xbf");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("byteOrderMark"); // the code page's
    // The pairs are laid out flat, so a key with an empty value still takes two entries.
    QTest::addColumn<QByteArrayList>("pairs"); // key, value, key, value, ...

    // Keys come back cut to seven characters: "*TimeInterval" becomes "*TimeIn", while "*EngloN"
    // has exactly seven and stays whole.
    QTest::addRow("pairs ending in CR LF") << QByteArray("*TimeInterval\r\n15min\r\n*EngloN\r\nEnglish\r\n") << kUtf8Bom
                                           << QByteArrayList{"*TimeIn", "15min", "*EngloN", "English"};
    QTest::addRow("lines ending in LF alone") << QByteArray("*TimeInterval\n15min\n*EngloN\nEnglish\n") << kUtf8Bom
                                              << QByteArrayList{"*TimeIn", "15min", "*EngloN", "English"};
    QTest::addRow("lines ending in CR alone") << QByteArray("*TimeInterval\r15min\r*EngloN\rEnglish\r") << kUtf8Bom
                                              << QByteArrayList{"*TimeIn", "15min", "*EngloN", "English"};
    // CR LF is one line end, but in the reverse order LF closes the key line and CR closes an
    // empty line, which becomes the value of *EngloN.
    QTest::addRow("LF then CR are two line ends") << QByteArray("*EngloN\n\r*GermoN\r\nGerman") << kUtf8Bom
                                                  << QByteArrayList{"*EngloN", "", "*GermoN", "German"};
    QTest::addRow("a last line without a line end") << QByteArray("*AlmTim\r\n07:30") << kUtf8Bom << QByteArrayList{"*AlmTim", "07:30"};
    // The line end after *AlmTim does not open a further empty line, so the key has no value and
    // no pair is made. With a second line end, as in the next row, the value is the empty line.
    QTest::addRow("a key line that is the last line is dropped")
        << QByteArray("*AlrmoN\r\noN\r\n*AlmTim\r\n") << kUtf8Bom << QByteArrayList{"*AlrmoN", "oN"};
    QTest::addRow("an empty value line is a value") << QByteArray("*AlmTim\r\n\r\n") << kUtf8Bom << QByteArrayList{"*AlmTim", ""};
    QTest::addRow("the value is the whole line, blanks and a star included")
        << QByteArray("*Us01oN\r\n  *My Voice  \r\n") << kUtf8Bom << QByteArrayList{"*Us01oN", "  *My Voice  "};
    // *TimeInterval uses up the line *EngloN as its value. That leaves "English" without a key,
    // and it is skipped for want of a star; pairing recovers at *GermoN.
    QTest::addRow("a key line followed by a key line takes it as its value")
        << QByteArray("*TimeInterval\r\n*EngloN\r\nEnglish\r\n*GermoN\r\nGerman\r\n") << kUtf8Bom
        << QByteArrayList{"*TimeIn", "*EngloN", "*GermoN", "German"};
    QTest::addRow("lines not beginning with a star are skipped")
        << QByteArray("\r\n  *EngloN\r\nnote\r\n*EngloN\r\nEnglish\r\n\r\nstray\r\n") << kUtf8Bom << QByteArrayList{"*EngloN", "English"};
    QTest::addRow("keys are cut to seven characters, blanks kept")
        << QByteArray("*ProgoN   \r\nP\r\n*Prog\r\nQ\r\n*TimeInfo\r\n5min\r\n") << kUtf8Bom
        << QByteArrayList{"*ProgoN", "P", "*Prog", "Q", "*TimeIn", "5min"};
    QTest::addRow("an empty text") << QByteArray("") << kUtf8Bom << QByteArrayList{};
    QTest::addRow("the code page's byte order mark is passed over")
        << QByteArray("\xef\xbb\xbf*AlmTim\r\n07:30") << kUtf8Bom << QByteArrayList{"*AlmTim", "07:30"};
    // With one mark passed over, the second stands before the star, so that line is no key.
    // "07:30" is then a line without a star, and no pair is left.
    QTest::addRow("only one of them")
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf*AlmTim\r\n07:30") << kUtf8Bom << QByteArrayList{};
    QTest::addRow("in GB18030, its own")
        << QByteArray("\x84\x31\x95\x33*AlmTim\r\n07:30") << QByteArray("\x84\x31\x95\x33") << QByteArrayList{"*AlmTim", "07:30"};
    // Without a mark to pass over, the three bytes belong to the first line, which therefore does
    // not begin with a star. It and "07:30" are skipped, and the next pair is read as usual.
    QTest::addRow("a code page without one passes nothing over")
        << QByteArray("\xef\xbb\xbf*AlmTim\r\n07:30\r\n*AlrmoN\r\noN") << QByteArray() << QByteArrayList{"*AlrmoN", "oN"};
    // The cut counts bytes here: the key of one star and eight bytes keeps the star and the first
    // six, even though those bytes are no ASCII.
    QTest::addRow("bytes beyond ASCII are taken as they are")
        << QByteArray("*Us01oN\r\n\xc6\xfc\xff\r\n*\xc6\xfc\xcb\xdc\xc6\xfc\xcb\xdc\r\nx") << QByteArray()
        << QByteArrayList{"*Us01oN", "\xc6\xfc\xff", "*\xc6\xfc\xcb\xdc\xc6\xfc", "x"};
}

void TestCore::splitSettings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, byteOrderMark);
    QFETCH(QByteArrayList, pairs);
    // Comparing one flat list also catches a missing, extra or misplaced pair, which a comparison
    // pair by pair could miss.
    QByteArrayList flat;
    for (const SettingBytes& pair : splitSettingBytes(bytes.toStdString(), byteOrderMark.toStdString()))
        flat << QByteArray::fromStdString(pair.key) << QByteArray::fromStdString(pair.value);
    QCOMPARE(flat, pairs);
}

// The byte order mark decides both whether the bytes are UTF-16 and in which order each unit is
// read. Unpaired surrogates become U+FFFD, whose UTF-8 form is EF BF BD.
void TestCore::utf16Text_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text"); // UTF-8; null: not UTF-16

    // The length is given because the literal holds NUL bytes, and a QByteArray made from the
    // pointer alone would end at the first one. The last unit is U+65E5, in UTF-8 E6 97 A5.
    QTest::addRow("little-endian") << QByteArray("\xff\xfe*\0L\0\r\0\n\0\xe5\x65", 12) << QByteArray("*L\r\n\xe6\x97\xa5");
    QTest::addRow("big-endian") << QByteArray("\xfe\xff\0*\0L\0\r\0\n\x65\xe5", 12) << QByteArray("*L\r\n\xe6\x97\xa5");
    // D83D and DE00 make one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which takes four
    // bytes in UTF-8.
    QTest::addRow("a pair of surrogates") << QByteArray("\xff\xfe\x3d\xd8\x00\xde", 6) << QByteArray("\xf0\x9f\x98\x80");
    // The literal is split before "a" because a hexadecimal escape would otherwise take that
    // letter as one more digit. The "a" after the broken unit must survive.
    QTest::addRow("a high surrogate alone") << QByteArray("\xff\xfe\x3d\xd8" "a\0", 6) << QByteArray("\xef\xbf\xbd" "a");
    QTest::addRow("a low surrogate alone, where a kept byte would stand")
        << QByteArray("\xff\xfe\x80\xdc", 4) << QByteArray("\xef\xbf\xbd");
    QTest::addRow("a high surrogate at the end") << QByteArray("\xff\xfe\x3d\xd8", 4) << QByteArray("\xef\xbf\xbd");
    QTest::addRow("an odd last byte is no character") << QByteArray("\xff\xfe" "a\0b", 5) << QByteArray("a");
    // An empty text is a valid result here: QByteArray("") is empty but not null, unlike the
    // QByteArray() of the rows that are refused.
    QTest::addRow("the mark alone") << QByteArray("\xff\xfe") << QByteArray("");
    QTest::addRow("a NUL is a character") << QByteArray("\xff\xfe\0\0", 4) << QByteArray("\0", 1);
    QTest::addRow("UTF-8 is not UTF-16") << QByteArray("\xef\xbb\xbf*L") << QByteArray();
    QTest::addRow("one byte of the mark") << QByteArray("\xff") << QByteArray();
    QTest::addRow("no mark") << QByteArray("*\0L\0", 4) << QByteArray();
}

void TestCore::utf16Text()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    const std::optional<std::string> utf8 = utf8OfUtf16(bytes.toStdString());
    // isNull and not isEmpty, since the row with the mark alone expects an empty text that is
    // nevertheless present.
    QCOMPARE(utf8.has_value(), !text.isNull());
    if (utf8)
        QCOMPARE(QByteArray::fromStdString(*utf8), text);
}

// Besides plain encoding, the rows cover bytes that are no character of the set: each is held in
// the text as a unit made by keptByte and must be written back as that byte.
void TestCore::codePage_data()
{
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes"); // null: the text cannot be written

    // Holds characters of one, two, three and four UTF-8 bytes, so falling back to a narrower set
    // would show.
    const QString mixed = QStringLiteral(u"Grüße 日本 😀");
    QTest::addRow("a UTF-8 locale writes UTF-8") << QByteArray("UTF-8") << mixed << mixed.toUtf8();
    QTest::addRow("the plain ASCII of the C locale writes UTF-8") << QByteArray("ANSI_X3.4-1968") << mixed
                                                                  << mixed.toUtf8();
    QTest::addRow("an unknown character set writes UTF-8") << QByteArray("no-such-set") << mixed << mixed.toUtf8();
    QTest::addRow("a Latin-1 locale writes Latin-1") << QByteArray("ISO-8859-1") << QStringLiteral(u"Grüße")
                                                     << QByteArray("Gr\xfc\xdf" "e");
    // One character without a code refuses the whole text; no substitute is written and "Grüße" is
    // not saved alone.
    QTest::addRow("a character Latin-1 has no code for cannot be written")
        << QByteArray("ISO-8859-1") << QStringLiteral(u"Grüße 日本") << QByteArray();
    QTest::addRow("an EUC-JP locale writes EUC-JP") << QByteArray("EUC-JP") << QStringLiteral(u"日本")
                                                    << QByteArray("\xc6\xfc\xcb\xdc");

    // A name made under another character set keeps its bytes.
    const auto kept = [](const char* bytes) {
        QString text;
        // The loop stops at the terminating NUL, so a NUL byte cannot be given to this helper.
        for (const char* b = bytes; *b; ++b)
            text += keptByte(*b);
        return text;
    };
    QTest::addRow("Latin-1 bytes in a UTF-8 locale are kept") << QByteArray("UTF-8")
        << QStringLiteral("Fran") + kept("\xe7") + QStringLiteral("ais") << QByteArray("Fran\xe7" "ais");
    // E6 9C is the start of a three-byte character whose last byte is absent, so both bytes are
    // kept singly.
    QTest::addRow("a cut-off UTF-8 character is kept") << QByteArray("UTF-8")
        << QStringLiteral(u"日") + kept("\xe6\x9c") << QByteArray("\xe6\x97\xa5\xe6\x9c");
    // These bytes would spell U+DCFF, a surrogate, which UTF-8 does not allow. They are kept as
    // three bytes and not read as that one unit.
    QTest::addRow("an encoded surrogate is kept") << QByteArray("UTF-8") << kept("\xed\xb3\xbf")
                                                  << QByteArray("\xed\xb3\xbf");
    // C6 FC and CB DC are characters; FF is none, and the last C6 lacks its second byte. Reading
    // must find its place again right after FF.
    QTest::addRow("bytes that are no EUC-JP are kept") << QByteArray("EUC-JP")
        << QStringLiteral(u"日") + kept("\xff") + QStringLiteral(u"本") + kept("\xc6")
        << QByteArray("\xc6\xfc\xff\xcb\xdc\xc6");
    QTest::addRow("a byte order mark inside the text is kept") << QByteArray("UTF-8")
        << QStringLiteral(u"a\uFEFFb") << QByteArray("a\xef\xbb\xbf" "b");
    // A mark is dropped by many decoders at the start of their input. The place after a kept byte
    // must not count as such a start, or these marks would be lost.
    QTest::addRow("byte order marks after a kept byte are kept") << QByteArray("UTF-8")
        << kept("\xdb") + QStringLiteral(u"\uFEFF\uFEFF") << QByteArray("\xdb\xef\xbb\xbf\xef\xbb\xbf");
    QTest::addRow("a byte order mark between kept bytes is kept") << QByteArray("UTF-8")
        << kept("\xff") + QStringLiteral(u"\uFEFFa") + kept("\xfe") << QByteArray("\xff\xef\xbb\xbf" "a\xfe");
}

void TestCore::codePage()
{
    QFETCH(QByteArray, codeset);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const std::optional<QByteArray> written = encodeInCodePage(text, codeset);
    // Null stands for a text that cannot be written, so success and failure are compared before
    // the bytes are.
    QCOMPARE(written.has_value(), !bytes.isNull());
    if (!written)
        return;
    QCOMPARE(*written, bytes);
    // Decoding must restore the very text that was encoded, so kept bytes and marks have to
    // survive in both directions.
    QCOMPARE(decodeFromCodePage(*written, codeset), text);
}

// Starts the tests under a QCoreApplication, which needs no display. The moc file is included
// below because a class with Q_OBJECT declared in a .cpp file has its meta-object code compiled
// there.
QTEST_GUILESS_MAIN(TestCore)
#include "test_core.moc"
