// Options the address sanitizer reads before main when the tests are built with it.
//
// The runtime's hook on dynamic thread-local storage guesses where each block starts from the
// bytes before it; a block that happens to start 16 bytes into a page makes it read a stray
// header, and the leak check at exit then crashes while scanning that range ("Tracer caught
// signal 11"). Which test hits it depends only on where the allocator puts the block. Without
// the hook the blocks are still found through the thread's own vector of them, so no leak is
// hidden.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
