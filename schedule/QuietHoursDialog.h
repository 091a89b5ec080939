#pragma once

#include "core/QuietHours.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QString;

// Setting > Quiet Hours…: the quiet hours on or off, and their From and To
// each chosen from an hour list and a minute list, so that no typed time
// can be wrong. Worked by keys alone: Tab goes through the controls in
// reading order, Space ticks the box, Enter is O.K., Escape is Cancel. While
// the box is not ticked the lists are out of the way (disabled) and keep
// their times for the next time it is.
class QuietHoursDialog final : public QDialog {
    Q_OBJECT

public:
    explicit QuietHoursDialog(QWidget* parent = nullptr);

    // Shows a setting: the hours when on, the night's hours while off.
    void showQuietHours(const std::optional<QuietHours>& quietHours);
    // The setting the controls show; none while the box is not ticked. With
    // From equal to To it is none as well, and O.K. refuses it.
    [[nodiscard]] std::optional<QuietHours> quietHours() const;

    // O.K.: refuses From equal to To with a message and stays open, the To
    // hour list focused; otherwise accepts.
    void accept() override;

    QCheckBox* quietHoursBox;
    QComboBox* fromHour;
    QComboBox* fromMinute;
    QComboBox* toHour;
    QComboBox* toMinute;
    QPushButton* okButton;
    QPushButton* cancelButton;

private:
    void enableLists(bool on);
};

// The caption of the Setting menu's item: "Quiet Hours 22:00–07:00" while
// they are on, "Quiet Hours…" while off.
[[nodiscard]] QString quietHoursMenuCaption(const std::optional<QuietHours>& quietHours);

// The plain message of a refused From equal to To.
inline constexpr const char* kSameFromAndToText = "From and To are the same time. Choose a To that differs from From.";
