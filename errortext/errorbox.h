// The words of an error box, shared by gdx and the tools: what could not be done, the cause in
// words from the error's code and what is known of its circumstances, what the user can do, and
// the number in brackets for the service desk. The texts themselves are language keys that the
// caller resolves (`Words`), so each program keeps its own language file; no internal name
// (procedure, class of code, key) reaches the box.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hv::errortext {

// The circumstances of a failure, as far as they are known; empty fields are unknown.
struct Context {
    std::string Device, Port, Protocol, Address;
    std::string Register, Value, Low, High;
    std::string File;
};

// Where the words come from.
struct Words {
    // A language key's text ("%s" marks a value); the key itself when it has none.
    std::function<std::string(const std::string& key)> text;
    // A code's own text without its class; empty when the program has none.
    std::function<std::string(std::int32_t)> ownText;
    // A code's own text as reported ("Tag not found (SM Ini File)"); empty when none.
    std::function<std::string(std::int32_t)> reportedText;
    // A register's name as the user knows it, from its identifier; empty when not known.
    std::function<std::string(const std::string&)> registerName;
    // The program that reports ("gdx", "curvescope") and its diagnostic log as the user finds
    // it ("logs/gdx.log").
    std::string program;
    std::string logName;
};

// The whole box: `what` (or a plain default when it is empty, only the code's own text, or the
// runtime's wording), two empty lines, then CauseText. `detail` is the code's own text or a
// failure's description; it names the cause only where nothing better does.
std::string BoxText(const std::string& what, std::int32_t number, const std::string& detail,
                    const Context& context, const Words& words);
// "Cause: ...", "What you can do: ..." and the number, for messages that say what failed in
// words of their own.
std::string CauseText(std::int32_t number, const std::string& detail, const Context& context,
                      const Words& words);

// The text with each "%s" replaced by the next value (none left: the mark is dropped).
std::string SubstituteValues(const std::string& text, const std::vector<std::string>& values);

}  // namespace hv::errortext
