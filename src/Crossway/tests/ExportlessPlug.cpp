// A library in the plug-in folder without the plug-in export.
extern "C" __attribute__((visibility("default"))) int NotATransitionPlugin()
{
    return 1;
}
