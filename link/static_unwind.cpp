// The unwind tables of the static door, found through the sorted index the
// linker writes (--eh-frame-hdr) instead of a registry. The start-up code of
// a static program registers its tables at start; the unwinder then sorts
// every one of them at the first exception (some 2 ms, at the exit of every
// session). These stand in for the registry's two calls (the link wraps
// them), so nothing is registered and the first exception looks its frames
// up by binary search in the index, as a dynamic program does.

extern "C" void __wrap___register_frame_info(const void*, void*) {}

extern "C" void* __wrap___deregister_frame_info(const void*) { return nullptr; }
