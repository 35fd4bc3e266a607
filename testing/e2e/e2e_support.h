// What the end-to-end tests share: a simulator program of the build tree, the server
// processes started from the test's root, and the values the OPC client read.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "testing/e2e/lg_client.h"
#include "testing/hartsim/sim_process.h"
#include "testing/root.h"

namespace e2etest {

// A simulator program of the build tree's bin folder with its endpoints.
class SimProgram : public hv::hartsim::SimProcess {
public:
    SimProgram(const char* program, std::vector<std::string> args)
        : SimProcess((hv::testing::BuildDir() / "bin" / program).string(), std::move(args)) {}
};

// The processes of the root's bin/<program>.
inline std::vector<pid_t> ServerProcesses(const char* program) {
    const std::string path = (hv::testing::Root() / "bin" / program).string();
    std::vector<pid_t> found;
    DIR* d = ::opendir("/proc");
    if (!d) return found;
    while (dirent* e = ::readdir(d)) {
        const pid_t pid = ::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream cmd("/proc/" + std::string(e->d_name) + "/cmdline");
        std::string arg0;
        std::getline(cmd, arg0, '\0');
        if (arg0 == path) found.push_back(pid);
    }
    ::closedir(d);
    return found;
}

inline bool Good(const std::map<OPCHANDLE, lgclient::ItemValue>& v, OPCHANDLE h) {
    auto it = v.find(h);
    return it != v.end() && it->second.quality == 192;
}

inline double Number(const lgclient::ItemValue& v) {
    hv::Variant d;
    if (FAILED(VariantChangeType(d.Get(), v.value.Get(), 0, VT_R8))) return NAN;
    return d->dblVal;
}

}  // namespace e2etest
