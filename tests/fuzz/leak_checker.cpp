// What the leak checker is told to pass over in every fuzz target.
//
// libFuzzer checks for leaks right after an input, while threads of the
// driver may still be starting or ending (the flush thread stops and starts
// again with every change of display mode). Caught in that moment, the
// records the C library keeps of such a thread's thread-local destructors
// are now and then reported as leaked, though the library frees them itself
// as the thread ends. Nothing the system allocates is passed over.
// (Exported: the sanitizer looks the name up at run time.)
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:__cxa_thread_atexit_impl\n";
}
