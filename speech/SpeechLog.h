#pragma once

#include <QLoggingCategory>

// Diagnostics of the spoken time and the media device: a warning when no
// sound output can be opened, and once for each clip that cannot be played;
// debug lines, off unless turned on with
// QT_LOGGING_RULES="zepatone.speech.debug=true", for each refused file and
// each clip played.
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)
