// The Ogg Vorbis decoder, compiled once for this build from the system's copy of its source
// (KESTRUM_STB_VORBIS is that file's path, given by CMake).
#include KESTRUM_STB_VORBIS
