#pragma once

#include "kestrum/kestrum.h"

// The mesh viewer: a walk-through camera over a flat-shaded mesh.
class Morvane : public vok::Kestrum {
public:
    Morvane();
    bool OnCreate() override;
    bool OnFrame(float elapsed) override;
};
