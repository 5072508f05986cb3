#pragma once

#include <cstddef>

/// @file
/// Memory hints for programs with large buffers.

namespace vok {

/// Asks the OS to back the pages of [data, data + bytes) with large pages where it can, so
/// that a buffer of many megabytes which is about to be filled takes one page fault per
/// large page instead of one per 4 KiB page. Only a hint: contents and results are the
/// same with or without it, and small buffers are left alone. Call it before the first
/// write to the buffer.
void PreferLargePages(void* data, std::size_t bytes);

/// For programs that present through Mesa's software OpenGL on Linux with glibc: keeps the
/// driver's large swap buffers in mappings of their own, handed back to the system when
/// freed, instead of letting them fragment the drawing thread's heap for minutes. Retunes
/// the process's allocator, so the library never calls it itself: an application that
/// wants it calls it once, first thing in main(). Does nothing on other systems.
void KeepLargeBlocksMapped();

}  // namespace vok
