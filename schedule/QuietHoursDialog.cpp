/*
 * Builds a dialog that edits an optional pair of quiet hours, and the menu caption that shows the
 * same setting. Scheduler hands its current setting to showQuietHours(), which spreads it over a
 * tick box and four lists, and opens the dialog. O.K. goes through accept(), which either keeps
 * the dialog open or lets the base class report acceptance; Scheduler then reads the choice back
 * with quietHours(). The controls are the only copy of what is being edited, and times pass in and
 * out as minutes of the day or as hour and minute numbers.
 */
#include "schedule/QuietHoursDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Pads with a leading zero to two places: 7 gives "07", 22 stays "22".
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// A list of the numbers 00 to count - 1; each item's data is its number.
QComboBox* numberList(int count, const char* name, const QString& accessibleName, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setAccessibleName(accessibleName);
    // Filling from 0 upwards makes each item's index equal its number. showQuietHours() selects by
    // index while quietHours() reads the data, so the two must stay equal.
    for (int n = 0; n < count; ++n)
        list->addItem(twoDigits(n), n);
    return list;
}

const QString kTitle = QStringLiteral("Quiet Hours");

} // namespace

QuietHoursDialog::QuietHoursDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("quietHoursDialog"));
    setWindowTitle(kTitle);

    quietHoursBox = new QCheckBox(QStringLiteral("Quiet hours"), this);
    quietHoursBox->setObjectName(QStringLiteral("quietHoursBox"));
    quietHoursBox->setAccessibleName(QStringLiteral("Quiet hours"));
    quietHoursBox->setAccessibleDescription(QStringLiteral("No interval announcement from From until To"));

    fromHour = numberList(24, "fromHour", QStringLiteral("From hour"), this);
    fromMinute = numberList(60, "fromMinute", QStringLiteral("From minute"), this);
    toHour = numberList(24, "toHour", QStringLiteral("To hour"), this);
    toMinute = numberList(60, "toMinute", QStringLiteral("To minute"), this);

    auto* fromLabel = new QLabel(QStringLiteral("From"), this);
    fromLabel->setObjectName(QStringLiteral("fromLabel"));
    fromLabel->setBuddy(fromHour);
    auto* toLabel = new QLabel(QStringLiteral("To"), this);
    toLabel->setObjectName(QStringLiteral("toLabel"));
    toLabel->setBuddy(toHour);
    auto* fromColon = new QLabel(QStringLiteral(":"), this);
    auto* toColon = new QLabel(QStringLiteral(":"), this);

    auto* buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton(QStringLiteral("O.K."), QDialogButtonBox::AcceptRole);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setAccessibleName(QStringLiteral("O.K."));
    okButton->setDefault(true);
    cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAccessibleName(QStringLiteral("Cancel"));
    // accept() is virtual, so both the button and Enter pass through the check for equal times.
    connect(buttons, &QDialogButtonBox::accepted, this, &QuietHoursDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QuietHoursDialog::reject);

    auto* times = new QGridLayout;
    times->addWidget(fromLabel, 0, 0);
    times->addWidget(fromHour, 0, 1);
    times->addWidget(fromColon, 0, 2);
    times->addWidget(fromMinute, 0, 3);
    times->addWidget(toLabel, 1, 0);
    times->addWidget(toHour, 1, 1);
    times->addWidget(toColon, 1, 2);
    times->addWidget(toMinute, 1, 3);
    // The empty fifth column takes up spare width, which keeps the lists close to their labels.
    times->setColumnStretch(4, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(quietHoursBox);
    layout->addLayout(times);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Reading order, whatever the platform's button order.
    setTabOrder(quietHoursBox, fromHour);
    // Each call puts its second widget directly behind its first, so the chain has to be built
    // from front to back.
    setTabOrder(fromHour, fromMinute);
    setTabOrder(fromMinute, toHour);
    setTabOrder(toHour, toMinute);
    setTabOrder(toMinute, okButton);
    setTabOrder(okButton, cancelButton);

    connect(quietHoursBox, &QCheckBox::toggled, this, &QuietHoursDialog::enableLists);
    showQuietHours(std::nullopt);
}

void QuietHoursDialog::showQuietHours(const std::optional<QuietHours>& quietHours)
{
    const QuietHours shown = quietHours ? *quietHours : *QuietHours::parse(kNightQuietHours);
    // The times are minutes of the day: 22:30 is 1350, and 1350 / 60 selects hour 22, 1350 % 60
    // minute 30.
    fromHour->setCurrentIndex(shown.from() / 60);
    fromMinute->setCurrentIndex(shown.from() % 60);
    toHour->setCurrentIndex(shown.to() / 60);
    toMinute->setCurrentIndex(shown.to() % 60);
    quietHoursBox->setChecked(quietHours.has_value());
    // setChecked() emits toggled() only on a change. In the constructor the box is already
    // unticked, so without this call the lists would start enabled.
    enableLists(quietHours.has_value());
    quietHoursBox->setFocus();
}

std::optional<QuietHours> QuietHoursDialog::quietHours() const
{
    if (!quietHoursBox->isChecked())
        return std::nullopt;
    return QuietHours::fromHoursAndMinutes(fromHour->currentData().toInt(), fromMinute->currentData().toInt(),
                                           toHour->currentData().toInt(), toMinute->currentData().toInt());
}

void QuietHoursDialog::accept()
{
    // quietHours() is also none for an unticked box, so the tick is tested first: switching quiet
    // hours off must be accepted.
    if (quietHoursBox->isChecked() && !quietHours()) {
        QMessageBox box(QMessageBox::Warning, kTitle, QLatin1String(kSameFromAndToText), QMessageBox::Ok, this);
        box.exec();
        // Not every window manager gives the keyboard back to the window
        // under a closed message box.
        activateWindow();
        toHour->setFocus();
        return;
    }
    // Emits accepted(), on which Scheduler reads the controls.
    QDialog::accept();
}

void QuietHoursDialog::enableLists(bool on)
{
    for (QComboBox* list : {fromHour, fromMinute, toHour, toMinute})
        list->setEnabled(on);
}

QString quietHoursMenuCaption(const std::optional<QuietHours>& quietHours)
{
    if (!quietHours)
        return QStringLiteral("Quiet Hours\u2026");
    // Minute 425 becomes "07:05".
    const auto clock = [](int minuteOfDay) { return twoDigits(minuteOfDay / 60) + QLatin1Char(':') + twoDigits(minuteOfDay % 60); };
    return QStringLiteral("Quiet Hours ") + clock(quietHours->from()) + QChar(0x2013) + clock(quietHours->to());
}
