#include "tools/savedscope/frmmain.h"

int main(int argc, char** argv) {
    return savedscope::Main(argc, argv);
}
