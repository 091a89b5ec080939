#pragma once

#include <QString>

#include <memory>

class SpeechEngine;

// The engines behind openEngine, each in its own file.
[[nodiscard]] std::unique_ptr<SpeechEngine> openEspeakEngine(const QString& voice, QString& error);
[[nodiscard]] std::unique_ptr<SpeechEngine> openFestivalEngine(const QString& voice, QString& error);
[[nodiscard]] std::unique_ptr<SpeechEngine> openFliteEngine(const QString& voice, QString& error);

[[nodiscard]] bool festivalInstalled();
[[nodiscard]] bool fliteInstalled();
