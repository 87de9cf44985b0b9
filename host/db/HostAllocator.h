#pragma once
// How the host process uses the C library's allocator: set once at a program's start, so
// that the settings are found here rather than inside the code that needs them.

namespace HostAllocator {

/**
 * A large result is built in big buffers that are freed in turn while the next grows.
 * glibc moves blocks of a size freed once into its heap (its threshold for mapping them
 * rises to that size), where freeing no longer gives memory back, and the second year-long
 * query of a session held its lines twice over. Blocks from 4 MB up stay mapped; smaller
 * ones (a saved bill's) keep being reused from the heap. Call at the start of main();
 * nothing to do on other C libraries.
 */
void keepBigBlocksMapped();

/// Gives back to the system what other threads' allocator arenas hold free: a result
/// written by a second thread left its buffers there, where the caller cannot reuse them.
void releaseFreeArenas();

} // namespace HostAllocator
