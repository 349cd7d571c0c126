// Included by exactly one source of a fuzz target whose code yields the
// processor: a fuzzing process has nothing to yield to, and on a busy machine
// every yield can give away a whole time slice, which slows fuzzing a
// hundredfold. The executable's definition takes the place of the C library's.
#pragma once

extern "C" int sched_yield() noexcept { return 0; }
