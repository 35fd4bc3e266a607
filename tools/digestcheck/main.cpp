// digestcheck: no arguments; the listing goes into the working folder.
#include <ctime>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "tools/digestcheck/digestcheck.h"

int main() {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return hv::digestcheck::Run(std::time(nullptr), ec ? "." : here, std::cout, std::cerr);
}
