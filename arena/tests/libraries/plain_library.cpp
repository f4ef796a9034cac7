// A shared library with no robot library's entry point.
extern "C" [[gnu::visibility("default")]] int plain_library_answer() { return 42; }
