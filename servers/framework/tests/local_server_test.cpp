/*
 * Builds an argv from a list of arguments, passes it to LocalServerCommandLine and compares the
 * single line that comes back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/framework/local_server_main.h"

namespace {

// Takes the list by value because argv needs writable characters that last until the call returns.
// The program name goes first and does not appear in the line.
std::string LineOf(std::vector<std::string> args) {
    std::vector<char*> argv;
    static char program[] = "server";
    argv.push_back(program);
    for (std::string& a : args) argv.push_back(a.data());
    return LocalServerCommandLine(int(argv.size()), argv.data());
}

TEST(LocalServerCommandLine, BareSwitchesAreTakenAsTheSwitchesTheyName) {
    const struct {
        std::vector<std::string> args;
        const char* want;
    } cases[] = {
        {{}, ""},
        {{"regserver"}, "-RegServer"},
        {{"REGSERVER"}, "-RegServer"},
        {{"UnRegServer"}, "-UnRegServer"},
        {{"unregserver"}, "-UnRegServer"},
        {{"-Embedding"}, "-Embedding"},
        // Only a whole argument is a switch word; the rest pass as they stand, in order.
        {{"regserver2", "-Embedding", "unregserver"}, "regserver2 -Embedding -UnRegServer"},
        {{"a b", "c"}, "a b c"},
    };
    // Arguments are joined by one space without quotes, so "a b" and "c" give "a b c".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(LineOf(c.args), c.want);
    }
}

}  // namespace
