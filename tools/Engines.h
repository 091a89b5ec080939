#pragma once

#include <QString>

#include <memory>
#include <string_view>

class SpeechEngine;

// The engines behind openEngine, each in its own file.
[[nodiscard]] std::unique_ptr<SpeechEngine> openEspeakEngine(const QString& voice, QString& error);
[[nodiscard]] std::unique_ptr<SpeechEngine> openFestivalEngine(const QString& voice, QString& error);
[[nodiscard]] std::unique_ptr<SpeechEngine> openFliteEngine(const QString& voice, QString& error);
[[nodiscard]] std::unique_ptr<SpeechEngine> openOpenJTalkEngine(const QString& voice, QString& error);
// An MBROLA voice ("mb-de6") through espeak-ng; empty for the language's
// first installed one.
[[nodiscard]] std::unique_ptr<SpeechEngine> openMbrolaEngine(const QString& voice, std::string_view language, QString& error);

[[nodiscard]] bool festivalInstalled();
[[nodiscard]] bool fliteInstalled();
[[nodiscard]] bool openJTalkInstalled();
// Whether an MBROLA voice for that language (or, empty, any) is installed.
[[nodiscard]] bool mbrolaInstalled(std::string_view language = {});
