#pragma once

#include "core/SlotTable.h"

#include <QString>

// What the spoken time needs of the language choice: the voice folder as it
// was copied at the last selection, and the selected slot's reading order.
class VoiceSelection {
public:
    virtual ~VoiceSelection() = default;
    [[nodiscard]] virtual QString voiceFolder() const = 0;
    [[nodiscard]] virtual ReadingOrder readingOrder() const = 0;
};
