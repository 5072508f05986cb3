#include "kestrum/backend.h"
#include "kestrum/headless.h"

namespace vok {

const Backend& HeadlessBackend() {
    // Never chosen without being named: a program that finds no display should say so,
    // not run unseen.
    static const Backend backend{"headless", nullptr, [] { return std::unique_ptr<Platform>(new Platform_Headless); },
                                 [] { return std::unique_ptr<Renderer>(new Renderer_Headless); }};
    return backend;
}

}  // namespace vok
