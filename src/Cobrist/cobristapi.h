// What the brush database library exports. Everything else in it is hidden:
// callers reach the library through its creation functions and the
// interfaces those hand out.
#pragma once

#define COBRIST_API __attribute__((visibility("default")))
