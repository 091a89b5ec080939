/*
 * Decides which speech engine serves a language and opens it. The engine table drives everything:
 * a request is checked against its entry, and without a request the table is walked in order, so
 * an earlier entry wins over a later one. Choosing only compares against a list of installed
 * engines passed in, while opening is a separate step that hands over to the chosen engine's own
 * function.
 */
#include "tools/SpeechEngine.h"

#include "core/TableText.h"
#include "tools/Engines.h"
#include "tools/WordTables.h"

#include <QStringList>

#include <algorithm>

namespace {

// "fr" for "fr", "fr-fr" and "fr-be", never for "frx".
bool isFormOf(std::string_view language, std::string_view base)
{
    // The size test comes first so that the index stays in range: "fr-be" has '-' at index 2 and
    // matches "fr", "frx" has 'x' there and does not.
    return language.starts_with(base) && (language.size() == base.size() || language[base.size()] == '-');
}

// The languages as their word tables name them: "German and French".
QString languageNames(const EngineInfo& info)
{
    QStringList names;
    for (const QString& code : tableText(info.languages).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto table = std::find_if(kWordTables.begin(), kWordTables.end(),
            [&code](const WordTable* t) { return tableText(t->language) == code; });
        // A code without a word table is shown as the code itself.
        names << (table != kWordTables.end() ? tableText((*table)->name) : code);
    }
    return names.join(QStringLiteral(" and "));
}

} // namespace

bool speaksLanguage(const EngineInfo& info, std::string_view language)
{
    // An empty list means the engine takes any language, even an empty one; an empty language
    // matches no listed code.
    if (info.languages.empty())
        return true;
    for (const QString& code : tableText(info.languages).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (isFormOf(language, code.toStdString()))
            return true;
    return false;
}

const EngineInfo& engineInfo(Engine engine)
{
    for (const EngineInfo& info : kEngines)
        if (info.engine == engine)
            return info;
    // An engine without an entry gets the last one, so the table must not be empty.
    return kEngines.back();
}

std::optional<Engine> parseEngine(QStringView name)
{
    for (const EngineInfo& info : kEngines)
        if (name.compare(tableText(info.name), Qt::CaseInsensitive) == 0)
            return info.engine;
    return std::nullopt;
}

// A request is met or refused, never swapped for another engine. Language is tested before
// installation, so nobody is told to install packages for an engine that could not speak it
// anyway. An empty language skips that test for a request; without one, it leaves only engines
// that list no languages.
EngineChoice chooseEngine(std::string_view language, std::optional<Engine> requested, const QList<Engine>& installed)
{
    if (requested) {
        const EngineInfo& info = engineInfo(*requested);
        if (!language.empty() && !speaksLanguage(info, language))
            return {std::nullopt,
                QStringLiteral("the %1 engine speaks only %2, not %3").arg(tableText(info.name), languageNames(info), tableText(language))};
        if (!installed.contains(*requested))
            return {std::nullopt,
                QStringLiteral("the %1 engine is not installed here (Debian packages: %2)")
                    .arg(tableText(info.name), tableText(info.packages))};
        return {*requested, {}};
    }
    for (const EngineInfo& info : kEngines)
        if (speaksLanguage(info, language) && installed.contains(info.engine))
            return {info.engine, {}};
    return {std::nullopt, QStringLiteral("no installed engine speaks %1").arg(tableText(language))};
}

bool engineInstalled(Engine engine, std::string_view language)
{
    switch (engine) {
    case Engine::Festival:
        return festivalInstalled();
    case Engine::Flite:
        return fliteInstalled();
    case Engine::OpenJTalk:
        return openJTalkInstalled();
    case Engine::Mbrola:
        return mbrolaInstalled(language);
    case Engine::Espeak:
        return true; // linked in
    }
    return false;
}

// Keeps the table's order. The language matters only to MBROLA, so the result can differ between
// languages.
QList<Engine> installedEngines(std::string_view language)
{
    QList<Engine> engines;
    for (const EngineInfo& info : kEngines)
        if (engineInstalled(info.engine, language))
            engines << info.engine;
    return engines;
}

std::unique_ptr<SpeechEngine> openEngine(Engine engine, const QString& voice, std::string_view language, QString& error)
{
    switch (engine) {
    case Engine::Festival:
        return openFestivalEngine(voice, error);
    case Engine::Flite:
        return openFliteEngine(voice, error);
    case Engine::OpenJTalk:
        return openOpenJTalkEngine(voice, error);
    case Engine::Mbrola:
        return openMbrolaEngine(voice, language, error);
    case Engine::Espeak:
        return openEspeakEngine(voice, error);
    }
    // Reached only for a value no case names; error is then left as it was.
    return nullptr;
}

// A word with more after it gets a comma, the last one a full stop, so "ten" before "five" becomes
// "ten,". The words before it play no part.
std::string phrasedWord(const WordInContext& word)
{
    return word.word + (word.after.empty() ? "." : ",");
}
