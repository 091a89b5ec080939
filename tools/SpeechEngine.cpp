/*
 * Chooses and opens the synthesiser for a pack. The table kEngines drives it: names, languages and
 * packages are read from there, and its order decides which engine wins when none was asked for. A
 * caller passes the result of installedEngines to chooseEngine, then the chosen engine to
 * openEngine.
 */
#include "tools/SpeechEngine.h"

#include "core/TableText.h"
#include "tools/Engines.h"

namespace {

// Case-sensitive: "en" and "en-gb" are English, "eng" and "EN" are not.
bool isEnglish(std::string_view language)
{
    return language == "en" || language.starts_with("en-");
}

} // namespace

const EngineInfo& engineInfo(Engine engine)
{
    for (const EngineInfo& info : kEngines)
        if (info.engine == engine)
            return info;
    // Keeps the returned reference valid for a value with no row in the table.
    return kEngines.back();
}

std::optional<Engine> parseEngine(QStringView name)
{
    for (const EngineInfo& info : kEngines)
        if (name.compare(tableText(info.name), Qt::CaseInsensitive) == 0)
            return info.engine;
    return std::nullopt;
}

EngineChoice chooseEngine(std::string_view language, std::optional<Engine> requested, const QList<Engine>& installed)
{
    const auto speaks = [language](const EngineInfo& info) { return !info.englishOnly || isEnglish(language); };
    if (requested) {
        const EngineInfo& info = engineInfo(*requested);
        if (!installed.contains(*requested))
            return {std::nullopt,
                QStringLiteral("the %1 engine is not installed here (Debian packages: %2)")
                    .arg(tableText(info.name), tableText(info.packages))};
        if (!speaks(info))
            return {std::nullopt,
                QStringLiteral("the %1 engine speaks only English, not %2").arg(tableText(info.name), tableText(language))};
        return {*requested, {}};
    }
    // With Flite and Espeak installed, "en-us" gets Flite; "fr" passes over the English-only rows
    // and gets Espeak.
    for (const EngineInfo& info : kEngines)
        if (speaks(info) && installed.contains(info.engine))
            return {info.engine, {}};
    return {std::nullopt, QStringLiteral("no installed engine speaks %1").arg(tableText(language))};
}

QList<Engine> installedEngines()
{
    QList<Engine> engines;
    for (const EngineInfo& info : kEngines) {
        const bool present = info.engine == Engine::Festival ? festivalInstalled()
            : info.engine == Engine::Flite                   ? fliteInstalled()
                                                             : true; // linked in
        if (present)
            engines << info.engine;
    }
    return engines;
}

std::unique_ptr<SpeechEngine> openEngine(Engine engine, const QString& voice, QString& error)
{
    switch (engine) {
    case Engine::Festival:
        return openFestivalEngine(voice, error);
    case Engine::Flite:
        return openFliteEngine(voice, error);
    case Engine::Espeak:
        return openEspeakEngine(voice, error);
    }
    // Reached only by a value outside the enum; error is left untouched.
    return nullptr;
}

// "five" becomes "five," when "o'clock" follows and "five." when nothing does.
std::string phrasedWord(const WordInContext& word)
{
    return word.word + (word.after.empty() ? "." : ",");
}
