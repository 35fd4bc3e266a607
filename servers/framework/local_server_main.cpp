/*
 * Joins the arguments after argv[0] with single spaces and no quoting: "REGSERVER x" gives
 * "-RegServer x", and no arguments give an empty line.
 */
#include "servers/framework/local_server_main.h"

#include <strings.h>

std::string LocalServerCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (strcasecmp(arg.c_str(), "regserver") == 0) arg = "-RegServer";
        if (strcasecmp(arg.c_str(), "unregserver") == 0) arg = "-UnRegServer";
        if (!line.empty()) line += ' ';
        line += arg;
    }
    return line;
}
