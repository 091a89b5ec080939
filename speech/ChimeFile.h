#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

// The clock's own chime as a file the media device plays like any clip:
// made at the output rate and written once, when it is first asked for,
// into a folder of this program's own that goes when the program ends.
class ChimeFile final {
public:
    ChimeFile();
    ~ChimeFile();

    ChimeFile(const ChimeFile&) = delete;
    ChimeFile& operator=(const ChimeFile&) = delete;

    // Empty when it cannot be written; that is told once, and the chime
    // is then not heard.
    [[nodiscard]] QString path();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_path;
    bool m_tried = false;
};
