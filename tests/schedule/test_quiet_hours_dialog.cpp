/*
 * Checks the quiet hours dialog as a user meets it: what it shows for a setting, how it answers
 * the keyboard, how its controls are named, and the caption the menu gets. Settings travel as text
 * such as 22:00-07:00, with oFF for none, and pass through QuietHours::parse() on the way in and
 * textOf() on the way out, so a row can compare plain strings. The keyboard test opens the dialog
 * without blocking, sends keys to whichever widget has the focus, and has message boxes answered
 * by a helper.
 */
#include "schedule/QuietHoursDialog.h"
#include "tests/support/MessageBoxAnswerer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

std::optional<QuietHours> hours(const char* text)
{
    return QuietHours::parse(text);
}

QString textOf(const std::optional<QuietHours>& quiet)
{
    return quiet ? QString::fromStdString(quiet->text()) : QStringLiteral("oFF");
}

// Presses one key where the keyboard's focus is, as a user would.
void press(const QString& key)
{
    // A key with its modifier, such as Shift+Tab, is one combination. A comma-separated sequence
    // would give more and is refused, as one call stands for one key press.
    const QKeySequence sequence = QKeySequence::fromString(key);
    QVERIFY2(sequence.count() == 1, qPrintable(key));
    const QKeyCombination combination = sequence[0];
    QWidget* focused = QApplication::focusWidget();
    // A failed check returns from this helper alone, so the caller has to ask whether the test has
    // failed.
    QVERIFY2(focused, qPrintable(QStringLiteral("no focus for ") + key));
    QTest::keyClick(focused, combination.key(), combination.keyboardModifiers());
}

} // namespace

// Qt Test runs the private slots as tests, and a slot named like a test with _data added supplies
// its rows; renaming one means renaming both.
class TestQuietHoursDialog : public QObject {
    Q_OBJECT

private slots:
    void showsTheSetting_data();
    void showsTheSetting();
    void workedByKeys_data();
    void workedByKeys();
    void everyControlIsNamed();
    void listsHoldEveryHourAndMinute();
    void menuCaption_data();
    void menuCaption();
};

void TestQuietHoursDialog::showsTheSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QStringList>("lists"); // From hour, minute, To hour, minute

    QTest::addRow("the night") << "22:00-07:00" << true << QStringList{"22", "00", "07", "00"};
    QTest::addRow("an afternoon") << "13:05-14:55" << true << QStringList{"13", "05", "14", "55"};
    // With no quiet hours the lists still show the night's hours, greyed out, so that ticking the
    // box has something to offer.
    QTest::addRow("off offers the night") << "oFF" << false << QStringList{"22", "00", "07", "00"};
}

void TestQuietHoursDialog::showsTheSetting()
{
    QFETCH(QString, setting);
    QFETCH(bool, ticked);
    QFETCH(QStringList, lists);
    QuietHoursDialog dialog;
    // From another setting first, so that nothing is left from creation.
    dialog.showQuietHours(hours("01:01-02:02"));
    dialog.showQuietHours(QuietHours::parse(setting.toStdString()));

    QCOMPARE(dialog.quietHoursBox->isChecked(), ticked);
    const QList<QComboBox*> all{dialog.fromHour, dialog.fromMinute, dialog.toHour, dialog.toMinute};
    QStringList shown;
    for (const QComboBox* list : all) {
        shown << list->currentText();
        QCOMPARE(list->isEnabled(), ticked);
    }
    QCOMPARE(shown, lists);
    // The setting must come back unchanged, which for oFF means that the hours in the disabled
    // lists are not reported.
    QCOMPARE(textOf(dialog.quietHours()), setting);
}

// Keys start from the tick box, and Tab goes on through From hour, From minute, To hour, To
// minute, O.K. and Cancel. Five Tabs therefore reach O.K. and six reach Cancel. While the box is
// off the lists are disabled and skipped, and a single Tab reaches O.K.
void TestQuietHoursDialog::workedByKeys_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("result"); // -1: still open
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("refusals");

    const int accepted = QDialog::Accepted;
    const int rejected = QDialog::Rejected;
    QTest::addRow("Enter keeps the hours")
        << "22:00-07:00" << QStringList{"Return"} << accepted << "22:00-07:00" << 0;
    QTest::addRow("Escape cancels a change")
        << "22:00-07:00" << QStringList{"Space", "Esc"} << rejected << "oFF" << 0;
    QTest::addRow("Space switches them on with the night's hours")
        << "oFF" << QStringList{"Space", "Return"} << accepted << "22:00-07:00" << 0;
    QTest::addRow("Space switches them off")
        << "22:00-07:00" << QStringList{"Space", "Return"} << accepted << "oFF" << 0;
    QTest::addRow("ticking the box lets Tab into the lists")
        << "oFF" << QStringList{"Space", "Tab", "2", "3", "Return"} << accepted << "23:00-07:00" << 0;
    QTest::addRow("while off Tab goes past the lists to O.K.")
        << "oFF" << QStringList{"Tab", "Space"} << accepted << "oFF" << 0;
    QTest::addRow("an hour typed into the From list")
        << "22:00-07:00" << QStringList{"Tab", "2", "3", "Return"} << accepted << "23:00-07:00" << 0;
    // Three Tabs reach the To hour, where Down turns 07 into 08; one more reaches the To minute,
    // where two Downs turn 00 into 02.
    QTest::addRow("arrows move the To hour and minute")
        << "22:00-07:00" << QStringList{"Tab", "Tab", "Tab", "Down", "Tab", "Down", "Down", "Return"}
        << accepted << "22:00-08:02" << 0;
    QTest::addRow("the From minute list goes to its end")
        << "22:00-07:00" << QStringList{"Tab", "Tab", "End", "Return"} << accepted << "22:59-07:00" << 0;
    QTest::addRow("Tab reaches O.K. after the lists")
        << "22:00-07:00" << QStringList{"Tab", "Tab", "Tab", "Tab", "Tab", "Space"} << accepted << "22:00-07:00" << 0;
    QTest::addRow("Tab reaches Cancel after O.K.")
        << "22:00-07:00" << QStringList{"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Space"} << rejected << "22:00-07:00" << 0;
    // Typing 0 and 7 makes From 07:00, the same as To. The text after is left empty because it is
    // compared for an accepted dialog only.
    QTest::addRow("From equal to To is refused and the dialog stays")
        << "22:00-07:00" << QStringList{"Tab", "0", "7", "Return"} << -1 << "" << 1;
    // Down acts on the To hour without a Tab before it, so the refusal must have put the focus
    // there: 07 becomes 08.
    QTest::addRow("after the refusal the To hour is mended")
        << "22:00-07:00" << QStringList{"Tab", "0", "7", "Return", "Down", "Return"} << accepted << "07:00-08:00" << 1;
    QTest::addRow("after the refusal Escape still cancels")
        << "22:00-07:00" << QStringList{"Tab", "0", "7", "Return", "Esc"} << rejected << "" << 1;
    // Up makes To 07:00, equal to From, and three steps back reach the box. Switched off, the
    // equal times no longer matter and Return is accepted.
    QTest::addRow("equal times while off are no refusal")
        << "07:00-08:00" << QStringList{"Tab", "Tab", "Tab", "Up", "Shift+Tab", "Shift+Tab", "Shift+Tab", "Space", "Return"}
        << accepted << "oFF" << 0;
}

void TestQuietHoursDialog::workedByKeys()
{
    QFETCH(QString, before);
    QFETCH(QStringList, keys);
    QFETCH(int, result);
    QFETCH(QString, after);
    QFETCH(int, refusals);

    QuietHoursDialog dialog;
    dialog.showQuietHours(QuietHours::parse(before.toStdString()));
    QSignalSpy finished(&dialog, &QDialog::finished);
    MessageBoxAnswerer answerer(&dialog);
    // open() returns at once, where exec() would hold the test until the dialog closed.
    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The key lists in the rows count their Tabs from this widget.
    QCOMPARE(QApplication::focusWidget(), dialog.quietHoursBox);

    for (const QString& key : keys) {
        // A message box gives the keyboard back once the dialog is active again.
        if (dialog.isVisible())
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
        press(key);
        if (QTest::currentTestFailed())
            return;
    }

    if (result == -1) {
        QVERIFY(dialog.isVisible());
        QCOMPARE(finished.size(), 0);
    } else {
        QVERIFY(!dialog.isVisible());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
        // After a cancel the dialog's own lists may still hold the changed hours, so there is
        // nothing to compare.
        if (result == QDialog::Accepted)
            QCOMPARE(textOf(dialog.quietHours()), after);
    }
    QCOMPARE(answerer.seen.size(), refusals);
    for (const MessageBoxAnswerer::Seen& seen : answerer.seen) {
        QCOMPARE(seen.title, QStringLiteral("Quiet Hours"));
        QCOMPARE(seen.text, QLatin1String(kSameFromAndToText));
        QVERIFY(seen.windowVisibleMeanwhile);
    }
}

// A screen reader says what each control is; the labels lead the keyboard
// to their lists.
void TestQuietHoursDialog::everyControlIsNamed()
{
    QuietHoursDialog dialog;
    QSet<QString> names;
    const QList<QWidget*> controls{dialog.quietHoursBox, dialog.fromHour, dialog.fromMinute, dialog.toHour,
                                   dialog.toMinute, dialog.okButton, dialog.cancelButton};
    for (QWidget* control : controls) {
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        QVERIFY(control->focusPolicy() & Qt::TabFocus);
        names.insert(control->accessibleName());
    }
    // Names collected in a set shrink when two are alike, so equal sizes mean that no two controls
    // share a name.
    QCOMPARE(names.size(), controls.size());
    QCOMPARE(dialog.quietHoursBox->text(), QStringLiteral("Quiet hours"));
    QCOMPARE(dialog.findChild<QLabel*>("fromLabel")->text(), QStringLiteral("From"));
    QCOMPARE(dialog.findChild<QLabel*>("fromLabel")->buddy(), dialog.fromHour);
    QCOMPARE(dialog.findChild<QLabel*>("toLabel")->text(), QStringLiteral("To"));
    QCOMPARE(dialog.findChild<QLabel*>("toLabel")->buddy(), dialog.toHour);
    QCOMPARE(dialog.okButton->text(), QStringLiteral("O.K."));
    QCOMPARE(dialog.cancelButton->text(), QStringLiteral("Cancel"));
}

void TestQuietHoursDialog::listsHoldEveryHourAndMinute()
{
    QuietHoursDialog dialog;
    const auto items = [](const QComboBox* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    };
    QStringList hours;
    for (int h = 0; h < 24; ++h)
        hours << QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
    QStringList minutes;
    for (int m = 0; m < 60; ++m)
        minutes << QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
    QCOMPARE(items(dialog.fromHour), hours);
    QCOMPARE(items(dialog.toHour), hours);
    QCOMPARE(items(dialog.fromMinute), minutes);
    QCOMPARE(items(dialog.toMinute), minutes);
    // In a list that cannot be edited, typed digits search the entries; the keyboard rows rely on
    // this when 2 and 3 select 23.
    QVERIFY(!dialog.fromHour->isEditable());
    QVERIFY(!dialog.toMinute->isEditable());
}

void TestQuietHoursDialog::menuCaption_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("caption");
    QTest::addRow("the night") << "22:00-07:00" << QStringLiteral("Quiet Hours 22:00\u201307:00");
    QTest::addRow("an afternoon") << "13:05-14:55" << QStringLiteral("Quiet Hours 13:05\u201314:55");
    // Without hours the caption ends in an ellipsis; with them it shows the range joined by an en
    // dash, not the hyphen of the setting's text.
    QTest::addRow("off") << "oFF" << QStringLiteral("Quiet Hours\u2026");
}

void TestQuietHoursDialog::menuCaption()
{
    QFETCH(QString, setting);
    QFETCH(QString, caption);
    QCOMPARE(quietHoursMenuCaption(QuietHours::parse(setting.toStdString())), caption);
}

// The test class is declared in a source file, so its moc output has to be included here as well.
QTEST_MAIN(TestQuietHoursDialog)
#include "test_quiet_hours_dialog.moc"
