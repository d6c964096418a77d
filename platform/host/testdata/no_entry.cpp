// A library without the application's entry point.
extern "C" int kv_not_the_entry_point() { return 0; }
