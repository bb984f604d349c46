// A module of its own for the bundle-path tests: copied into bundle-shaped folders and loaded
// from there, it tells the tests an address that lies inside it.
extern "C" __attribute__((visibility("default"))) const void* ov_test_module_address()
{
    return reinterpret_cast<const void*>(&ov_test_module_address);
}
