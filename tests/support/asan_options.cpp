// Allocation-failure tests need the allocator to answer a hopeless request
// with NULL, as the plain runtime does, instead of ending the program.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
