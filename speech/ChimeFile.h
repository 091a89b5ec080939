#pragma once

#include <QString>

// The clock's own chime as a file the media device plays like any clip:
// made at the output rate and written, when it is first asked for, as
// zepatone/chime.wav in the user's runtime folder, which the session
// empties when it ends. One name for every run, so a clock that is killed
// leaves nothing behind that the next does not reuse.
class ChimeFile final {
public:
    // Empty when it cannot be written; that is told once, and the chime
    // is then not heard.
    [[nodiscard]] QString path();

private:
    QString m_path;
    bool m_tried = false;
};
