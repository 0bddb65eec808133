// A module that loads but offers no class objects.
extern "C" __attribute__((visibility("default"))) int NotAComServer()
{
    return 0;
}
