// A shared library that exports a function, but not a robot library's entry point.
extern "C" [[gnu::visibility("default")]] int quarlow_robot_count() { return 1; }
