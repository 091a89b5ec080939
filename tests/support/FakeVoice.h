#pragma once

#include "languages/VoiceSelection.h"

#include <QString>

// The language choice as a test sets it: a voice folder and a reading order.
class FakeVoice final : public VoiceSelection {
public:
    [[nodiscard]] QString voiceFolder() const override { return folder; }
    [[nodiscard]] ReadingOrder readingOrder() const override { return order; }

    QString folder = QStringLiteral("Voice");
    ReadingOrder order = ReadingOrder::Japanese;
};
