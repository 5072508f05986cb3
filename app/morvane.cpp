#include "morvane.h"

Morvane::Morvane() { applicationName = "3D Engine"; }

bool Morvane::OnCreate() { return true; }

bool Morvane::OnFrame(float) { return true; }
