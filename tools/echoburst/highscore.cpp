#include "tools/echoburst/highscore.h"

#include <optional>

#include "platform/forms/vb.h"
#include "tools/common/registry.h"
#include "tools/echoburst/texts.h"

namespace hv::echoburst {
namespace {

constexpr char kKey[] = "Software\\Orvik\\Gdx\\echoburst";
constexpr char kWho[] = "HighScoreWho";
constexpr char kScore[] = "HighScore";

// The wrapper on the game's key, created when missing (which throws without write access).
tools::clsRegistry OpenKey() {
    tools::clsRegistry reg;
    reg.ClassKey(HKEY_LOCAL_MACHINE);
    reg.SectionKey(kKey);
    if (!reg.KeyExists()) reg.CreateKey();
    return reg;
}

// A stored score as a number; a value of another kind does not convert.
std::optional<double> Number(const tools::RegVariant& v) {
    if (auto* n = std::get_if<std::int32_t>(&v)) return *n;
    if (auto* n = std::get_if<std::int16_t>(&v)) return *n;
    if (auto* s = std::get_if<std::string>(&v)) return forms::CDbl(*s);
    return std::nullopt;
}

}  // namespace

void ReadHighScore(std::string& name, double& score) {
    name = texts::kNobody;
    score = 1000;
    try {
        tools::clsRegistry reg = OpenKey();
        reg.ValueKey(kWho);
        reg.ValueType(REG_SZ);
        const tools::RegVariant who = reg.Value();
        if (auto* text = std::get_if<std::string>(&who); text && !text->empty()) name = *text;
        reg.ValueKey(kScore);
        reg.ValueType(REG_DWORD);
        const tools::RegVariant stored = reg.Value();
        if (tools::IsEmpty(stored)) return;
        const auto number = Number(stored);
        score = number.value_or(-1);
    } catch (const tools::RunTimeError&) {
        score = -1;
    }
}

void WriteHighScore(const std::string& name, double score) {
    try {
        tools::clsRegistry reg = OpenKey();
        reg.ValueKey(kWho);
        reg.ValueType(REG_SZ);
        reg.Value(name);
        const auto whole = forms::CLng(score);
        if (!whole) return;
        reg.ValueKey(kScore);
        reg.ValueType(REG_DWORD);
        reg.Value(*whole);
    } catch (const tools::RunTimeError&) {
        // The stored values stay as they were.
    }
}

}  // namespace hv::echoburst
