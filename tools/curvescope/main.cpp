/*
 * Hands the command line to curvescope::Main and returns its exit code.
 */
#include "tools/curvescope/modglobal.h"

int main(int argc, char** argv) {
    return curvescope::Main(argc, argv);
}
